"""corvane.exe's command line as a user meets it: exit codes, error boxes, usage text."""
import glob
import os
import tempfile
import unittest

from harness import VERSION, Run, log_texts, windows_path

USAGE_TAIL = (
    "\n\n"
    " /? or /help : this help screen\n"
    " /i : install (default)\n"
    " /x : uninstall\n"
    " /q : force silent (no UI) mode\n"
    " /qb : force basic UI mode\n"
    " /nq : force full UI mode\n"
    " /Log : enable logging\n"
    " /LogFile [path] : specify log file\n"
    " /ConfigFile [path] : specify configuration file\n"
    " /ExtractCab: extract embedded components\n"
    " /DisplayCab: display a list of embedded components\n"
    " /DisplayConfig: display a list of configurations\n"
    " /ComponentArgs \"id|display_name\":\"value\" : additional component args, one pair per switch\n"
    " /ControlArgs \"id\":\"value\" : additional control value, one pair per switch\n"
    " /CompleteCommandArgs [args] : additional complete command\n"
    " /Launcher [path] : alternate launcher on reboot\n"
    " /LauncherArgs [args] : additional launcher args on reboot\n"
    " /nosplash : do not show the splash window\n"
    " /ResultFile [path] : write the run's result as JSON\n"
    " /NoRestart : never restart the machine (exit code 3010)\n"
    " /Layout [folder] : copy the setup and every file it downloads into a folder\n"
    "\n"
    "Built by Corvane (CVN), version " + VERSION)


class SilentRuns(unittest.TestCase):
    def test_exit_codes_without_any_window(self):
        cases = [
            (["/q", "/?"], 0),
            (["/q", "/bogus"], -1),
            (["-Q", "-HELP"], 0),
            (["/q", "/ComponentArgs", "nocolon"], -1),
            (["/q", "/Log", "stray"], -1),
            # Modes that need a configuration cannot read one yet: an error, not a success.
            (["/q", "/DisplayConfig"], -1),
            (["/q"], -1),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                run = Run(*args)
                code, _ = run.wait()
                self.assertEqual(code, expected)

    def test_log_holds_the_start_banner_and_the_finish_line(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "sub", "corvane.log")
            code, _ = Run("/q", "/Log", "/LogFile", windows_path(log), "/ComponentArgs", "b:2",
                          "/ComponentArgs", "a:/x:y", "/?").wait()
            self.assertEqual(code, 0)
            with open(log, "rb") as f:
                records = f.read().decode("latin-1").split("\r\n")
            self.assertEqual(records[-1], "")
            texts = [r[20:] for r in records[:-1]]
            for record in records[:-1]:
                self.assertRegex(record, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t")
            self.assertEqual(texts[0], "-" * 67)
            self.assertEqual(texts[1], "Corvane (CVN) started, version " + VERSION)
            self.assertTrue(texts[3].startswith("Operating system: "))
            # Wine poses x86 and x64 machines only; the prefix is a 64-bit Windows.
            self.assertEqual(texts[4], "Processor architecture: x64")
            self.assertEqual(texts[5], "Elevated: yes")  # every process under Wine is
            self.assertEqual(texts[6], "-" * 67)
            self.assertEqual(texts[7], "Sequence: install")
            self.assertEqual(texts[8:], ['Component arguments: "a": /x:y', 'Component arguments: "b": 2',
                                         "Corvane finished, return code=0"])

    def test_log_file_name_expands_variables(self):
        # #TEMPPATH is the prefix user's temporary folder; the banner names the system.
        pattern = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "**", "corvane-check.log")
        for old in glob.glob(pattern, recursive=True):
            os.remove(old)
        code, _ = Run("/q", "/Log", "/LogFile", "#TEMPPATH\\corvane-check.log", "/?").wait()
        self.assertEqual(code, 0)
        logs = glob.glob(pattern, recursive=True)
        self.assertEqual(len(logs), 1)
        texts = log_texts(logs[0])
        os.remove(logs[0])
        self.assertEqual(texts[3], "Operating system: Windows 7")

    def test_error_is_logged_and_finish_line_carries_minus_one(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "corvane.log")
            code, _ = Run("/q", "/x", "/Log", "/LogFile", windows_path(log), "/nosuch").wait()
            self.assertEqual(code, -1)
            texts = log_texts(log)
            # The parse error comes before the start banner, so only these two lines exist.
            self.assertEqual(texts, ["Error: Invalid command-line parameter: /nosuch",
                                     "Corvane finished, return code=-1"])


class MessageBoxes(unittest.TestCase):
    def test_error_box_before_q_waits_for_ok(self):
        run = Run("/bogus", "/q")
        box = run.window()
        self.assertIsNotNone(box)
        self.assertEqual(box["texts"], ["Invalid command-line parameter: /bogus"])
        self.assertEqual(box["buttons"], ["OK"])
        self.assertTrue(run.has_window(), "the box must wait for the user")
        run.press("OK")
        code, _ = run.wait()
        self.assertEqual(code, -1)

    def test_basic_level_box_closes_by_itself(self):
        run = Run("/qb", "/bogus")
        box = run.window()
        self.assertIsNotNone(box)
        self.assertEqual(box["texts"], ["Invalid command-line parameter: /bogus"])
        code, elapsed = run.wait(timeout=30)
        self.assertEqual(code, -1)
        self.assertGreaterEqual(elapsed, 2.5)
        self.assertLess(elapsed, 10)

    def test_usage_text_names_the_executable(self):
        run = Run("/?")
        box = run.window()
        self.assertIsNotNone(box)
        self.assertEqual(box["texts"], ["Usage: corvane.exe [args]" + USAGE_TAIL])
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)

    def test_help_wins_over_other_modes(self):
        run = Run("/x", "/DisplayConfig", "/?")
        box = run.window()
        self.assertTrue(box["texts"][0].startswith("Usage: corvane.exe [args]"))
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)


if __name__ == "__main__":
    unittest.main()
