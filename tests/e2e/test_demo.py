"""scripts/demo.sh as a newcomer runs it: no standard input, a build tree of its own
(the one under test), exit code 0, Corvane's log of the install and of the uninstall,
the changes it reports from the machine, and a machine left clean for the next run."""
import os
import re
import subprocess
import unittest

from harness import BIN

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEMO = os.path.join(BIN, "demo")
PREFIX = os.path.join(DEMO, "wine")
COMPONENTS = [
    ("demo-product", "Corvane Demo Product (msi)"),
    ("demo-marker", "Registry marker (cmd)"),
    ("demo-files", "Embedded files (cmd)"),
    ("demo-download", "Downloaded script (cmd)"),
]


def sections(text):
    """The demo's output by its '== ' headings."""
    result, name = {}, ""
    for line in text.splitlines():
        if line.startswith("== "):
            name = line[3:]
            result[name] = []
        else:
            result.setdefault(name, []).append(line.strip())
    return result


def section(parts, heading):
    found = [lines for name, lines in parts.items() if name.startswith(heading)]
    if not found:
        raise AssertionError("no section " + heading)
    return found[0]


def log_text(lines):
    """Log lines without their date and time column."""
    return [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t", "", line) for line in lines]


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = dict(os.environ, CORVANE_BUILD_DIR=BIN)
        env.pop("WINEPREFIX", None)
        os.makedirs(DEMO, exist_ok=True)
        output = os.path.join(DEMO, "test-output.txt")
        with open(output, "w") as f:
            # Wine's services may hold a pipe open: the output goes to a file.
            cls.code = subprocess.run(["bash", os.path.join(ROOT, "scripts", "demo.sh")], stdout=f,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env,
                                      cwd=ROOT, timeout=600).returncode
        with open(output, encoding="utf-8", errors="replace") as f:
            cls.output = f.read()
        cls.parts = sections(cls.output)

    def test_exits_zero_and_reports_every_check_ok(self):
        self.assertEqual(self.code, 0, self.output[-3000:])
        self.assertNotIn("FAILED", self.output)
        self.assertIn("setup.exe installed its four components and removed them again",
                      self.output)

    def test_pack_summary_lists_both_cabinet_sets(self):
        lines = section(self.parts, "Packing")
        self.assertIn("Cabinet SETUP_DEMO_PRODUCT_1.CAB", " ".join(lines))
        files = [line.split(" - ")[0] for line in lines if " from " in line]
        self.assertEqual(files, ["CorvaneDemo.msi", r"demo\welcome.txt", r"demo\docs\guide.txt",
                                 r"demo\docs\notes.txt"])

    def test_install_log_runs_each_step_of_each_component(self):
        log = log_text(section(self.parts, "The log"))
        self.assertIn("UI level: silent", log)
        for id, name in COMPONENTS:
            self.assertIn("*** Component '%s' (%s): SUCCESS" % (id, name), log)
        successes = [line for line in log if line.endswith("): SUCCESS")]
        self.assertEqual(successes, ["*** Component '%s' (%s): SUCCESS" % c for c in COMPONENTS],
                         "install order is document order")
        for expected in ["Extracting embedded files for component 'demo-product': 1 CAB(s)",
                         "Extracting embedded files for component 'demo-files': 1 CAB(s)",
                         "Extracting embedded files for component 'demo-marker': NO FILES EMBEDDED",
                         "--- Download OK",
                         "Corvane finished, return code=0"]:
            self.assertIn(expected, log)
        executing = [line for line in log if line.startswith("Executing: ")]
        self.assertRegex(executing[0],
                         r'^Executing: msiexec /i ".*\\CorvaneDemo\.msi" /qn /l\*v ".*\\CorvaneDemo-demo-product\.log"$')
        self.assertTrue(any(re.fullmatch(r"Download 'hello.cmd', size=\d+ bytes: OK", line)
                            for line in log))
        self.assertIn("exit code: 0", " ".join(section(self.parts, "Installing")))

    def test_reports_the_changes_read_from_the_machine(self):
        lines = section(self.parts, "What changed")
        # The lines reg.exe printed, and the files found in the prefix.
        self.assertTrue(any(re.fullmatch(r"DisplayName\s+REG_SZ\s+Corvane Demo Product", l)
                            for l in lines), lines)
        self.assertTrue(any(re.fullmatch(r"Marker\s+REG_SZ\s+written by setup\.exe", l)
                            for l in lines), lines)
        for path in [r"C:\CorvaneDemo\files\welcome.txt", r"C:\CorvaneDemo\files\docs\guide.txt",
                     r"C:\CorvaneDemo\files\docs\notes.txt"]:
            self.assertIn(path, lines)
        self.assertIn('"GET /hello.cmd HTTP/1.1" 200 -', lines)
        self.assertIn(r"C:\CorvaneDemo\download\hello-ran.txt says: Downloaded from the loopback "
                      "server and run by setup.exe", lines)

    def test_uninstall_runs_in_reverse_order_without_downloading_again(self):
        log = log_text(section(self.parts, "Uninstalling"))
        successes = [line for line in log if line.endswith("): SUCCESS")]
        self.assertEqual(successes,
                         ["*** Component '%s' (%s): SUCCESS" % c for c in reversed(COMPONENTS)])
        self.assertIn("*** Component 'demo-download': SKIPPING DOWNLOAD/COPY", log)
        self.assertTrue(any(line.startswith('Executing: msiexec /x "{E313A023-0ADC-4649-B980-49EBB525342C}" /qn /l*v "')
                            for line in log), log)

    def test_leaves_the_prefix_clean(self):
        # The demo stops its wineserver, which writes the registry back to these files.
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(PREFIX, hive), encoding="utf-8", errors="replace") as f:
                self.assertNotIn("Corvane Demo", f.read(), hive)
        drive_c = os.path.join(PREFIX, "drive_c")
        left = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(drive_c, "CorvaneDemo"))
                for f in fs]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(os.path.join(drive_c, "Program Files (x86)", "Corvane Demo",
                                                     "about.txt")))


if __name__ == "__main__":
    unittest.main()
