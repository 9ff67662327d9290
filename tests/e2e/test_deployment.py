"""What a deployment tool reads after a run, as it meets it: exit codes in words in the
log, and the package's own verbose log beside Corvane's."""
import os
import re
import unittest

from harness import BIN, Run, windows_path
from test_run_modes import Folder, document

NEVER = os.path.join(BIN, "tests", "data", "deployment", "never.msi")


class ExitCodesInWords(Folder):
    def test_a_failure_gives_its_code_in_decimal_hex_and_words(self):
        component = ('<component type="cmd" id="notes" display_name="Fennel Notes" command="cmd /c exit 1603" />'
                     '<component type="cmd" id="after" display_name="After" command="cmd /c exit 0" />')
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 1603, "\n".join(lines))
        words = r"exit code 1603 \(0x643\): [A-Z][^:]*\.$"
        failed = [line for line in lines if line.startswith("*** Component 'notes' (Fennel Notes): FAILED, ")]
        self.assertEqual(len(failed), 1, lines)
        self.assertRegex(failed[0], r"^\*\*\* Component 'notes' \(Fennel Notes\): FAILED, " + words)
        self.assertTrue(any(re.search(r"^--- Component 'notes' \(Fennel Notes\) FAILED: Error executing "
                                      r"'notes' \(Fennel Notes\): " + words, line) for line in lines), lines)
        self.assertNotIn("--- Component 'after' (After): EXECUTING", lines)


class InstallerLog(Folder):
    def run_package(self, parameters, *switches):
        component = ('<component type="msi" id="fennel/notes" display_name="Fennel Notes" package="%s" '
                     'cmdparameters_silent="%s" />' % (windows_path(NEVER), parameters))
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *switches, *self.log_args()).wait()
        return code, self.log_lines()

    def test_a_failing_package_writes_its_verbose_log_beside_corvanes(self):
        code, lines = self.run_package("/qn")
        self.assertEqual(code, 1603, "\n".join(lines))
        # The id made safe for a file name, beside corvane.log.
        own = os.path.join(self.folder, "corvane-fennel_notes.log")
        named = windows_path(own)
        self.assertIn('Executing: msiexec /i "%s" /qn /l*v "%s"' % (windows_path(NEVER), named), lines)
        failed = lines.index(next(line for line in lines if "FAILED, exit code" in line))
        self.assertRegex(lines[failed], r"^\*\*\* Component 'fennel/notes' \(Fennel Notes\): FAILED, "
                                        r"exit code 1603 \(0x643\): [A-Z].*\.$")
        self.assertEqual(lines[failed + 1], "-- Windows Installer log: " + named)
        with open(own, "rb") as f:
            text = f.read()
        if text.startswith(b"\xff\xfe"):
            text = text.decode("utf-16")
        else:
            text = text.decode("latin-1")
        self.assertIn("LaunchConditions", text)

    def test_no_log_of_corvanes_own_when_the_parameters_name_one_or_msi_log_is_off(self):
        theirs = os.path.join(self.folder, "theirs.log")
        code, lines = self.run_package("/qn /L*V &quot;%s&quot;" % windows_path(theirs))
        self.assertEqual(code, 1603)
        self.assertIn('Executing: msiexec /i "%s" /qn /L*V "%s"' % (windows_path(NEVER), windows_path(theirs)), lines)
        self.assertTrue(os.path.exists(theirs))
        self.assertFalse(any("Windows Installer log" in line for line in lines), lines)

        os.remove(self.log)
        component = ('<component type="msi" id="notes" package="%s" cmdparameters_silent="/qn" />'
                     % windows_path(NEVER))
        path = self.write("c.xml", document('<configuration type="install" msi_log="false">%s</configuration>'
                                            % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        self.assertEqual(code, 1603)
        self.assertIn('Executing: msiexec /i "%s" /qn' % windows_path(NEVER), self.log_lines())
        self.assertFalse(os.path.exists(os.path.join(self.folder, "corvane-notes.log")))


if __name__ == "__main__":
    unittest.main()
