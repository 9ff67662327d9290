#!/usr/bin/env bash
# Builds the tree with undefined behaviour trapping (build-ubsan/, a debug build) and runs
# the unit tests there: a test that meets undefined behaviour ends at once with the
# illegal-instruction code (0xC000001D) instead of going on with a wrong value.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_UBSAN_DIR:-$root/build-ubsan}
bash "$root/scripts/setup.sh"
bash "$root/scripts/configure.sh" "$build" Debug -DCORVANE_UBSAN=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "${CORVANE_TEST_JOBS:-4}" -R '_tests(_serial)?$' "$@"
