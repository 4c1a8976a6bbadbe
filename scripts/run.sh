#!/usr/bin/env bash
# Starts the window program from a build folder, doing first what an installer would: the
# program data folder NorvaleConv with its config.ini under the common application-data folder
# ($NORVALE_COMMON_APPDATA, else $XDG_DATA_HOME, else ~/.local/share).
set -euo pipefail
build=${1:-build}
shift || true

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "norvale: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); use $build/bin/norvale-cli to convert from the command line" >&2
  exit 1
fi

common=${NORVALE_COMMON_APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}
data="$common/NorvaleConv"
if [ ! -f "$data/config.ini" ]; then
  mkdir -p "$data"
  template="$(dirname "$0")/../components/productservices/config.ini.in"
  # The program's INI files are UTF-16 LE with a byte-order mark.
  {
    printf '\xff\xfe'
    if [ -f "$template" ]; then cat "$template"; else printf '[Product]\n'; fi | iconv -f UTF-8 -t UTF-16LE
  } > "$data/config.ini"
  echo "created $data/config.ini"
fi

exec "$build/bin/norvale" "$@"
