#!/usr/bin/env bash
# The demo a newcomer runs: builds Corvane, packs examples/demo into build/demo/setup.exe,
# installs it silently under Wine with a loopback download server, prints the log and
# what changed on the machine, then uninstalls it so that the next run starts clean.
# Exits with 1 when a run failed or a change it should have made is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
demo=$root/examples/demo
out=$build/demo
product='{E313A023-0ADC-4649-B980-49EBB525342C}'
mkdir -p "$out"

say() { printf '\n== %s\n' "$*"; }
indent() { sed 's/\r$//; s/^/   /' "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
failures=0
none() { ! "$@"; }
check() { # check DESCRIPTION COMMAND...: prints ok or FAILED and counts the failures
  local what=$1; shift
  if "$@"; then echo "   ok      $what"; else echo "   FAILED  $what"; failures=$((failures + 1)); fi
}

say "Building (scripts/build.sh; its output goes to $out/build.log)"
if ! bash "$root/scripts/build.sh" > "$out/build.log" 2>&1 </dev/null; then
  tail -n 40 "$out/build.log"
  echo "The build failed; the whole output is in $out/build.log" >&2
  exit 1
fi
echo "   corvane.exe and corvane-pack.exe are in $build"

say "Building the demo's Windows Installer package with wixl"
stage=$out/stage
rm -rf "$stage" && mkdir -p "$stage"
cp -r "$demo/configuration.xml" "$demo/files" "$stage/"
# wixl takes the package's file sources from the current folder.
(cd "$demo" && wixl -o "$stage/CorvaneDemo.msi" product.wxs)
echo "   $stage/CorvaneDemo.msi"

# A prefix of the demo's own: the tests' prefix keeps its state, and stopping this
# prefix's wineserver at the end cannot end a test run's.
export WINEPREFIX=$out/wine
export WINEDEBUG=-all
say "Starting Wine in $WINEPREFIX (headless; made on the first run, about 30 seconds)"
bash "$root/tests/harness/wine-prefix.sh" start "$WINEPREFIX" </dev/null
cleanup() {
  python3 "$demo/serve.py" stop "$out/http" >/dev/null 2>&1 || true
  bash "$root/tests/harness/wine-prefix.sh" stop "$WINEPREFIX" || true
}
trap cleanup EXIT

say "Packing $out/setup.exe"
setup=$out/setup.exe
if ! (cd "$stage" && wine "$build/corvane-pack.exe" /Config configuration.xml /Output "$(winpath "$setup")" \
        > "$out/pack.out" 2>&1 </dev/null); then
  indent "$out/pack.out"
  echo "corvane-pack failed" >&2
  exit 1
fi
indent "$out/pack.out"

say "Starting the loopback server"
port=$(python3 "$demo/serve.py" start "$out/http" "$demo/served")
# setup.exe reads the port from this variable (see the download in configuration.xml).
export CORVANE_DEMO_PORT=$port
echo "   http://127.0.0.1:$port/ serves $demo/served"

# Where the machine's state is looked at; all of it is inside the prefix.
drive_c=$WINEPREFIX/drive_c
wine cmd /c echo %TEMP% > "$out/temp.out" 2>&1 </dev/null
temp_windows=$(tr -d '\r\n' < "$out/temp.out")
temp_unix=$(winepath -u "$temp_windows" 2>/dev/null)
log_windows="$temp_windows\\CorvaneDemo.log"
log=$temp_unix/CorvaneDemo.log
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"

reg_query() { # reg_query OUTPUT KEY [OPTIONS...]: true when the key exists
  local file=$1; shift
  wine reg query "$@" > "$file" 2>&1 </dev/null
}
product_installed() { reg_query "$out/product.out" "$uninstall_key" /reg:32; }
marker_written() { reg_query "$out/marker.out" 'HKCU\Software\Corvane Demo' /v Marker; }
has_files() { [ -n "$(find "$drive_c/CorvaneDemo" -type f 2>/dev/null | head -n 1)" ]; }

# Runs setup.exe through launch.exe, which prints the whole exit code; the log is
# appended to by every run, so it is started afresh.
run_setup() { # run_setup NAME ARGS...: sets $code
  local name=$1; shift
  rm -f "$log"
  wine "$build/tests/launch.exe" "$setup" "$@" > "$out/$name.out" 2>&1 </dev/null || true
  code=$(tr -d '\r' < "$out/$name.out" | sed -n 's/^exit=//p')
  code=${code:-none}
}

if product_installed || marker_written || has_files; then
  say "An earlier run left the demo installed: uninstalling it first (setup.exe /q /x)"
  run_setup previous /q /x
  echo "   exit code: $code"
fi

say "Installing: setup.exe /q"
run_setup install /q
echo "   What the components printed:"
grep -v -e '^pid=' -e '^exit=' "$out/install.out" | indent || true
echo "   setup.exe exit code: $code"
install_code=$code

say "The log ($log_windows)"
if [ -f "$log" ]; then indent "$log"; else echo "   no log was written"; fi

say "What changed on the machine (inside the prefix)"
echo "   Windows Installer product, $uninstall_key (32-bit view):"
if product_installed; then grep -E 'DisplayName|DisplayVersion|Publisher' "$out/product.out" | indent || true; fi
check "product registered with Windows Installer" product_installed
check "its file: C:\\Program Files (x86)\\Corvane Demo\\about.txt" \
  test -f "$drive_c/Program Files (x86)/Corvane Demo/about.txt"
check "its value: HKLM\\Software\\Corvane Demo ProductInstalled (32-bit view)" \
  reg_query "$out/msi-value.out" 'HKLM\Software\Corvane Demo' /v ProductInstalled /reg:32
if marker_written; then grep Marker "$out/marker.out" | indent || true; fi
check "the cmd component's marker: HKCU\\Software\\Corvane Demo Marker" marker_written
echo "   Embedded files, extracted from setup.exe and copied by their component:"
(cd "$drive_c" && find CorvaneDemo/files -type f 2>/dev/null | sort | sed 's|^|      C:\\|; s|/|\\|g') || true
for f in welcome.txt docs/guide.txt docs/notes.txt; do
  check "C:\\CorvaneDemo\\files\\${f//\//\\} equals examples/demo/files/$f" \
    cmp -s "$drive_c/CorvaneDemo/files/$f" "$demo/files/$f"
done
echo "   Requests to the loopback server:"
indent "$out/http/requests.log"
check "downloaded: C:\\CorvaneDemo\\download\\hello.cmd equals examples/demo/served/hello.cmd" \
  cmp -s "$drive_c/CorvaneDemo/download/hello.cmd" "$demo/served/hello.cmd"
if [ -f "$drive_c/CorvaneDemo/download/hello-ran.txt" ]; then
  echo "   C:\\CorvaneDemo\\download\\hello-ran.txt says: $(tr -d '\r' < "$drive_c/CorvaneDemo/download/hello-ran.txt")"
fi
check "the downloaded script ran: C:\\CorvaneDemo\\download\\hello-ran.txt" \
  test -f "$drive_c/CorvaneDemo/download/hello-ran.txt"

say "Uninstalling: setup.exe /q /x"
run_setup uninstall /q /x
uninstall_code=$code
if [ -f "$log" ]; then grep -E "Executing:|\\*\\*\\* Component|FAILED" "$log" | indent || true; fi
echo "   setup.exe exit code: $uninstall_code"
check "product removed from Windows Installer" none product_installed
check "its file removed" none test -e "$drive_c/Program Files (x86)/Corvane Demo/about.txt"
check "its value removed" none reg_query "$out/msi-value.out" 'HKLM\Software\Corvane Demo' /v ProductInstalled /reg:32
check "marker removed" none marker_written
check "files below C:\\CorvaneDemo removed" none has_files

say "Result"
echo "   install exit code $install_code, uninstall exit code $uninstall_code, $failures failed check(s)"
if [ "$install_code" != 0 ] || [ "$uninstall_code" != 0 ] || [ "$failures" -ne 0 ]; then
  echo "   The demo FAILED; the logs and outputs are in $out"
  exit 1
fi
echo "   The demo ran: setup.exe installed its four components and removed them again."
echo "   (Left behind: the empty folder C:\\CorvaneDemo and the prefix $WINEPREFIX, reused next time.)"
