#!/usr/bin/env python3
"""Where the bytes of an executable go, read from the GNU ld link map.

    size-map.py MAP [--top N] [--by object|group|section|function]

Adds up the input sections the linker kept (discarded and /DISCARD/ ones are not in
the memory map) and prints the largest entries: by object file (an archive member is
named archive(member)), by group (each library, and the program's own code by source
folder), by output section, or by function. The build writes the map of corvane.exe
beside it as corvane.map. corvane.exe is optimised at link time, so its own code is
one object there; configure with -DCORVANE_MAP_FUNCTIONS=ON to see its functions.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

# An input section line: " .name  0xADDRESS  0xSIZE file", the name alone on the
# previous line when it is long.
SECTION_LINE = re.compile(r"^ (\S+)?\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
OUTPUT_SECTION = re.compile(r"^(\.\S+|/DISCARD/)(\s+0x[0-9a-fA-F]+\s+0x[0-9a-fA-F]+)?\s*$")
ARCHIVE_MEMBER = re.compile(r"^(.*)\(([^()]*)\)$")


def read_sections(lines):
    """Yields (output section, input section, size, file) for every kept input section."""
    in_map = False
    output = None
    pending_name = None
    for line in lines:
        line = line.rstrip("\n")
        if not in_map:
            in_map = line.startswith("Linker script and memory map")
            continue
        match = OUTPUT_SECTION.match(line)
        if match:
            output = match.group(1)
            pending_name = None
            continue
        if output is None or output == "/DISCARD/":
            continue
        match = SECTION_LINE.match(line)
        if match:
            name = match.group(1) or pending_name
            pending_name = None
            size = int(match.group(3), 16)
            if size and name:
                yield output, name, size, match.group(4).strip()
            continue
        stripped = line.strip()
        # A long input section name stands alone; its figures follow on the next line.
        pending_name = stripped if line.startswith(" ") and " " not in stripped and stripped else None


# The object GCC's link-time optimisation makes of the whole program.
LTO_OBJECT = re.compile(r"\.ltrans\d*\.ltrans\.o$")
LTO_NAME = "(the program, optimised at link time)"


def object_name(path):
    if path == "dll stuff":
        return "(base relocations)"
    if LTO_OBJECT.search(path):
        return LTO_NAME
    match = ARCHIVE_MEMBER.match(path)
    if match:
        return "%s(%s)" % (os.path.basename(match.group(1)), match.group(2))
    return os.path.basename(path)


def group_name(path):
    """A library by its archive name; the program's own objects by source folder."""
    match = ARCHIVE_MEMBER.match(path)
    archive, member = (match.group(1), match.group(2)) if match else (None, path)
    folder = re.search(r"src/([a-z]+)/", path)
    if folder:
        return "src/" + folder.group(1)
    if archive is None:
        # ld names the base relocation table it makes itself "dll stuff".
        if path == "dll stuff":
            return "(base relocations)"
        return LTO_NAME if LTO_OBJECT.search(path) else os.path.basename(path)
    base = os.path.basename(archive)
    layer = re.match(r"libcorvane_([a-z]+)\.a$", base)
    if layer:
        # One archive per layer, named after its folder of src/.
        return "src/" + layer.group(1)
    return base




def demangled(totals):
    """The same counts under C++ names, when c++filt is there to read them."""
    names = list(totals)
    try:
        result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                                text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return totals
    readable = result.stdout.split("\n")
    if len(readable) < len(names):
        return totals
    merged = collections.Counter()
    for name, text in zip(names, readable):
        merged[text] += totals[name]
    return merged


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("map")
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("--by", choices=("object", "group", "section", "function"), default="group")
    args = parser.parse_args()
    try:
        with open(args.map, encoding="utf-8", errors="replace") as handle:
            sections = list(read_sections(handle))
    except OSError as error:
        sys.exit("size-map: cannot read %s: %s" % (args.map, error.strerror))
    if not sections:
        sys.exit("size-map: %s holds no memory map" % args.map)

    totals = collections.Counter()
    for output, _name, size, path in sections:
        if args.by == "section":
            key = output
        elif args.by == "function":
            # .text$name: one function of a library or of a per-function map.
            key = _name.split("$", 1)[1] if "$" in _name else "%s of %s" % (_name, object_name(path))
        elif args.by == "object":
            key = object_name(path)
        else:
            key = group_name(path)
        totals[key] += size
    if args.by == "function":
        totals = demangled(totals)
    whole = sum(totals.values())
    print("%10s %6s  %s (by %s, kept sections only)" % ("bytes", "share", os.path.basename(args.map), args.by))
    for key, size in totals.most_common(args.top):
        print("%10d %5.1f%%  %s" % (size, 100.0 * size / whole, key))
    rest = whole - sum(size for _key, size in totals.most_common(args.top))
    if rest:
        print("%10d %5.1f%%  (the other %d)" % (rest, 100.0 * rest / whole, max(0, len(totals) - args.top)))
    print("%10d %5.1f%%  total" % (whole, 100.0))


if __name__ == "__main__":
    main()
