#!/usr/bin/env bash
# Runs a test program on a private Xvfb display (the number chosen by Xvfb itself) with the
# real X11 platform, and ends the display afterwards. Usage: run_under_xvfb.sh PROGRAM [ARGS...]
# Exits 77 (counted as skipped) when Xvfb is not installed.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
# Guarded: if Xvfb fails before opening the FIFO, the read would wait for ever.
number=$(timeout 30 head -n 1 "$work/display") || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run"
unset WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Under AddressSanitizer: the web engine (Chromium) frees some objects with a size other than
# the one they were made with; that is its own affair. Leaks are not looked for here: the plugins
# Qt unloads at exit leave strings LeakSanitizer can no longer attribute.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0:detect_leaks=0"; fi
"$@"
