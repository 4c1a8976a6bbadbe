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

source "$(dirname "$0")/../e2e/private-display.sh"
start_private_display "$work" 1600x1000
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$@"
