#!/usr/bin/env python3
"""Corvane side by side with its peers under Wine; scripts/bench.sh runs it.

Each pair runs alternately (after one warm-up run of each) in a Wine prefix of the
benchmark's own (build/bench/wine), and one table of medians and ratios is printed.
The inputs (about 1 GB) stay in build/bench for the next run; the outputs are removed. A ratio is Corvane's
figure over the peer's: below 1 Corvane is smaller or faster. docs/performance.md says
how to read the table and keeps the latest one.

Rows:
  size         corvane.exe against an NSIS installer with one empty section
  trivial      a packed bootstrapper running "cmd /c exit 0" with /q, against an NSIS
               installer running the same with ExecWait and /S
  download     a download component fetching a large file from a loopback HTTP
               server, against curl fetching it
  extraction   /ExtractCab of a packed bootstrapper, against Wine's extrac32 on the
               very cabinet the bootstrapper carries, and an NSIS (zlib) installer
  list         /q with many installed components, against the same run with
               dialog_show_installed="false"
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS = ("size", "trivial", "download", "extraction", "list")
SCHEMA = '<schema version="2.0.3704.0" />'


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.work = os.path.join(self.build, "bench")
        self.corvane = os.path.join(self.build, "corvane.exe")
        self.pack = os.path.join(self.build, "corvane-pack.exe")
        os.makedirs(self.work, exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.work, "wine"), WINEDEBUG="-all")

    # --- running -------------------------------------------------------------------

    def run(self, command, cwd=None, check=True):
        """Runs a command to its end; the seconds it took."""
        # The output goes to a file, not a pipe: a pipe ends only when every process that
        # inherited it (Wine's helpers among them) has let go, which is not the command's end.
        with tempfile.TemporaryFile() as output:
            started = time.monotonic()
            result = subprocess.run(command, cwd=cwd or self.work, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=output, stderr=subprocess.STDOUT)
            elapsed = time.monotonic() - started
            if check and result.returncode != 0:
                output.seek(0)
                sys.exit("bench: %s failed with %d:\n%s" % (" ".join(command), result.returncode,
                                                             output.read().decode("utf-8", "replace")[-2000:]))
        return elapsed

    def wine(self, *args, cwd=None):
        return self.run(["wine", *args], cwd=cwd)

    def pair(self, first, second):
        """Medians of two timed actions, run alternately after one warm-up run each."""
        return self.alternate(first, second)

    def alternate(self, *actions):
        """Medians of timed actions, run in turn (forwards, then backwards) after one
        warm-up run each."""
        for action in actions:
            action()
        times = [[] for _ in actions]
        for i in range(self.args.runs):
            order = range(len(actions)) if i % 2 == 0 else reversed(range(len(actions)))
            for which in order:
                times[which].append(actions[which]())
        return tuple(statistics.median(t) for t in times)

    def makensis(self, name, script):
        path = os.path.join(self.work, name + ".nsi")
        with open(path, "w") as f:
            f.write(script)
        self.run(["makensis", "-V2", path])
        return os.path.join(self.work, name + ".exe")

    def packed(self, name, configuration, *switches):
        """corvane-pack's bootstrapper for a configuration."""
        config = os.path.join(self.work, name + ".xml")
        with open(config, "w") as f:
            f.write(configuration)
        output = os.path.join(self.work, name + ".exe")
        self.wine(self.pack, "/Config", windows_path(config), "/Output", windows_path(output), *switches)
        return output

    @staticmethod
    def fresh(path):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    # --- rows ----------------------------------------------------------------------

    def size(self):
        empty = self.makensis("nsis-empty", 'OutFile "nsis-empty.exe"\nSection\nSectionEnd\n')
        ours, theirs = os.path.getsize(self.corvane), os.path.getsize(empty)
        return ("executable size", "%s B" % format(ours, ","),
                "NSIS installer with one empty section %s B" % format(theirs, ","), ours / theirs,
                "corvane.exe <= 425,000 B")

    def trivial(self):
        setup = self.packed("trivial", '<configurations>%s<configuration type="install">'
                            '<component type="cmd" id="trivial" command="cmd /c exit 0"/>'
                            '</configuration></configurations>' % SCHEMA)
        nsis = self.makensis("nsis-trivial", 'OutFile "nsis-trivial.exe"\nSection\n'
                             'ExecWait \'"$SYSDIR\\cmd.exe" /c exit 0\'\nSectionEnd\n')
        ours, theirs = self.pair(lambda: self.wine(setup, "/q"), lambda: self.wine(nsis, "/S"))
        return ("trivial silent install (cmd /c exit 0)", "%.3f s" % ours, "NSIS /S with ExecWait %.3f s" % theirs,
                ours / theirs, "<= 1.0")

    def download(self):
        megabytes = self.args.download_mb
        served = os.path.join(self.work, "served")
        os.makedirs(served, exist_ok=True)
        source = os.path.join(served, "large.bin")
        if not os.path.exists(source) or os.path.getsize(source) != megabytes << 20:
            with open(source, "wb") as f:
                for _ in range(megabytes):
                    f.write(os.urandom(1 << 20))
        serve = [sys.executable, os.path.join(ROOT, "examples", "demo", "serve.py")]
        state = os.path.join(self.work, "http")
        port = subprocess.run(serve + ["start", state, served], capture_output=True, text=True, check=True)
        url = "http://127.0.0.1:%s/large.bin" % port.stdout.strip()
        try:
            target = os.path.join(self.work, "downloaded")
            # The same run twice: with the download, and without it (what the component's
            # start, its command and the process cost alone), so the download's own time is
            # the difference.
            documents = []
            for name, dialog in (("download", '<downloaddialog dialog_caption="Downloading" autostartdownload="true">'
                                  '<download componentname="large" sourceurl="%s" destinationpath="%s" '
                                  'destinationfilename="large.bin" alwaysdownload="true"/></downloaddialog>'
                                  % (url, windows_path(target))), ("no-download", "")):
                documents.append(os.path.join(self.work, name + ".xml"))
                with open(documents[-1], "w") as f:
                    f.write('<configurations>%s<configuration type="install">'
                            '<component type="cmd" id="fetch" command="cmd /c exit 0">%s</component>'
                            '</configuration></configurations>' % (SCHEMA, dialog))

            def ours(document):
                def run():
                    self.fresh(target)
                    return self.wine(self.corvane, "/q", "/ConfigFile", windows_path(document))
                return run

            def curl():
                self.fresh(target)
                return self.run(["curl", "-s", "-f", "-o", os.path.join(target, "large.bin"), url])

            mine, without, theirs = self.alternate(ours(documents[0]), ours(documents[1]), curl)
            if os.path.getsize(os.path.join(target, "large.bin")) != megabytes << 20:
                sys.exit("bench: the download is incomplete")
        finally:
            subprocess.run(serve + ["stop", state], capture_output=True)
            shutil.rmtree(target, ignore_errors=True)
        return [("download of %d MB from loopback (whole run)" % megabytes, "%.2f s" % mine, "curl %.2f s" % theirs,
                 mine / theirs, "-"),
                ("download of %d MB from loopback (the download: run minus the same run without it)" % megabytes,
                 "%.2f s" % (mine - without), "curl %.2f s" % theirs, (mine - without) / theirs, "<= 1.25")]

    def extraction(self):
        megabytes = self.args.extract_mb
        data = os.path.join(self.work, "payload")
        parts = 4
        part_size = (megabytes << 20) // parts
        names = ["part%d.bin" % i for i in range(parts)]
        if not all(os.path.exists(os.path.join(data, n)) and os.path.getsize(os.path.join(data, n)) == part_size
                   for n in names):
            self.fresh(data)
            for name in names:
                # Half random, half text: compresses to about half, like an installer's files.
                with open(os.path.join(data, name), "wb") as f:
                    for block in range(part_size // 65536):
                        f.write(os.urandom(32768))
                        f.write((b"block %08d of %s; " % (block, name.encode())) * (32768 // 32))
                    f.write(b"\0" * (part_size % 65536))
        setup = self.packed("extract", '<configurations>%s<configuration type="install">'
                            '<component type="cmd" id="trivial" command="cmd /c exit 0"/>'
                            '</configuration></configurations>' % SCHEMA, "/EmbedFolder", windows_path(data))
        cabinet = os.path.join(self.work, "extract.cab")
        with open(cabinet, "wb") as f:
            f.write(self.embedded_cabinet(setup))
        nsis = self.makensis("nsis-extract", 'OutFile "nsis-extract.exe"\nSetCompressor zlib\n'
                             'InstallDir "$TEMP\\nsis-extract"\nSection\nSetOutPath "$INSTDIR"\n'
                             'File /r "%s/*.*"\nSectionEnd\n' % data)
        out = os.path.join(self.work, "extracted")

        def ours():
            return self.wine(setup, "/q", "/ExtractCab", cwd=self.fresh(out))

        def extrac32():
            return self.wine("extrac32", "/Y", "/E", "/L", windows_path(self.fresh(out)), windows_path(cabinet))

        def nsis_zlib():
            return self.wine(nsis, "/S", "/D=" + windows_path(self.fresh(out)))

        try:
            mine, theirs = self.pair(ours, extrac32)
            mine_again, zlib = self.pair(ours, nsis_zlib)
        finally:
            shutil.rmtree(out, ignore_errors=True)
        return [("extraction of %d MB (same cabinet)" % megabytes, "%.2f s" % mine,
                 "Wine's extrac32 (cabinet.dll) %.2f s" % theirs, mine / theirs, "<= 1.05 (>= 0.95x the speed)"),
                ("extraction of %d MB (NSIS zlib)" % megabytes, "%.2f s" % mine_again, "NSIS zlib %.2f s" % zlib,
                 mine_again / zlib, "-")]

    def embedded_cabinet(self, setup):
        """The one cabinet a bootstrapper carries, read from its resources."""
        sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
        os.environ.setdefault("CORVANE_BIN", self.build)
        os.environ.setdefault("CORVANE_WINE_RUN", "wine")
        from test_pack import read_resources  # the tests' PE resource reader
        cabinets = [data for (kind, _), data in read_resources(setup).items() if kind == "RES_CAB"]
        if len(cabinets) != 1:
            sys.exit("bench: %s carries %d cabinets, not one" % (setup, len(cabinets)))
        return cabinets[0]

    def list(self):
        count = self.args.components
        configs = []
        for shown in ("true", "false"):
            path = os.path.join(self.work, "list-%s.xml" % shown)
            with open(path, "w") as f:
                f.write('<configurations>%s<configuration type="install" dialog_show_installed="%s" '
                        'status_installed=" (installed)">\n' % (SCHEMA, shown))
                for i in range(count):
                    f.write('<component type="cmd" id="c%d" display_name="Component number %d" command="cmd /c exit 0">'
                            '<installedcheck type="check_file" filename="C:\\windows\\win.ini" comparison="exists"/>'
                            '</component>\n' % (i, i))
                f.write("</configuration></configurations>\n")
            configs.append(windows_path(path))
        shown, hidden = self.pair(lambda: self.wine(self.corvane, "/q", "/ConfigFile", configs[0]),
                                  lambda: self.wine(self.corvane, "/q", "/ConfigFile", configs[1]))
        return ("/q with %s installed components" % format(count, ","), "%.2f s" % shown,
                'same with dialog_show_installed="false" %.2f s' % hidden, shown / hidden, "<= 1.2")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("CORVANE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each side (after one warm-up)")
    parser.add_argument("--rows", default=",".join(ROWS), help="a comma-separated subset of: " + ", ".join(ROWS))
    parser.add_argument("--download-mb", type=int, default=500)
    parser.add_argument("--extract-mb", type=int, default=200)
    parser.add_argument("--components", type=int, default=10000)
    args = parser.parse_args()
    rows = [r.strip() for r in args.rows.split(",") if r.strip()]
    unknown = [r for r in rows if r not in ROWS]
    if unknown:
        parser.error("unknown rows: " + ", ".join(unknown))

    bench = Bench(args)
    harness = os.path.join(ROOT, "tests", "harness", "wine-prefix.sh")
    subprocess.run(["bash", harness, "start", bench.env["WINEPREFIX"]], env=bench.env, check=True)
    table = []
    try:
        for row in rows:
            print("bench: %s ..." % row, file=sys.stderr, flush=True)
            result = getattr(bench, row)()
            table.extend(result if isinstance(result, list) else [result])
    finally:
        subprocess.run(["bash", harness, "stop", bench.env["WINEPREFIX"]], env=bench.env)

    print("| measure | Corvane | peer | ratio | target |")
    print("|---|---|---|---|---|")
    for measure, ours, peer, ratio, target in table:
        print("| %s | %s | %s | %.2f | %s |" % (measure, ours, peer, ratio, target))
    print("\nMedians of %d alternating runs after one warm-up each; ratio = Corvane / peer." % args.runs)


if __name__ == "__main__":
    main()
