"""The run after a restart, as a user meets it: the registered command starts a copy of
corvane.exe with /Reboot; its first configuration removes the Run entry, and it goes
on by itself only when the configuration says so for restarts (auto_start alone waits).

A real restart too: Wine ends every process of the prefix and runs the Run entries at
once, so this suite has a prefix where nothing else runs at the same time. The run
before the restart is driven through its dialog; the continuation must finish by itself."""
import os
import shutil
import time
import unittest

from harness import (CORVANE, SCHEMA, document, Folder, log_texts, marking_component, Run, run_wine, uiauto, windows_path)

RUN_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
# A name of its own, so that no other run of corvane.exe sees or removes the entry.
NAME = "corvane-continue.exe"


def run_entry():
    """The data of this suite's Run entry, or None."""
    result = run_wine("reg", "query", RUN_KEY, "/v", NAME)
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == NAME:
            return parts[2]
    return None


def split_command_line(command):
    """The arguments of a Windows command line, as CommandLineToArgvW reads them (the
    program's name first)."""
    arguments, current, quoted, pending, i = [], "", False, False, 0
    while i < len(command):
        c = command[i]
        if c == "\\":
            n = len(command[i:]) - len(command[i:].lstrip("\\"))
            i += n
            if i < len(command) and command[i] == '"':
                current += "\\" * (n // 2) + ('"' if n % 2 else "")
                quoted = quoted if n % 2 else not quoted
                i += 1
            else:
                current += "\\" * n
            pending = True
            continue
        if c == '"':
            quoted = not quoted
            pending = True
        elif c in " \t" and not quoted:
            if pending:
                arguments.append(current)
            current, pending = "", False
        else:
            current += c
            pending = True
        i += 1
    if pending:
        arguments.append(current)
    return arguments


def set_run_entry(command):
    run_wine("reg", "add", RUN_KEY, "/v", NAME, "/t", "REG_SZ", "/d", command, "/f", check=True)


def remove_run_entry():
    run_wine("reg", "delete", RUN_KEY, "/v", NAME, "/f")


class OwnCopy(Folder):
    """A copy of corvane.exe under this suite's name in the test's folder; no Run entry of
    it and no process of it is left behind (a continuation that waits would hold the folder)."""

    def setUp(self):
        super().setUp()
        self.exe = os.path.join(self.folder, NAME)
        shutil.copy(CORVANE, self.exe)

    def tearDown(self):
        run_wine("taskkill", "/f", "/im", NAME)
        remove_run_entry()
        super().tearDown()


class Continuation(OwnCopy):
    def start(self, attributes, *switches):
        path = self.write("after.xml", document(
            '<configuration type="install" install_caption="Install" cancel_caption="Cancel" %s>%s</configuration>'
            % (attributes, marking_component("part", self.folder))))
        for name in ("corvane.log", "order.txt", "part.mark"):
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))
        # What the first run registered: the quoted path, its arguments, " /Reboot".
        set_run_entry('"%s" /ConfigFile %s /Reboot' % (windows_path(self.exe), windows_path(path)))
        self.assertIsNotNone(run_entry())
        return Run(*switches, "/ConfigFile", windows_path(path), *self.log_args(), exe=self.exe)

    def test_full_level_after_a_restart(self):
        starts = "Reboot defines auto-start: automatically starting install"
        configured = "Configuration defines auto-start: automatically starting install"
        cases = [
            # attributes, switches, the start line logged (None: the run waits)
            ('auto_continue_on_reboot="true"', ["/Reboot"], starts),
            ('auto_continue_on_reboot="true" auto_start="true"', ["/reboot"], starts),
            ('auto_start="true"', ["/Reboot"], None),
            ('auto_start="true"', [], configured),
        ]
        for attributes, switches, line in cases:
            with self.subTest(attributes=attributes, switches=switches):
                run = self.start(attributes, *switches)
                if line is None:
                    window = run.window()
                    self.assertIsNotNone(window)
                    time.sleep(2)
                    self.assertTrue(run.has_window(), "waits for the user")
                    self.assertEqual(self.order(), [])
                    run.press("Cancel")
                    self.assertEqual(run.wait()[0], -2)
                else:
                    # Nobody presses anything: installed, the list is complete and the run closes.
                    self.assertEqual(run.wait()[0], 0)
                    self.assertEqual(self.order(), ["part"])
                lines = self.log_lines()
                for text in (starts, configured):
                    self.assertEqual(text in lines, text == line, text)
                # The first configuration removed the registration, however it went on.
                self.assertIsNone(run_entry())


def noting_component(name, folder, install_code=0, uninstall_code=0, attributes=""):
    """A cmd component that notes "<name>-in <note>" or "<name>-out" in order.txt and is
    installed while <name>.mark exists; each command ends with its code."""
    order = windows_path(os.path.join(folder, "order.txt"))
    mark = windows_path(os.path.join(folder, name + ".mark"))
    return ('<component type="cmd" id="%s" display_name="%s" supports_uninstall="true" returncodes_reboot="3010" '
            'command="cmd /c echo %s-in [name] #LANGUAGE&gt;&gt;&quot;%s&quot; &amp; echo x&gt;&quot;%s&quot; &amp; exit %d" '
            'uninstall_command="cmd /c echo %s-out&gt;&gt;&quot;%s&quot; &amp; del &quot;%s&quot; &amp; exit %d" %s>'
            '<installedcheck type="check_file" filename="%s" comparison="exists" /></component>'
            % (name, name, name, order, mark, install_code, name, order, mark, uninstall_code, attributes, mark))


class RealRestart(OwnCopy):
    """The restart question answered Yes in the dialog; the continuation that Wine starts."""

    def restart_from_the_dialog(self, body, press, controls=lambda run: None, language=None, relative=False):
        """Starts the setup at the full level from its folder (with a relative /ConfigFile
        when asked), chooses the language when given, lets |controls| act, presses |press|,
        answers the restart question Yes and waits for the continuation to finish; the
        log's lines."""
        selector = ('show_language_selector="true" language_selector_title="Language" language_selector_ok="OK"'
                    if language else "")
        path = self.write("c.xml", ('<configurations %s>' + SCHEMA + '%s</configurations>') % (selector, body))
        run = Run("/ConfigFile", "c.xml" if relative else windows_path(path), *self.log_args(), exe=self.exe,
                  cwd=self.folder)
        if language:
            run.wait_for(lambda w: w["caption"] == "Language")
            uiauto(run.pid, "select", str(language))
            run.press("OK")
        run.wait_for(lambda w: w["caption"] == "Setup")
        controls(run)
        run.press(press)
        run.wait_for(lambda w: "Restart now?" in w["texts"])
        run.press("Yes")
        # The restart ends every process of the prefix, this run's launcher included.
        run.process.wait(timeout=60)
        run.process.stdout.close()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            lines = log_texts(self.log) if os.path.exists(self.log) else []
            if sum(line.startswith("Corvane finished, return code=") for line in lines) == 2:
                return lines
            time.sleep(0.5)
        self.fail("the continuation did not finish: %s" % (log_texts(self.log)[-5:],))

    def configuration(self, components, language="", language_id=""):
        return ('<configuration type="install" dialog_caption="Setup" install_caption="Install" '
                'uninstall_caption="Remove" cancel_caption="Cancel" auto_continue_on_reboot="true" '
                'supports_uninstall="true" reboot_required="Restart now?" language="%s" language_id="%s" '
                'lcid_filter="%s">%s</configuration>' % (language, language_id, language_id, components))

    def test_an_uninstall_chosen_in_the_dialog_continues_as_an_uninstall(self):
        for name in ("A", "B"):
            self.write(name + ".mark", "x")
        components = noting_component("A", self.folder) + noting_component("B", self.folder, uninstall_code=3010)
        lines = self.restart_from_the_dialog(self.configuration(components), "Remove")
        # B goes first (an uninstall runs backwards) and asks for the restart; after it
        # the continuation removes A; nothing was installed again.
        self.assertEqual(self.order(), ["B-out", "A-out"])
        for name in ("A", "B"):
            self.assertFalse(os.path.exists(os.path.join(self.folder, name + ".mark")), name)
        self.assertIn("Reboot defines auto-start: automatically starting uninstall", lines)
        self.assertIsNone(run_entry())
        self.assertEqual(lines[-1], "Corvane finished, return code=0")

    def test_an_install_continues_with_what_had_not_run(self):
        # In the language and with the value chosen before the restart, from the folder
        # the setup was started in.
        edit = ('<control type="edit" id="name" text="start" position="10,150,120,20" enabled="true" '
                'check="enabled" display_install="true" font_name="Tahoma" font_size="8" />')
        components = (noting_component("A", self.folder) + noting_component("B", self.folder, install_code=3010) +
                      noting_component("C", self.folder))
        body = (self.configuration(edit + components, "English", "1033") +
                self.configuration(edit + components, "Deutsch", "1031"))
        lines = self.restart_from_the_dialog(
            body, "Install", lambda run: uiauto(run.pid, "settext", "0", 'two "words"'), language=1, relative=True)
        self.assertEqual(self.order(), ['A-in two "words" Deutsch', 'B-in two "words" Deutsch',
                                        'C-in two "words" Deutsch'])
        self.assertEqual(sum(line == "Opening language selector dialog 'Language'" for line in lines), 1)
        self.assertIn("Reboot defines auto-start: automatically starting install", lines)
        self.assertIsNone(run_entry())
        self.assertEqual(lines[-1], "Corvane finished, return code=0")


class NoRestart(OwnCopy):
    def test_the_restart_is_left_to_the_caller(self):
        first = ('<configuration type="install">%s%s</configuration>'
                 % (noting_component("R", self.folder, install_code=3010), noting_component("N", self.folder)))
        second = '<configuration type="install">%s</configuration>' % noting_component("S", self.folder)
        path = self.write("c.xml", document(first + second))
        # Nothing restarts: the run ends by itself, with the code a deployment tool acts on.
        code, _ = Run("/q", "/NoRestart", "/ConfigFile", windows_path(path), *self.log_args(), exe=self.exe).wait()
        self.assertEqual(code, 3010)
        self.assertEqual(self.order(), ["R-in"])
        self.assertIn("--- Restart left to the caller (/NoRestart)", self.log_lines())
        # What the next logon starts goes on with the rest, and then the second configuration.
        entry = run_entry()
        self.assertIsNotNone(entry)
        arguments = split_command_line(entry)
        self.assertEqual(arguments[0], windows_path(self.exe))
        code, _ = Run(*arguments[1:], exe=self.exe).wait()
        self.assertEqual(code, 0)
        self.assertEqual(self.order(), ["R-in", "N-in", "S-in"])
        self.assertIsNone(run_entry())


if __name__ == "__main__":
    unittest.main()
