"""What a deployment tool reads after a run, as it meets it: exit codes in words in the
log."""
import re
import unittest

from harness import Run, windows_path
from test_run_modes import Folder, document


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


if __name__ == "__main__":
    unittest.main()
