"""Runs corvane.exe under the build tree's Wine prefix as a user would, and reads
its windows through the tests' UI-automation helper (uiauto.exe)."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

BIN = os.environ["CORVANE_BIN"]
# The bootstrapper's version, as the build wrote it, and the schema element of a document
# made for it.
with open(os.path.join(BIN, "version.txt")) as _version:
    VERSION = _version.read().strip()
SCHEMA = '<schema version="%s" />' % VERSION
WINE_RUN = os.environ["CORVANE_WINE_RUN"]
CORVANE = os.path.join(BIN, "corvane.exe")
LAUNCH = os.path.join(BIN, "tests", "launch.exe")
UIAUTO = os.path.join(BIN, "tests", "uiauto.exe")
# The tests' HTTP server on 127.0.0.1 serves HTTP_FILES/<name> as /files/<name>.
HTTP_FILES = os.path.join(BIN, "tests", "data", "http", "files")


def log_texts(path):
    """The texts of a log file's records, without their time stamps."""
    with open(path, "rb") as f:
        return [r[20:] for r in f.read().decode("latin-1").split("\r\n")[:-1]]


class WineResult(subprocess.CompletedProcess):
    """A Windows program's end: its exit status, output and errors, which also unpack as
    a tuple (status, output, errors)."""

    def __iter__(self):
        return iter((self.returncode, self.stdout, self.stderr))


def _text(data):
    """Output as text: UTF-8 where it is (the tests' own tools write it), else the ANSI code
    page's bytes as Latin-1 (what the program writes to a console)."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def run_wine(*args, timeout=120, check=False, env=None, cwd=None, peak=None):
    """Runs a Windows program of the build or the prefix to its end: the one way the tests
    do. Its output and errors go through files: a Windows process that this one starts on
    the way (the desktop's explorer.exe when it is not running yet) would hold a pipe open
    long after the program ended. A list as |peak| receives the process's peak resident
    memory in KB (Wine runs the program in the process it starts). A run that does not end
    within |timeout| seconds is killed and raises subprocess.TimeoutExpired."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([WINE_RUN, *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                   cwd=cwd)
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            if deadline is not None and time.monotonic() > deadline:
                process.kill()
                process.wait()
                raise subprocess.TimeoutExpired([WINE_RUN, *args], timeout)
            time.sleep(0.02)
        process.returncode = os.waitstatus_to_exitcode(status)
        if peak is not None:
            peak.append(usage.ru_maxrss)
        out.seek(0)
        err.seek(0)
        result = WineResult(args, process.returncode, _text(out.read()), _text(err.read()))
    if check and result.returncode != 0:
        raise subprocess.CalledProcessError(result.returncode, args, result.stdout, result.stderr)
    return result


def product_registered(product):
    """Whether Windows Installer lists the package among the installed programs."""
    key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product
    return run_wine("reg", "query", key, "/reg:32").returncode == 0


def uiauto(pid, *args):
    """Runs one action of the UI-automation helper on the process; its output."""
    result = run_wine(UIAUTO, str(pid), *args)
    if result.returncode != 0:
        raise RuntimeError("uiauto %s failed" % " ".join(args))
    return result.stdout


def read_resources(path):
    """{(type, name): bytes} of a PE file; numeric types and names read as '#n'."""
    with open(path, "rb") as f:
        data = f.read()
    return {key: data[start:start + size] for key, (start, size) in resource_spans(data).items()}


def resource_spans(data):
    """{(type, name): (file offset, size)} of the resources of a PE file's bytes."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva, = struct.unpack_from("<I", data, directories + 2 * 8)
    spans = []
    for i in range(sections):
        _, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
        spans.append((va, max(vsize, rawsize), raw))

    def offset(rva):
        for va, size, raw in spans:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA outside the sections")

    base = offset(rsrc_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length, = struct.unpack_from("<H", data, at)
                label = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            else:
                label = "#%d" % name
            yield label, target & 0x7FFFFFFF

    resources = {}
    for type_label, names in entries(0):
        for name_label, languages in entries(names):
            for _, entry in entries(languages):
                rva, size = struct.unpack_from("<II", data, base + entry)
                resources[(type_label, name_label)] = (offset(rva), size)
    return resources


def windows_path(path):
    """A host path as Wine's Z: drive sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def host_path(windows):
    """The host path of a path of Wine's C: drive (the build tree's prefix) or Z: drive. Each
    part is matched without regard to letter case, as Windows does: the system's
    temporary folder is C:\\windows\\Temp to Windows and drive_c/windows/temp on disk."""
    drive, rest = windows[:3].upper(), windows[3:]
    if drive == "C:\\":
        path = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    elif drive == "Z:\\":
        path = "/"
    else:
        raise ValueError(windows)
    for part in filter(None, rest.split("\\")):
        names = os.listdir(path) if os.path.isdir(path) else []
        path = os.path.join(path, next((n for n in names if n.lower() == part.lower()), part))
    return path


class Run:
    """One corvane.exe process started through launch.exe, which reports its pid at
    once and its whole 32-bit exit code at the end. |env| adds variables to the test's own."""

    def __init__(self, *args, exe=CORVANE, cwd=None, env=None):
        self.started = time.monotonic()
        self.exe, self.args = exe, args
        self.process = subprocess.Popen(
            [WINE_RUN, LAUNCH, exe, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            stdin=subprocess.DEVNULL, text=True, cwd=cwd, env=dict(os.environ, **env) if env else None)
        first = self.process.stdout.readline().strip()
        if not first.startswith("pid="):
            raise RuntimeError("launch.exe could not start the program: " + first)
        self.pid = int(first[4:])

    def wait(self, timeout=60):
        """The exit code, and the seconds from the start to the end. A run still going
        after |timeout| seconds is ended and fails the test: a hang never stalls the suite."""
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("still running after %s seconds, ended" % timeout)
        elapsed = time.monotonic() - self.started
        for line in out.splitlines():
            if line.startswith("exit="):
                return int(line[5:]), elapsed
        raise RuntimeError("no exit code reported: " + out)

    def kill(self):
        """Ends the program (by its Windows process id) and launch.exe. A program that
        crashed is held by Wine's debugger, which keeps the output pipe open: the wait
        for it is bounded."""
        run_wine("taskkill", "/f", "/pid", str(self.pid), timeout=60)
        # taskkill returns before Wine has ended the process: a run started right after
        # could still see it alive.
        deadline = time.monotonic() + 10
        while self._unix_pids() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.process.kill()
        try:
            self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            pass

    def _unix_pids(self):
        """The Unix processes that Wine runs this program in (those whose command line is
        this run's)."""
        wanted = " ".join([self.exe, *self.args])
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    words = f.read().decode("utf-8", "replace").split("\0")
            except OSError:
                continue
            # Wine pads the command line it shows with blanks.
            if " ".join(words).strip() == wanted:
                pids.append(int(entry))
        return pids

    def kill_at_once(self):
        """Ends the program as a power cut would, with no delay: SIGKILL to the Unix process
        that Wine runs it in (the one whose command line is this run's), then waits for
        launch.exe. Returns False when that process was already gone."""
        pids = self._unix_pids()
        for pid in pids:
            os.kill(pid, 9)
        self.process.communicate(timeout=60)
        return bool(pids)

    def window(self, timeout_ms=10000):
        """The first visible top-level window of the process, or None."""
        result = run_wine(UIAUTO, str(self.pid), "wait", str(timeout_ms))
        if result.returncode != 0:
            return None
        return json.loads(result.stdout)

    def press(self, caption):
        result = run_wine(UIAUTO, str(self.pid), "press", caption)
        if result.returncode != 0:
            raise RuntimeError("no button " + caption)

    def wait_for(self, condition, seconds=15):
        """The first window of the process that satisfies |condition|; fails the test
        when none comes in time."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            window = self.window()
            if window is not None and condition(window):
                return window
            time.sleep(0.2)
        raise AssertionError("no such window; last seen: %s" % self.window(timeout_ms=0))

    def has_window(self):
        return self.window(timeout_ms=0) is not None


def run_silently(*args, timeout=60):
    """Runs to the end without touching its windows; the exit code and the run's windows
    seen right before it ended are not looked at."""
    return Run(*args).wait(timeout)[0]


def served_url(name):
    """The address of HTTP_FILES/<name> on the tests' HTTP server."""
    with open(os.path.join(os.path.dirname(HTTP_FILES), "http_port.txt")) as f:
        return "http://127.0.0.1:%d/files/%s" % (int(f.read()), name)


# --- What several suites share: documents, marking components, a folder per test -----

PACK = os.path.join(BIN, "corvane-pack.exe")
# The configuration manager's fixtures: bootstrappers with embedded cabinets, their documents.
CABINETS = os.path.join(BIN, "tests", "data", "manager", "cabinets")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "manager")


def document(body, schema=SCHEMA):
    return "<configurations>" + schema + body + "</configurations>"


def marking_component(name, folder):
    """A cmd component that appends its name to order.txt in |folder| in both sequences,
    and is installed while its file <name>.mark exists there (names of letters only, so
    that cmd reads no stream number before the redirection)."""
    order = windows_path(os.path.join(folder, "order.txt"))
    mark = windows_path(os.path.join(folder, name + ".mark"))
    note = "echo %s&gt;&gt;&quot;%s&quot;" % (name, order)
    return ('<component type="cmd" id="%s" display_name="%s" command="cmd /c %s &amp; echo x&gt;&quot;%s&quot;" '
            'uninstall_command="cmd /c %s &amp; del &quot;%s&quot;" supports_uninstall="true">'
            '<installedcheck type="check_file" filename="%s" comparison="exists" /></component>'
            % (name, name, note, mark, note, mark, mark))


def marked_configuration(name, folder):
    """An install configuration named |name| with one marking component of that name."""
    return '<configuration type="install" language="%s">%s</configuration>' % (name, marking_component(name, folder))


class Folder(unittest.TestCase):
    """A temporary folder per test, with helpers for documents and the log."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.log = os.path.join(self.folder, "corvane.log")

    def tearDown(self):
        self._folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def log_args(self):
        return ["/Log", "/LogFile", windows_path(self.log)]

    def order(self):
        """The names the marking components wrote, in the order they ran; empty lines
        and blanks at line ends dropped."""
        path = os.path.join(self.folder, "order.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            return [line.strip() for line in f.read().splitlines() if line.strip()]

    def log_lines(self):
        return log_texts(self.log)

    def copy_of_corvane(self, source=CORVANE):
        path = os.path.join(self.folder, "corvane.exe")
        shutil.copy(source, path)
        return path


def bitmap(width=2, height=2):
    """A small 24-bit .bmp file."""
    row = (width * 3 + 3) & ~3
    pixels = b"\x10\x20\x30" * width + b"\0" * (row - width * 3)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + row * height, 0, 0, 54) + info + pixels * height
