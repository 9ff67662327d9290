"""The main dialog as a user meets it: its texts, buttons and component list, the
install, skip and cancel commands, failures and their question, user-defined controls
whose values reach a component's command line, the single-component run, and silent
and basic runs that install and remove a real package."""
import json
import os
import tempfile
import unittest

from harness import BIN, Run, log_texts, product_registered, run_wine, uiauto, windows_path

FIXTURE = os.path.join(BIN, "tests", "data", "maindlg", "corvane.exe")
PACKAGE = os.path.join(BIN, "tests", "data", "maindlg", "CorvaneMainDialog.msi")
PRODUCT = "{C0A7A11E-5EED-4D1B-9A3C-0000000000E1}"
SCHEMA = '<schema version="2.0.3704.0" />'
TEXTS = ('dialog_caption="Demo Setup" dialog_message="Pick what to install" dialog_message_uninstall="Pick what to '
         'remove" install_caption="Go" uninstall_caption="Remove" cancel_caption="Stop" skip_caption="Later" '
         'status_installed="(here)" status_notinstalled="(missing)"')


# A license control left unaccepted; the fixture executable carries its text.
LICENSE = ('<control type="license" resource_id="LICENSE_TXT" license_file="license.txt" '
           'accept_message="Please accept the license" text="I accept the license" accepted="false" '
           'position="10,150,250,20" enabled="true" check="enabled" display_install="true" font_name="Tahoma" '
           'font_size="8" />')


def configuration(components, attributes="", controls=""):
    return '<configuration type="install" %s %s>%s%s</configuration>' % (TEXTS, attributes, components, controls)


def document(*configurations):
    return "<configurations>" + SCHEMA + "".join(configurations) + "</configurations>"


def cmd(id, command, extra=""):
    return '<component type="cmd" id="%s" display_name="%s thing" command="%s" %s />' % (id, id, command, extra)


class MainDialog(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.log = os.path.join(self.folder, "corvane.log")
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.process.poll() is None:
                run.process.kill()
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, text, *args, exe=None):
        with open(self.path("c.xml"), "w", encoding="utf-8") as f:
            f.write(text)
        extra = {"exe": exe} if exe else {}
        run = Run("/ConfigFile", windows_path(self.path("c.xml")), "/Log", "/LogFile", windows_path(self.log),
                  *args, **extra)
        self.runs.append(run)
        return run

    def log_lines(self):
        return log_texts(self.log)

    def items(self, run):
        return json.loads(uiauto(run.pid, "list"))

    def box(self, run, text):
        return run.wait_for(lambda w: any(text in t for t in w["texts"]))

    def marker(self, name):
        return windows_path(self.path(name))

    def writes(self, name):
        """A command that leaves a marker file."""
        return "cmd /c echo x&gt;&quot;%s&quot;" % self.marker(name)


class Window(MainDialog):
    def test_texts_buttons_and_list_of_a_single_configuration(self):
        present = self.path("present.txt")
        open(present, "w").close()
        check = '<installedcheck type="check_file" filename="%s" comparison="exists" />' % windows_path(present)
        components = (cmd("req", "cmd /c exit 0") +
                      cmd("opt", "cmd /c exit 0", 'required_install="false"') +
                      cmd("off", "cmd /c exit 0", 'required_install="false" selected_install="false"') +
                      '<component type="cmd" id="done" display_name="done thing" command="cmd /c exit 0">%s'
                      '</component>' % check)
        run = self.start(document(configuration(components, 'dialog_otherinfo_link="http://example.invalid/"')))
        # The focus is placed once the dialog's start has finished: wait for it.
        window = run.wait_for(lambda w: w["caption"] == "Demo Setup" and w["focus"])
        self.assertEqual(window["class"], "#32770")
        self.assertEqual(window["texts"][0], "Pick what to install")
        self.assertRegex(window["texts"][-1], r"^Windows .+ \(x64\)$")
        self.assertEqual(window["buttons"], ["Go", "Stop"], "Skip is hidden for the last configuration")
        self.assertEqual((window["default"], window["focus"]), ("Stop", "Stop"))
        self.assertNotIn("", window["texts"], "the other-info link is hidden without a caption")
        self.assertEqual(self.items(run), [
            {"text": "req thing (missing)", "checked": True, "enabled": False},
            {"text": "opt thing (missing)", "checked": True, "enabled": True},
            {"text": "off thing (missing)", "checked": False, "enabled": True},
            {"text": "done thing (here)", "checked": False, "enabled": False},
        ])
        # Shift + double-click toggles even a locked item; a plain one changes nothing.
        uiauto(run.pid, "dblclick", "0", "shift")
        uiauto(run.pid, "dblclick", "1")
        states = [(i["checked"], i["enabled"]) for i in self.items(run)]
        self.assertEqual(states[:2], [(False, False), (True, True)])
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        self.assertFalse(any("EXECUTING" in line for line in self.log_lines()))

    def test_skip_goes_to_the_next_configuration_and_cancel_there_gives_minus_two(self):
        first = configuration(cmd("a", "cmd /c exit 0"), 'dialog_default_button="skip" dialog_caption="First"')
        second = configuration(cmd("b", "cmd /c exit 0"), 'dialog_default_button="install" dialog_caption="Second"'
                               ' dialog_otherinfo_caption="More about it"')
        # Each configuration gets a caption of its own (an attribute may appear only once).
        first = first.replace('dialog_caption="Demo Setup" ', "", 1)
        second = second.replace('dialog_caption="Demo Setup" ', "", 1)
        run = self.start(document(first, second))
        window = run.wait_for(lambda w: w["caption"] == "First" and w["focus"])
        self.assertEqual(window["buttons"], ["Later", "Go", "Stop"])
        self.assertEqual((window["default"], window["focus"]), ("Later", "Later"))
        run.press("Later")
        window = run.wait_for(lambda w: w["caption"] == "Second")
        self.assertEqual(window["buttons"], ["Go", "Stop"])
        self.assertEqual(window["default"], "Go")
        self.assertIn("More about it", window["texts"])
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)

    def test_uninstall_texts_when_everything_is_installed(self):
        present = self.path("present.txt")
        open(present, "w").close()
        check = '<installedcheck type="check_file" filename="%s" comparison="exists" />' % windows_path(present)
        component = ('<component type="cmd" id="u" display_name="u thing" command="cmd /c exit 0" '
                     'uninstall_command="cmd /c exit 0" supports_uninstall="true">%s</component>' % check)
        run = self.start(document(configuration(component, 'supports_uninstall="true"')))
        window = run.wait_for(lambda w: w["caption"] == "Demo Setup")
        self.assertEqual(window["texts"][0], "Pick what to remove")
        self.assertEqual(window["buttons"], ["Remove", "Stop"])
        self.assertEqual(self.items(run), [{"text": "u thing (here)", "checked": True, "enabled": False}])
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)


class Install(MainDialog):
    def test_install_runs_the_checked_components_only(self):
        components = (cmd("one", self.writes("one.txt")) +
                      cmd("two", self.writes("two.txt"), 'required_install="false" selected_install="false"'))
        run = self.start(document(configuration(components, 'installation_completed="All done"')))
        run.wait_for(lambda w: w["caption"] == "Demo Setup")
        run.press("Go")
        self.box(run, "All done")
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)
        self.assertTrue(os.path.exists(self.path("one.txt")))
        self.assertFalse(os.path.exists(self.path("two.txt")))
        lines = self.log_lines()
        self.assertIn("--- Component 'one' (one thing): EXECUTING", lines)
        self.assertIn("*** Component 'one' (one thing): SUCCESS", lines)
        self.assertIn("--- Component 'two' (two thing): SKIPPED", lines)

    def test_failed_component_question_answered_yes_or_no(self):
        for answer, code, second_runs in (("Yes", 3, True), ("No", 3, False)):
            with self.subTest(answer=answer):
                if os.path.exists(self.path("second.txt")):
                    os.remove(self.path("second.txt"))
                components = (cmd("bad", "cmd /c exit 3", 'failed_exec_command_continue="%s failed. Go on?"') +
                              cmd("next", self.writes("second.txt")))
                run = self.start(document(configuration(components, 'auto_close_on_error="true"')))
                run.wait_for(lambda w: w["caption"] == "Demo Setup")
                run.press("Go")
                question = self.box(run, "bad thing failed. Go on?")
                self.assertEqual(question["buttons"], ["&Yes", "&No"])
                self.assertEqual(question["caption"], "Demo Setup", "boxes take the dialog's caption as their title")
                run.press(answer)
                self.assertEqual(run.wait()[0], code)
                self.assertEqual(os.path.exists(self.path("second.txt")), second_runs)
                verdict = "CONTINUE" if second_runs else "ABORTING"
                self.assertIn("--- Component 'bad' (bad thing): FAILED, " + verdict, self.log_lines())

    def test_user_control_values_reach_the_command_line(self):
        out = self.marker("value.txt")
        component = cmd("echo", "cmd /c echo [name]-[flag]&gt;&quot;%s&quot;" % out)
        controls = ('<control type="edit" id="name" text="start" position="10,150,120,20" enabled="true" check="enabled" '
                    'display_install="true" font_name="Tahoma" font_size="8" />'
                    '<control type="checkbox" id="flag" text="Flag it" checked="false" checked_value="on" '
                    'unchecked_value="off" position="140,150,100,20" enabled="true" check="enabled" display_install="true" '
                    'font_name="Tahoma" font_size="8" />'
                    '<control type="label" text="A label" position="250,150,80,20" enabled="true" check="enabled" '
                    'display_install="true" font_name="Tahoma" font_size="8" />')
        run = self.start(document(configuration(component, "", controls)))
        window = run.wait_for(lambda w: w["caption"] == "Demo Setup")
        self.assertIn("A label", window["texts"])
        uiauto(run.pid, "settext", "0", "typed")
        uiauto(run.pid, "click", "Flag it")
        run.press("Go")
        self.assertEqual(run.wait()[0], 0)
        with open(self.path("value.txt")) as f:
            self.assertEqual(f.read().strip(), "typed-on")
        lines = self.log_lines()
        self.assertIn("--- Setting user-defined value 'flag'=on", lines)
        self.assertIn("--- Setting user-defined value 'name'=typed", lines)

    def test_unchecked_license_stops_the_install_with_its_message(self):
        run = self.start(document(configuration(cmd("one", self.writes("one.txt")), "", LICENSE)), exe=FIXTURE)
        window = run.wait_for(lambda w: w["caption"] == "Demo Setup")
        self.assertIn("I accept the license", window["texts"])
        run.press("Go")
        box = self.box(run, "Please accept the license")
        run.press("OK")
        run.wait_for(lambda w: w["caption"] == "Demo Setup" and "Go" in w["buttons"])
        run.press("Stop")
        self.assertEqual(run.wait()[0], -1, "the failed install's -1 stays over the cancel")
        self.assertEqual(box["buttons"], ["OK"])
        self.assertFalse(os.path.exists(self.path("one.txt")))
        self.assertIn("*** Failed to install one or more components: Please accept the license", self.log_lines())

    def test_ctrl_double_click_runs_one_component_and_reloads_the_list(self):
        check = '<installedcheck type="check_file" filename="%s" comparison="exists" />' % self.marker("two.txt")
        components = (cmd("one", self.writes("one.txt"), 'required_install="false"') +
                      '<component type="cmd" id="two" display_name="two thing" command="%s" '
                      'required_install="false">%s</component>' % (self.writes("two.txt"), check))
        run = self.start(document(configuration(components)))
        run.wait_for(lambda w: w["caption"] == "Demo Setup")
        uiauto(run.pid, "dblclick", "0", "shift")
        uiauto(run.pid, "dblclick", "1", "ctrl")
        run.wait_for(lambda w: w["caption"] == "Demo Setup" and "two thing (here)" in w["items"])
        items = self.items(run)
        self.assertEqual(items[1], {"text": "two thing (here)", "checked": False, "enabled": False})
        self.assertEqual(items[0]["text"], "one thing (missing)")
        self.assertFalse(os.path.exists(self.path("one.txt")))
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        lines = self.log_lines()
        self.assertIn("--- Component 'two' (two thing): EXECUTING", lines)
        self.assertIn("*** Component 'two' (two thing): SUCCESS", lines)
        self.assertNotIn("--- Component 'one' (one thing): EXECUTING", lines)

    def test_ctrl_double_click_error_names_the_component(self):
        # The unaccepted license stops the single run before the component starts.
        run = self.start(document(configuration(cmd("one", self.writes("one.txt")), "", LICENSE)), exe=FIXTURE)
        run.wait_for(lambda w: w["caption"] == "Demo Setup")
        uiauto(run.pid, "dblclick", "0", "ctrl")
        self.box(run, "Please accept the license")
        run.press("OK")
        run.wait_for(lambda w: w["caption"] == "Demo Setup" and "Stop" in w["buttons"])
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        self.assertFalse(os.path.exists(self.path("one.txt")))
        self.assertIn("*** Component 'one' (one thing): ERROR - Please accept the license", self.log_lines())


class Unattended(MainDialog):
    def test_silent_install_and_uninstall_of_a_real_package(self):
        check = '<installedcheck type="check_product" id_type="productcode" id="%s" comparison="exists" />' % PRODUCT
        msi = ('<component type="msi" id="pkg" display_name="Package" package="%s" cmdparameters_silent="/qn" '
               'uninstall_package="%s" uninstall_cmdparameters_silent="/qn" supports_uninstall="true">%s'
               '</component>' % (windows_path(PACKAGE), PRODUCT, check))
        text = document(configuration(msi + cmd("tail", self.writes("tail.txt")), 'supports_uninstall="true"'))
        try:
            run = self.start(text, "/q")
            self.assertEqual(run.wait(120)[0], 0)
            lines = self.log_lines()
            self.assertIn("Silent mode: automatically starting install", lines)
            # With the package's own log beside Corvane's.
            package_log = windows_path(os.path.splitext(self.log)[0] + "-pkg.log")
            self.assertIn("Executing: msiexec /i \"%s\" /qn /l*v \"%s\"" % (windows_path(PACKAGE), package_log), lines)
            self.assertIn("*** Component 'pkg' (Package): SUCCESS", lines)
            self.assertTrue(os.path.exists(self.path("tail.txt")))
            self.assertEqual(lines[-1], "Corvane finished, return code=0")
            self.assertTrue(product_registered(PRODUCT))

            os.remove(self.log)
            run = self.start(text, "/q", "/x")
            self.assertEqual(run.wait(120)[0], 0)
            lines = self.log_lines()
            self.assertIn("Executing: msiexec /x \"%s\" /qn /l*v \"%s\"" % (PRODUCT, package_log), lines)
            self.assertIn("*** Component 'pkg' (Package): SUCCESS", lines)
            self.assertFalse(product_registered(PRODUCT))
        finally:
            run_wine("msiexec", "/x", PRODUCT, "/qn")

    def test_basic_run_ends_with_the_failing_components_exit_code(self):
        components = cmd("bad", "cmd /c exit 5") + cmd("next", self.writes("next.txt"))
        run = self.start(document(configuration(components)), "/qb")
        self.assertEqual(run.wait(60)[0], 5)
        lines = self.log_lines()
        self.assertIn("UI level: basic", lines)
        self.assertIn("--- Component 'bad' (bad thing): FAILED, ABORTING", lines)
        self.assertFalse(os.path.exists(self.path("next.txt")))
        self.assertEqual(lines[-1], "Corvane finished, return code=5")


if __name__ == "__main__":
    unittest.main()
