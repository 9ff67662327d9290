#!/usr/bin/env bash
# Renders the pictures of the README and the docs: the dialogs of corvane.exe as an end
# user sees them, made from the configurations in examples/, under Xvfb in a Wine prefix
# of the script's own (build/screenshots-wine, with Wine's own fonts and a virtual desktop
# that draws the window frames). Fails when a picture is missing or empty. Run it again
# whenever the dialogs change; it rewrites every picture.
#   bash scripts/screenshots.sh [OUTPUT_FOLDER]     (default: docs/images)
# CORVANE_BUILD_DIR chooses the build tree (default build/); CORVANE_SKIP_BUILD=1 takes
# it as it is instead of building first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
out=${1:-$root/docs/images}
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)
if [ "${CORVANE_SKIP_BUILD:-}" != 1 ]; then
  if ! bash "$root/scripts/build.sh" > "$build/screenshots-build.log" 2>&1 </dev/null; then
    tail -n 40 "$build/screenshots-build.log"
    echo "The build failed; the whole output is in $build/screenshots-build.log" >&2
    exit 1
  fi
fi
# -a: a free display number, so that several runs (and test runs) can share the machine.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" python3 "$root/scripts/screenshots.py" "$build" "$out"
