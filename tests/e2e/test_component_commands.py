"""What a component's command line runs and carries, as a user meets it: msiexec and
wusa.exe come from the system directory even with look-alikes planted beside setup.exe,
and a control value reaches the program exactly as it was given."""
import os
import shutil
import unittest

from harness import BIN, CORVANE, Run, run_wine, windows_path
from test_run_modes import Folder, document

STANDIN = os.path.join(BIN, "tests", "standin.exe")
VALUES_KEY = "HKCU\\Software\\Corvane Tests\\Values"


def registry_value(key, name):
    """The text of a REG_SZ value as reg.exe lists it, or None."""
    result = run_wine("reg", "query", key, "/v", name)
    for line in result.stdout.splitlines():
        parts = line.strip().split("    ", 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2]
    return None


class PlantedPrograms(Folder):
    def test_msiexec_and_wusa_beside_setup_never_run(self):
        app = os.path.join(self.folder, "downloads")
        os.makedirs(app)
        setup = os.path.join(app, "setup.exe")
        shutil.copy(CORVANE, setup)
        for name in ("msiexec.exe", "wusa.exe"):
            shutil.copy(STANDIN, os.path.join(app, name))
        missing = windows_path(os.path.join(app, "missing"))
        cases = [
            ("msi", 'package="%s.msi" cmdparameters="/qn"' % missing, 'msiexec /i "%s.msi" /qn' % missing),
            ("msu", 'package="%s.msu" cmdparameters="/quiet"' % missing, 'wusa.exe "%s.msu" /quiet' % missing),
        ]
        for kind, attributes, line in cases:
            with self.subTest(kind):
                path = self.write("c.xml", document(
                    '<configuration type="install"><component type="%s" id="p" %s /></configuration>'
                    % (kind, attributes)))
                if os.path.exists(self.log):
                    os.remove(self.log)
                # The current directory is the download folder too: Windows would look there second.
                code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args(), exe=setup, cwd=app).wait()
                self.assertFalse(os.path.exists(os.path.join(app, "standin.txt")), "the planted program ran")
                self.assertNotEqual(code, 0, "the real program fails on a missing package")
                self.assertTrue(any(logged.startswith("Executing: " + line) for logged in self.log_lines()))


class TypedValues(Folder):
    def tearDown(self):
        run_wine("reg", "delete", VALUES_KEY, "/f")
        super().tearDown()

    def test_control_value_reaches_the_program_as_given(self):
        typed = "C:\\Apps [x86] %TEMP% #APPPATH @[HKCU\\x] 100%"
        control = ('<control type="edit" id="dir" text="C:\\Apps" position="10,150,120,20" enabled="true" '
                   'check="enabled" display_install="true" font_size="8" />')
        # reg.exe expands nothing itself (cmd would expand %TEMP% on its own).
        command = "reg add &quot;%s&quot; /v %%s /f" % VALUES_KEY
        components = ('<component type="cmd" id="text" command="%s /d &quot;[dir]&quot;" />' % (command % "text") +
                      '<component type="cmd" id="args" command="%s" />' % (command % "args"))
        path = self.write("c.xml", document('<configuration type="install">%s%s</configuration>'
                                            % (components, control)))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args(), "/ControlArgs", "dir:" + typed,
                      "/ComponentArgs", 'args:/d "[dir]"').wait()
        self.assertEqual(code, 0, "\n".join(self.log_lines()))
        self.assertEqual(registry_value(VALUES_KEY, "text"), typed)
        self.assertEqual(registry_value(VALUES_KEY, "args"), typed)
        self.assertIn("--- Setting user-defined value 'dir'=" + typed, self.log_lines())


if __name__ == "__main__":
    unittest.main()
