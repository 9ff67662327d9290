"""A component's download entries as a user meets them: a copy named after its source
path, a download from a URL with a query, and a tampered file left at the destination
that its sha256 catches and fetches again, all before the component runs; a copy cut
short by a killed run."""
import hashlib
import os
import time
import unittest

from harness import HTTP_FILES, Run, served_url, windows_path
from test_run_modes import Folder, document


class DownloadFiles(Folder):
    def setUp(self):
        super().setUp()
        # Served names of the test folder's own, so runs never share one.
        self.prefix = os.path.basename(self.folder)
        self.served = []

    def tearDown(self):
        for path in self.served:
            os.remove(path)
        super().tearDown()

    def serve(self, name, content):
        path = os.path.join(HTTP_FILES, self.prefix + name)
        with open(path, "wb") as f:
            f.write(content)
        self.served.append(path)
        return served_url(self.prefix + name)

    def test_names_and_an_existing_file_checked_by_its_sha256(self):
        source = os.path.join(self.folder, "source", "tool.txt")
        os.makedirs(os.path.dirname(source))
        with open(source, "wb") as f:
            f.write(b"copied tool")
        queried = self.serve("q.txt", b"downloaded")
        checked_content = b"the real installer"
        checked = self.serve("c.bin", checked_content)
        got = os.path.join(self.folder, "got")
        os.makedirs(got)
        with open(os.path.join(got, self.prefix + "c.bin"), "wb") as f:
            f.write(b"tampered")
        sha256 = hashlib.sha256(checked_content).hexdigest()
        destination = windows_path(got)
        downloads = (
            '<download componentname="copy" sourcepath="%s" alwaysdownload="false" destinationpath="%s" />'
            '<download componentname="query" sourceurl="%s?v=1&amp;lang=en" destinationpath="%s" />'
            '<download componentname="checked" sourceurl="%s" sha256="%s" alwaysdownload="false" '
            'destinationpath="%s" />' % (windows_path(source), destination, queried, destination, checked, sha256,
                                         destination))
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true">%s</downloaddialog>'
                     '</component>' % downloads)
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        found = {}
        for name in os.listdir(got):
            with open(os.path.join(got, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(found, {"tool.txt": b"copied tool", self.prefix + "q.txt": b"downloaded",
                                 self.prefix + "c.bin": checked_content})
        checked_line = '-- SHA-256 of "%s\\%sc.bin' % (destination, self.prefix)
        tampered = hashlib.sha256(b"tampered").hexdigest()
        self.assertIn('%s" is %s, expected %s: removing it' % (checked_line, tampered, sha256), lines)
        self.assertIn(checked_line + '.tmp" verified', lines)

    def test_a_dropped_download_is_tried_again_and_resumed(self):
        url = served_url("").replace("/files/", "/flaky/resume/") + self.prefix
        got = os.path.join(self.folder, "got")
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                     '<download componentname="big" sourceurl="%s" destinationpath="%s" destinationfilename="big.bin" '
                     'retry_delay="0" /></downloaddialog></component>' % (url, windows_path(got)))
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        with open(os.path.join(got, "big.bin"), "rb") as f, open(os.path.join(HTTP_FILES, "..", "big.bin"), "rb") as g:
            self.assertTrue(f.read() == g.read())
        tries = [line for line in lines if line.startswith("Download 'big': ")]
        self.assertEqual([line.split(" after: ")[0] for line in tries],
                         ["Download 'big': try 2 of 4 in 0 s", "Download 'big': resuming at 976.6KB",
                          "Download 'big': try 3 of 4 in 0 s", "Download 'big': resuming at 1.9MB"])

    def test_a_server_that_is_down_is_named_in_words(self):
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                     '<download componentname="setup" sourceurl="http://127.0.0.1:1/setup.exe" destinationpath="%s" '
                     'retries="0" /></downloaddialog></component>' % windows_path(self.folder))
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        errors = [line for line in self.log_lines() if line.startswith("*** Download ERROR: ")]
        self.assertNotEqual(code, 0)
        self.assertEqual(len(errors), 1, errors)
        self.assertRegex(errors[0], r'^\*\*\* Download ERROR: Error downloading "http://127.0.0.1:1/setup.exe" to '
                                    r'"[^"]*setup.exe.tmp": [A-Z][^(]+ \(ERROR_INTERNET_CANNOT_CONNECT, 12029\)$')

    def test_a_copy_cut_short_by_a_killed_run_is_never_taken_for_the_file(self):
        source = os.path.join(self.folder, "big.bin")
        size = 1 << 30
        with open(source, "wb") as f:
            f.truncate(size)  # sparse: a long copy that costs no disk to prepare
        got = os.path.join(self.folder, "got")
        destination = os.path.join(got, "big.bin")
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Copying" autostartdownload="true">'
                     '<download componentname="big" sourcepath="%s" alwaysdownload="false" destinationpath="%s" />'
                     '</downloaddialog></component>' % (windows_path(source), windows_path(got)))
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        args = ("/q", "/ConfigFile", windows_path(path), *self.log_args())
        run = Run(*args)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.isdir(got) and any(os.path.getsize(os.path.join(got, n)) > 0 for n in os.listdir(got)):
                break
            time.sleep(0.001)
        self.assertTrue(run.kill_at_once(), "the copy had ended before the kill")
        self.assertEqual(sorted(os.listdir(got)), ["big.bin.tmp"])

        code, _ = Run(*args).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(os.path.getsize(destination), size)
        self.assertFalse(os.path.exists(destination + ".tmp"))
        self.assertIn("Destination '%s\\big.bin', exists=False, copy=True" % windows_path(got), lines)


if __name__ == "__main__":
    unittest.main()
