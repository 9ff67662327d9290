"""The language selector as a user meets it: offered at the full level when the
document asks for it, listing the configurations by their language; the choice selects
the configuration that runs, Cancel ends the run with its error, and the basic and
silent levels never show it."""
import os
import tempfile
import unittest

from harness import SCHEMA, Run, log_texts, uiauto, windows_path

SELECTOR = ('show_language_selector="true" language_selector_title="Pick a language" language_selector_ok="Take it" '
            'language_selector_cancel="Never mind"')


def configuration(language, language_id, caption):
    return ('<configuration type="install" language="%s" language_id="%s" lcid_filter="%s" dialog_caption="%s" '
            'install_caption="Go" cancel_caption="Stop"><component type="cmd" id="c" display_name="c" '
            'command="cmd /c exit 0" /></configuration>' % (language, language_id, language_id, caption))


# The machine's own language comes first, so only a real choice brings the second.
DOCUMENT = ('<configurations %s>' % SELECTOR + SCHEMA + configuration("English", "1033", "English Setup") +
            configuration("Deutsch", "1031", "Deutsch Setup") + '</configurations>')


class LanguageSelector(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.log = os.path.join(self.folder, "corvane.log")
        self.config = os.path.join(self.folder, "c.xml")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(DOCUMENT)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.process.poll() is None:
                run.process.kill()
        self._folder.cleanup()

    def start(self, *args):
        run = Run("/ConfigFile", windows_path(self.config), "/Log", "/LogFile", windows_path(self.log), *args)
        self.runs.append(run)
        return run

    def log_lines(self):
        return log_texts(self.log)

    def selector(self, run):
        return run.wait_for(lambda w: w["caption"] == "Pick a language")

    def test_choice_selects_the_configuration_that_runs(self):
        run = self.start()
        window = self.selector(run)
        self.assertEqual(window["items"], ["English", "Deutsch"])
        self.assertEqual(window["buttons"], ["Take it", "Never mind"])
        self.assertEqual(window["default"], "Take it")
        uiauto(run.pid, "select", "1")
        run.press("Take it")
        main = run.wait_for(lambda w: w["caption"] != "Pick a language")
        self.assertEqual(main["caption"], "Deutsch Setup")
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        lines = self.log_lines()
        self.assertIn("Opening language selector dialog 'Pick a language'", lines)
        self.assertIn("User-chosen language id: 1031", lines)
        self.assertIn("Locale chosen: 1031", lines)

    def test_cancel_ends_the_run_with_its_error(self):
        run = self.start()
        self.selector(run)
        run.press("Never mind")
        box = run.wait_for(lambda w: "Language selection cancelled by user" in w["texts"])
        run.press("OK")
        self.assertEqual(box["buttons"], ["OK"])
        self.assertEqual(box["caption"], "corvane", "before any main dialog, boxes bear the program's name")
        self.assertEqual(run.wait()[0], -1)
        lines = self.log_lines()
        self.assertIn("Error: Language selection cancelled by user", lines)
        self.assertFalse(any(line.startswith("Locale chosen") for line in lines))

    def test_basic_and_silent_levels_never_offer_it(self):
        for level in ("/qb", "/q"):
            with self.subTest(level=level):
                if os.path.exists(self.log):
                    os.remove(self.log)
                run = self.start(level)
                seen = set()
                while run.process.poll() is None:
                    window = run.window(timeout_ms=200)
                    if window is not None:
                        seen.add(window["caption"])
                self.assertEqual(run.wait()[0], 0)
                self.assertNotIn("Pick a language", seen)
                lines = self.log_lines()
                self.assertFalse(any("language selector" in line for line in lines))
                self.assertEqual(lines[-1], "Corvane finished, return code=0")


if __name__ == "__main__":
    unittest.main()
