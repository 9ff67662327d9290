"""Folders deeper than MAX_PATH as a user meets them: a cab_path of 600 and a download
destination of 400 characters take the embedded files, a download and a copy from a deep
source, the download's sha256 is checked there, and the run removes what it extracted.
corvane.exe's manifest declares it long-path aware, for Windows 10 and later with long
paths enabled; elsewhere it hands such paths over in the "\\?\" form.

Wine takes long paths in every form, so these runs show that nothing on the way cuts or
refuses them. winepath cuts paths at 260 characters: every Windows path here is written
by hand (windows_path: Z: and the host path with backslashes)."""
import hashlib
import os
import unittest

from harness import CORVANE, HTTP_FILES, Run, read_resources, served_url, windows_path
from test_run_modes import CABINETS, Folder, document


def deep_folder(base, length):
    """A folder below |base| whose Windows path is at least |length| characters long,
    made of parts of 40 characters (each well below the 255 a name may have)."""
    path = base
    part = 0
    while len(windows_path(path)) < length:
        path = os.path.join(path, "part%02d-" % part + "x" * 33)
        part += 1
    return path


class LongPaths(Folder):
    def setUp(self):
        super().setUp()
        self.served = os.path.join(HTTP_FILES, os.path.basename(self.folder) + "-long.bin")

    def tearDown(self):
        if os.path.exists(self.served):
            os.remove(self.served)
        super().tearDown()

    def test_cab_path_and_download_destination_of_400_characters(self):
        content = b"an installer that lives deep down"
        with open(self.served, "wb") as f:
            f.write(content)
        cab = deep_folder(os.path.join(self.folder, "cab"), 600)
        destination = deep_folder(os.path.join(self.folder, "got"), 400)
        source = os.path.join(deep_folder(os.path.join(self.folder, "from"), 400), "tool.txt")
        os.makedirs(os.path.dirname(source))
        with open(source, "wb") as f:
            f.write(b"copied from deep down")
        download = ('<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                    '<download componentname="deep" sourceurl="%s" sha256="%s" destinationpath="%s" '
                    'destinationfilename="setup.bin" />'
                    '<download componentname="copy" sourcepath="%s" alwaysdownload="false" destinationpath="%s" />'
                    '</downloaddialog>'
                    % (served_url(os.path.basename(self.served)), hashlib.sha256(content).hexdigest(),
                       windows_path(destination), windows_path(source), windows_path(destination)))
        # The embedded cabinets: one of the configuration (readme.txt), one of "my tool"
        # (tool\run.txt), both extracted into the deep cab_path and deleted at the end.
        path = self.write("c.xml", document(
            '<configuration type="install" cab_path="%s">'
            '<component type="cmd" id="my tool" display_name="Tool" command="cmd /c exit 0">%s</component>'
            '</configuration>' % (windows_path(cab), download)))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args(),
                      exe=os.path.join(CABINETS, "corvane.exe")).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("Extracting: %s\\tool\\run.txt" % windows_path(cab), lines)
        self.assertIn("Extracting: %s\\readme.txt" % windows_path(cab), lines)
        self.assertIn('-- SHA-256 of "%s\\setup.bin.tmp" verified' % windows_path(destination), lines)
        found = {}
        for name in os.listdir(destination):
            with open(os.path.join(destination, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(found, {"setup.bin": content, "tool.txt": b"copied from deep down"}, "\n".join(lines))
        # The run made the cab folder with its parents up to cab\, and removes them all.
        self.assertFalse(os.path.exists(os.path.join(self.folder, "cab")), "\n".join(lines))

    def test_manifest_declares_long_path_awareness(self):
        manifest = read_resources(CORVANE)[("#24", "#1")].decode("utf-8")
        self.assertRegex(manifest, r'<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">'
                                   r'true</longPathAware>')


if __name__ == "__main__":
    unittest.main()
