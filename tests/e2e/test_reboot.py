"""The run after a restart, as a user meets it: the registered command starts a copy of
corvane.exe with /Reboot; its first configuration removes the Run entry, and it goes
on by itself only when the configuration says so for restarts (auto_start alone waits).

The first run that writes the entry is checked by the driver's unit tests: its restart
request would make Wine end every process of the prefix, other tests' included."""
import os
import shutil
import time
import unittest

from harness import CORVANE, Run, run_wine, windows_path
from test_run_modes import Folder, document, marking_component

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


def set_run_entry(command):
    run_wine("reg", "add", RUN_KEY, "/v", NAME, "/t", "REG_SZ", "/d", command, "/f", check=True)


def remove_run_entry():
    run_wine("reg", "delete", RUN_KEY, "/v", NAME, "/f")


class Continuation(Folder):
    def setUp(self):
        super().setUp()
        self.exe = os.path.join(self.folder, NAME)
        shutil.copy(CORVANE, self.exe)

    def tearDown(self):
        remove_run_entry()
        super().tearDown()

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


if __name__ == "__main__":
    unittest.main()
