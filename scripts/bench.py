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
  download     a download component fetching a large file from a loopback HTTP server
               that sends with sendfile, against a bare WinINet client built here (the
               platform's limit), each net of its start-up, and curl beside them
  extraction   /ExtractCab of 200 MiB, against Wine's extrac32 on the very cabinet the
               bootstrapper carries and an NSIS (zlib) installer, each net of its start-up
  small        the same with 10,000 files of 4 KB
  binaries     a payload of real programs (the Wine DLLs of this machine, 100 MiB): the
               size of Corvane's MSZIP and LZMA payloads against NSIS zlib and solid LZMA,
               and the LZMA extraction against NSIS's, net of start-up
  list         /q with many installed components, against the same run with
               dialog_show_installed="false"

Times are min / median / max of the timed runs; a ratio is of medians, net of each side's
start-up where the row says so (the same program with a payload of one byte).
"""
import argparse
import http.server
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS = ("size", "trivial", "download", "extraction", "small", "binaries", "list")
WINE_DLLS = "/usr/lib/i386-linux-gnu/wine/i386-windows"
# The schema element of the bootstrapper's version and the one-component document: main
# makes them from the build's version.txt.
SCHEMA = TRIVIAL = ""


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def spread(times, unit="s"):
    """min / median / max."""
    return "%.2f / %.2f / %.2f %s" % (min(times), statistics.median(times), max(times), unit)


class SendfileHandler(http.server.BaseHTTPRequestHandler):
    """Serves the files of one folder with sendfile: the kernel copies, so the server is
    never what limits a client on the loopback."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = os.path.join(self.server.folder, os.path.basename(self.path))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        with open(path, "rb") as f:
            self.connection.sendfile(f)

    def log_message(self, format, *args):
        pass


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

    def alternate(self, *actions):
        """The times of timed actions, run in turn (forwards, then backwards) after one
        warm-up run each."""
        for action in actions:
            action()
        times = [[] for _ in actions]
        for i in range(self.args.runs):
            order = range(len(actions)) if i % 2 == 0 else reversed(range(len(actions)))
            for which in order:
                times[which].append(actions[which]())
        return times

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
        ours, theirs = self.alternate(lambda: self.wine(setup, "/q"), lambda: self.wine(nsis, "/S"))
        return ("trivial silent install (cmd /c exit 0)", spread(ours), "NSIS /S with ExecWait %s" % spread(theirs),
                statistics.median(ours) / statistics.median(theirs), "<= 1.0")

    def download(self):
        megabytes = self.args.download_mb
        served = os.path.join(self.work, "served")
        os.makedirs(served, exist_ok=True)
        source = os.path.join(served, "large.bin")
        if not os.path.exists(source) or os.path.getsize(source) != megabytes << 20:
            with open(source, "wb") as f:
                for _ in range(megabytes):
                    f.write(os.urandom(1 << 20))
        with open(os.path.join(served, "one.bin"), "wb") as f:
            f.write(b"1")
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SendfileHandler)
        server.folder = served
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/" % server.server_address[1]
        client = self.wininet_client()
        target = os.path.join(self.work, "downloaded")
        try:
            # The same run twice: with the download, and with one of a single byte (what the
            # component's start, its command, the process and a connection cost alone).
            documents = []
            for name in ("large.bin", "one.bin"):
                documents.append(os.path.join(self.work, "download-%s.xml" % name))
                with open(documents[-1], "w") as f:
                    f.write('<configurations>%s<configuration type="install">'
                            '<component type="cmd" id="fetch" command="cmd /c exit 0">'
                            '<downloaddialog dialog_caption="Downloading" autostartdownload="true">'
                            '<download componentname="large" sourceurl="%s%s" destinationpath="%s" '
                            'destinationfilename="%s" alwaysdownload="true"/></downloaddialog>'
                            '</component></configuration></configurations>'
                            % (SCHEMA, url, name, windows_path(target), name))

            def whole(name, command):
                """Times |command| and checks that it left the whole file."""
                def run():
                    self.fresh(target)
                    elapsed = command()
                    path = os.path.join(target, name)
                    if os.path.getsize(path) != os.path.getsize(os.path.join(served, name)):
                        sys.exit("bench: the download of %s is incomplete" % name)
                    return elapsed
                return run

            def ours(document, name):
                return whole(name, lambda: self.wine(self.corvane, "/q", "/ConfigFile", windows_path(document)))

            def bare(name):
                return whole(name, lambda: self.wine(client, url + name, windows_path(os.path.join(target, name))))

            curl = whole("large.bin", lambda: self.run(["curl", "-s", "-f", "-o", os.path.join(target, "large.bin"),
                                                        url + "large.bin"]))
            mine, mine_one, theirs, theirs_one, native = self.alternate(
                ours(documents[0], "large.bin"), ours(documents[1], "one.bin"), bare("large.bin"), bare("one.bin"),
                curl)
        finally:
            server.shutdown()
            shutil.rmtree(target, ignore_errors=True)
        net, net_bare = self.net(mine, mine_one), self.net(theirs, theirs_one)
        return [("download of %d MiB from loopback (whole run)" % megabytes, spread(mine),
                 "bare WinINet client %s; curl %s" % (spread(theirs), spread(native)),
                 statistics.median(mine) / statistics.median(theirs), "-"),
                ("download of %d MiB from loopback, net of start-up (run minus a 1-byte download)" % megabytes,
                 "%.2f s" % net, "bare WinINet client %.2f s" % net_bare, net / net_bare, "<= 1.25")]

    def wininet_client(self):
        """The bare WinINet client (scripts/bench_wininet.c), built here with the cross compiler."""
        client = os.path.join(self.work, "bench_wininet.exe")
        source = os.path.join(ROOT, "scripts", "bench_wininet.c")
        if not os.path.exists(client) or os.path.getmtime(client) < os.path.getmtime(source):
            self.run(["i686-w64-mingw32-gcc", "-O2", "-municode", "-o", client, source, "-lwininet"])
        return client

    @staticmethod
    def net(whole, start):
        return statistics.median(whole) - statistics.median(start)

    def payload_files(self, name, count, size):
        """|count| files of |size| bytes, half random and half text (they compress to about
        half, like an installer's), in folders of 500; made once and kept."""
        folder = os.path.join(self.work, name)
        marker = os.path.join(self.work, name + ".done")
        if os.path.exists(marker):
            return folder
        self.fresh(folder)
        for i in range(count):
            path = os.path.join(folder, "d%02d" % (i // 500), "f%05d.bin" % i) if count > 500 else \
                os.path.join(folder, "part%d.bin" % i)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                left = size
                while left > 0:
                    block = min(left, 65536)
                    half = block // 2
                    f.write(os.urandom(half))
                    f.write(((b"block of %s; " % path.encode()) * (block // 8 + 1))[:block - half])
                    left -= block
        open(marker, "w").close()
        return folder

    def one_byte_payload(self):
        folder = os.path.join(self.work, "one")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "one.bin"), "wb") as f:
            f.write(b"1")
        return folder

    def nsis_installer(self, name, folder, compressor):
        """An NSIS installer of the folder's files; solid LZMA gets the same 64 MB dictionary
        that corvane-pack allows itself."""
        dictionary = "SetCompressorDictSize 64\n" if "lzma" in compressor else ""
        return self.makensis(name, 'OutFile "%s.exe"\nSetCompressor %s\n%sInstallDir "$TEMP\\%s"\nSection\n'
                             'SetOutPath "$INSTDIR"\nFile /r "%s/*.*"\nSectionEnd\n'
                             % (name, compressor, dictionary, name, folder))

    def extraction_runs(self, setup, cabinet, nsis):
        """Start functions for /ExtractCab of |setup|, extrac32 on |cabinet| and the NSIS
        installer |nsis| (either may be None), each into a fresh folder."""
        out = os.path.join(self.work, "extracted")

        def ours(exe):
            return lambda: self.wine(exe, "/q", "/ExtractCab", cwd=self.fresh(out))

        def extrac32(cab):
            return lambda: self.wine("extrac32", "/Y", "/E", "/L", windows_path(self.fresh(out)), windows_path(cab))

        def installer(exe):
            return lambda: self.wine(exe, "/S", "/D=" + windows_path(self.fresh(out)))

        return ours(setup), (extrac32(cabinet) if cabinet else None), (installer(nsis) if nsis else None)

    def startups(self):
        """What each extracting program costs with a payload of one byte (made once)."""
        if not hasattr(self, "_startups"):
            one = self.one_byte_payload()
            setup = self.packed("one", TRIVIAL, "/EmbedFolder", windows_path(one))
            cabinet = os.path.join(self.work, "one.cab")
            with open(cabinet, "wb") as f:
                f.write(self.embedded_cabinet(setup))
            lzma = self.packed("one-lzma", TRIVIAL, "/EmbedFolder", windows_path(one), "/Compression", "lzma")
            zlib = self.nsis_installer("nsis-one-zlib", one, "zlib")
            solid = self.nsis_installer("nsis-one-lzma", one, "/SOLID lzma")
            ours, extrac32, nsis = self.extraction_runs(setup, cabinet, zlib)
            ours_lzma, _, nsis_lzma = self.extraction_runs(lzma, None, solid)
            times = self.alternate(ours, extrac32, nsis, ours_lzma, nsis_lzma)
            self._startups = dict(zip(("corvane", "extrac32", "nsis", "corvane-lzma", "nsis-lzma"), times))
        return self._startups

    def extraction_rows(self, name, label, folder, target_extrac32):
        setup = self.packed(name, TRIVIAL, "/EmbedFolder", windows_path(folder))
        cabinet = os.path.join(self.work, name + ".cab")
        with open(cabinet, "wb") as f:
            f.write(self.embedded_cabinet(setup))
        nsis = self.nsis_installer("nsis-" + name, folder, "zlib")
        start = self.startups()
        try:
            mine, theirs, zlib = self.alternate(*self.extraction_runs(setup, cabinet, nsis))
        finally:
            shutil.rmtree(os.path.join(self.work, "extracted"), ignore_errors=True)
        net, net_extrac32, net_zlib = (self.net(mine, start["corvane"]), self.net(theirs, start["extrac32"]),
                                       self.net(zlib, start["nsis"]))
        return [("extraction of %s (whole run)" % label, spread(mine),
                 "Wine's extrac32 (cabinet.dll) %s; NSIS zlib %s" % (spread(theirs), spread(zlib)),
                 statistics.median(mine) / statistics.median(theirs), "-"),
                ("extraction of %s, net of start-up (same cabinet)" % label, "%.2f s" % net,
                 "extrac32 %.2f s" % net_extrac32, net / net_extrac32, target_extrac32),
                ("extraction of %s, net of start-up (NSIS zlib)" % label, "%.2f s" % net,
                 "NSIS zlib %.2f s" % net_zlib, net / net_zlib, "-")]

    def extraction(self):
        megabytes = self.args.extract_mb
        folder = self.payload_files("payload-%dmib" % megabytes, 4, (megabytes << 20) // 4)
        return self.extraction_rows("extract", "%d MiB (4 files)" % megabytes, folder, "<= 1.25")

    def small(self):
        folder = self.payload_files("payload-small", 10000, 4096)
        return self.extraction_rows("small", "10,000 files of 4 KB", folder, "<= 1.3")

    def binaries(self):
        """Real programs: the Wine DLLs of this machine in name order, as many as fit in 100 MiB."""
        corpus = os.path.join(self.work, "binaries")
        if not os.path.exists(corpus + ".done"):
            self.fresh(corpus)
            total = 0
            for name in sorted(n for n in os.listdir(WINE_DLLS) if n.endswith(".dll")):
                size = os.path.getsize(os.path.join(WINE_DLLS, name))
                if total + size <= 100 << 20:
                    shutil.copyfile(os.path.join(WINE_DLLS, name), os.path.join(corpus, name))
                    total += size
            open(corpus + ".done", "w").close()
        count = len(os.listdir(corpus))
        total = sum(os.path.getsize(os.path.join(corpus, n)) for n in os.listdir(corpus))
        mszip = self.packed("binaries", TRIVIAL, "/EmbedFolder", windows_path(corpus))
        lzma = self.packed("binaries-lzma", TRIVIAL, "/EmbedFolder", windows_path(corpus), "/Compression", "lzma")
        zlib = self.nsis_installer("nsis-binaries-zlib", corpus, "zlib")
        solid = self.nsis_installer("nsis-binaries-lzma", corpus, "/SOLID lzma")
        empty = self.makensis("nsis-empty-lzma", 'OutFile "nsis-empty-lzma.exe"\nSetCompressor /SOLID lzma\n'
                              'Section\nSectionEnd\n')
        empty_zlib = self.makensis("nsis-empty-zlib", 'OutFile "nsis-empty-zlib.exe"\nSetCompressor zlib\n'
                                   'Section\nSectionEnd\n')

        def payload(setup):
            return sum(len(data) for (kind, _), data in self.resources(setup).items() if kind == "RES_CAB")

        ours_mszip, ours_lzma = payload(mszip), payload(lzma)
        theirs_zlib = os.path.getsize(zlib) - os.path.getsize(empty_zlib)
        theirs_lzma = os.path.getsize(solid) - os.path.getsize(empty)
        start = self.startups()
        ours, _, theirs = self.extraction_runs(lzma, None, solid)
        try:
            mine, nsis = self.alternate(ours, theirs)
        finally:
            shutil.rmtree(os.path.join(self.work, "extracted"), ignore_errors=True)
        net, net_nsis = self.net(mine, start["corvane-lzma"]), self.net(nsis, start["nsis-lzma"])
        what = "%d Wine DLLs, %s B" % (count, format(total, ","))
        return [("payload of real binaries (%s), MSZIP" % what, "%s B" % format(ours_mszip, ","),
                 "NSIS zlib %s B" % format(theirs_zlib, ","), ours_mszip / theirs_zlib, "-"),
                ("payload of real binaries (%s), LZMA" % what, "%s B" % format(ours_lzma, ","),
                 "NSIS solid LZMA %s B" % format(theirs_lzma, ","), ours_lzma / theirs_lzma, "<= 1.1"),
                ("LZMA extraction of the real binaries (whole run)", spread(mine), "NSIS solid LZMA %s" % spread(nsis),
                 statistics.median(mine) / statistics.median(nsis), "-"),
                ("LZMA extraction of the real binaries, net of start-up", "%.2f s" % net,
                 "NSIS solid LZMA %.2f s" % net_nsis, net / net_nsis, "<= 1.0")]

    def resources(self, setup):
        sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
        os.environ.setdefault("CORVANE_BIN", self.build)
        os.environ.setdefault("CORVANE_WINE_RUN", "wine")
        from test_pack import read_resources  # the tests' PE resource reader
        return read_resources(setup)

    def embedded_cabinet(self, setup):
        """The one cabinet a bootstrapper carries, read from its resources."""
        cabinets = [data for (kind, _), data in self.resources(setup).items() if kind == "RES_CAB"]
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
        shown, hidden = self.alternate(lambda: self.wine(self.corvane, "/q", "/ConfigFile", configs[0]),
                                       lambda: self.wine(self.corvane, "/q", "/ConfigFile", configs[1]))
        return ("/q with %s installed components" % format(count, ","), spread(shown),
                'same with dialog_show_installed="false" %s' % spread(hidden),
                statistics.median(shown) / statistics.median(hidden), "<= 1.2")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("CORVANE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each side (after one warm-up)")
    parser.add_argument("--rows", default=",".join(ROWS), help="a comma-separated subset of: " + ", ".join(ROWS))
    parser.add_argument("--download-mb", type=int, default=500, help="MiB")
    parser.add_argument("--extract-mb", type=int, default=200, help="MiB")
    parser.add_argument("--components", type=int, default=10000)
    args = parser.parse_args()
    global SCHEMA, TRIVIAL
    with open(os.path.join(os.path.abspath(args.build), "version.txt")) as version:
        SCHEMA = '<schema version="%s" />' % version.read().strip()
    TRIVIAL = ('<configurations>%s<configuration type="install"><component type="cmd" id="trivial" '
               'command="cmd /c exit 0"/></configuration></configurations>' % SCHEMA)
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
    print("\nmin / median / max of %d alternating runs after one warm-up each; ratio = Corvane / peer, of medians"
          " (net: minus the median of the same program with a 1-byte payload)." % args.runs)


if __name__ == "__main__":
    main()
