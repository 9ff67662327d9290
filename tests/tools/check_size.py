#!/usr/bin/env python3
"""The release corvane.exe stays small and starts light.

    check_size.py EXE MAP LIMIT OBJDUMP

Fails when the executable is larger than LIMIT bytes, with the largest entries of its
link map (scripts/size-map.py) in the message, and when it imports one of the system
DLLs that the program loads only when a run needs them.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Loaded from the system folder when first used (dll_function.h), never at start.
LOADED_ON_USE = {"msi.dll", "urlmon.dll", "wininet.dll", "crypt32.dll", "cabinet.dll", "comdlg32.dll"}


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
    if failures:
        sys.exit("\n\n".join(failures))
    print("%s: %s bytes (limit %s); imports %s" % (exe, format(size, ","), format(limit, ","),
                                                  ", ".join(sorted(imported))))


if __name__ == "__main__":
    main()
