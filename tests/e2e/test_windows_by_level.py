"""Which windows a run shows at each UI level, seen as a user at the screen sees them:
under Xvfb, in a Wine prefix of this suite's own that draws on that display (the other
suites' prefix has no display). While a run goes on, uiauto polls every top-level
window of the process and reports those that were ever visible."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import BIN, SCHEMA, UIAUTO, Run, log_texts, served_url, windows_path

PREFIX = os.path.join(BIN, "wine-display")


def start_display():
    """An Xvfb server on a free display; the process and its display name."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


class WindowsByLevel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, display = start_display()
        cls.runner = os.path.join(BIN, "wine-run-display.sh")
        with open(cls.runner, "w") as f:
            f.write("#!/bin/sh\nexport WINEPREFIX='%s' WINEDEBUG=-all DISPLAY='%s'\nexec wine \"$@\"\n"
                    % (PREFIX, display))
        os.chmod(cls.runner, 0o755)
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", DISPLAY=display)
        marker = os.path.join(PREFIX, ".corvane-display")
        if not os.path.exists(marker):
            # Once per build tree (about 30 s); no Mono or Gecko installers, they would ask.
            shutil.rmtree(PREFIX, ignore_errors=True)
            subprocess.run(["wineboot", "-i"], env=dict(env, WINEDLLOVERRIDES="mscoree,mshtml="),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            # A virtual desktop: without a window manager on the display, Wine waits two
            # seconds for each window that is hidden.
            for key, name, value in (("Explorer", "Desktop", "Default"), ("Explorer\\Desktops", "Default", "1024x768")):
                subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\" + key, "/v", name, "/d", value, "/f"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            subprocess.run(["wineserver", "-w"], env=env, check=True)
            open(marker, "w").close()
        cls.env = env
        cls.saved_runner = harness.WINE_RUN
        harness.WINE_RUN = cls.runner

    @classmethod
    def tearDownClass(cls):
        harness.WINE_RUN = cls.saved_runner
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        cls.display.kill()
        cls.display.wait()

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.addCleanup(self._folder.cleanup)

    def seen(self, level):
        """The captions of the windows a run at |level| showed, and its exit code: a
        download of two seconds, then a component that runs for two seconds."""
        out = windows_path(os.path.join(self.folder, "out"))
        slow = served_url("x").replace("/files/x", "/slow/40")
        document = '<configurations>' + SCHEMA + (
                    '<configuration type="install" dialog_caption="Demo">'
                    '<component type="cmd" id="tool" display_name="Tool" command="cmd /c ping -n 3 127.0.0.1">'
                    '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                    '<download componentname="payload" sourceurl="%s" destinationpath="%s" /></downloaddialog>'
                    '</component></configuration></configurations>') % (slow, out)
        path = os.path.join(self.folder, "c.xml")
        with open(path, "w") as f:
            f.write(document)
        log = os.path.join(self.folder, "c.log")
        run = Run(level, "/ConfigFile", windows_path(path), "/Log", "/LogFile", windows_path(log))
        self.addCleanup(lambda: run.process.poll() is None and run.kill())
        watch = subprocess.run([self.runner, UIAUTO, str(run.pid), "watch"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120, text=True)
        code, _ = run.wait()
        self.assertEqual(code, 0, "\n".join(log_texts(log)))
        return json.loads(watch.stdout)

    def test_silent_shows_no_window_and_basic_shows_the_progress(self):
        self.assertEqual(self.seen("/q"), [], "no window of a silent run is ever visible")
        self.assertEqual(self.seen("/qb"), ["Fetching", "Tool"], "the download window, then the wait dialog")


if __name__ == "__main__":
    unittest.main()
