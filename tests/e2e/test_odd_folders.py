"""Folders of the system whose names look like references: a temporary folder and the
folder of setup.exe with "#", "%", "@[" and brackets in their names. Their paths reach
Corvane expanded (#TEMPPATH, #APPPATH, #CABPATH, the license's target, the log file),
and an expanded path is never expanded again: a packed run with a license, a cab_path of
#TEMPPATH\\x, a download and a log file works from there as from anywhere.

The temporary folder is posed for the whole prefix (TMP and TEMP in HKCU\\Environment,
read when the prefix's wineserver starts), so this suite has a prefix of its own."""
import os
import subprocess
import unittest

from harness import BIN, HTTP_FILES, SCHEMA, Folder, log_texts, Run, run_wine, served_url, windows_path

PACK = os.path.join(BIN, "corvane-pack.exe")
ENVIRONMENT = r"HKCU\Environment"


def environment_value(name):
    """(type, data) of the HKCU\\Environment value, or None."""
    result = run_wine("reg", "query", ENVIRONMENT, "/v", name)
    for line in result.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].upper() == name:
            return parts[1], parts[2] if len(parts) == 3 else ""
    return None


def restart_wineserver():
    """Ends the prefix's wineserver, so that the next process reads the environment anew."""
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class OddFolders(Folder):
    def setUp(self):
        super().setUp()
        self.temp = os.path.join(self.folder, "t#e%m@[p]")
        self.app = os.path.join(self.folder, "a#p%p[x]")
        os.makedirs(self.temp)
        os.makedirs(self.app)
        self.saved = {name: environment_value(name) for name in ("TMP", "TEMP")}
        for name in self.saved:
            run_wine("reg", "add", ENVIRONMENT, "/v", name, "/t", "REG_SZ", "/d", windows_path(self.temp), "/f",
                     check=True)
        restart_wineserver()
        self.served = os.path.join(HTTP_FILES, os.path.basename(self.folder) + "-tool.txt")
        with open(self.served, "wb") as f:
            f.write(b"downloaded")

    def tearDown(self):
        for name, saved in self.saved.items():
            if saved is None:
                run_wine("reg", "delete", ENVIRONMENT, "/v", name, "/f")
            else:
                run_wine("reg", "add", ENVIRONMENT, "/v", name, "/t", saved[0], "/d", saved[1], "/f")
        restart_wineserver()
        os.remove(self.served)
        super().tearDown()

    def test_a_packed_run_from_odd_folders(self):
        self.write("f.txt", "embedded")
        self.write("lic.txt", "the terms")
        self.write("c.xml", (
            '<configurations log_enabled="true" log_file="#TEMPPATH\\setup.log">' + SCHEMA + (
            '<configuration type="install" cab_path="#TEMPPATH\\x" cab_path_autodelete="false">'
            '<component type="cmd" id="tool" display_name="Tool" command="cmd /c rem #APPPATH|#CABPATH|">'
            '<embedfile sourcefilepath="f.txt" targetfilepath="f.txt" />'
            '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
            '<download componentname="dl" sourceurl="%s" destinationpath="#TEMPPATH\\dl" /></downloaddialog>'
            '</component>'
            '<control type="license" check="display" enabled="true" display_install="true" font_size="8" '
            'position="12,200,300,18" text="I accept" resource_id="LIC" license_file="lic.txt" accepted="true" />'
            '</configuration></configurations>') % served_url(os.path.basename(self.served))))
        setup = os.path.join(self.app, "setup.exe")
        packed = run_wine(PACK, "/Config", windows_path(os.path.join(self.folder, "c.xml")), "/Output",
                          windows_path(setup))
        self.assertEqual(packed.returncode, 0, packed.stdout)

        code, _ = Run("/q", exe=setup, cwd=self.app).wait()
        log = os.path.join(self.temp, "setup.log")
        self.assertTrue(os.path.exists(log), "the document's log file, in the temporary folder")
        lines = log_texts(log)
        self.assertEqual(code, 0, "\n".join(lines))
        temp, app = windows_path(self.temp), windows_path(self.app)
        self.assertIn("Executing: cmd /c rem %s\\|%s\\x|" % (app, temp), lines)
        licenses = [line for line in lines if line.startswith("Extracting license 'LIC' to ")]
        self.assertEqual(len(licenses), 1, "\n".join(lines))
        self.assertTrue(licenses[0].endswith("\\lic.txt"), licenses[0])
        with open(os.path.join(self.temp, "x", "f.txt")) as f:
            self.assertEqual(f.read(), "embedded")
        with open(os.path.join(self.temp, "dl", os.path.basename(self.served)), "rb") as f:
            self.assertEqual(f.read(), b"downloaded")


if __name__ == "__main__":
    unittest.main()
