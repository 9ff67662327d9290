"""corvane-pack.exe as a packager uses it: pack a configuration and its files into a
bootstrapper, then look at the result the way the bootstrapper does (its resources,
its cabinets extracted by the system's own extraction code, the packed program run
with /DisplayCab and /ExtractCab), and check that every refusal leaves no output.
The packed program is also damaged on purpose, to see that extraction notices."""
import hashlib
import os
import random
import re
import shutil
import json
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from harness import (BIN, CORVANE, PACK, SCHEMA, UIAUTO, WINE_RUN, Run, bitmap, host_path, log_texts, read_resources,
                     resource_spans, run_wine, windows_path)

EXTRACT = os.path.join(BIN, "tests", "extract_packed.exe")


def pe_checksum(data):
    """The optional header's checksum as the loader computes it."""
    at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
    words = bytes(data[:at]) + b"\0\0\0\0" + bytes(data[at + 4:]) + b"\0" * (len(data) % 2)
    total = sum(struct.unpack("<%dH" % (len(words) // 2), words))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def format_bytes(n):
    """The bootstrapper's size text."""
    if n == 1:
        return "1 byte"
    if n < 1024:
        return "%d bytes" % n
    for size, unit in ((1 << 30, "GB"), (1 << 20, "MB"), (1 << 10, "KB")):
        if n >= size:
            return ("%.0f" if n % size == 0 else "%.1f") % (n / size) + unit


class PackFolder(unittest.TestCase):
    """A temporary folder with a payload: a file of random bytes, a nested folder, and a
    configuration whose component embeds them."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.write("payload/big.bin", random.Random(7).randbytes(90000))
        self.write("payload/tree/readme.txt", b"read me\r\n")
        self.write("payload/tree/deeper/empty.dat", b"")
        self.write("payload/tree/deeper/caf\u00e9.txt", b"accent\r\n")
        self.write("own.txt", b"for the configuration")

    def tearDown(self):
        self._folder.cleanup()

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        return path

    def config(self, component_body, name="configuration.xml", component_id="my tool-1.0"):
        return self.write(name, '<?xml version="1.0" encoding="utf-8"?>\n<configurations>' + SCHEMA +
                          '<configuration type="install"><component type="cmd" id="' + component_id +
                          '" display_name="Tool" command="cmd /c exit 0">' + component_body +
                          '</component></configuration></configurations>')

    def pack(self, *args):
        """corvane-pack with the folder as its current folder; host paths become Z: paths."""
        args = [windows_path(a) if a.startswith(self.folder) else a for a in args]
        return run_wine(PACK, *args, cwd=self.folder)

    def assert_extracted_whole(self, target):
        """extract_packed's folder holds PAYLOAD and own.txt, byte for byte, and nothing else."""
        expected = {
            "configuration/own.txt": "own.txt",
            "my tool-1.0/bin/big.bin": "payload/big.bin",
            "my tool-1.0/docs/readme.txt": "payload/tree/readme.txt",
            "my tool-1.0/docs/deeper/empty.dat": "payload/tree/deeper/empty.dat",
            "my tool-1.0/docs/deeper/caf\u00e9.txt": "payload/tree/deeper/caf\u00e9.txt",
        }
        found = sorted(os.path.relpath(os.path.join(d, f), target) for d, _, fs in os.walk(target) for f in fs)
        self.assertEqual(found, sorted(expected))
        for extracted, source in expected.items():
            with open(os.path.join(target, extracted), "rb") as a, open(os.path.join(self.folder, source), "rb") as b:
                self.assertEqual(a.read(), b.read(), extracted)

    def leftovers(self):
        """Files the tool may have left: temporary copies beside the output."""
        return [n for n in os.listdir(self.folder) if n.lower().endswith(".tmp")]


PAYLOAD = ('<embedfile sourcefilepath="payload\\big.bin" targetfilepath="bin/big.bin" />'
           '<embedfolder sourcefolderpath="payload\\tree" targetfolderpath="docs" />')


class PackedBootstrapper(PackFolder):

    def test_spanned_set_and_configuration_set_extract_whole(self):
        config = self.config(PAYLOAD)
        status, out, err = self.pack("/Config", config, "/Output", "setup.exe", "/CabSize", "20000",
                                     "/EmbedFile", "own.txt")
        self.assertEqual(status, 0, err)
        output = os.path.join(self.folder, "setup.exe")
        resources = read_resources(output)
        cabinets = {name: data for (kind, name), data in resources.items() if kind == "RES_CAB"}
        component = sorted(n for n in cabinets if n.startswith("SETUP_MY_TOOL_1_0_"))
        self.assertGreaterEqual(len(component), 4)
        self.assertEqual(component, sorted("SETUP_MY_TOOL_1_0_%d.CAB" % n for n in range(1, len(component) + 1)))
        self.assertEqual(set(cabinets), set(component) | {"SETUP_1.CAB"})
        for name, data in cabinets.items():
            self.assertLessEqual(len(data), 20000, name)
            self.assertEqual(data[:4], b"MSCF", name)
        self.assertIn("Wrote " + windows_path(output) + " - " + format_bytes(os.path.getsize(output)) +
                      " (%d bytes)" % os.path.getsize(output), out)

        target = os.path.join(self.folder, "extracted")
        status, out, _ = run_wine(EXTRACT, windows_path(output), windows_path(target), "my tool-1.0")
        self.assertEqual(status, 0, out)
        self.assertIn("my tool-1.0: %d CAB(s)" % len(component), out)
        self.assert_extracted_whole(target)

    def test_resources_hold_the_document_list_and_bitmaps(self):
        config = self.config(PAYLOAD)
        banner = self.write("banner.bmp", bitmap(4, 3))
        splash = self.write("splash.bmp", bitmap(2, 2))
        status, out, err = self.pack("/Config", config, "/Output", "setup.exe", "/Banner", banner,
                                     "/Splash", splash)
        self.assertEqual(status, 0, err)
        resources = read_resources(os.path.join(self.folder, "setup.exe"))
        with open(config, "rb") as f:
            self.assertEqual(resources[("CUSTOM", "RES_CONFIGURATION")], f.read())
        self.assertEqual(resources[("CUSTOM", "RES_BANNER")], bitmap(4, 3))
        self.assertEqual(resources[("CUSTOM", "RES_SPLASH")], bitmap(2, 2))
        self.assertIn(("#5", "#102"), resources)  # the template's own dialogs stay
        cabinet = resources[("RES_CAB", "SETUP_MY_TOOL_1_0_1.CAB")]
        self.assertNotIn(("RES_CAB", "SETUP_MY_TOOL_1_0_2.CAB"), resources)
        size = format_bytes(len(cabinet))
        self.assertEqual(resources[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le"),
                         "Total CAB size: " + size + "\r\n\r\n"
                         "my tool-1.0 CAB size: " + size + "\r\n"
                         " bin\\big.bin - 87.9KB\r\n"
                         " docs\\deeper\\caf\u00e9.txt - 8 bytes\r\n"
                         " docs\\deeper\\empty.dat - 0 bytes\r\n"
                         " docs\\readme.txt - 9 bytes\r\n")
        self.assertIn("Cabinet SETUP_MY_TOOL_1_0_1.CAB - " + size, out)
        sources = {"bin\\big.bin": "payload/big.bin", "docs\\deeper\\caf\u00e9.txt": "payload/tree/deeper/caf\u00e9.txt",
                   "docs\\deeper\\empty.dat": "payload/tree/deeper/empty.dat", "docs\\readme.txt": "payload/tree/readme.txt"}
        record = ""
        for target, source in sorted(sources.items()):
            with open(os.path.join(self.folder, source), "rb") as f:
                content = f.read()
            record += "SETUP_MY_TOOL_1_0_1.CAB\t%s\t%d\t%s\r\n" % (target, len(content),
                                                                  hashlib.sha256(content).hexdigest())
        self.assertEqual(resources[("CUSTOM", "RES_CAB_SHA256")].decode("utf-16-le"), record)
        with open(os.path.join(self.folder, "setup.exe"), "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack_from("<I", data, struct.unpack_from("<I", data, 0x3C)[0] + 88)[0],
                         pe_checksum(data))

    def test_execution_level_is_written_into_the_manifest_and_the_default_keeps_it(self):
        manifest = read_resources(CORVANE)[("#24", "#1")]
        self.assertIn(b'level="requireAdministrator"', manifest)
        config = self.config("")
        for level, expected in ((None, manifest), ("highestavailable", manifest.replace(
                b'"requireAdministrator"', b'"highestAvailable"')), ("asInvoker", manifest.replace(
                b'"requireAdministrator"', b'"asInvoker"'))):
            with self.subTest(level=level):
                status, out, err = self.pack("/Config", config, "/Output", "setup.exe",
                                             *(["/ExecutionLevel", level] if level else []))
                self.assertEqual(status, 0, err)
                setup = os.path.join(self.folder, "setup.exe")
                self.assertEqual(read_resources(setup)[("#24", "#1")], expected)
                # Windows (and Wine) start the program from the rewritten manifest.
                self.assertEqual(Run("/q", exe=setup, cwd=self.folder).wait()[0], 0)

    def test_one_component_in_two_configurations_packs_its_file_once(self):
        component = ('<component type="cmd" id="tool" command="cmd /c exit 0">'
                     '<embedfile sourcefilepath="own.txt" targetfilepath="tool\\own.txt" /></component>')
        config = self.write("configuration.xml", '<configurations>' + SCHEMA + ''.join(
            '<configuration type="install" lcid_filter="%s">%s</configuration>' % (f, component)
            for f in ("1031", "!1031")) + '</configurations>')
        status, _, err = self.pack("/Config", config, "/Output", "setup.exe")
        self.assertEqual(status, 0, err)
        listing = read_resources(os.path.join(self.folder, "setup.exe"))[("CUSTOM", "RES_CAB_LIST")]
        self.assertEqual(listing.decode("utf-16-le").count("tool\\own.txt"), 1)

    def test_repacking_a_packed_bootstrapper_drops_its_earlier_content(self):
        status, _, err = self.pack("/Config", self.config(PAYLOAD), "/Output", "first.exe", "/CabSize", "20000",
                                   "/Banner", self.write("banner.bmp", bitmap()))
        self.assertEqual(status, 0, err)
        status, _, err = self.pack("/Template", "first.exe", "/Config", self.config("", name="plain.xml"),
                                   "/Output", "second.exe")
        self.assertEqual(status, 0, err)
        kinds = {key for key in read_resources(os.path.join(self.folder, "second.exe"))
                 if key[0] in ("RES_CAB", "CUSTOM")}
        self.assertEqual(kinds, {("CUSTOM", "RES_CONFIGURATION")})
        status, _, err = self.pack("/Template", "second.exe", "/Config", self.config(PAYLOAD), "/Output", "third.exe")
        self.assertEqual(status, 0, err)
        target = os.path.join(self.folder, "extracted")
        status, out, _ = run_wine(EXTRACT, windows_path(os.path.join(self.folder, "third.exe")), windows_path(target),
                              "my tool-1.0")
        self.assertEqual(status, 0, out)
        with open(os.path.join(target, "my tool-1.0", "bin", "big.bin"), "rb") as a, \
                open(os.path.join(self.folder, "payload", "big.bin"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_packed_bootstrapper_lists_and_extracts_its_cabinets(self):
        status, _, err = self.pack("/Config", self.config(PAYLOAD), "/Output", "setup.exe", "/CabSize", "20000")
        self.assertEqual(status, 0, err)
        setup = os.path.join(self.folder, "setup.exe")
        listing = read_resources(setup)[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le")

        run = Run("/DisplayCab", exe=setup, cwd=self.folder)
        box = run.window()
        self.assertIsNotNone(box)
        run.press("OK")
        run.wait()
        if "not available in this build" in box["texts"][0]:
            self.skipTest("the packed bootstrapper has no list-only mode yet: " + box["texts"][0])
        self.assertEqual(box["texts"][0].rstrip("\r\n"), listing.rstrip("\r\n"))

        log = os.path.join(self.folder, "run.log")
        code, _ = Run("/q", "/ExtractCab", "/Log", "/LogFile", windows_path(log), exe=setup, cwd=self.folder).wait()
        with open(log, "rb") as f:
            text = f.read().decode("latin-1")
        if "not available in this build" in text:
            self.skipTest("the packed bootstrapper has no extract-only mode yet")
        self.assertEqual(code, 0, text)
        support = os.path.join(self.folder, "SupportFiles")
        with open(os.path.join(support, "bin", "big.bin"), "rb") as a, \
                open(os.path.join(self.folder, "payload", "big.bin"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertTrue(os.path.isfile(os.path.join(support, "docs", "deeper", "caf\u00e9.txt")))


class DamagedPayload(PackFolder):
    """A packed bootstrapper whose payload was changed after packing: /ExtractCab fails
    with -1, names the file and leaves no part of it; without a record it extracts as
    bootstrappers packed before the record did."""

    def test_extraction_refuses_what_was_not_packed(self):
        status, _, err = self.pack("/Config", self.config(PAYLOAD), "/Output", "setup.exe")
        self.assertEqual(status, 0, err)
        with open(os.path.join(self.folder, "setup.exe"), "rb") as f:
            packed = f.read()
        spans = resource_spans(packed)
        record_at, record_size = spans[("CUSTOM", "RES_CAB_SHA256")]
        cabinet_at, cabinet_size = spans[("RES_CAB", "SETUP_MY_TOOL_1_0_1.CAB")]
        line = "bin\\big.bin\t90000\t".encode("utf-16-le")
        digest_at = packed.index(line, record_at, record_at + record_size) + len(line)
        name = "RES_CAB_SHA256".encode("utf-16-le")
        middle = cabinet_at + cabinet_size // 2

        def changed(at, old, new):
            self.assertEqual(packed[at:at + len(old)], old)
            return packed[:at] + new + packed[at + len(old):]

        big = os.path.join("SupportFiles", "bin", "big.bin")
        cases = [
            # The record's digest of big.bin no longer fits the file.
            ("digest", changed(digest_at, packed[digest_at:digest_at + 2],
                               ("1" if packed[digest_at] == ord("0") else "0").encode("utf-16-le")), -1,
             ["does not match its SHA-256 record", windows_path(os.path.join(self.folder, big)),
              "Removed incomplete file: "]),
            # One byte of compressed data inside big.bin changes: the cabinet's checksum tells.
            ("cabinet", changed(middle, packed[middle:middle + 1], bytes([packed[middle] ^ 0x40])), -1,
             ["Error extracting 'SETUP_MY_TOOL_1_0_1.CAB'", "Removed incomplete file: " +
              windows_path(os.path.join(self.folder, big))]),
            # No record under its name: extracted unchecked.
            ("no record", changed(packed.index(name), name, "RES_CAB_SHA25X".encode("utf-16-le")), 0,
             ["No SHA-256 record for 'SETUP_MY_TOOL_1_0_1.CAB': the extracted files are not checked"]),
        ]
        for label, data, code, lines in cases:
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.folder, "SupportFiles"), ignore_errors=True)
                setup = self.write("damaged.exe", data)
                log = os.path.join(self.folder, "damaged.log")
                result, _ = Run("/q", "/ExtractCab", "/Log", "/LogFile", windows_path(log), exe=setup,
                                cwd=self.folder).wait()
                text = "\n".join(log_texts(log))
                self.assertEqual(result, code, text)
                for part in lines:
                    self.assertIn(part, text)
                if code == 0:
                    with open(os.path.join(self.folder, big), "rb") as a, \
                            open(os.path.join(self.folder, "payload", "big.bin"), "rb") as b:
                        self.assertEqual(a.read(), b.read())
                else:
                    self.assertIn("Error: Error extracting 'SETUP_MY_TOOL_1_0_1.CAB': ", text)
                    self.assertFalse(os.path.exists(os.path.join(self.folder, big)), text)


class LzmaPayload(PackFolder):
    """/Compression lzma: each set is one solid LZMA stream in parts of at most /CabSize,
    extracted by the bootstrapper with everything a cabinet set has: byte-identical files,
    the SHA-256 record, damage named, nothing partial left, a cancel that ends at once."""

    def packed(self, *extra, body=PAYLOAD):
        status, out, err = self.pack("/Config", self.config(body), "/Output", "setup.exe", "/Compression", "lzma",
                                     *extra)
        self.assertEqual(status, 0, err)
        return os.path.join(self.folder, "setup.exe"), out

    def extract_only(self, setup, *levels):
        """/ExtractCab (silent unless told): the exit code and the log's texts."""
        shutil.rmtree(os.path.join(self.folder, "SupportFiles"), ignore_errors=True)
        log = os.path.join(self.folder, "extract.log")
        if os.path.exists(log):
            os.remove(log)
        run = Run(*(levels or ("/q",)), "/ExtractCab", "/Log", "/LogFile", windows_path(log), exe=setup,
                  cwd=self.folder)
        return run, log

    def leftover_parts(self):
        return [os.path.join(d, f) for d, _, fs in os.walk(self.folder) for f in fs if f.endswith(".cvtmp")]

    def test_spanned_lzma_sets_extract_byte_identical(self):
        setup, out = self.packed("/CabSize", "16384", "/EmbedFile", "own.txt")
        parts = {name: data for (kind, name), data in read_resources(setup).items() if kind == "RES_CAB"}
        component = sorted((n for n in parts if n.startswith("SETUP_MY_TOOL_1_0_")),
                           key=lambda n: int(n.rsplit("_", 1)[1].split(".")[0]))
        self.assertGreaterEqual(len(component), 5)  # 90,000 random bytes do not compress
        self.assertEqual(component, ["SETUP_MY_TOOL_1_0_%d.CAB" % n for n in range(1, len(component) + 1)])
        self.assertEqual(set(parts), set(component) | {"SETUP_1.CAB"})
        for name, data in parts.items():
            self.assertLessEqual(len(data), 16384, name)
            self.assertEqual(data[:4], b"CVLZ", name)
        self.assertIn("Cabinet SETUP_MY_TOOL_1_0_1.CAB - 16KB", out)

        target = os.path.join(self.folder, "extracted")
        status, text, _ = run_wine(EXTRACT, windows_path(setup), windows_path(target), "my tool-1.0")
        self.assertEqual(status, 0, text)
        self.assert_extracted_whole(target)

        # The packed program itself, as a user runs it: the list, and every set into SupportFiles.
        listing = read_resources(setup)[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le")
        self.assertIn(" bin\\big.bin - 87.9KB", listing)
        run, log = self.extract_only(setup)
        code, _ = run.wait()
        self.assertEqual(code, 0, "\n".join(log_texts(log)))
        support = os.path.join(self.folder, "SupportFiles")
        with open(os.path.join(support, "bin", "big.bin"), "rb") as a, \
                open(os.path.join(self.folder, "payload", "big.bin"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        with open(os.path.join(support, "own.txt"), "rb") as f:
            self.assertEqual(f.read(), b"for the configuration")
        self.assertEqual(self.leftover_parts(), [])

    def test_damage_fails_naming_the_file_and_leaves_nothing_partial(self):
        setup, _ = self.packed("/CabSize", "16384")
        with open(setup, "rb") as f:
            packed = f.read()
        spans = resource_spans(packed)
        first_at, _ = spans[("RES_CAB", "SETUP_MY_TOOL_1_0_1.CAB")]
        third_at, third_size = spans[("RES_CAB", "SETUP_MY_TOOL_1_0_3.CAB")]
        last = max(n for kind, n in spans if kind == "RES_CAB")
        last_name = last.encode("utf-16-le")

        def flipped(at):
            return packed[:at] + bytes([packed[at] ^ 0x55]) + packed[at + 1:]

        cases = [
            # A byte inside big.bin's data: the decoder or big.bin's record notices.
            ("stream", flipped(third_at + third_size // 2), "big.bin"),
            # A byte of the file table, which comes first: nothing is written at all.
            ("table", flipped(first_at + 8 + 100 + 2), "the file table"),
            # The last part is gone (its resource renamed): the stream ends early.
            ("missing part", packed[:packed.rindex(last_name)] + last.replace("_", "-").encode("utf-16-le") +
             packed[packed.rindex(last_name) + len(last_name):], last),
        ]
        for label, data, named in cases:
            with self.subTest(label):
                damaged = self.write("damaged.exe", data)
                run, log = self.extract_only(damaged)
                code, _ = run.wait()
                text = "\n".join(log_texts(log))
                self.assertEqual(code, -1, text)
                errors = [line for line in log_texts(log) if line.startswith("Error: Error extracting "
                                                                             "'SETUP_MY_TOOL_1_0_1.CAB': ")]
                self.assertTrue(errors and named in errors[0], text)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "SupportFiles", "bin", "big.bin")), text)
                self.assertEqual(self.leftover_parts(), [], text)

    def test_cancel_during_extraction_ends_at_once(self):
        # Many small files: extraction takes seconds, and each file is a point to stop at.
        for i in range(6000):
            self.write("many/f%02d/file%04d.txt" % (i // 300, i), ("line %d\r\n" % i) * 200)
        setup, _ = self.packed(body='<embedfolder sourcefolderpath="many" targetfolderpath="many" />')
        run, log = self.extract_only(setup, "/qb")
        self.assertIsNotNone(run.wait_for(lambda w: w["caption"] == "ExtractCab", seconds=30))
        time.sleep(0.5)
        asked = time.monotonic()
        run_wine("taskkill", "/pid", str(run.pid), timeout=60)  # WM_CLOSE, as closing the window does
        code, _ = run.wait(timeout=30)
        ended = time.monotonic() - asked
        text = "\n".join(log_texts(log))
        self.assertEqual(code, -1, text)
        self.assertIn("Cancelled by user", text)
        self.assertLess(ended, 5, text)
        extracted = [f for _, _, fs in os.walk(os.path.join(self.folder, "SupportFiles")) for f in fs]
        self.assertTrue(0 < len(extracted) < 6000, len(extracted))
        self.assertEqual(self.leftover_parts(), [])


class LargeFiles(PackFolder):
    """Files larger than the extraction's hashing ring (they are hashed on a second thread,
    in the program's own thread runtime): each is checked whole, with either compression,
    and one whose record does not fit fails, named, and leaves nothing behind."""

    def test_large_files_are_each_checked_against_their_record(self):
        sizes = {"first.bin": 3 << 20, "second.bin": 5 << 20}
        for name, size in sizes.items():
            self.write("large/" + name, random.Random(name).randbytes(size))
        body = '<embedfolder sourcefolderpath="large" targetfolderpath="bin" />'
        support = os.path.join(self.folder, "SupportFiles", "bin")
        for compression in ("mszip", "lzma"):
            with self.subTest(compression):
                status, _, err = self.pack("/Config", self.config(body), "/Output", "setup.exe", "/Compression",
                                           compression)
                self.assertEqual(status, 0, err)
                with open(os.path.join(self.folder, "setup.exe"), "rb") as f:
                    packed = f.read()
                record_at, record_size = resource_spans(packed)[("CUSTOM", "RES_CAB_SHA256")]
                line = ("bin\\second.bin\t%d\t" % sizes["second.bin"]).encode("utf-16-le")
                digest_at = packed.index(line, record_at, record_at + record_size) + len(line)
                other = ("1" if packed[digest_at] == ord("0") else "0").encode("utf-16-le")
                damaged = packed[:digest_at] + other + packed[digest_at + 2:]
                for label, data, code in (("whole", packed, 0), ("record changed", damaged, -1)):
                    shutil.rmtree(os.path.join(self.folder, "SupportFiles"), ignore_errors=True)
                    setup = self.write("run.exe", data)
                    log = os.path.join(self.folder, "run.log")
                    result, _ = Run("/q", "/ExtractCab", "/Log", "/LogFile", windows_path(log), exe=setup,
                                    cwd=self.folder).wait(timeout=120)
                    text = "\n".join(log_texts(log))
                    self.assertEqual(result, code, label + "\n" + text)
                    with open(os.path.join(support, "first.bin"), "rb") as a, \
                            open(os.path.join(self.folder, "large", "first.bin"), "rb") as b:
                        self.assertEqual(a.read(), b.read(), label)
                    second = os.path.join(support, "second.bin")
                    if code == 0:
                        with open(second, "rb") as a, open(os.path.join(self.folder, "large", "second.bin"), "rb") as b:
                            self.assertEqual(a.read(), b.read(), label)
                    else:
                        self.assertIn(windows_path(second) + " does not match its SHA-256 record", text)
                        self.assertFalse(os.path.exists(second), text)
                    leftovers = [f for _, _, fs in os.walk(support) for f in fs if f.endswith(".cvtmp")]
                    self.assertEqual(leftovers, [], label)


class PreviousRelease(unittest.TestCase):
    """A bootstrapper packed by the release before LZMA payloads (MSZIP cabinets, a spanned
    set, the SHA-256 record; tests/fixtures/pack/previous_release.py) still extracts whole
    with this release's extraction."""

    def test_previous_release_mszip_bootstrapper_still_extracts(self):
        fixtures = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures", "pack")
        sys.path.insert(0, fixtures)
        import previous_release
        with tempfile.TemporaryDirectory() as folder:
            status, out, _ = run_wine(EXTRACT, windows_path(os.path.join(fixtures, "previous-release.exe")),
                                  windows_path(folder), previous_release.COMPONENT)
            self.assertEqual(status, 0, out)
            self.assertIn("old tool: 3 CAB(s)", out)
            expected = {os.path.join("old tool", *name.split("\\")): data
                        for name, data in previous_release.PAYLOAD.items()}
            expected.update({os.path.join("configuration", name): data for name, data in previous_release.OWN.items()})
            found = {}
            for directory, _, files in os.walk(folder):
                for name in files:
                    with open(os.path.join(directory, name), "rb") as f:
                        found[os.path.relpath(os.path.join(directory, name), folder)] = f.read()
            self.assertEqual(found, expected)


class StreamedPayload(PackFolder):
    """A payload far larger than the tool's memory: packing streams it, so the peak stays
    near the tool's own size (before, it held the payload two or three times over), and
    the packed bootstrapper extracts it byte for byte."""

    def test_large_payload_packs_in_bounded_memory(self):
        # Written in pieces: the peak is measured from the fork on, when the child still
        # shares this process's memory.
        payload = os.path.join(self.folder, "large", "payload.bin")
        os.makedirs(os.path.dirname(payload))
        pieces = random.Random(16)
        with open(payload, "wb") as f:
            for _ in range(96):
                f.write(pieces.randbytes(1 << 20))
        config = self.config('<embedfile sourcefilepath="large\\payload.bin" targetfilepath="payload.bin" />')
        peak = []
        status, out, err = run_wine(PACK, "/Config", windows_path(config), "/Output", "setup.exe", "/CabSize",
                                str(40 << 20), cwd=self.folder, peak=peak)
        self.assertEqual(status, 0, err)
        self.assertIn("Cabinet SETUP_MY_TOOL_1_0_3.CAB", out)
        self.assertLess(peak[0], 100 << 10, "peak resident memory in KB")
        target = os.path.join(self.folder, "extracted")
        status, out, _ = run_wine(EXTRACT, windows_path(os.path.join(self.folder, "setup.exe")), windows_path(target),
                              "my tool-1.0")
        self.assertEqual(status, 0, out)
        with open(os.path.join(target, "my tool-1.0", "payload.bin"), "rb") as a, open(payload, "rb") as b:
            self.assertTrue(a.read() == b.read())
        self.assertEqual(self.leftovers(), [])


class ReproduciblePacks(PackFolder):
    """With SOURCE_DATE_EPOCH, a pack depends on the bytes of its inputs only: not on when
    it runs, on the files' times (later ones are clamped) or on the order the file system
    lists a folder in."""

    EPOCH = 1700000000  # 2023-11-14 22:13:20 UTC
    NAMES = ["B.txt", "a.txt", "sub/c.bin", "Z.dat", "sub/y.txt", "old.txt"]

    def copy(self, name, reverse, mtime, change=None):
        """The inputs in a folder of their own: files made in the given order with the
        given time (old.txt is older than the epoch in every copy)."""
        root = os.path.join(self.folder, name)
        for index, file in enumerate(reversed(self.NAMES) if reverse else self.NAMES):
            data = bytearray(random.Random(file).randbytes(3000 + 700 * len(file)))
            if file == change:
                data[100] ^= 1
            path = self.write(os.path.join(name, "payload", file), bytes(data))
            when = self.EPOCH - 86400 if file == "old.txt" else mtime + index
            os.utime(path, (when, when))
        config = self.write(os.path.join(name, "configuration.xml"), '<configurations>' + SCHEMA +
                            '<configuration type="install"><component type="cmd" id="tool" command="x">'
                            '<embedfolder sourcefolderpath="payload" targetfolderpath="p" /></component>'
                            '</configuration></configurations>')
        os.utime(config, (mtime, mtime))
        return root

    def pack_copy(self, root):
        output = os.path.join(root, "setup.exe")
        status, out, err = run_wine(PACK, "/Config", windows_path(os.path.join(root, "configuration.xml")), "/Output",
                                windows_path(output))
        self.assertEqual(status, 0, err)
        self.assertIn("Times up to SOURCE_DATE_EPOCH %d" % self.EPOCH, out)
        with open(output, "rb") as f:
            return f.read()

    def test_packs_of_the_same_bytes_are_identical_and_one_changed_byte_shows(self):
        now = time.time()
        os.environ["SOURCE_DATE_EPOCH"] = str(self.EPOCH)
        try:
            first = self.pack_copy(self.copy("one", False, now))
            time.sleep(1.5)
            second_root = self.copy("two", True, now + 3600)
            second = self.pack_copy(second_root)
            changed = self.pack_copy(self.copy("three", True, now + 7200, change="sub/c.bin"))
        finally:
            del os.environ["SOURCE_DATE_EPOCH"]
        self.assertTrue(first == second, "two packs of the same bytes differ")
        self.assertFalse(changed == second, "a changed byte does not show")
        pe = struct.unpack_from("<I", first, 0x3C)[0]
        self.assertEqual(struct.unpack_from("<I", first, pe + 8)[0], self.EPOCH)
        listing = read_resources(os.path.join(second_root, "setup.exe"))[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le")
        names = [line.split(" - ")[0].strip() for line in listing.splitlines() if line.startswith(" ")]
        self.assertEqual(names, ["p\\a.txt", "p\\B.txt", "p\\old.txt", "p\\sub\\c.bin", "p\\sub\\y.txt",
                                 "p\\Z.dat"])
        # The bootstrapper's extraction dates the files at the epoch (old.txt at its own
        # time), in UTC.
        target = os.path.join(self.folder, "extracted")
        status, out, _ = run_wine(EXTRACT, windows_path(os.path.join(second_root, "setup.exe")), windows_path(target), "tool")
        self.assertEqual(status, 0, out)
        self.assertEqual(int(os.path.getmtime(os.path.join(target, "tool", "p", "B.txt"))), self.EPOCH)
        self.assertEqual(int(os.path.getmtime(os.path.join(target, "tool", "p", "old.txt"))), self.EPOCH - 86400)


class StaleWorkFolders(PackFolder):
    """A killed pack leaves its work folder (cabinets of the payload's size); the next pack
    into the same folder removes it, and leaves alone a folder whose pack still runs and
    one it cannot tell as its own."""

    def work_folders(self, folder):
        return sorted(n for n in os.listdir(folder) if n.startswith("cvp") and n.endswith(".tmp") and
                      os.path.isdir(os.path.join(folder, n)))

    def start_pack(self, config, output):
        return subprocess.Popen([WINE_RUN, PACK, "/Config", windows_path(config), "/Output", windows_path(output)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def wait_for_cabinet(self, folder, known=()):
        """The name of a new work folder once FCI writes into it."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for name in self.work_folders(folder):
                if name not in known and len(os.listdir(os.path.join(folder, name))) > 1:
                    return name
            time.sleep(0.05)
        raise AssertionError("no work folder in %s" % folder)

    def test_a_killed_pack_leaves_a_folder_that_the_next_pack_removes(self):
        out = os.path.join(self.folder, "out")
        os.makedirs(out)
        pieces = random.Random(3)
        with open(os.path.join(self.folder, "large.bin"), "wb") as f:
            for _ in range(64):
                f.write(pieces.randbytes(1 << 20))
        big = self.config('<embedfile sourcefilepath="large.bin" />', name="big.xml")
        small = self.config('<embedfile sourcefilepath="own.txt" />', name="small.xml")
        # Not ours (no marker), and one whose process is long gone.
        os.makedirs(os.path.join(out, "cvpforeign.tmp"))
        gone = os.path.join(out, "cvpgone.tmp")
        os.makedirs(gone)
        self.write("out/cvpgone.tmp/corvane-pack.owner", "process 999999 started 1\r\n")
        self.write("out/cvpgone.tmp/SETUP_1.CAB", b"x" * 1000)

        killed = self.start_pack(big, os.path.join(out, "a.exe"))
        planted = ["cvpforeign.tmp", "cvpgone.tmp"]
        stale = self.wait_for_cabinet(out, known=planted)
        killed.kill()
        killed.wait()
        time.sleep(1)
        self.assertIn(stale, self.work_folders(out), "the killed pack leaves its folder")
        with open(os.path.join(out, stale, "corvane-pack.owner"), "rb") as f:
            self.assertRegex(f.read().decode("ascii"), r"^process \d+ started \d+\r\n$")

        running = self.start_pack(big, os.path.join(out, "b.exe"))
        live = self.wait_for_cabinet(out, known=planted + [stale])
        status, _, err = run_wine(PACK, "/Config", windows_path(small), "/Output", windows_path(os.path.join(out, "c.exe")))
        self.assertEqual(status, 0, err)
        self.assertIsNone(running.poll(), "the other pack still runs")
        left = self.work_folders(out)
        self.assertNotIn(stale, left)
        self.assertNotIn("cvpgone.tmp", left)
        self.assertIn("cvpforeign.tmp", left)
        self.assertEqual(running.wait(timeout=120), 0, "the running pack keeps its folder")
        self.assertEqual(self.work_folders(out), ["cvpforeign.tmp"])
        self.assertEqual(sorted(n for n in os.listdir(out) if not os.path.isdir(os.path.join(out, n))),
                         ["b.exe", "c.exe"])
        self.assertNotIn(live, os.listdir(out))


class PackedWindows(PackFolder):
    """The windows a packed bootstrapper shows: the extraction dialog of /ExtractCab and
    the splash at the start of a run, each by UI level."""

    def windows_until_exit(self, run):
        """Every window dump and every top-level class seen while the run lives."""
        dumps, classes = [], set()
        while run.process.poll() is None:
            listed = run_wine(UIAUTO, str(run.pid), "windows")
            if listed.returncode == 0 and listed.stdout.strip():
                classes.update(json.loads(listed.stdout))
            window = run.window(timeout_ms=100)
            if window is not None:
                dumps.append(window)
        return dumps, classes

    def test_extract_only_shows_its_dialog_unless_silent(self):
        status, _, err = self.pack("/Config", self.config(PAYLOAD), "/Output", "setup.exe")
        self.assertEqual(status, 0, err)
        setup = os.path.join(self.folder, "setup.exe")
        support = os.path.join(self.folder, "SupportFiles")
        for level, shown in (("/qb", True), ("/q", False)):
            with self.subTest(level=level):
                shutil.rmtree(support, ignore_errors=True)
                run = Run(level, "/ExtractCab", exe=setup, cwd=self.folder)
                dumps, _ = self.windows_until_exit(run)
                self.assertEqual(run.wait()[0], 0)
                dialogs = [d for d in dumps if d["caption"] == "ExtractCab"]
                self.assertEqual(bool(dialogs), shown, dumps)
                if shown:
                    self.assertEqual(dialogs[0]["class"], "#32770")
                    self.assertTrue(dialogs[0]["texts"][0], "the message shows the caption or the status")
                with open(os.path.join(support, "bin", "big.bin"), "rb") as a, \
                        open(os.path.join(self.folder, "payload", "big.bin"), "rb") as b:
                    self.assertEqual(a.read(), b.read())
                with open(os.path.join(support, "docs", "deeper", "caf\u00e9.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"accent\r\n")

    def test_splash_at_the_start_of_full_and_basic_runs_only(self):
        # The component outlasts the splash's three seconds, so a basic run is still there.
        config = self.write("configuration.xml", '<configurations>' + SCHEMA + '<configuration type="install" '
                            'dialog_caption="Splash Setup" install_caption="Go" cancel_caption="Stop">'
                            '<component type="cmd" id="wait" display_name="wait" '
                            'command="cmd /c ping -n 4 127.0.0.1 &gt;nul" /></configuration></configurations>')
        status, _, err = self.pack("/Config", config, "/Output", "setup.exe",
                                   "/Splash", self.write("splash.bmp", bitmap(40, 30)))
        self.assertEqual(status, 0, err)
        setup = os.path.join(self.folder, "setup.exe")
        for args, shown in ((("/qb",), True), (("/q",), False), (("/qb", "/nosplash"), False)):
            with self.subTest(args=args):
                run = Run(*args, exe=setup, cwd=self.folder)
                _, classes = self.windows_until_exit(run)
                self.assertEqual(run.wait(timeout=90)[0], 0)
                self.assertEqual("CorvaneSplash" in classes, shown, classes)
        for args, shown in (((), True), (("/nosplash",), False)):
            with self.subTest(args=args):
                run = Run(*args, exe=setup, cwd=self.folder)
                classes = set()
                deadline = time.monotonic() + 4
                while time.monotonic() < deadline:
                    listed = run_wine(UIAUTO, str(run.pid), "windows")
                    classes.update(json.loads(listed.stdout or "[]"))
                self.assertIn("#32770", classes, "the main dialog waits for the user")
                self.assertEqual("CorvaneSplash" in classes, shown, classes)
                run.press("Stop")
                self.assertEqual(run.wait()[0], -2)


def prefix_path(windows):
    """The host path of a C: path inside the build tree's Wine prefix."""
    assert windows[:3].upper() == "C:\\", windows
    return host_path(windows)


LICENSES = ('<control type="license" check="display" enabled="true" display_install="true" font_size="8" '
            'position="12,200,300,18" text="I accept the terms" resource_id="TERMS" license_file="terms.txt" />'
            '<control type="license" check="display" enabled="true" display_install="true" font_size="8" '
            'position="12,222,300,18" text="I accept the EULA" resource_id="Eula" license_file="docs\\eula.txt" '
            'accepted="true" />')


def license_control(resource, license_file):
    return ('<control type="license" check="display" font_size="8" resource_id="%s" license_file="%s" />'
            % (resource, license_file))


class PackedLicenses(PackFolder):
    """License texts packed with /Resource and from a control's license_file, found by
    the packed bootstrapper where its license controls look for them."""

    def setUp(self):
        super().setUp()
        self.terms = b"Terms of the product\r\n"
        self.eula = "End-user licence agreement \u00e9\r\n".encode("utf-8")
        self.write("legal/terms-source.txt", self.terms)
        self.write("docs/eula.txt", self.eula)
        # The cab folder stays so that the extracted license files can be looked at.
        self.write("configuration.xml", '<configurations>' + SCHEMA + '<configuration type="install" '
                   'dialog_caption="License Setup" install_caption="Go" cancel_caption="Stop" '
                   'cab_path_autodelete="false"><component type="cmd" id="tool" display_name="Tool" '
                   'command="cmd /c exit 0" />' + LICENSES + '</configuration></configurations>')

    def extracted(self, log):
        """{resource: bytes} of the license files the run's log says it wrote."""
        found, folders = {}, set()
        for line in log_texts(log):
            if line.startswith("Extracting license '"):
                name, _, target = line[len("Extracting license '"):].partition("' to ")
                with open(prefix_path(target), "rb") as f:
                    found[name] = f.read()
                folders.add(os.path.dirname(prefix_path(target)))
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)
        return found

    def test_licenses_from_resource_and_license_file_show_and_extract(self):
        status, out, err = self.pack("/Config", "configuration.xml", "/Output", "setup.exe",
                                     "/Resource", "TERMS", "legal\\terms-source.txt")
        self.assertEqual(status, 0, err)
        self.assertIn("Resource TERMS: " + windows_path(os.path.join(self.folder, "legal", "terms-source.txt")) +
                      " - 22 bytes (/Resource)", out)
        self.assertIn("Resource Eula: " + windows_path(os.path.join(self.folder, "docs", "eula.txt")) +
                      " - %d bytes (license_file)" % len(self.eula), out)
        resources = read_resources(os.path.join(self.folder, "setup.exe"))
        customs = {name.upper(): data for (kind, name), data in resources.items() if kind == "CUSTOM"}
        self.assertEqual(customs["TERMS"], self.terms)
        self.assertEqual(customs["EULA"], self.eula)

        setup = os.path.join(self.folder, "setup.exe")
        log = os.path.join(self.folder, "full.log")
        run = Run("/Log", "/LogFile", windows_path(log), exe=setup, cwd=self.folder)
        window = run.wait_for(lambda w: w["caption"] == "License Setup")
        run.press("Stop")
        self.assertEqual(run.wait()[0], -2)
        self.assertIn("I accept the terms", window["texts"])
        self.assertIn("I accept the EULA", window["texts"])
        self.assertEqual(self.extracted(log), {"TERMS": self.terms, "Eula": self.eula})

        log = os.path.join(self.folder, "silent.log")
        code, _ = Run("/q", "/Log", "/LogFile", windows_path(log), exe=setup, cwd=self.folder).wait()
        self.assertEqual(code, 0, "\n".join(log_texts(log)))
        self.assertEqual(self.extracted(log), {"TERMS": self.terms, "Eula": self.eula})

    def test_a_license_packed_from_nowhere_is_a_warning_and_with_strict_an_error(self):
        os.remove(os.path.join(self.folder, "docs", "eula.txt"))
        args = ["/Config", "configuration.xml", "/Output", "setup.exe", "/Resource", "TERMS", "legal\\terms-source.txt"]
        # At the control's license_file: row 1, behind the first control.
        found = (windows_path(os.path.join(self.folder, "configuration.xml")) + "(1,%d): %s: resource Eula of a license "
                 "control is not packed: no /Resource Eula, no license_file " +
                 windows_path(os.path.join(self.folder, "docs", "eula.txt")) + ", none in the template: the setup will "
                 "fail, every run that shows the control ending with Invalid CUSTOM resource: Eula")
        column = open(os.path.join(self.folder, "configuration.xml")).read().index('license_file="docs') + 1
        status, out, err = self.pack(*args)
        self.assertEqual(status, 0, err)
        self.assertIn(found % (column, "warning"), out)
        os.remove(os.path.join(self.folder, "setup.exe"))
        for validate in ([], ["/Validate"]):
            with self.subTest(validate=validate):
                status, out, err = self.pack(*validate, *args, "/Strict")
                self.assertEqual(status, 1, out)
                self.assertIn(found % (column, "error"), err)
                self.assertIn("Error: 1 missing file(s) in ", err)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "setup.exe")))
                self.assertEqual(self.leftovers(), [])


class Validation(PackFolder):
    """/Validate reports what the bootstrapper does not read, with its row; /Strict makes
    it an error, also when packing."""

    def test_misspelt_attribute_is_a_warning_with_its_row_and_an_error_with_strict(self):
        config = self.write("configuration.xml", '<?xml version="1.0" encoding="utf-8"?>\n<configurations>\n' + SCHEMA +
                            '\n<configuration type="install"\n   dialog_captoin="Setup">\n'
                            '<component type="cmd" id="a" command="cmd /c exit 0" />\n'
                            '</configuration>\n</configurations>\n')
        line = (windows_path(config) + "(5,4): %s: unknown attribute 'dialog_captoin' in "
                '<configuration type="install">, did you mean \'dialog_caption\'?')
        status, out, err = self.pack("/Validate", "/Config", config)
        self.assertEqual(status, 0, err)
        self.assertIn(line % "warning", out)
        self.assertIn("Checked " + windows_path(config) + ": 1 unknown attribute(s) or element(s)", out)
        self.assertEqual([n for n in os.listdir(self.folder) if n.endswith(".exe")], [], "/Validate writes nothing")

        status, out, err = self.pack("/Validate", "/Strict", "/Config", config)
        self.assertEqual(status, 1, out)
        self.assertIn(line % "error", err)
        self.assertIn("Error: 1 unknown attribute(s) or element(s) in " + windows_path(config) + " (/Strict)", err)

        status, out, err = self.pack("/Config", config, "/Output", "setup.exe")
        self.assertEqual(status, 0, err)
        self.assertIn(line % "warning", out)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "setup.exe")))

    def test_a_clean_document_and_the_loaders_refusals_with_their_place(self):
        config = self.config(PAYLOAD)
        status, out, err = self.pack("/Validate", "/Strict", "/Config", config)
        self.assertEqual(status, 0, err)
        self.assertIn("Checked " + windows_path(config) + ": the bootstrapper reads every attribute and element", out)
        # What the loader itself refuses ends the load: one document each, the place of
        # the element or attribute in front of the loader's message.
        component = '<configuration type="install"><component type="cmd" id="c" command="x">%s</component></configuration>'
        cases = [
            ("an unknown element", component % "\n  <installedchek />", "(2,3): Unexpected node 'installedchek'"),
            ("a sha256", component % '<downloaddialog><download sourceurl="http://x/a"\n sha256="ab" />'
                                     '</downloaddialog>', "(2,2): Invalid sha256 value: ab"),
            ("a root boolean", '\n' + SCHEMA, None),
            ("a component type", '<configuration type="install">\n<component type="MSI" />\n</configuration>',
             "(2,12): Unsupported component type: MSI"),
            ("a font size", '<configuration type="install">\n<control type="label" check="display" font_size="8.5"'
                            ' /></configuration>', "(2,39): Invalid number: 8.5"),
            ("a document that is not well formed", "\n<configuration>",
             "(2,31): Error loading configuration: Error reading end tag. at 2:31"),
        ]
        for name, body, located in cases:
            with self.subTest(name):
                root = '<configurations log_enabled="yes">' if located is None else "<configurations>"
                config = self.write("bad.xml", root + body + "</configurations>")
                status, _, err = self.pack("/Validate", "/Config", config)
                self.assertEqual(status, 1)
                self.assertIn("Error: " + windows_path(config) + (located or "(1,17): Invalid boolean value: yes"), err)

    def test_values_of_every_fixed_form_are_checked_with_their_place(self):
        # Each case: the element it sits on, the attribute, a value the bootstrapper takes,
        # one it refuses when it meets it, and its message. The attribute under test starts
        # its own line, so its place is (row, 2).
        registry = ('installedcheck type="check_registry_value" rootkey="HKEY_CURRENT_USER" path="Software\\T" '
                    'fieldname="v" fieldtype="REG_DWORD" fieldvalue="5" comparison="match"')
        product_kind = 'installedcheck type="check_product" id_type="productcode"'
        product = product_kind + ' id="{%s}"' % ("0" * 8 + "-0000" * 3 + "-" + "0" * 12)
        cases = [
            ("ui level", "configurations", "ui_level", "silent", "Full", "Invalid UI level: Full"),
            ("button name", 'configuration type="install"', "dialog_default_button", "skip", "Install",
             "Invalid button: Install"),
            ("position", 'configuration type="install"', "dialog_position", "10, 20, 300, 400", "10,20,300",
             "Invalid position: 10,20,300"),
            ("locale filter", 'configuration type="install"', "lcid_filter", "1033, 1036", "1033, !1036",
             "Invalid number:  !1036"),
            ("OS filter", 'configuration type="install"', "os_filter", "winXPsp2,winXPsp3", "winXP, winVista",
             "Unsupported operating system code:  winVista"),
            ("processor filter", 'configuration type="install"', "processor_architecture_filter", "x86,!x64", "amd64",
             "Invalid processor architecture: amd64"),
            ("a number", 'configuration type="install"', "language_id", "1033", "en-US", "Invalid number: en-US"),
            ("return-code list", 'component type="cmd" id="c" command="x"', "returncodes_success", "0,3010,!1",
             "0, 3010", "Invalid return code ' 3010' in '0, 3010'"),
            ("response file format", 'component type="exe" id="e" executable="x.exe"', "responsefile_format", "ini",
             "xml", "Invalid response file format: xml"),
            ("registry comparison", registry.replace(' comparison="match"', ''), "comparison", "version_ge",
             "version_gte", "Invalid comparison type: version_gte"),
            ("registry root", registry.replace(' rootkey="HKEY_CURRENT_USER"', ''), "rootkey", "HKEY_LOCAL_MACHINE",
             "HKLM", "Unknown HKEY: HKLM"),
            ("registry type", registry.replace(' fieldtype="REG_DWORD"', ''), "fieldtype", "REG_DWORD", "DWORD",
             "Unsupported registry type: DWORD"),
            ("registry number", registry.replace(' fieldvalue="5"', ''), "fieldvalue", "-1", "5a", "Invalid number: 5a"),
            ("registry view", registry, "wowoption", "wow64_64", "WOW64", "Invalid WOW option 'WOW64'"),
            ("boolean", registry, "defaultvalue", "True", "yes", "Invalid boolean value: yes"),
            ("file comparison", 'installedcheck type="check_file" filename="a.dll" fileversion="1.0"', "comparison",
             "version_lt", "greater", 'Invalid comparison type "greater"'),
            ("version", 'installedcheck type="check_file" filename="a.dll" comparison="version"', "fileversion",
             "1.2.3.4", "1.x", "Invalid version format: 1.x"),
            ("id type", product.replace(' id_type="productcode"', ''), "id_type", "upgradecode", "upgrade_code",
             "Invalid id_type: upgrade_code"),
            ("GUID", product_kind, "id", "{%s}" % ("1" * 8 + "-1111" * 3 + "-" + "1" * 12),
             "{1234}", "0x80070057 - Error in ::IIDFromString"),
            ("product comparison, never expanded", product, "comparison", "exists", "%CMP%", "Invalid comparison: %CMP%"),
            ("operator", "installedcheckoperator", "type", "Or", "and", 'Invalid check operator "and"'),
            ("control position", 'control type="label" check="display" font_size="8"', "position", "1,2,3,4", "1,2",
             "Invalid position: 1,2"),
        ]
        def document(bad):
            lines, expected = ['<?xml version="1.0" encoding="utf-8"?>'], []

            def put(case, close, start=True):
                _, element, attribute, good, wrong, message = case
                if start:
                    lines.append("<" + element)
                lines.append(' %s="%s"%s' % (attribute, wrong if bad else good, close))
                tag = element + lines[-1]
                kind = re.search(r'type="([^"]*)"', tag)
                shown = "<%s%s>" % (element.split(" ")[0], ' type="%s"' % kind.group(1) if kind else "")
                expected.append((len(lines), attribute, shown, message))

            def each(prefix):
                return [case for case in cases if case[1].startswith(prefix)]

            for case in each("configurations"):
                put(case, ">")
            lines.append(SCHEMA)
            lines.append('<configuration type="install"')
            for case in each("configuration "):
                put(case, "", start=False)
            lines.append('><component type="cmd" id="holder" command="x">')
            for case in each("installedcheck"):
                put(case, " />")
            # A value with a reference is left to run time.
            lines.append("<" + registry.replace('comparison="match"', 'comparison="%CMP%"') + " />")
            lines.append("</component>")
            for case in each("component") + each("control"):
                put(case, " />")
            lines.append("</configuration></configurations>")
            return "\n".join(lines), expected

        text, expected = document(bad=False)
        config = self.write("good.xml", text)
        status, out, err = self.pack("/Validate", "/Strict", "/Config", config)
        self.assertEqual(status, 0, out + err)
        text, expected = document(bad=True)
        config = self.write("bad.xml", text)
        status, out, err = self.pack("/Validate", "/Strict", "/Config", config)
        self.assertEqual(status, 1, out)
        self.assertEqual(len(expected), len(cases))
        for row, attribute, shown, message in expected:
            with self.subTest(attribute=attribute, row=row):
                self.assertIn("%s(%d,2): error: invalid value of '%s' in %s: %s" % (windows_path(config), row, attribute,
                                                                                      shown, message), err)
        self.assertIn("Error: %d invalid value(s) in %s (/Strict)" % (len(cases), windows_path(config)), err)


class NamesAndLinks(PackFolder):
    """Targets that Windows takes for one file are refused with both names, and links in
    an embedded folder, as Wine shows Linux links (a link to a folder as a reparse point,
    a link to a file as a plain file), are refused unless /FollowLinks; nothing is written."""

    def refused(self, *args):
        status, out, err = self.pack(*args, "/Output", "setup.exe")
        self.assertEqual(status, 1, out)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "setup.exe")))
        self.assertEqual(self.leftovers(), [])
        return err

    def test_names_windows_takes_for_one_file(self):
        self.write("other.txt", b"other")
        self.write("case/A.txt", b"upper")
        self.write("case/a.txt", b"lower")
        embed = '<embedfile sourcefilepath="%s" targetfilepath="%s" />'
        cases = [
            ("letter case and a trailing dot", embed % ("own.txt", "dir\\X.txt") + embed % ("other.txt", "DIR.\\x.txt"),
             ["'dir\\X.txt' and 'DIR.\\x.txt' name one file on Windows"]),
            ("trailing dot", embed % ("own.txt", "y.txt.") + embed % ("other.txt", "y.txt"),
             ["'y.txt.' and 'y.txt' name one file"]),
            ("trailing blank", embed % ("own.txt", "y.txt ") + embed % ("other.txt", "y.txt"), ["'y.txt ' and 'y.txt'"]),
            ("a Linux folder holding A.txt and a.txt", '<embedfolder sourcefolderpath="case" targetfolderpath="c" />',
             ["'c\\A.txt' and 'c\\a.txt' name one file", windows_path(os.path.join(self.folder, "case", "A.txt")),
              windows_path(os.path.join(self.folder, "case", "a.txt"))]),
        ]
        for name, body, parts in cases:
            with self.subTest(name):
                err = self.refused("/Config", self.config(body))
                for part in parts:
                    self.assertIn(part, err)

    def test_links_in_a_folder_are_refused_or_followed_once(self):
        self.write("outside/far.txt", b"far away")
        self.write("tree/plain.txt", b"plain")
        tree = os.path.join(self.folder, "tree")
        os.symlink(os.path.join("..", "outside", "far.txt"), os.path.join(tree, "file-link.txt"))
        os.symlink(os.path.join("..", "outside"), os.path.join(tree, "folder-link"))
        config = self.config('<embedfolder sourcefolderpath="tree" targetfolderpath="t" />')
        w = lambda *names: windows_path(os.path.join(self.folder, *names))
        err = self.refused("/Config", config)
        self.assertIn("Error: Link in an embedfolder: " + w("tree", "file-link.txt") + " leads to " +
                      w("outside", "far.txt"), err)
        os.remove(os.path.join(tree, "file-link.txt"))
        err = self.refused("/Config", config)
        self.assertIn("Error: Link in an embedfolder: " + w("tree", "folder-link") + " leads to " + w("outside"), err)

        os.symlink(os.path.join("..", "outside", "far.txt"), os.path.join(tree, "file-link.txt"))
        status, _, err = self.pack("/Config", config, "/Output", "setup.exe", "/FollowLinks")
        self.assertEqual(status, 0, err)
        listing = read_resources(os.path.join(self.folder, "setup.exe"))[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le")
        for target in ("t\\file-link.txt - 8 bytes", "t\\folder-link\\far.txt - 8 bytes", "t\\plain.txt - 5 bytes"):
            self.assertIn(target, listing)

        os.remove(os.path.join(self.folder, "setup.exe"))
        os.makedirs(os.path.join(tree, "sub"))
        os.symlink("..", os.path.join(tree, "sub", "up"))
        err = self.refused("/Config", config, "/FollowLinks")
        self.assertIn("Error: Link loop in an embedfolder: " + w("tree", "sub", "up") + " leads to " + w("tree") +
                      ", which contains it", err)

    def test_a_drive_root_is_packed_as_the_folder_it_is(self):
        # Its final path ends in a backslash, which no other folder's does.
        self.write("root/a.txt", b"a")
        self.write("root/sub/b.txt", b"bb")
        drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "q:")
        if os.path.lexists(drive):
            os.remove(drive)  # left by a run that was killed
        os.symlink(os.path.join(self.folder, "root"), drive)
        self.addCleanup(os.remove, drive)
        config = self.config('<embedfolder sourcefolderpath="Q:\\" targetfolderpath="t" />')
        status, _, err = self.pack("/Config", config, "/Output", "setup.exe")
        self.assertEqual(status, 0, err)
        listing = read_resources(os.path.join(self.folder, "setup.exe"))[("CUSTOM", "RES_CAB_LIST")].decode("utf-16-le")
        for target in ("t\\a.txt - 1 byte", "t\\sub\\b.txt - 2 bytes"):
            self.assertIn(target, listing)


class Refusals(PackFolder):
    """Each refusal names the file and the cause, ends with a non-zero code and leaves
    neither an output nor a temporary file; an existing output stays as it was."""

    def check_refused(self, args, *message_parts):
        old = self.write("setup.exe", b"earlier output")
        status, out, err = self.pack(*args, "/Output", "setup.exe")
        self.assertNotEqual(status, 0, out)
        for part in message_parts:
            self.assertIn(part, err)
        with open(old, "rb") as f:
            self.assertEqual(f.read(), b"earlier output")
        self.assertEqual(self.leftovers(), [])
        os.remove(old)
        status, _, err2 = self.pack(*args, "/Output", "setup.exe")
        self.assertNotEqual(status, 0)
        self.assertFalse(os.path.exists(old), err2)

    def test_refusals(self):
        w = lambda name: windows_path(os.path.join(self.folder, name))
        not_pe = self.write("notpe.exe", b"MZ" + b"\0" * 200)
        with open(CORVANE, "rb") as f:
            image = f.read()
        cut = self.write("cut.exe", image[:len(image) * 2 // 3])
        characteristics = struct.unpack_from("<I", image, 0x3C)[0] + 22
        dll = self.write("dll.exe", image[:characteristics] +
                         struct.pack("<H", struct.unpack_from("<H", image, characteristics)[0] | 0x2000) +
                         image[characteristics + 2:])
        target = lambda name, path: self.config('<embedfile sourcefilepath="own.txt" targetfilepath="%s" />' % path,
                                                name=name)
        text_bmp = self.write("text.bmp", b"this is not a bitmap at all, just some text....")
        cases = [
            ("missing source", [self.config('<embedfile sourcefilepath="payload\\gone.bin" />', name="c1.xml")],
             ["Source file not found: " + w("payload\\gone.bin"), "component 'my tool-1.0'"]),
            ("missing folder", [self.config('<embedfolder sourcefolderpath="nowhere" />', name="c2.xml")],
             ["Source folder not found: " + w("nowhere")]),
            ("duplicate target", [self.config('<embedfile sourcefilepath="own.txt" targetfilepath="x\\a.txt" />'
                                              '<embedfile sourcefilepath="payload\\big.bin" targetfilepath="X/A.TXT" />', name="c3.xml")],
             ["Duplicate target path in the cabinets of component 'my tool-1.0': 'x\\a.txt' and 'X\\A.TXT'",
              w("own.txt"), w("payload\\big.bin")]),
            ("target leaves the cabinet", [self.config('<embedfile sourcefilepath="own.txt" targetfilepath="..\\a.txt" />', name="c4.xml")],
             ["Invalid target path '..\\a.txt'"]),
            ("missing bitmap", [self.config("", name="c5.xml"), "/Banner", "gone.bmp"], [w("gone.bmp")]),
            ("not a bitmap", [self.config("", name="c6.xml"), "/Splash", text_bmp], ["Invalid bitmap '" + w("text.bmp") + "'"]),
            ("template not PE", [self.config("", name="c7.xml"), "/Template", not_pe],
             ["Invalid template '" + w("notpe.exe") + "': not a PE executable"]),
            ("missing template", [self.config("", name="c8.xml"), "/Template", "gone.exe"], [w("gone.exe")]),
            ("truncated template", [self.config("", name="c11.xml"), "/Template", cut],
             ["Invalid template '" + w("cut.exe") + "': truncated: section ", ", the file has %d" % (len(image) * 2 // 3)]),
            ("DLL as template", [self.config("", name="c12.xml"), "/Template", dll],
             ["Invalid template '" + w("dll.exe") + "': a DLL, not an executable"]),
            ("target of dots", [target("c13.xml", "...\\a.txt")],
             ["Invalid target path '...\\a.txt' in component 'my tool-1.0': it must be a relative path inside the "
              "cabinet, and '...' leaves the folder"]),
            ("device target", [target("c14.xml", "docs/con.txt")], ["Invalid target path 'docs/con.txt'",
                                                                     "'con.txt' is a device name"]),
            ("refused character", [target("c15.xml", "a?.txt")], ["'?' cannot be part of a file name"]),
            ("document the bootstrapper refuses", [self.write("bad.xml", "<foo/>")],
             ["Expected 'configurations' node, got 'foo'"]),
            ("malformed document", [self.write("broken.xml", "<configurations>")], ["Error loading configuration: "]),
            ("bad attribute", [self.write("bool.xml", '<configurations log_enabled="yes"/>')],
             ["Invalid boolean value: yes"]),
            ("id outside the ANSI code page",
             [self.config('<embedfile sourcefilepath="own.txt" />', name="c10.xml", component_id="\u03a9 tool")],
             ["Cabinet name SETUP_"]),
            ("cabinet size too small", [self.config("", name="c9.xml"), "/CabSize", "100"], ["Invalid cabinet size: 100"]),
            ("missing resource file", [self.config("", name="r1.xml"), "/Resource", "EULA", "gone.txt"],
             ["Resource file not found: " + w("gone.txt") + " (/Resource EULA)"]),
            ("resource name used twice", [self.config("", name="r2.xml"), "/Resource", "EULA", "own.txt",
                                          "/Resource", "eula", "own.txt"],
             ["Resource EULA is given twice: " + w("own.txt") + " (/Resource) and " + w("own.txt") + " (/Resource)"]),
            ("one resource, two license files", [self.write("r3.xml", '<configurations><configuration type="install">' +
                                                 license_control("A", "own.txt") +
                                                 license_control("a", "payload\\tree\\readme.txt") +
                                                 '</configuration></configurations>')],
             ["Resource A is given twice: " + w("own.txt") + " (license_file) and " +
              w("payload\\tree\\readme.txt") + " (license_file)"]),
            ("resource name the pack writes", [self.config("", name="r4.xml"), "/Resource", "Res_Banner", "own.txt"],
             ["Invalid resource name Res_Banner (/Resource): corvane-pack writes that resource itself"]),
            ("image that is not a bitmap", [self.write("r5.xml", '<configurations><configuration type="install">'
                                            '<control type="image" check="display" resource_id="LOGO" '
                                            'image_file="text.bmp" /></configuration></configurations>')],
             ["Invalid bitmap '" + w("text.bmp") + "': not a BMP file"]),
            ("invalid value with /Strict", [self.write("r8.xml", '<configurations><configuration type="install" '
                                             'dialog_default_button="Install" /></configurations>'), "/Strict"],
             ["r8.xml(1,47): error: invalid value of 'dialog_default_button'", "1 invalid value(s)", "(/Strict)"]),
            ("unknown attribute with /Strict", [self.write("r7.xml", '<configurations><configuration type="install" '
                                                'dialog_captoin="x" /></configurations>'), "/Strict"],
             ["r7.xml(1,47): error: unknown attribute 'dialog_captoin'", "(/Strict)"]),
        ]
        for name, args, parts in cases:
            with self.subTest(name):
                self.check_refused(["/Config", *args], *parts)

    def test_an_output_that_is_an_input_is_refused_whatever_its_spelling(self):
        # Each input is named by another spelling of its path, or by another link to it;
        # the output names the file the way the tool was told it.
        w = lambda name: windows_path(os.path.join(self.folder, name))
        config = self.config('<embedfile sourcefilepath="payload\\big.bin" targetfilepath="big.bin" />')
        banner = self.write("banner.bmp", bitmap())
        os.link(os.path.join(self.folder, "own.txt"), os.path.join(self.folder, "own-link.txt"))
        os.symlink(os.path.join("payload", "big.bin"), os.path.join(self.folder, "big-link.bin"))
        shutil.copy(PACK, os.path.join(self.folder, "tool.exe"))
        shutil.copy(CORVANE, os.path.join(self.folder, "template.exe"))
        cases = [
            ("the configuration", [], "CONFIGURATION.XML", "the configuration " + w("configuration.xml")),
            ("an embedded source through a symbolic link", [], "big-link.bin",
             "the embedded file big.bin of component 'my tool-1.0' " + w("payload\\big.bin")),
            ("the template", ["/Template", "template.exe"], "Template.exe", "the template " + w("template.exe")),
            ("a /Resource file through a hard link", ["/Resource", "EULA", "own.txt"], "own-link.txt",
             "the resource EULA (/Resource) " + w("own.txt")),
            ("the banner", ["/Banner", "banner.bmp"], "banner.BMP", "the banner " + w("banner.bmp")),
            ("the tool itself", ["/Template", "template.exe"], "TOOL.exe", "corvane-pack itself"),
        ]
        for name, args, output, role in cases:
            with self.subTest(name):
                before = {n: open(os.path.join(self.folder, n), "rb").read()
                          for n in ("configuration.xml", "payload/big.bin", "template.exe", "own.txt", "banner.bmp",
                                    "tool.exe")}
                status, out, err = run_wine(os.path.join(self.folder, "tool.exe"), "/Config", windows_path(config), "/Output", output,
                                        *args, cwd=self.folder)
                self.assertEqual(status, 1, out + err)
                self.assertIn("Error: The output " + w(output) + " is the same file as " + role, err)
                self.assertIn(": choose another /Output", err)
                for n, data in before.items():
                    self.assertEqual(open(os.path.join(self.folder, n), "rb").read(), data, n)
                self.assertEqual(self.leftovers(), [])

    def test_usage(self):
        status, out, _ = self.pack()
        self.assertEqual(status, 1)
        self.assertIn("/Config <file>", out)
        status, out, _ = self.pack("-?")
        self.assertEqual(status, 0)
        self.assertIn("/CabSize <bytes>", out)
        status, _, err = self.pack("/Bogus")
        self.assertEqual(status, 1)
        self.assertIn("Unknown switch: /Bogus", err)
        status, _, err = self.pack("/Config", "c.xml", "/Output", "setup.exe", "/Resource", "EULA")
        self.assertEqual(status, 1)
        self.assertIn("Missing value for /Resource (a name and a file)", err)


if __name__ == "__main__":
    unittest.main()
