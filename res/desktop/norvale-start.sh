#!/bin/sh
# Starts Norvale, doing first for this user what an installer does elsewhere: the program data
# folder NorvaleConv with its config.ini under the common application-data folder
# ($NORVALE_COMMON_APPDATA, else $XDG_DATA_HOME, else ~/.local/share). The program refuses to
# start without it.
set -e
here=$(dirname "$(readlink -f "$0")")
common=${NORVALE_COMMON_APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}
data="$common/NorvaleConv"
if [ ! -f "$data/config.ini" ]; then
  mkdir -p "$data"
  # The program's INI files are UTF-16 LE with a byte-order mark.
  { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$here/config.ini.in"; } > "$data/config.ini"
fi
exec "$here/norvale" "$@"
