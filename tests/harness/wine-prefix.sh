#!/usr/bin/env bash
# The build tree's Wine prefix: "start" creates it once (null display driver, unless
# a third argument "display" asks for real windows) and keeps one wineserver alive
# for the test run; "stop" ends that wineserver.
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
marker="$WINEPREFIX/.corvane-ready"

case "$action" in
  start)
    if [ ! -f "$marker" ]; then
      rm -rf "$WINEPREFIX"
      # No Mono or Gecko installers: the tests need neither, and they would ask.
      WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wineboot -i >/dev/null 2>&1
      # A crash ends the process with its exception code instead of waiting in Wine's
      # debugger, which nobody answers in a test run: the debugger named here does not
      # exist (without a name Wine starts its own).
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d corvane-no-debugger /f \
        >/dev/null 2>&1
      if [ "${3:-}" != display ]; then
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      fi
      wineserver -w
      touch "$marker"
    fi
    # Persistent until killed: every test process reuses it instead of starting its own.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # Start the prefix's services now, detached from any test's output: started by the
    # first test instead, they would hold its output pipe open for the whole run.
    wineboot </dev/null >/dev/null 2>&1
    # Likewise the desktop window's process (explorer.exe /desktop), which the first
    # window call of any process starts and which would inherit that test's pipes.
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
