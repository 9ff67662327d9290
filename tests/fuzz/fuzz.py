#!/usr/bin/env python3
"""Fuzzes corvane.exe under Wine with mutated configuration documents and corrupted
embedded cabinets, and reports every run that crashed, hung, or failed without saying
why.

  fuzz.py [--build DIR] [--seed N] [--cases N | --minutes M] [--jobs N]
          [--kinds documents,cabinets] [--only CASE]

Documents are mutated from the examples and the test fixtures (bits flipped, bytes and
values replaced, spans cut, repeated or nested thousands deep, text re-encoded); each
one runs silently with /ConfigFile. Cabinets are those of a bootstrapper packed here
with corvane-pack, flipped or cut inside the executable, which then runs /ExtractCab.
A run passes when it ends within its time bound, its log ends with the finish line of
the exit code it gave, and an exit code of -1 comes with an "Error" line in the log.

Case i of seed s is always the same input, so `--seed s --only i` repeats one finding.
Findings are kept in <build>/fuzz/findings with the input that caused them; the exit
status is 1 when there was any.

The runs happen in a Wine prefix of their own (<build>/fuzz/wine) without the Z: drive,
so nothing a mutated document names reaches the host's files, and a restart request
ends no other test's processes. Commands, packages, paths and addresses in the seeds
are replaced by harmless ones before mutation, and restart settings are dropped.
"""
import argparse
import concurrent.futures
import fcntl
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Seconds a run may take. Most need a few; a download from the unreachable address the
# documents are given is tried four times over about 15 s, and a document may hold several.
BOUND = 90
NONE = "C:\\fuzz\\none"
SCRATCH = "C:\\fuzz\\scratch"

# --- seeds -------------------------------------------------------------------------


# Fragments of the documentation, and what to wrap each in to make a whole document.
WRAPPERS = [
    (b"<configurations", b"", b""),
    (b"<?xml", b"", b""),
    (b"<configuration", b"<configurations><schema version=\"2.0.3704.0\" />", b"</configurations>"),
    (b"<component", b"<configurations><schema version=\"2.0.3704.0\" /><configuration type=\"install\">",
     b"</configuration></configurations>"),
    (b"<control", b"<configurations><schema version=\"2.0.3704.0\" /><configuration type=\"install\">",
     b"</configuration></configurations>"),
    (b"<download ", b"<configurations><schema version=\"2.0.3704.0\" /><configuration type=\"install\">"
     b"<component type=\"cmd\" id=\"c\" command=\"x\"><downloaddialog>", b"</downloaddialog></component>"
     b"</configuration></configurations>"),
    (b"<", b"<configurations><schema version=\"2.0.3704.0\" /><configuration type=\"install\">"
     b"<component type=\"cmd\" id=\"c\" command=\"x\">", b"</component></configuration></configurations>"),
]


def seed_documents():
    """(name, bytes) of every document the fuzzer starts from: the XML files of the
    examples, the fixtures and the corpus, and the XML examples of the documentation."""
    seeds = []
    for folder in ("examples", os.path.join("tests", "fixtures"), os.path.join("tests", "corpus")):
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(n for n in names if n.endswith(".xml")):
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    seeds.append((os.path.relpath(path, ROOT), f.read()))
    docs = os.path.join(ROOT, "docs")
    for name in sorted(n for n in os.listdir(docs) if n.endswith(".md")):
        with open(os.path.join(docs, name), "rb") as f:
            blocks = re.findall(rb"```xml\n(.*?)```", f.read(), re.S)
        for number, block in enumerate(blocks):
            block = block.strip()
            prefix, suffix = next((p, s) for start, p, s in WRAPPERS if block.startswith(start))
            seeds.append(("docs/%s example %d" % (name, number + 1), prefix + block + suffix))
    return sorted((name, sanitize(data)) for name, data in seeds)


# Attributes whose values start programs, name files or addresses, or ask for a restart.
RUNS_OR_NAMES = re.compile(
    rb'\b(command|uninstall_command|complete_command|complete_command_basic|complete_command_silent|executable|'
    rb'uninstall_executable|package|uninstall_package|patch|uninstall_patch|responsefile_source|'
    rb'responsefile_target|uninstall_responsefile_source|sourcepath|destinationpath|cab_path|filename|log_file|'
    rb'install_directory|dialog_otherinfo_link|sourceurl)(\s*=\s*)("[^"]*"|\'[^\']*\')')
RESTART = re.compile(rb'\b[a-z_]*reboot[a-z_]*\s*=\s*("[^"]*"|\'[^\']*\')')


def sanitize(data):
    """The document with every program, file and address replaced by one that cannot do
    harm, restart settings dropped and documents to open turned into commands. UTF-16
    seeds are sanitized in their UTF-8 form and written back as they came."""
    encoding = None
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        encoding = "utf-16-le" if data[:2] == b"\xff\xfe" else "utf-16-be"
        data = data[2:].decode(encoding).encode("utf-8")

    def replace(match):
        name = match.group(1)
        value = b"http://127.0.0.1:9/none" if name == b"sourceurl" else (
            SCRATCH if name in (b"destinationpath", b"cab_path") else NONE).encode()
        return name + match.group(2) + b'"' + value + b'"'

    data = RUNS_OR_NAMES.sub(replace, data)
    data = RESTART.sub(b"", data)
    data = data.replace(b'type="openfile"', b'type="cmd"')
    if encoding:
        data = data[:0] + (b"\xff\xfe" if encoding == "utf-16-le" else b"\xfe\xff") + \
            data.decode("utf-8").encode(encoding)
    return data


# --- mutations ---------------------------------------------------------------------

VALUES = [b"", b"%", b"%s", b"%s%s%s%n", b"%%%%", b"#", b"#APPPATH", b"#CABPATH\\..\\..", b"[", b"[x", b"@[",
          b"@[HKEY_LOCAL_MACHINE\\Software", b"%PATH%" * 50, b"A" * 70000, b"-1", b"0", b"4294967296",
          b"99999999999999999999", b"0x10", b"true", b"FALSE", b" true", b"win7", b"winXPsp9", b"1033", b"x64",
          "\u00e9\u4e2d".encode("utf-8"), b"\xc3\x28", b"\xff\xfe", b"\\\\?\\C:\\", b"..\\..\\..", NONE.encode(),
          b"&#0;", b"&#x10FFFF;", b"&foo;", b"&amp;&lt;&gt;"]
BYTES = b"<>\"'/=&\x00\xff%#[]\\ \t\r\n"


def flip_bits(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if data:
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    return bytes(data)


def set_bytes(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        if data:
            data[rng.randrange(len(data))] = rng.choice(BYTES)
    return bytes(data)


def cut(rng, data):
    return data[:rng.randrange(len(data) + 1)]


def delete_span(rng, data):
    start = rng.randrange(len(data) + 1)
    return data[:start] + data[start + rng.randint(1, 200):]


def repeat_span(rng, data):
    start = rng.randrange(len(data) + 1)
    span = data[start:start + rng.randint(1, 400)]
    at = rng.randrange(len(data) + 1)
    return data[:at] + span * rng.choice([2, 10, 1000]) + data[at:]


def nest(rng, data):
    """Elements nested about as deep as the limit, or far beyond it, at a tag."""
    tags = [m.start() for m in re.finditer(rb"<[A-Za-z]", data)] or [0]
    at = rng.choice(tags)
    name = rng.choice([b"x", b"installedcheckoperator type=\"Or\"", b"component", b"configuration"])
    levels = rng.choice([100, 250, 255, 256, 257, 3000, 20000])
    closing = name.split(b" ")[0]
    inner = b"<" + name + b">"
    return data[:at] + inner * levels + (b"</" + closing + b">") * rng.choice([0, levels]) + data[at:]


def replace_value(rng, data):
    values = list(re.finditer(rb'="[^"]*"', data))
    if not values:
        return flip_bits(rng, data)
    match = rng.choice(values)
    return data[:match.start() + 2] + rng.choice(VALUES) + data[match.end() - 1:]


def duplicate_element(rng, data):
    """One element (opening tag to its end) repeated, for long lists."""
    starts = list(re.finditer(rb"<(component|configuration|download|installedcheck|control)\b", data))
    if not starts:
        return repeat_span(rng, data)
    match = rng.choice(starts)
    end_tag = b"</" + match.group(1) + b">"
    end = data.find(end_tag, match.start())
    end = end + len(end_tag) if end >= 0 else data.find(b">", match.start()) + 1
    element = data[match.start():end]
    # Elements that run something or make windows are repeated less: thousands of them
    # are slow (some 15 ms a control window under Wine), not hung.
    runs = match.group(1) in (b"component", b"configuration", b"control")
    return data[:end] + element * rng.choice([2, 20] if runs else [2, 50, 2000]) + data[end:]


def reencode(rng, data):
    """The text as UTF-16 with or without a mark, or a mark on bytes that are not UTF-16."""
    text = data.decode("utf-8", "replace")
    choice = rng.randrange(4)
    if choice == 0:
        return b"\xff\xfe" + text.encode("utf-16-le")
    if choice == 1:
        return b"\xfe\xff" + text.encode("utf-16-be")
    if choice == 2:
        return text.encode("utf-16-le")
    return b"\xff\xfe" + data


DOCUMENT_MUTATIONS = [flip_bits, set_bytes, cut, delete_span, repeat_span, nest, replace_value, replace_value,
                      duplicate_element, reencode]


def mutate_document(rng, data):
    for _ in range(rng.randint(1, 3)):
        data = rng.choice(DOCUMENT_MUTATIONS)(rng, data)
    return data


# --- cabinets inside a packed executable -------------------------------------------


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def cabinet_resources(image):
    """[(name, file offset of the data, size, file offset of the size field)] of every
    resource of type RES_CAB in the PE image."""
    pe = u32(image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    coff = pe + 4
    optional = coff + 20
    directories = optional + (96 if u16(image, optional) == 0x10B else 112)
    resource_rva = u32(image, directories + 2 * 8)
    sections = []
    for i in range(u16(image, coff + 2)):
        s = optional + u16(image, coff + 16) + 40 * i
        sections.append((u32(image, s + 12), max(u32(image, s + 8), u32(image, s + 16)), u32(image, s + 20)))

    def offset(rva):
        for address, size, raw in sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("RVA outside the sections")

    base = offset(resource_rva)

    def entries(directory):
        count = u16(image, directory + 12) + u16(image, directory + 14)
        return [(u32(image, directory + 16 + 8 * i), u32(image, directory + 20 + 8 * i)) for i in range(count)]

    def name(value):
        if not value & 0x80000000:
            return value
        at = base + (value & 0x7FFFFFFF)
        return image[at + 2:at + 2 + 2 * u16(image, at)].decode("utf-16-le")

    found = []
    for type_name, names in entries(base):
        if name(type_name) != "RES_CAB":
            continue
        for cab_name, languages in entries(base + (names & 0x7FFFFFFF)):
            for _, data_entry in entries(base + (languages & 0x7FFFFFFF)):
                entry = base + data_entry
                found.append((name(cab_name), offset(u32(image, entry)), u32(image, entry + 4), entry + 4))
    return found


def mutate_cabinet(rng, image, cabinets):
    """The image with one cabinet flipped, cut (its resource made shorter), or both."""
    image = bytearray(image)
    _, start, size, size_field = rng.choice(cabinets)
    how = rng.choice(["flip", "flip", "cut", "both"])
    if how in ("flip", "both"):
        # Half of the flips hit the headers, where one byte changes the whole layout.
        span = 96 if rng.random() < 0.5 else size
        for _ in range(rng.randint(1, 16)):
            image[start + rng.randrange(min(span, size))] ^= rng.randint(1, 255)
    if how in ("cut", "both"):
        struct.pack_into("<I", image, size_field, rng.randrange(size))
    return bytes(image)


# --- the sandbox -------------------------------------------------------------------


class Sandbox:
    """A Wine prefix of the fuzzer's own, with the program and the work folders on C:."""

    def __init__(self, build):
        self.build = build
        self.prefix = os.path.join(build, "fuzz", "wine")
        self.drive = os.path.join(self.prefix, "drive_c", "fuzz")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")

    def host(self, windows):
        """The host path of a C:\\fuzz path."""
        return os.path.join(self.drive, *windows[len("C:\\fuzz\\"):].split("\\"))

    def start(self):
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        # One fuzzer per build tree: a second would clear the first one's folders.
        self.lock = open(os.path.join(os.path.dirname(self.prefix), "lock"), "w")
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            raise SystemExit("another fuzz.py runs in " + os.path.dirname(self.prefix))
        subprocess.run(["bash", os.path.join(ROOT, "tests", "harness", "wine-prefix.sh"), "start", self.prefix],
                       check=True, env=self.env)
        # No way out to the host's files: no Z: drive, no links into the home folder.
        devices = os.path.join(self.prefix, "dosdevices")
        for entry in os.listdir(devices):
            if entry.lower() != "c:" and not entry.lower().startswith("com"):
                os.remove(os.path.join(devices, entry))
        for base, folders, files in os.walk(os.path.join(self.prefix, "drive_c", "users")):
            for entry in folders + files:
                if os.path.islink(os.path.join(base, entry)):
                    os.remove(os.path.join(base, entry))
        if os.path.exists(self.drive):
            shutil.rmtree(self.drive)
        os.makedirs(os.path.join(self.drive, "bin"))
        os.makedirs(os.path.join(self.drive, "scratch"))
        for name, source in (("corvane.exe", "corvane.exe"), ("corvane-pack.exe", "corvane-pack.exe"),
                             ("launch.exe", os.path.join("tests", "launch.exe"))):
            shutil.copy(os.path.join(self.build, source), os.path.join(self.drive, "bin", name))

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)

    def run(self, args, cwd):
        """(exit code or None on a hang, seconds) of one program run through launch.exe.
        Its report goes to a file: a process the program started may live on and hold a
        pipe open."""
        started = time.monotonic()
        report = os.path.join(cwd, "launch.txt")
        with open(report, "w") as out:
            process = subprocess.Popen(["wine", "C:\\fuzz\\bin\\launch.exe"] + args, cwd=cwd, env=self.env,
                                       stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            process.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.end(report, process)
            return None, time.monotonic() - started
        with open(report, errors="replace") as f:
            lines = f.read().splitlines()
        for line in lines:
            if line.startswith("exit="):
                return int(line[5:]), time.monotonic() - started
        raise RuntimeError("launch.exe reported no exit code: " + " ".join(lines))

    def end(self, report, process):
        """Ends a hung run: the program, whatever it started, and the launcher."""
        with open(report, errors="replace") as f:
            first = f.readline().strip()
        if first.startswith("pid="):
            subprocess.run(["wine", "taskkill", "/f", "/t", "/pid", first[4:]], env=self.env, capture_output=True)
        process.kill()
        process.wait()

    def pack_bootstrapper(self, rng):
        """A bootstrapper whose component carries a spanned set of cabinets: a large
        file of mixed content and a small tree."""
        folder = os.path.join(self.drive, "pack")
        os.makedirs(os.path.join(folder, "payload", "tree", "sub"))
        with open(os.path.join(folder, "payload", "big.bin"), "wb") as f:
            f.write(bytes(rng.randrange(256) if i % 7 == 0 else i % 251 for i in range(300000)))
        for path, text in (("tree/a.txt", "first\r\n" * 200), ("tree/sub/b.txt", "second"), ("tree/empty.txt", "")):
            with open(os.path.join(folder, "payload", *path.split("/")), "w") as f:
                f.write(text)
        with open(os.path.join(folder, "configuration.xml"), "w") as f:
            f.write('<configurations><schema version="2.0.3704.0" /><configuration type="install">'
                    '<component type="cmd" id="payload" display_name="payload" command="%s">'
                    '<embedfile sourcefilepath="payload\\big.bin" targetfilepath="bin\\big.bin" />'
                    '<embedfolder sourcefolderpath="payload\\tree" targetfolderpath="docs" />'
                    '</component></configuration></configurations>' % NONE)
        result = subprocess.run(["wine", "C:\\fuzz\\bin\\corvane-pack.exe", "/Config", "configuration.xml",
                                 "/Output", "setup.exe", "/Template", "C:\\fuzz\\bin\\corvane.exe",
                                 "/CabSize", "65536"], cwd=folder, env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("corvane-pack failed: " + result.stdout + result.stderr)
        with open(os.path.join(folder, "setup.exe"), "rb") as f:
            return f.read()


# --- cases -------------------------------------------------------------------------


def log_records(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [r.split("\t", 1)[-1] for r in f.read().decode("latin-1").split("\r\n") if r]


def judge(code, records):
    """Why the run failed the fuzzer, or None; "component hang" when Corvane was waiting,
    as it does without a limit, for a component's own process (under Wine, wusa.exe
    seldom ends)."""
    if code is None:
        return "component hang" if records and records[-1].startswith("Executing: ") else "hang"
    # launch.exe prints the code signed, as the log does.
    if not records or records[-1] != "Corvane finished, return code=%d" % code:
        return "crash (exit %d, last log line %r)" % (code, records[-1] if records else None)
    if code == -1 and not any("Error" in r or "ERROR" in r for r in records):
        return "exit -1 without an Error line"
    return None


class Fuzzer:
    def __init__(self, sandbox, seed, kinds):
        self.sandbox = sandbox
        self.seed = seed
        self.kinds = kinds
        self.documents = seed_documents()
        self.bootstrapper = None
        self.cabinets = []
        if "cabinets" in kinds:
            self.bootstrapper = sandbox.pack_bootstrapper(random.Random("%s:pack" % seed))
            self.cabinets = cabinet_resources(self.bootstrapper)
            if not self.cabinets:
                raise RuntimeError("the packed bootstrapper carries no RES_CAB resource")

    def case(self, number):
        """(kind, source, outcome or None, seconds, input bytes, log records) of case |number|."""
        rng = random.Random("%s:%d" % (self.seed, number))
        kind = self.kinds[number % len(self.kinds)]
        work = "C:\\fuzz\\work\\%d" % number
        folder = self.sandbox.host(work)
        if os.path.exists(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        log = work + "\\corvane.log"
        if kind == "documents":
            source, seed_data = rng.choice(self.documents)
            data = mutate_document(rng, seed_data)
            with open(os.path.join(folder, "document.xml"), "wb") as f:
                f.write(data)
            args = ["C:\\fuzz\\bin\\corvane.exe", "/q", "/Log", "/LogFile", log, "/ConfigFile", work + "\\document.xml"]
        else:
            data = mutate_cabinet(rng, self.bootstrapper, self.cabinets)
            source = "packed cabinets"
            with open(os.path.join(folder, "setup.exe"), "wb") as f:
                f.write(data)
            args = [work + "\\setup.exe", "/q", "/ExtractCab", "/Log", "/LogFile", log]
        code, seconds = self.sandbox.run(args, folder)
        records = log_records(os.path.join(folder, "corvane.log"))
        outcome = judge(code, records)
        shutil.rmtree(folder, ignore_errors=True)
        return kind, source, outcome, seconds, data, records


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seed", default="1")
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--minutes", type=float, help="run for this long instead of a number of cases")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--kinds", default="documents,cabinets")
    parser.add_argument("--only", type=int, help="run only this case")
    options = parser.parse_args()

    sandbox = Sandbox(os.path.abspath(options.build))
    sandbox.start()
    findings_folder = os.path.join(sandbox.build, "fuzz", "findings")
    counts = {}
    findings = []
    slowest = (0.0, None)
    started = time.monotonic()
    try:
        fuzzer = Fuzzer(sandbox, options.seed, options.kinds.split(","))
        if options.only is not None:
            numbers = iter([options.only])
        elif options.minutes:
            numbers = iter(range(1 << 62))
        else:
            numbers = iter(range(options.cases))
        deadline = started + options.minutes * 60 if options.minutes else None
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            running = {}
            while True:
                while len(running) < options.jobs and (deadline is None or time.monotonic() < deadline):
                    number = next(numbers, None)
                    if number is None:
                        break
                    running[pool.submit(fuzzer.case, number)] = number
                if not running:
                    break
                done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    number = running.pop(future)
                    kind, source, outcome, seconds, data, records = future.result()
                    counts[kind] = counts.get(kind, 0) + 1
                    slowest = max(slowest, (seconds, number))
                    if outcome == "component hang":
                        counts["component hangs"] = counts.get("component hangs", 0) + 1
                        print("case %d (%s from %s): a component's process did not end: %s" % (
                            number, kind, source, records[-1]), flush=True)
                    elif outcome:
                        os.makedirs(findings_folder, exist_ok=True)
                        name = "%s-%s-%d.%s" % (options.seed, kind, number, "xml" if kind == "documents" else "exe")
                        with open(os.path.join(findings_folder, name), "wb") as f:
                            f.write(data)
                        with open(os.path.join(findings_folder, name + ".log"), "w", encoding="latin-1") as f:
                            f.write("\n".join(records) + "\n")
                        findings.append((number, kind, source, outcome, seconds, name))
                        print("case %d (%s from %s): %s after %.1f s -> %s" % (
                            number, kind, source, outcome, seconds, name), flush=True)
    finally:
        sandbox.stop()
    total = sum(n for k, n in counts.items() if k != "component hangs")
    print("%d cases (%s) in %.0f s, seed %s, slowest case %s (%.1f s): %d finding(s)" % (
        total, ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items())), time.monotonic() - started,
        options.seed, slowest[1], slowest[0], len(findings)))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
