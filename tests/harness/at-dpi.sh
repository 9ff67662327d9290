#!/usr/bin/env bash
# Runs a program of the build tree at another DPI: RUNNER's prefix gets LogPixels DPI
# (Wine reads it when a process starts, for every process of the prefix), the program
# runs with CORVANE_TEST_DPI=DPI so that it knows what to expect, and the setting is
# removed again however the program ends.
#   at-dpi.sh RUNNER DPI PROGRAM [ARGS...]
set -euo pipefail
runner=$1
dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
restore() { "$runner" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true; }
trap restore EXIT
"$runner" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
CORVANE_TEST_DPI=$dpi "$runner" "$@"
