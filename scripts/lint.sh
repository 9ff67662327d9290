#!/usr/bin/env bash
# The layout of every C and C++ file of the tree (clang-format, .clang-format), then
# clang-tidy over the program's sources (src/), compiled for the i686-w64-mingw32 target
# as the build compiles them, with the checks of .clang-tidy. Fails on any finding; a
# finding that is wrong is suppressed where it stands (NOLINT) with the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lint=${CORVANE_LINT_DIR:-$root/build-lint}
bash "$root/scripts/setup.sh"
# `clang-format -i <file>` puts a file in order.
cd "$root"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || {
  echo "lint: files out of layout above; clang-format -i <file> puts them in order" >&2
  exit 1
}
# A debug configuration: clang knows none of GCC's link-time optimisation flags.
bash "$root/scripts/configure.sh" "$lint" Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Configured again each time: the compile commands and the generated headers follow the tree.
cmake "$lint" >/dev/null
# Only the program's own C++ sources, each once.
mkdir -p "$lint/db"
python3 - "$lint/compile_commands.json" "$lint/db/compile_commands.json" "$root/src/" <<'PY'
import json, sys
entries, seen = [], set()
for entry in json.load(open(sys.argv[1])):
    if entry["file"].startswith(sys.argv[3]) and entry["file"].endswith(".cpp") and entry["file"] not in seen:
        seen.add(entry["file"])
        entries.append(entry)
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY
# clang finds MinGW's C headers by itself; the C++ headers are GCC's own.
gcc_dir=$(dirname "$(i686-w64-mingw32-g++-posix -print-libgcc-file-name)")
cxx=$gcc_dir/include/c++
run-clang-tidy -p "$lint/db" -j "$(nproc)" -quiet \
  -extra-arg=--target=i686-w64-mingw32 -extra-arg=-nostdinc++ \
  -extra-arg=-isystem"$cxx" -extra-arg=-isystem"$cxx/i686-w64-mingw32" -extra-arg=-isystem"$cxx/backward" \
  "$root/src/" >"$lint/findings.txt" 2>&1 || status=$?
sed "s/\x1b\[[0-9;]*m//g" "$lint/findings.txt" | grep -E "warning:|error:" | sort -u || true
if [ "${status:-0}" -ne 0 ]; then
  echo "lint: findings above (whole output in $lint/findings.txt)" >&2
  exit 1
fi
echo "lint: no findings"
