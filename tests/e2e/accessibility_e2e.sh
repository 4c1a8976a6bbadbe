#!/usr/bin/env bash
# The real window as a screen reader meets it: under a private Xvfb display and a private session
# bus with the accessibility bus, tests/e2e/atspi_check.py reads the window through AT-SPI.
# Exits 77 (counted as skipped) when Xvfb, the accessibility bus or its Python binding is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool dbus-run-session convert-im6.q16; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: the accessibility bus (at-spi2-core) is not installed"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
  || { echo "SKIP: python3-gi with gir1.2-atspi-2.0 is not installed"; exit 77; }

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/private-display.sh"
start_private_display "$work"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export NORVALE_COMMON_APPDATA="$work/common" XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$NORVALE_COMMON_APPDATA/NorvaleConv" "$XDG_RUNTIME_DIR" "$HOME/Desktop" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
printf '\xff\xfe' > "$NORVALE_COMMON_APPDATA/NorvaleConv/config.ini"

for name in harbour.png portrait.jpg; do
  convert-im6.q16 -size 64x48 gradient:steelblue-orange "$work/$name"
done

# The session bus starts the accessibility bus and its registry on the first request.
dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" "$program" "$work/harbour.png" "$work/portrait.jpg"
