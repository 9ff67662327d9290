#!/usr/bin/env bash
# Installs what the build needs, then configures and builds the tree in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/configure.sh" "$build" Release
cmake --build "$build"
