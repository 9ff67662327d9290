"""Unattended runs as a deployment tool meets them: `setup.exe /q` or `/qb`, judged by
the whole exit code and the log alone. Each run must end by itself within a bound (a
hang fails the test), and its code must tell the truth: an install applied again leaves
the product in place, an error ends the run with -1, an earlier configuration's failure
is kept, a restart loop ends with a failure."""
import os
import shutil
import time
import unittest

from harness import (BIN, CORVANE, PACK, bitmap, document, Folder, marking_component, product_registered, Run, run_wine, windows_path)
from test_reboot import RUN_KEY

PACKAGE = os.path.join(BIN, "tests", "data", "unattended", "CorvaneUnattended.msi")
PRODUCT = "{C0A7A11E-5EED-4D1B-9A3C-0000000012A1}"
# Every run must be over well within this many seconds.
BOUND = 90


def reboot_chain_key(component_id):
    """The key the restart entry gives a component: FNV-1a over its id in UTF-16LE."""
    value = 0x811C9DC5
    for byte in component_id.encode("utf-16-le"):
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return "%08x" % value


class Unattended(Folder):
    def run_document(self, text, *switches, exe=CORVANE):
        """Runs the document to its end with the log on; the exit code and the log."""
        path = self.write("setup.xml", text)
        if os.path.exists(self.log):
            os.remove(self.log)
        code, _ = Run(*switches, "/ConfigFile", windows_path(path), *self.log_args(), exe=exe).wait(BOUND)
        return code, self.log_lines()

    def test_install_applied_again_leaves_the_product_in_place(self):
        check = '<installedcheck type="check_product" id_type="productcode" id="%s" comparison="exists" />' % PRODUCT
        msi = ('<component type="msi" id="pkg" display_name="Package" package="%s" cmdparameters_silent="/qn" '
               'uninstall_package="%s" uninstall_cmdparameters_silent="/qn" supports_uninstall="true">%s'
               '</component>' % (windows_path(PACKAGE), PRODUCT, check))
        text = document('<configuration type="install" supports_uninstall="true">%s</configuration>' % msi)
        try:
            code, lines = self.run_document(text, "/q")
            self.assertEqual(code, 0, "\n".join(lines))
            self.assertTrue(product_registered(PRODUCT))
            # Applied again, as deployment tools do, at either unattended level.
            for level in ("/q", "/qb"):
                with self.subTest(level=level):
                    code, lines = self.run_document(text, level)
                    self.assertEqual(code, 0, "\n".join(lines))
                    self.assertIn("All components installed, nothing to do.", lines)
                    self.assertNotIn("All components installed, switching to uninstall.", lines)
                    self.assertEqual([line for line in lines if line.startswith("Executing: ")], [])
                    self.assertTrue(product_registered(PRODUCT), "still installed")
            # Only /x removes it.
            code, lines = self.run_document(text, "/q", "/x")
            self.assertEqual(code, 0, "\n".join(lines))
            self.assertIn("*** Component 'pkg' (Package): SUCCESS", lines)
            self.assertFalse(product_registered(PRODUCT))
        finally:
            run_wine("msiexec", "/x", PRODUCT, "/qn")

    def test_error_outside_the_components_ends_the_run(self):
        failing = ('<configuration type="install"><component type="cmd" id="bad" display_name="Bad" '
                   'command="cmd /c exit 3" failed_exec_command_continue="#NOSUCHVAR %s failed" /></configuration>')
        text = document(failing + '<configuration type="install">%s</configuration>'
                        % marking_component("later", self.folder))
        error = "Invalid variable #NOSUCHVAR in '#NOSUCHVAR %s failed'"
        for level in ("/q", "/qb"):
            with self.subTest(level=level):
                code, lines = self.run_document(text, level)
                self.assertEqual(code, -1)
                self.assertIn("*** Failed to install one or more components: " + error, lines)
                self.assertEqual(self.order(), [], "the run ended there")
                self.assertEqual(lines[-1], "Corvane finished, return code=-1")

    def test_the_documents_level_holds_for_the_first_questions(self):
        # Another schema version asks a question, and the document asks for the language
        # selector: silently neither waits, and the default answer goes on.
        configurations = "".join(
            '<configuration type="install" language="%s" language_id="%d">%s</configuration>'
            % (name, lcid, marking_component(name, self.folder)) for name, lcid in (("one", 1033), ("two", 1031)))
        text = ('<configurations ui_level="silent" show_language_selector="true">'
                '<schema version="1.0" />' + configurations + "</configurations>")
        code, lines = self.run_document(text)
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("UI level: silent", lines)
        self.assertEqual(self.order(), ["one", "two"])
        # A level switch on the command line still wins: the question waits for the user.
        path = self.write("setup.xml", text)
        run = Run("/nq", "/ConfigFile", windows_path(path))
        question = run.wait_for(lambda w: any("does not match bootstrapper version" in t for t in w["texts"]))
        self.assertEqual(question["buttons"], ["&Yes", "&No"])
        run.press("No")
        run.wait_for(lambda w: w != question and w["buttons"] == ["OK"])
        run.press("OK")
        self.assertEqual(run.wait(BOUND)[0], -1)

    def test_an_earlier_configurations_failure_is_kept(self):
        failing = ('<configuration type="install" dialog_caption="First"><component type="cmd" id="bad" '
                   'display_name="Bad" command="cmd /c exit 3" /></configuration>')
        good = '<configuration type="install" dialog_caption="Second">%s</configuration>' % marking_component(
            "good", self.folder)
        code, lines = self.run_document(document(failing + good), "/q")
        self.assertEqual(code, 3)
        self.assertEqual(self.order(), ["good"], "the second configuration ran")
        self.assertIn("--- Component 'bad' (Bad): FAILED, ABORTING", lines)
        self.assertIn("--- Configuration 'First' finished, return code=3", lines)
        self.assertIn("--- Configuration 'Second' finished, return code=0", lines)
        self.assertEqual(lines[-1], "Corvane finished, return code=3")

    def test_a_splash_still_up_is_kept_for_the_next_configuration(self):
        configurations = "".join('<configuration type="install">%s</configuration>'
                                 % marking_component(name, self.folder) for name in ("first", "second"))
        config = self.write("packed.xml", document(configurations))
        splash = os.path.join(self.folder, "splash.bmp")
        with open(splash, "wb") as f:
            f.write(bitmap(40, 30))
        setup = os.path.join(self.folder, "setup.exe")
        status, _, err = run_wine(PACK, "/Config", windows_path(config), "/Output", windows_path(setup),
                              "/Splash", windows_path(splash), cwd=self.folder)
        self.assertEqual(status, 0, err)
        code, _ = Run("/qb", *self.log_args(), exe=setup, cwd=self.folder).wait(BOUND)
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(self.order(), ["first", "second"])
        self.assertNotIn("Error: Error loading splash screen.", lines)

    def test_complete_command_arguments_without_a_complete_command(self):
        code, lines = self.run_document(document('<configuration type="install" />'), "/q",
                                        "/CompleteCommandArgs", "extra")
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("No complete command, ignoring complete command arguments: extra", lines)

    def test_a_restart_loop_ends_with_the_components_failure(self):
        # A copy of its own name, so that no other run sees or removes its Run entry. The
        # run continues the third restart in a row that the component "loop" caused; it
        # asks again (3010) and must fail instead of restarting the machine once more.
        exe = os.path.join(self.folder, "corvane-loop.exe")
        shutil.copy(CORVANE, exe)
        component = ('<component type="cmd" id="loop" display_name="Loop" command="cmd /c exit 3010" '
                     'returncodes_reboot="3010" />')
        text = document('<configuration type="install" reboot_cmd="/q">%s</configuration>' % component)
        try:
            code, lines = self.run_document(text, "/q", "/Reboot", "/RebootChain:3:" + reboot_chain_key("loop"),
                                            exe=exe)
            self.assertEqual(code, -1, "\n".join(lines))
            why = ("Component 'loop' (Loop) requests a reboot again after causing the last 3 reboots in a row; "
                   "not rebooting")
            self.assertIn("*** Component 'loop' (Loop): ERROR - " + why, lines)
            self.assertIn("--- Component 'loop' (Loop): FAILED, ABORTING", lines)
            self.assertFalse(any(line.startswith("Writing HKEY_LOCAL_MACHINE") for line in lines))
            query = run_wine("reg", "query", RUN_KEY, "/v", "corvane-loop.exe")
            self.assertNotEqual(query.returncode, 0, "no restart registered")
        finally:
            run_wine("reg", "delete", RUN_KEY, "/v", "corvane-loop.exe", "/f")

    def test_value_switches_take_values_that_start_with_a_slash(self):
        text = document('<configuration type="install" complete_command="cmd /c exit 0" '
                        'wait_for_complete_command="true" />')
        # The colon form hands the value over whole, and /LauncherArgs:/q does not make
        # this run silent.
        code, lines = self.run_document(text, "/qb", "/CompleteCommandArgs:/S /norestart", "/LauncherArgs:/q")
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("UI level: basic", lines)
        self.assertIn("Executing complete command: cmd /c exit 0 /S /norestart", lines)
        # The form that worked before still means the same.
        code, lines = self.run_document(text, "/CompleteCommandArgs", "done", "/q")
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("Executing complete command: cmd /c exit 0 done", lines)

    def test_an_empty_exe_command_is_logged_before_it_fails(self):
        component = '<component type="exe" id="tool" display_name="Tool" executable="" />'
        code, lines = self.run_document(document('<configuration type="install">%s</configuration>' % component),
                                        "/q")
        self.assertEqual(code, 16777215, "nothing was started")
        at = lines.index("Executing: ")
        self.assertEqual(lines[at + 1], "*** Component 'tool' (Tool): ERROR - Component command is empty")


if __name__ == "__main__":
    unittest.main()
