"""A component's download entries as a user meets them: a copy named after its source
path, a download from a URL with a query, and a tampered file left at the destination
that its sha256 catches and fetches again, all before the component runs; a copy cut
short by a killed run; the download window closed during a transfer and the install
tried again; a close request (what taskkill sends) to any window of the run cancels it
at every level."""
import hashlib
import os
import time
import unittest

from harness import HTTP_FILES, UIAUTO, document, Folder, Run, run_wine, served_url, uiauto, windows_path


class Served(Folder):
    """A test folder with files of its own on the tests' HTTP server."""

    def setUp(self):
        super().setUp()
        # Served names of the test folder's own, so runs never share one.
        self.prefix = os.path.basename(self.folder)
        self.served = []

    def tearDown(self):
        for path in self.served:
            os.remove(path)
        super().tearDown()

    def one_download(self, attributes):
        """A document whose one component fetches one download entry with |attributes|."""
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true"><download %s />'
                     '</downloaddialog></component>' % attributes)
        return self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))

    def serve(self, name, content):
        path = os.path.join(HTTP_FILES, self.prefix + name)
        with open(path, "wb") as f:
            f.write(content)
        self.served.append(path)
        return served_url(self.prefix + name)


class DownloadFiles(Served):
    def test_names_and_an_existing_file_checked_by_its_sha256(self):
        source = os.path.join(self.folder, "source", "tool.txt")
        os.makedirs(os.path.dirname(source))
        with open(source, "wb") as f:
            f.write(b"copied tool")
        queried = self.serve("q.txt", b"downloaded")
        checked_content = b"the real installer"
        checked = self.serve("c.bin", checked_content)
        got = os.path.join(self.folder, "got")
        os.makedirs(got)
        with open(os.path.join(got, self.prefix + "c.bin"), "wb") as f:
            f.write(b"tampered")
        sha256 = hashlib.sha256(checked_content).hexdigest()
        destination = windows_path(got)
        downloads = (
            '<download componentname="copy" sourcepath="%s" alwaysdownload="false" destinationpath="%s" />'
            '<download componentname="query" sourceurl="%s?v=1&amp;lang=en" destinationpath="%s" />'
            '<download componentname="checked" sourceurl="%s" sha256="%s" alwaysdownload="false" '
            'destinationpath="%s" />' % (windows_path(source), destination, queried, destination, checked, sha256,
                                         destination))
        component = ('<component type="cmd" id="uses" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true">%s</downloaddialog>'
                     '</component>' % downloads)
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        found = {}
        for name in os.listdir(got):
            with open(os.path.join(got, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(found, {"tool.txt": b"copied tool", self.prefix + "q.txt": b"downloaded",
                                 self.prefix + "c.bin": checked_content})
        checked_line = '-- SHA-256 of "%s\\%sc.bin' % (destination, self.prefix)
        tampered = hashlib.sha256(b"tampered").hexdigest()
        self.assertIn('%s" is %s, expected %s: removing it' % (checked_line, tampered, sha256), lines)
        self.assertIn(checked_line + '.tmp" verified', lines)

    def test_a_dropped_download_is_tried_again_and_resumed(self):
        url = served_url("").replace("/files/", "/flaky/resume/") + self.prefix
        got = os.path.join(self.folder, "got")
        path = self.one_download('componentname="big" sourceurl="%s" destinationpath="%s" destinationfilename="big.bin" '
                                 'retry_delay="0"' % (url, windows_path(got)))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        with open(os.path.join(got, "big.bin"), "rb") as f, open(os.path.join(HTTP_FILES, "..", "big.bin"), "rb") as g:
            self.assertTrue(f.read() == g.read())
        tries = [line for line in lines if line.startswith("Download 'big': ")]
        self.assertEqual([line.split(" after: ")[0] for line in tries],
                         ["Download 'big': try 2 of 4 in 0 s", "Download 'big': resuming at 976.6KB",
                          "Download 'big': try 3 of 4 in 0 s", "Download 'big': resuming at 1.9MB"])

    def test_a_run_that_gave_up_on_stalled_tries_ends(self):
        # WinINet's threads were still at work on the abandoned requests when the process
        # ended, and unloading wininet.dll under them crashed it on its way out (about one
        # run in three), leaving it to the debugger.
        url = served_url("").replace("/files/", "/stall")
        path = self.one_download('componentname="stalled" sourceurl="%s" destinationpath="%s" stall_timeout="1" '
                                 'retries="2" retry_delay="0"' % (url, windows_path(self.folder)))
        for _ in range(3):
            code, _ = Run("/q", "/ConfigFile", windows_path(path)).wait(timeout=30)
            self.assertEqual(code, 16777215)

    def test_a_server_that_is_down_is_named_in_words(self):
        path = self.one_download('componentname="setup" sourceurl="http://127.0.0.1:1/setup.exe" destinationpath="%s" '
                                 'retries="0"' % windows_path(self.folder))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        errors = [line for line in self.log_lines() if line.startswith("*** Download ERROR: ")]
        self.assertNotEqual(code, 0)
        self.assertEqual(len(errors), 1, errors)
        self.assertRegex(errors[0], r'^\*\*\* Download ERROR: Error downloading "http://127.0.0.1:1/setup.exe" to '
                                    r'"[^"]*setup.exe.tmp": [A-Z][^(]+ \(ERROR_INTERNET_CANNOT_CONNECT, 12029\)$')

    def test_a_trickle_below_min_rate_fails_after_its_first_minute(self):
        # One byte every 55 s never trips the 60 s stall timeout; it used to run for ever.
        url = served_url("").replace("/files/", "/trickle/55")
        path = self.one_download('componentname="slow" sourceurl="%s" destinationpath="%s" destinationfilename="slow.bin" '
                                 'retries="0"' % (url, windows_path(self.folder)))
        code, elapsed = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait(timeout=120)
        self.assertNotEqual(code, 0)
        self.assertLess(elapsed, 80)
        errors = [line for line in self.log_lines() if line.startswith("*** Download ERROR: ")]
        self.assertEqual(len(errors), 1, errors)
        self.assertRegex(errors[0], r'slow.bin.tmp": received [12] bytes in a minute, slower than min_rate 1024 bytes '
                                    r'per second$')
        self.assertEqual(os.listdir(self.folder).count("slow.bin"), 0)

    def test_a_copy_cut_short_by_a_killed_run_is_never_taken_for_the_file(self):
        source = os.path.join(self.folder, "big.bin")
        size = 256 << 20
        with open(source, "wb") as f:
            f.truncate(size)  # sparse: a long copy that costs no disk to prepare
        got = os.path.join(self.folder, "got")
        destination = os.path.join(got, "big.bin")
        path = self.one_download('componentname="big" sourcepath="%s" alwaysdownload="false" destinationpath="%s"'
                                 % (windows_path(source), windows_path(got)))
        args = ("/q", "/ConfigFile", windows_path(path), *self.log_args())
        run = Run(*args)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.isdir(got) and any(os.path.getsize(os.path.join(got, n)) > 0 for n in os.listdir(got)):
                break
            time.sleep(0.001)
        self.assertTrue(run.kill_at_once(), "the copy had ended before the kill")
        self.assertEqual(sorted(os.listdir(got)), ["big.bin.tmp"])

        code, _ = Run(*args).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(os.path.getsize(destination), size)
        self.assertFalse(os.path.exists(destination + ".tmp"))
        expected = "Destination '%s\\big.bin', exists=False, copy=True" % windows_path(got)
        self.assertTrue(any(line.startswith(expected) for line in lines), expected)

    def test_log_names_what_was_used_once(self):
        fetched = self.serve("f.txt", b"fetched")
        missing = served_url(self.prefix + "missing.txt")
        folder = "#TEMPPATH\\" + self.prefix

        def fetching(id, name, url):
            return ('<component type="cmd" id="%s" display_name="%s" command="cmd /c exit 0">'
                    '<downloaddialog dialog_caption="Fetching"><download componentname="%s" sourceurl="%s" '
                    'destinationpath="%s" /></downloaddialog></component>' % (id, name, id, url, folder))
        body = fetching("tool", "Fetch Tool", fetched) + fetching("gone", "Gone Tool", missing)
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % body))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        lines = self.log_lines()
        self.assertEqual(code, 16777215, "\n".join(lines))
        self.assertEqual(sum(line.startswith("-- Loading supported configurations") for line in lines), 1)
        destinations = [line for line in lines if line.startswith("Destination '")]
        self.assertEqual(len(destinations), 2, destinations)
        used = [line for line in lines if "destination='" in line or line.startswith("Creating directory")]
        self.assertEqual(len(used), 3, used)
        for line in used + destinations:
            self.assertNotIn("#TEMPPATH", line)
            self.assertIn("\\Temp\\" + self.prefix, line)
        self.assertIn("--- Component 'gone' (Gone Tool) FAILED: Error downloading 'gone' (Gone Tool)", lines)
        for line in lines:
            if "Component '" in line:
                self.assertEqual(line.count("'") % 2, 0, line)


class DownloadWindow(Served):
    """The download window at the full level over the server's /slow (a megabyte at 20 KB
    a second): the address is an edit control's value, so that a second install can
    fetch a small file instead."""

    def start(self):
        self.out = os.path.join(self.folder, "out")
        self.small = self.serve("small.bin", b"small file")
        slow = served_url("x").replace("/files/x", "/slow")
        controls = ('<control type="edit" id="url" text="%s" position="10,150,280,20" enabled="true" '
                    'check="enabled" display_install="true" font_name="Tahoma" font_size="8" />' % slow)
        component = ('<component type="cmd" id="fetch" display_name="Fetch" command="cmd /c exit 0">'
                     '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                     '<download componentname="payload" sourceurl="[url]" destinationpath="%s" '
                     'destinationfilename="payload.bin" /></downloaddialog></component>' % windows_path(self.out))
        configuration = ('<configuration type="install" dialog_caption="Demo" install_caption="Go" '
                         'cancel_caption="Stop">%s%s</configuration>' % (component, controls))
        path = self.write("c.xml", document(configuration))
        run = Run("/ConfigFile", windows_path(path), *self.log_args())
        self.addCleanup(lambda: run.process.poll() is None and run.kill())
        run.wait_for(lambda w: w["caption"] == "Demo")
        return run

    def close_download(self, run, how):
        """Closes the download window as |how| says once bytes arrive; the seconds until
        the main dialog is back."""
        run.wait_for(lambda w: w["caption"] == "Fetching" and any(" of " in t for t in w["texts"]))
        closed = run_wine(UIAUTO, str(run.pid), "send", "Fetching", how).returncode
        self.assertEqual(closed, 0)
        started = time.monotonic()
        run.wait_for(lambda w: w["caption"] == "Demo" and "Go" in w["buttons"], seconds=60)
        return time.monotonic() - started

    def test_each_way_of_closing_the_window_stops_the_transfer_at_once(self):
        run = self.start()
        for how in ("box", "altf4", "escape"):
            with self.subTest(how=how):
                run.press("Go")
                self.assertLess(self.close_download(run, how), 10, "the transfer takes 50 s by itself")
        run.press("Stop")
        # The last install's failure (its component never started) stays over the cancel.
        self.assertEqual(run.wait()[0], 0xFFFFFF)
        self.assertEqual(self.log_lines().count("*** Download CANCELED"), 3)

    def test_install_again_after_the_close_box_cancelled_the_download(self):
        run = self.start()
        run.press("Go")
        self.close_download(run, "box")
        self.assertFalse(os.path.exists(os.path.join(self.out, "payload.bin")))
        uiauto(run.pid, "settext", "0", self.small)
        run.press("Go")
        code, _ = run.wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        with open(os.path.join(self.out, "payload.bin"), "rb") as f:
            self.assertEqual(f.read(), b"small file")
        self.assertEqual(os.listdir(self.out), ["payload.bin"])
        self.assertEqual(lines.count("*** Download CANCELED"), 1)
        self.assertEqual([line for line in lines if "ERROR -" in line][1:], [], "only the cancelled try failed")


class CloseRequests(Served):
    """WM_CLOSE, what `taskkill /pid` (without /f) posts to every window of a process,
    cancels the run as Cancel does: -2, nothing half-downloaded left, no later component."""

    def start(self, first, *args):
        after = windows_path(os.path.join(self.folder, "after.txt"))
        components = first + ('<component type="cmd" id="after" command="cmd /c echo x&gt;&quot;%s&quot;" />'
                              % after)
        configuration = ('<configuration type="install" dialog_caption="Demo" install_caption="Go">%s'
                         '</configuration>' % components)
        run = Run("/ConfigFile", windows_path(self.write("c.xml", document(configuration))), *self.log_args(),
                  *args)
        self.addCleanup(lambda: run.process.poll() is None and run.kill())
        return run

    def slow_download(self, *args):
        self.out = os.path.join(self.folder, "out")
        slow = served_url("x").replace("/files/x", "/slow")
        return self.start('<component type="cmd" id="fetch" command="cmd /c exit 0">'
                          '<downloaddialog dialog_caption="Fetching" autostartdownload="true">'
                          '<download componentname="payload" sourceurl="%s" destinationpath="%s" '
                          'destinationfilename="payload.bin" /></downloaddialog></component>'
                          % (slow, windows_path(self.out)), *args)

    def wait_for_bytes(self):
        """Until the first kilobytes of the download are on disk."""
        partial = os.path.join(self.out, "payload.bin.tmp")
        deadline = time.monotonic() + 20
        while not (os.path.exists(partial) and os.path.getsize(partial) > 0):
            self.assertLess(time.monotonic(), deadline, "the download did not start")
            time.sleep(0.1)

    def assert_cancelled(self, run):
        code, _ = run.wait(30)
        lines = self.log_lines()
        self.assertEqual(code, -2, "\n".join(lines))
        self.assertIn("*** Run CANCELED by a close request", lines)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "after.txt")), "no later component runs")
        self.assertEqual(lines[-1], "Corvane finished, return code=-2")
        return lines

    def test_taskkill_during_a_download_at_every_level(self):
        for level in ("/q", "/qb", "/nq"):
            with self.subTest(level=level):
                if os.path.exists(self.log):
                    os.remove(self.log)
                run = self.slow_download(level)
                if level == "/nq":
                    run.wait_for(lambda w: w["caption"] == "Demo")
                    run.press("Go")
                self.wait_for_bytes()
                self.assertEqual(run_wine("taskkill", "/pid", str(run.pid)).returncode, 0)
                self.assert_cancelled(run)
                self.assertEqual(os.listdir(self.out), [], "the partial download is removed")

    def test_close_request_to_one_window_at_the_full_level(self):
        for caption in ("Fetching", "Demo"):
            with self.subTest(window=caption):
                run = self.slow_download()
                run.wait_for(lambda w: w["caption"] == "Demo")
                run.press("Go")
                self.wait_for_bytes()
                self.assertEqual(run_wine(UIAUTO, str(run.pid), "send", caption, "wmclose").returncode, 0)
                self.assert_cancelled(run)
                self.assertEqual(os.listdir(self.out), [])

    def test_close_request_while_a_component_runs(self):
        """At the silent level no window loop runs while the process is waited for; at the
        basic level the request goes to the wait dialog only."""
        marker = os.path.join(self.folder, "running.txt")
        for level in ("/q", "/qb"):
            with self.subTest(level=level):
                for name in ("running.txt", "corvane.log"):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                run = self.start('<component type="cmd" id="wait" display_name="Wait" command="cmd /c echo '
                                 'x&gt;&quot;%s&quot; &amp; ping -n 4 127.0.0.1" />' % windows_path(marker), level)
                deadline = time.monotonic() + 20
                while not os.path.exists(marker):
                    self.assertLess(time.monotonic(), deadline, "the component did not start")
                    time.sleep(0.1)
                if level == "/q":
                    self.assertEqual(run_wine("taskkill", "/pid", str(run.pid)).returncode, 0)
                else:
                    self.assertEqual(run_wine(UIAUTO, str(run.pid), "send", "Wait", "wmclose").returncode, 0)
                lines = self.assert_cancelled(run)
                self.assertIn("*** Component 'wait' (Wait): SUCCESS", lines, "the component under way ends as it does")


if __name__ == "__main__":
    unittest.main()
