#!/usr/bin/env python3
"""Refuses a narrow string literal that is not ASCII.

Usage: check_literals.py FOLDER...   (every .h and .cpp below each folder)

The program's narrow literals are text pieces (src/platform/text.h) that are widened one
byte to one character when joined: a character typed into one beyond ASCII is stored as
its UTF-8 bytes, which become as many characters of another script. Every narrow literal
with such a character is listed with its file and line; wide (L"") and UTF-8 (u8"")
literals may hold any text, and escapes (\\xE9) are bytes written on purpose (tables,
byte-order marks).
"""
import os
import re
import sys

# A string or character literal with its prefix, or a comment, which may hold anything.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?<![A-Za-z0-9_])(?P<prefix>(?:u8|u|U|L)?R?)"(?P<body>(?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'',
                   re.S)


def problems_in(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as source:
        text = source.read()
    found = []
    for match in TOKEN.finditer(text):
        body = match.group("body")
        if body is None or match.group("prefix") not in ("", "R"):
            continue
        if any(ord(c) > 127 for c in body):
            line = text.count("\n", 0, match.start()) + 1
            found.append(f"{path}:{line}: a narrow literal that is not ASCII: \"{body}\" (write it as L\"...\")")
    return found


def main(folders):
    paths = sorted(os.path.join(top, name) for folder in folders for top, _, names in os.walk(folder)
                   for name in names if name.endswith((".h", ".cpp")))
    problems = [problem for path in paths for problem in problems_in(path)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
