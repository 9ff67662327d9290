"""What a deployment tool reads after a run, as it meets it: exit codes in words in the
log, the package's own verbose log beside Corvane's, and the result file (/ResultFile)
of every kind of run, each checked against schema/corvane-result.json."""
import json
import os
import re
import time
import unittest

from harness import BIN, document, Folder, Run, windows_path
from json_schema import validate

NEVER = os.path.join(BIN, "tests", "data", "deployment", "never.msi")
RESULT_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "schema",
                             "corvane-result.json")
TIME = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"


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


class ResultFile(Folder):
    def setUp(self):
        super().setUp()
        self.result = os.path.join(self.folder, "result.json")
        with open(RESULT_SCHEMA, encoding="utf-8") as f:
            self.schema = json.load(f)

    def read_result(self):
        """The result file, which must be whole UTF-8 JSON that fits the schema, with no
        temporary file left beside it."""
        with open(self.result, "rb") as f:
            result = json.loads(f.read().decode("utf-8"))
        validate(result, self.schema)
        self.assertEqual([name for name in os.listdir(self.folder) if name.endswith(".tmp")], [])
        return result

    def run_document(self, body, *switches):
        path = self.write("c.xml", document(body))
        code, _ = Run(*switches, "/ConfigFile", windows_path(path), "/ResultFile", windows_path(self.result),
                      *self.log_args()).wait()
        return code

    def test_a_success_with_every_kind_of_text(self):
        # Quotes, a backslash, a tab, a line break, non-ASCII and a character beyond the
        # basic plane, as the document gives them.
        name = 'Fennel "Notes" \\ 3.0\tbeta\n\u00e9\u4e2d\U0001F600'
        attribute = (name.replace("&", "&amp;").replace('"', "&quot;").replace("\t", "&#9;")
                     .replace("\n", "&#10;"))
        marker = os.path.join(self.folder, "there.txt")
        with open(marker, "w") as f:
            f.write("x")
        body = ('<configuration type="install" dialog_caption="Fennel &quot;Setup&quot;">'
                '<component type="cmd" id="notes" display_name="%s" command="cmd /c exit 0" />'
                '<component type="cmd" id="there" display_name="There" command="cmd /c exit 5">'
                '<installedcheck type="check_file" filename="%s" comparison="exists" /></component>'
                '<component type="cmd" id="restart" display_name="Restart" command="cmd /c exit 3010" '
                'returncodes_reboot="3010" /></configuration>' % (attribute, windows_path(marker)))
        # A restart the user turns down leaves it needed.
        path = self.write("c.xml", document(body))
        run = Run("/qb", "/ConfigFile", windows_path(path), "/ResultFile", windows_path(self.result),
                  *self.log_args())
        question = run.wait_for(lambda w: "&No" in w["buttons"], 30)
        self.assertIsNotNone(question)
        run.press("No")
        code, _ = run.wait()
        result = self.read_result()
        self.assertEqual(code, 0, "\n".join(self.log_lines()))
        self.assertEqual((result["exit_code"], result["restart_required"], result["restart_initiated"]),
                         (0, True, False))
        self.assertTrue(result["meaning"])
        configuration, = result["configurations"]
        self.assertEqual((configuration["caption"], configuration["result"]), ('Fennel "Setup"', 0))
        notes, there, restart = configuration["components"]
        self.assertEqual((notes["id"], notes["display_name"]), ("notes", name))
        self.assertEqual((notes["action"], notes["outcome"], notes["exit_code"]), ("install", "success", 0))
        self.assertRegex(notes["started"], TIME)
        self.assertLessEqual(notes["started"], notes["ended"])
        self.assertEqual((there["action"], there["outcome"], there["exit_code"], there["started"]),
                         ("already installed", None, None, None))
        self.assertEqual((restart["outcome"], restart["exit_code"]), ("restart", 3010))
        self.assertEqual(result["errors"], [])

    def test_a_failure_names_its_error_and_its_package_log(self):
        with open(self.result, "w") as f:
            f.write("an earlier run's file")
        body = ('<configuration type="install" dialog_caption="Notes">'
                '<component type="msi" id="notes" display_name="Fennel Notes" package="%s" '
                'cmdparameters_silent="/qn" /><component type="cmd" id="after" display_name="After" '
                'command="cmd /c exit 0" /></configuration>' % windows_path(NEVER))
        code = self.run_document(body, "/q")
        result = self.read_result()
        self.assertEqual((code, result["exit_code"]), (1603, 1603))
        notes, after = result["configurations"][0]["components"]
        self.assertEqual((notes["outcome"], notes["exit_code"]), ("failed", 1603))
        self.assertEqual(notes["msi_log"], windows_path(os.path.join(self.folder, "corvane-notes.log")))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "corvane-notes.log")))
        self.assertRegex(notes["error"], r"^Error executing 'notes' \(Fennel Notes\): exit code 1603 \(0x643\): ")
        self.assertEqual(result["errors"], [notes["error"]])
        self.assertEqual((after["action"], after["outcome"]), ("install", None))
        self.assertEqual(result["configurations"][0]["result"], 1603)

    def test_a_cancel_at_the_full_level(self):
        body = ('<configuration type="install" dialog_caption="Notes" cancel_caption="Stop">'
                '<component type="cmd" id="notes" display_name="Notes" command="cmd /c exit 0" /></configuration>')
        path = self.write("c.xml", document(body))
        run = Run("/ConfigFile", windows_path(path), "/ResultFile", windows_path(self.result))
        run.wait_for(lambda w: w["caption"] == "Notes")
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        result = self.read_result()
        self.assertEqual((result["exit_code"], result["meaning"]), (-2, "Cancelled by the user."))
        configuration, = result["configurations"]
        self.assertEqual(configuration["result"], -2)
        self.assertEqual([(c["action"], c["outcome"]) for c in configuration["components"]], [("install", None)])

    def test_a_second_start_and_a_bad_command_line(self):
        body = ('<configuration type="install"><component type="cmd" id="wait" display_name="Wait" '
                'command="cmd /c ping -n 6 127.0.0.1 &gt;nul" /></configuration>')
        path = self.write("c.xml", document(body))
        first = Run("/q", "/ConfigFile", windows_path(path), *self.log_args())
        deadline = time.monotonic() + 60
        while not (os.path.exists(self.log) and any(line.startswith("Executing: ") for line in self.log_lines())):
            self.assertLess(time.monotonic(), deadline, "the first run never started its component")
            time.sleep(0.1)
        second = Run("/q", "/ConfigFile", windows_path(path), "/ResultFile", windows_path(self.result))
        self.assertEqual(second.wait()[0], 1618)
        result = self.read_result()
        self.assertEqual((result["exit_code"], result["configurations"]), (1618, []))
        self.assertEqual(result["errors"],
                         ["Another setup is running. Wait until it has finished, then start this setup again."])
        self.assertEqual(first.wait()[0], 0)

        # The result file is named after the bad switch: it still gets the error.
        code, _ = Run("/q", "/Bogus", "/ResultFile", windows_path(self.result)).wait()
        result = self.read_result()
        self.assertEqual((code, result["exit_code"]), (-1, -1))
        self.assertEqual(result["errors"], ["Invalid command-line parameter: /Bogus"])

    def test_the_documented_sample_fits_the_schema(self):
        with open(os.path.join(os.path.dirname(RESULT_SCHEMA), "..", "docs", "command-line.md"),
                  encoding="utf-8") as f:
            sample = re.search(r"```json\n(.*?)```", f.read(), re.S).group(1)
        validate(json.loads(sample), self.schema)

    def test_the_listing_modes_put_their_listing_there(self):
        path = self.write("c.xml", document('<configuration type="install" language="First" />'))
        for switches, listing in [(["/DisplayConfig", "/ConfigFile", windows_path(path)], "Install, lang=First\r\n\r\n"),
                                  (["/?"], None)]:
            with self.subTest(switches[0]):
                code, _ = Run("/q", *switches, "/ResultFile:" + windows_path(self.result)).wait()
                result = self.read_result()
                self.assertEqual((code, result["exit_code"], result["configurations"]), (0, 0, []))
                if listing:
                    self.assertEqual(result["listing"], listing)
                else:
                    self.assertTrue(result["listing"].startswith("Usage: corvane.exe [args]\n"))


if __name__ == "__main__":
    unittest.main()
