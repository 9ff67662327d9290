"""A packed setup.exe started from a folder anyone may have written to, as a browser's
Downloads folder is: marker DLLs planted beside it and in its current folder under the
names of the DLLs it, or the DLLs it loads, would look for there. With Wine told to
prefer such files (WINEDLLOVERRIDES, as Windows prefers any DLL that is not a KnownDLL),
a setup that extracts, downloads from the test server, asks Windows Installer about its
product (msi.dll in the process, which imports most of the names) and installs an MSI
loads none of them and still installs."""
import os
import shutil
import unittest

from harness import BIN, HTTP_FILES, Run, log_texts, product_registered, run_wine, served_url, windows_path
from test_pack import PACK, SCHEMA, wine
from test_run_modes import Folder

MARKER = os.path.join(BIN, "tests", "marker.dll")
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
        into the run's folder, a command that needs it."""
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
                    '</configuration></configurations>' % (PRODUCT, check, fetched))
        setup = os.path.join(self.downloads, "setup.exe")
        status, out, err = wine(PACK, "/Config", "configuration.xml", "/Output", windows_path(setup), cwd=work)
        self.assertEqual(status, 0, out + err)
        return setup

    def plant(self, names):
        for folder in (self.downloads, self.current):
            for name in names:
                shutil.copy(MARKER, os.path.join(folder, name + ".dll"))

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
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("*** Component 'fetched' (Fetched): SUCCESS", lines)
        self.assertTrue(product_registered(PRODUCT))


if __name__ == "__main__":
    unittest.main()
