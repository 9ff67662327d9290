#!/usr/bin/env bash
# Builds corvane.exe and its tests, then runs every test under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "${CORVANE_TEST_JOBS:-4}" "$@"
