#!/usr/bin/env bash
# Builds corvane.exe and runs it under the build tree's Wine prefix with the given
# arguments, then prints its whole exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" >&2
# With a display, windows are shown in a prefix of their own; without one they run
# headless, so only silent runs (/q) end without someone to press a button.
if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX=$build/wine-desktop
  bash "$root/tests/harness/wine-prefix.sh" start "$WINEPREFIX" display
else
  export WINEPREFIX=$build/wine
  bash "$root/tests/harness/wine-prefix.sh" start "$WINEPREFIX"
  echo "No display: windows are invisible here; use /q for a run that needs no answer." >&2
fi
# Wine's output goes to a file: a process that corvane.exe starts may outlive it and
# would hold a pipe open.
output=$(mktemp)
trap 'rm -f "$output"; bash "$root/tests/harness/wine-prefix.sh" stop "$WINEPREFIX"' EXIT
export WINEDEBUG=-all
status=0
wine "$build/tests/launch.exe" "$build/corvane.exe" "$@" > "$output" 2>&1 || status=$?
sed -e 's/\r$//' -e '/^pid=/d' -e 's/^exit=/corvane.exe exit code: /' "$output"
# The status is the low 8 bits of the exit code (launch.exe passes it on), as before.
exit "$status"
