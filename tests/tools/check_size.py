#!/usr/bin/env python3
"""The release corvane.exe stays small and starts light.

    check_size.py EXE MAP LIMIT OBJDUMP

Fails when the executable is larger than LIMIT bytes, with the largest entries of its
link map (scripts/size-map.py) in the message, when it imports a DLL that is not a
KnownDLL or one of the system DLLs that the program loads only when a run needs them,
and when the link brought in MinGW's printf, naming the object whose call did.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Windows 10 and 11's KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs): always mapped from the system folder. Any other static import would be
# looked for beside setup.exe first, before the program could say otherwise.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}
# Loaded from the system folder when first used (dll_function.h), never at start.
LOADED_ON_USE = {"msi.dll", "urlmon.dll", "wininet.dll", "crypt32.dll", "cabinet.dll", "comdlg32.dll",
                 "version.dll", "comctl32.dll"}
# Library members the program must not need, by a part of their name.
UNWANTED = [
    ("libmingwex.a", "mingw_pformat",
     "MinGW's printf (about 25 KB), which std::to_wstring and the printf functions of the C++ headers call; "
     "use NumberText or FormatString (text.h)"),
]
# "archive(member)" alone on a line, then the file and symbol that needed it.
MEMBER = re.compile(r"^(\S+)\(([^()]+)\)$")


def pulled_in(map_file):
    """Maps "archive(member)" to the file that needed it and the symbol, from the map's first part."""
    needed = {}
    with open(map_file, encoding="utf-8", errors="replace") as handle:
        lines = handle.read().split("\n")
    for line, following in zip(lines, lines[1:]):
        if line.startswith("Memory Configuration") or line.startswith("Discarded input sections"):
            break
        match = MEMBER.match(line)
        if match and following.startswith(" "):
            by = following.strip()
            needed["%s(%s)" % (os.path.basename(match.group(1)), match.group(2))] = by
    return needed


def first_own_reference(needed, member):
    """Follows the chain of library members back to the program's own object that started it."""
    seen = set()
    by = needed.get(member, "")
    while True:
        match = re.match(r"^(\S+)\(([^()]+)\)", by)
        if not match or by in seen:
            return by
        seen.add(by)
        by = needed.get("%s(%s)" % (os.path.basename(match.group(1)), match.group(2)), by)


def unwanted_members(map_file):
    needed = pulled_in(map_file)
    problems = []
    for archive, part, reason in UNWANTED:
        for member in sorted(needed):
            if member.startswith(archive + "(") and part in member:
                problems.append("%s is linked: %s. It came in through %s" % (
                    member, reason, first_own_reference(needed, member)))
                break
    return problems


def main():
    exe, map_file, limit, objdump = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    failures = []
    size = os.path.getsize(exe)
    if size > limit:
        where = []
        for by in ("group", "object"):
            result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "size-map.py"), map_file,
                                     "--by", by, "--top", "12"], capture_output=True, text=True)
            where.append(result.stdout or result.stderr)
        failures.append("%s is %s bytes, %s over the limit of %s. Where the bytes go:\n%s" % (
            exe, format(size, ","), format(size - limit, ","), format(limit, ","), "\n".join(where)))
    headers = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    imported = {line.split(":", 1)[1].strip().lower() for line in headers.splitlines()
                if line.strip().startswith("DLL Name:")}
    early = sorted(imported & LOADED_ON_USE)
    if early:
        failures.append("%s imports %s, which it should load only when first used" % (exe, ", ".join(early)))
    unknown = sorted(imported - KNOWN_DLLS - LOADED_ON_USE)
    if unknown:
        failures.append("%s imports %s, which %s no KnownDLL and would be looked for beside the executable "
                        "first: load it on first use from the system folder (dll_function.h)"
                        % (exe, ", ".join(unknown), "is" if len(unknown) == 1 else "are"))
    failures.extend(unwanted_members(map_file))
    if failures:
        sys.exit("\n\n".join(failures))
    print("%s: %s bytes (limit %s); imports %s" % (exe, format(size, ","), format(limit, ","),
                                                  ", ".join(sorted(imported))))


if __name__ == "__main__":
    main()
