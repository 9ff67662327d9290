#!/usr/bin/env python3
"""Refuses an include that reaches up the layers.

Usage: check_layers.py ROOT NAME=LOWER[,LOWER...] ...

Each rule names a layer, a folder of ROOT/src, and the layers it builds on directly; a
layer may include the headers of its own folder and of every layer below it, directly
or not. The same holds for its unit tests in ROOT/tests/unit/NAME. Folders that are no
layer (src/resources: data only) are not checked. Every offending include is listed
with its file and line, and the check fails when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([A-Za-z0-9_]+)/[^"]*)"')


def allowed_layers(rules, layer, seen=None):
    seen = set() if seen is None else seen
    if layer in seen:
        return seen
    seen.add(layer)
    for lower in rules.get(layer, []):
        allowed_layers(rules, lower, seen)
    return seen


def offending_includes(root, rules):
    problems = []
    for layer in sorted(rules):
        allowed = allowed_layers(rules, layer)
        for folder in (os.path.join(root, "src", layer), os.path.join(root, "tests", "unit", layer)):
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header, target = match.group(1), match.group(2)
                        if target in rules and target not in allowed:
                            relative = os.path.relpath(path, root)
                            problems.append(f"{relative}:{number}: the {layer} layer includes \"{header}\" "
                                            f"of the {target} layer above it")
    return problems


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = arguments[0]
    rules = {}
    for rule in arguments[1:]:
        name, _, lower = rule.partition("=")
        rules[name] = [part for part in lower.split(",") if part]
    unknown = sorted({lower for lowers in rules.values() for lower in lowers} - set(rules))
    if unknown:
        print("check_layers.py: no rule for the layer(s) " + ", ".join(unknown), file=sys.stderr)
        return 2
    problems = offending_includes(root, rules)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) against the layers (see CMakeLists.txt)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
