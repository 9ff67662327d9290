"""What a killed run leaves, as a user meets it: a setup killed (taskkill /f) while it
extracts leaves its folder behind, the run's own or the cab_path folder it made; the
next run removes it, says so, and ends with nothing left of either run, as after a clean
run. A folder of a run that still runs is left alone."""
import os
import random
import time
import unittest

from harness import PACK, SCHEMA, document, Folder, host_path, log_texts, Run, run_wine, windows_path

FILES = 2000  # of 8 KB: about four seconds of extraction under Wine
REMOVED = "Removed a killed run's folder: "


def files_below(path):
    return [os.path.join(d, f) for d, _, fs in os.walk(path) for f in fs]


class KilledRuns(Folder):
    def pack(self, name, attributes):
        """A setup.exe in the folder |name| whose component embeds FILES files."""
        work = os.path.join(self.folder, name)
        payload = os.path.join(work, "payload")
        os.makedirs(payload)
        data = random.Random(9)
        for i in range(FILES):
            with open(os.path.join(payload, "f%04d.bin" % i), "wb") as f:
                f.write(data.randbytes(8192))
        with open(os.path.join(work, "configuration.xml"), "w", encoding="utf-8") as f:
            f.write('<configurations>' + SCHEMA + '<configuration type="install" %s>'
                    '<component type="cmd" id="payload" display_name="Payload" command="cmd /c exit 0">'
                    '<embedfolder sourcefolderpath="payload" targetfolderpath="files" /></component>'
                    '</configuration></configurations>' % attributes)
        setup = os.path.join(work, "setup.exe")
        status, out, err = run_wine(PACK, "/Config", "configuration.xml", "/Output", windows_path(setup), cwd=work)
        self.assertEqual(status, 0, out + err)
        return setup

    def log_of(self, name):
        return os.path.join(self.folder, name + ".log")

    def killed_mid_extraction(self, setup):
        """The folder a run killed while it extracts leaves, as its log names it."""
        log = self.log_of("killed")
        if os.path.exists(log):
            os.remove(log)
        run = Run("/q", "/Log", "/LogFile", windows_path(log), exe=setup)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            lines = log_texts(log) if os.path.exists(log) else []
            if sum(line.startswith("Extracting: ") for line in lines) > FILES // 10:
                break
            time.sleep(0.05)
        run.kill()
        lines = log_texts(log)
        last = "\\f%04d.bin" % (FILES - 1)
        self.assertFalse([line for line in lines if line.startswith("Done: ") and line.endswith(last)],
                         "killed after the extraction ended")
        prefix = "Resolved CAB path '"
        line = next(line for line in lines if line.startswith(prefix))
        return line[len(prefix):line.index("'", len(prefix))].rstrip("\\")

    def test_the_next_run_removes_what_a_killed_run_left(self):
        cab_path = "C:\\corvane-leftovers-%d" % os.getpid()
        for name, attributes in (("own", ""), ("cab_path", 'cab_path="%s"' % cab_path)):
            with self.subTest(name):
                setup = self.pack(name, attributes)
                left = self.killed_mid_extraction(setup)
                self.assertTrue(files_below(host_path(left)), "the killed run left files")
                log = self.log_of("next")
                if os.path.exists(log):
                    os.remove(log)
                code, _ = Run("/q", "/Log", "/LogFile", windows_path(log), exe=setup).wait(120)
                lines = log_texts(log)
                self.assertEqual(code, 0, "\n".join(lines))
                self.assertIn(REMOVED + left, lines)
                self.assertEqual([line for line in lines if line.startswith("-- Kept ")], [])
                # Nothing is left of either run, as after a clean run.
                made = [line.split(": ", 1)[1] for line in lines if line.startswith("Created temporary folder: ")]
                for folder in [left] + made:
                    self.assertFalse(os.path.exists(host_path(folder)), folder)

    def test_a_running_runs_folder_stays(self):
        # The first run waits in its dialog, whose caption names its folder.
        path = self.write("waiting.xml", document('<configuration type="install" dialog_caption="#CABPATH" '
                                                  'cancel_caption="Cancel" auto_close_if_installed="false" />'))
        waiting = Run("/ConfigFile", windows_path(path), "/Log", "/LogFile", windows_path(self.log_of("waiting")))
        try:
            folder = waiting.wait_for(lambda w: w["caption"].endswith("}"))["caption"]
            command = "cmd /c echo x&gt;&quot;#CABPATH\\x.txt&quot;"
            other = self.write("other.xml", document('<configuration type="install"><component type="cmd" id="c" '
                                                     'command="%s" /></configuration>' % command))
            code, _ = Run("/q", "/ConfigFile", windows_path(other), *self.log_args()).wait()
            self.assertEqual(code, 0)
            self.assertTrue(os.path.isdir(host_path(folder)))
            self.assertEqual([line for line in self.log_lines() if line.startswith(REMOVED)], [])
            waiting.press("Cancel")
            self.assertEqual(waiting.wait()[0], -2)
        finally:
            if waiting.process.poll() is None:
                waiting.kill()
        self.assertFalse(os.path.exists(host_path(folder)), "\n".join(log_texts(self.log_of("waiting"))))


if __name__ == "__main__":
    unittest.main()
