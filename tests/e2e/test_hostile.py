"""Hostile input as a user meets it: documents from tests/corpus (and deep ones made
here, as they would be large), misbehaving replies of the tests' HTTP server, and a
second start of a running setup. Every run ends in time with its whole exit code, the
message in the log, and no destination file where a download failed."""
import os
import subprocess
import time
import unittest

from harness import BIN, document, Folder, log_texts, Run, windows_path

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "documents")
HTTP = os.path.join(BIN, "tests", "data", "http")
# No case may take longer: the hangs this suite guards against lasted for ever.
BOUND = 60
DOWNLOAD_FAILED = 16777215  # a component that failed without an exit code of its own


def finish(run, seconds=BOUND):
    """The exit code, or a failure naming the hang after the process was ended."""
    try:
        return run.wait(timeout=seconds)[0]
    except subprocess.TimeoutExpired:
        run.kill()
        raise AssertionError("no end within %d seconds" % seconds)


def nested(element, levels, attributes=""):
    """|levels| elements nested one in the other, each opened on a line of its own."""
    return "".join("\n<%s%s>" % (element, attributes) for _ in range(levels)) + "</%s>" % element * levels


def command(id_, text, children=""):
    return '<component type="cmd" id="%s" display_name="%s" command="%s">%s</component>' % (id_, id_, text, children)


class Documents(Folder):
    def run_document(self, path):
        code = finish(Run("/q", "/ConfigFile", windows_path(path), *self.log_args()))
        return code, self.log_lines()

    def test_refused_documents_end_with_their_message(self):
        operators = nested("installedcheckoperator", 7000, ' type="Or"')
        cases = [
            # 12,000 levels, and about 7,000 nested operators, used to overflow the stack:
            # the process died with no error line, and Wine reported exit code 0.
            ("deep.xml", self.write("deep.xml", "<configurations>" + nested("x", 12000) + "</configurations>"),
             "Error loading configuration: Elements nested deeper than 256 levels at 257:1"),
            ("operators.xml", self.write("operators.xml", document(
                '<configuration type="install">%s</configuration>' % command("deep", "cmd /c exit 0", operators))),
             "Error loading configuration: Elements nested deeper than 256 levels at 255:1"),
            ("utf16le-no-bom.xml", os.path.join(CORPUS, "utf16le-no-bom.xml"),
             "Error loading configuration: UTF-16 text (little-endian) without a byte-order mark; save the document "
             "as UTF-8, or as UTF-16 with a byte-order mark"),
            ("bom-only.xml", os.path.join(CORPUS, "bom-only.xml"),
             "Error loading configuration: Error document empty. (position unknown)"),
        ]
        for name, path, message in cases:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                code, lines = self.run_document(path)
                self.assertEqual(code, -1, "\n".join(lines))
                self.assertIn("Error: " + message, lines)
                self.assertEqual(lines[-1], "Corvane finished, return code=-1")

    def test_utf16_documents_with_a_byte_order_mark_run(self):
        for name in ("utf16le-bom.xml", "utf16be-bom.xml"):
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                code, lines = self.run_document(os.path.join(CORPUS, name))
                self.assertEqual(code, 0, "\n".join(lines))
                self.assertIn("--- Component 'utf16' (Fran\u00e7ais \u00e9t\u00e9): EXECUTING", lines)


class Downloads(Folder):
    """One component whose download meets a misbehaving reply (tests/fixtures/http/server.py)."""

    def setUp(self):
        super().setUp()
        with open(os.path.join(HTTP, "http_port.txt")) as f:
            self.server = "http://127.0.0.1:%d/" % int(f.read())

    def download(self, path, attributes=""):
        destination = os.path.join(self.folder, "out-" + path.replace("/", "-"))
        self.write("download.xml", document('<configuration type="install">%s</configuration>' % command(
            "fetch", "cmd /c exit 0",
            '<downloaddialog dialog_caption="Files" autostartdownload="true">'
            '<download componentname="file" sourceurl="%s%s" destinationpath="%s" destinationfilename="file.bin" %s />'
            '</downloaddialog>' % (self.server, path, windows_path(destination), attributes))))
        if os.path.exists(self.log):
            os.remove(self.log)
        started = time.monotonic()
        code = finish(Run("/q", "/ConfigFile", windows_path(os.path.join(self.folder, "download.xml")),
                          *self.log_args()))
        return code, time.monotonic() - started, self.log_lines(), os.path.join(destination, "file.bin")

    def test_misbehaving_replies_fail_the_component(self):
        cases = [
            ("redirect/self", "", 'more than 10 redirects, the last to "%sredirect/self"' % self.server),
            ("redirect/a", "", 'more than 10 redirects, the last to "%sredirect/b"' % self.server),
            ("stall", 'stall_timeout="2"', "nothing received for 2 seconds"),
            ("stall/headers", 'stall_timeout="2"', "nothing received for 2 seconds"),
            ("chunked/cut", "", "the chunked reply ended before its last chunk"),
            ("huge", "", "received 10 of 4294967306 bytes"),
            ("not-http", "", "the reply is not HTTP (no status line and header fields)"),
        ]
        for path, attributes, reason in cases:
            with self.subTest(path):
                # One try: what a reply does to it is the subject, retrying has tests of its own.
                code, elapsed, lines, destination = self.download(path, attributes + ' retries="0"')
                self.assertEqual(code, DOWNLOAD_FAILED, "\n".join(lines))
                self.assertLess(elapsed, 30)
                expected = '*** Download ERROR: Error downloading "%s%s" to "%s.tmp": %s' % (
                    self.server, path, windows_path(destination), reason)
                self.assertIn(expected, lines)
                self.assertIn("*** Component 'fetch' (fetch): ERROR ON DOWNLOAD", lines)
                self.assertFalse(os.path.exists(destination))

    def test_an_empty_body_is_an_empty_file(self):
        code, _, lines, destination = self.download("empty")
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual(os.path.getsize(destination), 0)


class SingleRun(Folder):
    def test_a_second_start_of_a_running_setup_exits_with_1618(self):
        path = self.write("wait.xml", document('<configuration type="install">%s</configuration>' % command(
            "wait", "cmd /c ping -n 6 127.0.0.1 &gt;nul")))
        second_log = os.path.join(self.folder, "second.log")
        first = Run("/q", "/ConfigFile", windows_path(path), *self.log_args())
        deadline = time.monotonic() + BOUND
        while not (os.path.exists(self.log) and any(line.startswith("Executing: ") for line in self.log_lines())):
            self.assertLess(time.monotonic(), deadline, "the first run never started its component")
            time.sleep(0.1)
        second = Run("/q", "/ConfigFile", windows_path(path).lower(), "/Log", "/LogFile", windows_path(second_log))
        self.assertEqual(finish(second), 1618)
        self.assertTrue(first.process.poll() is None, "the first run was still going")
        self.assertEqual(finish(first), 0)
        lines = log_texts(second_log)
        self.assertIn("*** Another setup is running. Wait until it has finished, then start this setup again.", lines)
        self.assertEqual(lines[-1], "Corvane finished, return code=1618")
        self.assertNotIn("--- Component 'wait' (wait): EXECUTING", lines)
        # Once the first has ended, the setup starts again.
        self.assertEqual(finish(Run("/q", "/ConfigFile", windows_path(path))), 0)


if __name__ == "__main__":
    unittest.main()
