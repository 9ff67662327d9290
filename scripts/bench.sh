#!/usr/bin/env bash
# Measures corvane.exe against its peers under Wine and prints one table of medians and
# ratios (scripts/bench.py says what each row compares; docs/performance.md how to read
# it). Not a test: it takes minutes and several hundred MB in build/bench. Builds the tree
# first and installs the peers it lacks: Debian's nsis package (makensis) and curl.
# Arguments go to bench.py, for example --runs 3 or --rows size,trivial.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >/dev/null
missing=()
command -v makensis >/dev/null || missing+=(nsis)
command -v curl >/dev/null || missing+=(curl)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "bench: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
exec python3 "$root/scripts/bench.py" "$@"
