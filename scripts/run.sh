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
trap 'bash "$root/tests/harness/wine-prefix.sh" stop "$WINEPREFIX"' EXIT
export WINEDEBUG=-all
wine "$build/tests/launch.exe" "$build/corvane.exe" "$@" | sed -n 's/^exit=/corvane.exe exit code: /p'
