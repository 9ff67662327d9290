#!/usr/bin/env bash
# Configures a build tree for the i686-w64-mingw32 target once: configure.sh DIR TYPE [CMAKE ARGS...].
# A tree that is configured already is left as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
type=$2
shift 2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE="$type" "$@"
fi
