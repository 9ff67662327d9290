"""A packed setup.exe started from a folder anyone may have written to, as a browser's
Downloads folder is: marker DLLs planted beside it and in its current folder under the
names of the DLLs it, or the DLLs it loads, would look for there, and a cmd.exe of the
tests' own. With Wine told to prefer such DLLs (WINEDLLOVERRIDES, as Windows prefers any
DLL that is not a KnownDLL), a setup that extracts, downloads from the test server, asks
Windows Installer about its product (msi.dll in the process, which imports most of the
names), installs an MSI and runs `cmd /c ...` commands loads and runs none of them and
still installs; a helper shipped beside it and started by its bare name still runs."""
import os
import shutil
import unittest

from harness import (BIN, HTTP_FILES, PACK, SCHEMA, Folder, log_texts, product_registered, Run, run_wine, served_url, windows_path)

MARKER = os.path.join(BIN, "tests", "marker.dll")
# Appends its command line to standin.txt beside itself.
STANDIN = os.path.join(BIN, "tests", "standin.exe")
PACKAGE = os.path.join(BIN, "tests", "data", "planting", "CorvanePlanting.msi")
PRODUCT = "{C0A7A11E-5EED-4D1B-9A3C-0000000021A1}"
# The static imports the program had, and the DLLs that cabinet, WinINet, MSI and the
# common controls load on the way.
PLANTED = ["version", "cabinet", "wininet", "urlmon", "crypt32", "wintrust", "dbghelp", "sxs", "mspatcha",
           "uxtheme", "comctl32"]
# Wine's own user32.dll imports version.dll (Windows' does not), so told to prefer a
# planted one Wine loads it at every process start, before any code of the program
# runs. Planted all the same, but not preferred; the size test refuses the static import.
PREFERRED = [name for name in PLANTED if name != "version"]


class Planted(Folder):
    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.folder, "Downloads")
        self.current = os.path.join(self.folder, "current")
        os.makedirs(self.downloads)
        os.makedirs(self.current)
        self.served = os.path.join(HTTP_FILES, os.path.basename(self.folder) + "fetched.txt")
        with open(self.served, "wb") as f:
            f.write(b"fetched")

    def tearDown(self):
        os.remove(self.served)
        run_wine("msiexec", "/x", PRODUCT, "/qn", timeout=120)
        super().tearDown()

    def pack(self):
        """setup.exe in the Downloads folder: the package embedded, a file downloaded
        into the run's folder, a command that needs it and a helper of its own."""
        work = os.path.join(self.folder, "work")
        os.makedirs(work)
        shutil.copy(PACKAGE, work)
        fetched = served_url(os.path.basename(self.served))
        check = "cmd /c if exist &quot;#CABPATH\\fetched.txt&quot; (exit 0) else (exit 5)"
        with open(os.path.join(work, "configuration.xml"), "w", encoding="utf-8") as f:
            f.write('<configurations>' + SCHEMA + '<configuration type="install">'
                    '<component type="msi" id="package" display_name="Package" '
                    'package="#CABPATH\\CorvanePlanting.msi" cmdparameters_silent="/qn">'
                    '<installedcheck type="check_product" id_type="productcode" id="%s" comparison="exists" />'
                    '<embedfile sourcefilepath="CorvanePlanting.msi" targetfilepath="CorvanePlanting.msi" />'
                    '</component>'
                    '<component type="cmd" id="fetched" display_name="Fetched" command="%s">'
                    '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                    '<download componentname="fetched" sourceurl="%s" destinationpath="#CABPATH" '
                    'destinationfilename="fetched.txt" /></downloaddialog></component>'
                    '<component type="cmd" id="helper" display_name="Helper" command="corvane-helper /from-setup" />'
                    '</configuration></configurations>' % (PRODUCT, check, fetched))
        setup = os.path.join(self.downloads, "setup.exe")
        status, out, err = run_wine(PACK, "/Config", "configuration.xml", "/Output", windows_path(setup), cwd=work)
        self.assertEqual(status, 0, out + err)
        return setup

    def plant(self, names):
        for folder in (self.downloads, self.current):
            for name in names:
                shutil.copy(MARKER, os.path.join(folder, name + ".dll"))
            shutil.copy(STANDIN, os.path.join(folder, "cmd.exe"))
        shutil.copy(STANDIN, os.path.join(self.downloads, "corvane-helper.exe"))

    def standins_ran(self, folder):
        """The command lines the stand-ins in |folder| were started with."""
        path = os.path.join(folder, "standin.txt")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().decode("utf-16-le").split("\r\n")[:-1]

    def loaded(self):
        return sorted(name for folder in (self.downloads, self.current)
                      for name in os.listdir(folder) if name.endswith(".loaded"))

    def test_nothing_planted_is_loaded_and_the_setup_installs(self):
        setup = self.pack()
        self.plant(PLANTED)
        overrides = ";".join(name + "=n,b" for name in PREFERRED)
        code, _ = Run("/q", *self.log_args(), exe=setup, cwd=self.current,
                      env={"WINEDLLOVERRIDES": overrides}).wait(120)
        lines = log_texts(self.log) if os.path.exists(self.log) else []
        self.assertEqual(self.loaded(), [])
        self.assertEqual(self.standins_ran(self.current), [])
        self.assertEqual(self.standins_ran(self.downloads), ["corvane-helper /from-setup"])
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertTrue(product_registered(PRODUCT))
        cmd = "-- Program: C:\\windows\\system32\\cmd.exe"
        fetched = lines.index("Executing: cmd /c if exist \"%s\\fetched.txt\" (exit 0) else (exit 5)"
                              % self.run_folder(lines))
        self.assertEqual(lines[fetched + 1], cmd)
        self.assertIn("*** Component 'fetched' (Fetched): SUCCESS", lines)
        helper = lines.index("Executing: corvane-helper /from-setup")
        self.assertEqual(lines[helper + 1], "-- Program: %s\\corvane-helper.exe" % windows_path(self.downloads))

    @staticmethod
    def run_folder(lines):
        """The run's own folder, as its extraction names it."""
        prefix = "Resolved CAB path '"
        line = next(line for line in lines if line.startswith(prefix))
        return line[len(prefix):line.index("'", len(prefix))]


if __name__ == "__main__":
    unittest.main()
