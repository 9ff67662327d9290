"""An offline layout as a deployment makes one: /Layout fetches every download of the
document and of its reference (also those this machine would skip), a second layout
fetches nothing, the layout's own setup installs with the network gone, a tampered copy
is refused, and at the full level the summary is shown."""
import functools
import hashlib
import http.server
import os
import threading
import unittest

from harness import Run, windows_path
from test_run_modes import Folder, document


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def read(*parts):
    with open(os.path.join(*parts), "rb") as f:
        return f.read()


class Server:
    """The test's own HTTP server over a folder, which it can stop and start again on
    the same port, as a network that goes away and comes back."""

    def __init__(self, folder, port=0):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def download(name, url, folder, **attributes):
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return ('<downloaddialog dialog_caption="Fetching" autostartdownload="true"><download componentname="%s" '
            'sourceurl="%s" destinationpath="%s"%s /></downloaddialog>' % (name, url, folder, extra))


def component(id, downloads):
    return '<component type="cmd" id="%s" command="cmd /c exit 0">%s</component>' % (id, downloads)


class Layout(Folder):
    def setUp(self):
        super().setUp()
        self.served = os.path.join(self.folder, "served")
        os.makedirs(self.served)
        self.contents = {"checked.bin": os.urandom(300000), "plain.txt": b"plain", "german.txt": b"deutsch",
                         "fromref.bin": os.urandom(70000)}
        for name, content in self.contents.items():
            with open(os.path.join(self.served, name), "wb") as f:
                f.write(content)
        self.server = Server(self.served)
        self.addCleanup(lambda: self.server.stop())
        self.url = "http://127.0.0.1:%d/" % self.server.port
        self.run_folder = windows_path(os.path.join(self.folder, "run"))
        with open(os.path.join(self.served, "ref.xml"), "w", encoding="utf-8") as f:
            f.write(document('<configuration type="install">%s</configuration>' % component(
                "fromref", download("From the reference", self.url + "fromref.bin", self.run_folder + "\\fromref"))))
        self.checked_sha256 = hashlib.sha256(self.contents["checked.bin"]).hexdigest()
        self.config = self.write("c.xml", document(
            '<configuration type="install">%s%s</configuration>' % (
                component("checked", download("Checked", self.url + "checked.bin", self.run_folder + "\\checked",
                                              sha256=self.checked_sha256)),
                component("plain", download("Plain", self.url + "plain.txt", self.run_folder + "\\plain"))) +
            # Skipped on this machine (its locale is not German), laid out all the same.
            '<configuration type="install" lcid_filter="1031">%s</configuration>' % component(
                "german", download("German", self.url + "german.txt", self.run_folder + "\\german")) +
            '<configuration type="reference"><configfile filename="%s\\ref.xml" />%s</configuration>' % (
                self.run_folder, download("Reference", self.url + "ref.xml", self.run_folder))))
        self.layout = os.path.join(self.folder, "layout")
        self.exe = self.copy_of_corvane()

    def make_layout(self):
        os.path.exists(self.log) and os.remove(self.log)
        code, _ = Run("/q", "/ConfigFile", windows_path(self.config), "/Layout", windows_path(self.layout),
                      *self.log_args(), exe=self.exe).wait()
        return code, self.log_lines()

    def layout_file(self, *parts):
        return read(self.layout, *parts)

    def test_a_layout_installs_offline_and_is_kept_up_to_date(self):
        code, lines = self.make_layout()
        self.assertEqual(code, 0, "\n".join(lines))
        for folder, name in (("checked", "checked.bin"), ("plain", "plain.txt"), ("german", "german.txt"),
                             ("fromref", "fromref.bin")):
            self.assertEqual(self.layout_file(folder, name), self.contents[name], name)
        self.assertEqual(self.layout_file("ref.xml", "ref.xml"), read(self.served, "ref.xml"))
        self.assertEqual(self.layout_file("corvane.exe"), read(self.exe))
        self.assertEqual(self.layout_file("c.xml"), read(self.config))
        summary = [line for line in lines if line.startswith("Layout: ") and " files, " in line]
        self.assertEqual(len(summary), 1, "\n".join(lines))
        self.assertRegex(summary[0], r"^Layout: 5 files, 36\d\.\dKB, 0 failed$")

        # The network goes away: a second layout fetches nothing, and the layout's own
        # setup installs from it.
        self.server.stop()
        code, lines = self.make_layout()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertFalse([line for line in lines if line.startswith("Downloading '")], "\n".join(lines))
        os.remove(self.log)
        code, _ = Run("/q", "/ConfigFile", windows_path(os.path.join(self.layout, "c.xml")), *self.log_args(),
                      exe=os.path.join(self.layout, "corvane.exe")).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        run = os.path.join(self.folder, "run")
        for folder, name in (("checked", "checked.bin"), ("plain", "plain.txt"), ("fromref", "fromref.bin")):
            self.assertEqual(read(run, folder, name), self.contents[name], name)
        self.assertFalse(os.path.exists(os.path.join(run, "german")), "the skipped configuration ran")
        used = [line for line in lines if line.startswith("Using the layout copy ")]
        self.assertEqual(len(used), 4, "\n".join(lines))

        # A tampered copy is not used: it is fetched again once the network is back.
        with open(os.path.join(self.layout, "checked", "checked.bin"), "r+b") as f:
            f.write(b"X")
        for folder in ("checked", "plain", "fromref"):
            for name in os.listdir(os.path.join(run, folder)):
                os.remove(os.path.join(run, folder, name))
        self.server = Server(self.served, self.server.port)
        os.remove(self.log)
        code, _ = Run("/q", "/ConfigFile", windows_path(os.path.join(self.layout, "c.xml")), *self.log_args(),
                      exe=os.path.join(self.layout, "corvane.exe")).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(read(run, "checked", "checked.bin"), self.contents["checked.bin"])
        copy = windows_path(os.path.join(self.layout, "checked", "checked.bin"))
        refused = [line for line in lines if line.startswith("-- The layout copy %s is not used: SHA-256 of " % copy)]
        self.assertEqual(len(refused), 1, "\n".join(lines))
        self.assertIn("Downloading 'Checked', source='%schecked.bin'" % self.url, "\n".join(lines))

    def test_a_copy_from_a_share_out_of_reach_comes_from_the_layout(self):
        share = os.path.join(self.folder, "share")
        os.makedirs(share)
        content = os.urandom(5000)
        with open(os.path.join(share, "tool.bin"), "wb") as f:
            f.write(content)
        self.config = self.write("copy.xml", document('<configuration type="install">%s</configuration>' % component(
            "tool", '<downloaddialog dialog_caption="Copying" autostartdownload="true"><download componentname="Tool" '
            'sourcepath="%s" destinationpath="%s" alwaysdownload="false" /></downloaddialog>' % (
                windows_path(os.path.join(share, "tool.bin")), self.run_folder + "\\tool"))))
        code, lines = self.make_layout()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(self.layout_file("tool", "tool.bin"), content)
        # The machine is not on the share's network.
        os.remove(os.path.join(share, "tool.bin"))
        os.remove(self.log)
        code, _ = Run("/q", "/ConfigFile", windows_path(os.path.join(self.layout, "copy.xml")), *self.log_args(),
                      exe=os.path.join(self.layout, "corvane.exe")).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(read(self.folder, "run", "tool", "tool.bin"), content)
        self.assertIn("Using the layout copy " + windows_path(os.path.join(self.layout, "tool", "tool.bin")), lines)

    def test_at_the_full_level_the_summary_is_shown(self):
        run = Run("/ConfigFile", windows_path(self.config), "/Layout", windows_path(self.layout), exe=self.exe)
        box = run.wait_for(lambda w: any(t.startswith("Layout: 5 files, ") for t in w["texts"]), seconds=30)
        self.assertTrue(any(t.endswith(", 0 failed") for t in box["texts"]), box)
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)
        self.assertEqual(self.layout_file("plain", "plain.txt"), b"plain")

    def test_two_entries_for_one_layout_name_with_different_sha256_are_refused(self):
        self.config = self.write("c.xml", document('<configuration type="install">%s%s</configuration>' % (
            component("same", download("First", self.url + "plain.txt", self.run_folder, sha256="0" * 64)),
            component("same", download("Second", self.url + "plain.txt", self.run_folder, sha256="1" * 64)))))
        code, lines = self.make_layout()
        self.assertEqual(code, -1)
        self.assertFalse(os.path.exists(os.path.join(self.layout, "same")), "fetched before the names were checked")
        self.assertIn("Error: Layout: 'same\\plain.txt' is both 'First' (sha256 %s) and 'Second' (sha256 %s)"
                      % ("0" * 64, "1" * 64), lines)


if __name__ == "__main__":
    unittest.main()
