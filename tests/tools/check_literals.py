#!/usr/bin/env python3
"""Refuses a narrow string literal that is not ASCII.

Usage: check_literals.py FILE...

The program's narrow literals are text pieces (src/platform/text.h) that are widened one
byte to one character when joined: a byte above 127 would become a character of the
wrong script, not the one the source means. Every narrow literal with such a byte (as
written, or as a \\x or octal escape) is listed with its file and line; wide (L"") and
UTF-8 (u8"") literals may hold any text, and a line that ends in "// bytes" holds bytes
that are no text piece (a byte-order mark to compare with).
"""
import re
import sys

# A string or character literal with its prefix, or a comment, which may hold anything.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?<![A-Za-z0-9_])(?P<prefix>(?:u8|u|U|L)?R?)"(?P<body>(?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'',
                   re.S)
HIGH_ESCAPE = re.compile(r'\\(?:x0*[89a-fA-F][0-9a-fA-F]|[23][0-7][0-7])')


def problems_in(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as source:
        text = source.read()
    found = []
    for match in TOKEN.finditer(text):
        body = match.group("body")
        if body is None or match.group("prefix") not in ("", "R"):
            continue
        if any(ord(c) > 127 for c in body) or HIGH_ESCAPE.search(body):
            line_end = text.find("\n", match.end())
            if text[match.end():line_end if line_end >= 0 else len(text)].rstrip().endswith("// bytes"):
                continue
            line = text.count("\n", 0, match.start()) + 1
            found.append(f"{path}:{line}: a narrow literal that is not ASCII: \"{body}\" (write it as L\"...\")")
    return found


def main(paths):
    problems = [problem for path in paths for problem in problems_in(path)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
