#!/usr/bin/env bash
# The real window under a reparenting window manager (openbox) on a private Xvfb display, started
# again and again (NORVALE_E2E_STARTS times, 10 unless set): every click on the caption's menu,
# minimise, maximise, restore and close buttons is answered, and the window keeps its size after
# clicks on the caption. With a folder argument, it then takes the README's pictures of the home
# and conversion pages in English and in Chinese into that folder.
# Every wait is for an event (a window appearing, a state or size changing, a process ending, a
# line of the program's output), bounded by a guard against hangs.
# Exits 77 (counted as skipped) when a tool it drives the desktop with is not installed.
set -euo pipefail
program=$1
pictures=${2:-}
starts=${NORVALE_E2E_STARTS:-10}

for tool in Xvfb openbox xdotool xprop convert-im6.q16 import-im6.q16 identify-im6.q16; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb="" wm=""
cleanup() {
  pkill -P $$ norvale 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/private-display.sh"
start_private_display "$work"
export NORVALE_COMMON_APPDATA="$work/common" XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$NORVALE_COMMON_APPDATA/NorvaleConv" "$XDG_RUNTIME_DIR" "$HOME/Desktop" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
printf '\xff\xfe' > "$NORVALE_COMMON_APPDATA/NorvaleConv/config.ini"

xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }
# Waits (30 s at most) until the shell condition holds; the X server announces none of these.
until_true() {
  local i
  for i in $(seq 300); do
    eval "$1" && return 0
    sleep 0.1  # look again
  done
  return 1
}

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
until_true 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"

ours() { xdotool search --onlyvisible --class MainClsNorvaleConv 2>/dev/null || true; }
find_window() {  # waits for a visible window of ours titled $1; prints its id
  local wanted="_NET_WM_NAME(UTF8_STRING) = \"$1\"" window
  for _ in $(seq 300); do
    for window in $(ours); do
      [ "$(xprop -id "$window" _NET_WM_NAME 2>/dev/null)" = "$wanted" ] && { echo "$window"; return; }
    done
    sleep 0.1  # no event announces a new window: look again
  done
}
geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'; }
size_of() { geometry "$1" | awk '{print $3 "x" $4}'; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
# Clicks the caption button `n` places from the right (0 close, 1 maximise or restore, 2
# minimise, 3 menu): 32-pixel buttons 4 apart, 6 from the right edge, inside a 1-pixel frame.
click_caption() {
  local x y w
  read -r x y w _ < <(geometry "$1")
  xdotool mousemove $((x + w - 1 - 6 - 16 - $2 * 36)) $((y + 21)) click 1
}
await_line() {  # waits (60 s at most) for the program's debug output to hold that line
  for _ in $(seq 600); do
    grep -q -x -F "$1" "$work/debug" 2>/dev/null && return 0
    sleep 0.1  # the line is written without notice: look again
  done
  return 1
}

for start in $(seq "$starts"); do
  if [ $((start % 2)) = 1 ]; then lang=zh_CN.UTF-8 notice=提示; else lang=en_US.UTF-8 notice=Notice; fi
  LANG=$lang "$program" & pid=$!
  window=$(find_window Norvale)
  [ -n "$window" ] || fail "start $start: no main window"
  until_true '[ "$(size_of "$window")" = 1014x664 ]' || fail "start $start: window size $(size_of "$window")"

  # The menu opens a popup window; Esc closes it. The window keeps its size.
  before=$(ours | wc -l)
  click_caption "$window" 3
  until_true '[ "$(ours | wc -l)" -gt "$before" ]' || fail "start $start: the menu did not open"
  xdotool key Escape
  until_true '[ "$(ours | wc -l)" = "$before" ]' || fail "start $start: the menu did not close"
  xdotool mousemove_relative 200 150  # a move after the click must not stretch the window
  [ "$(size_of "$window")" = 1014x664 ] || fail "start $start: $(size_of "$window") after the menu"

  # Minimise, then back.
  click_caption "$window" 2
  until_true 'iconic "$window"' || fail "start $start: minimise was not answered"
  xdotool windowactivate "$window"
  until_true '! iconic "$window"' || fail "start $start: the window did not come back"
  until_true '[ "$(size_of "$window")" = 1014x664 ]' || fail "start $start: $(size_of "$window") after minimising"

  # Maximise fills the screen; restore brings the same size back.
  click_caption "$window" 1
  until_true '[ "$(size_of "$window")" = 1920x1200 ]' || fail "start $start: maximise gave $(size_of "$window")"
  click_caption "$window" 1
  until_true '[ "$(size_of "$window")" = 1014x664 ]' || fail "start $start: restore gave $(size_of "$window")"

  # Close asks first; declining keeps the window, confirming ends the program with 0.
  click_caption "$window" 0
  confirm=$(find_window "$notice")
  [ -n "$confirm" ] || fail "start $start: close was not answered"
  xdotool windowfocus --sync "$confirm" key Escape
  until_true '! ours | grep -q -x "$confirm"' || fail "start $start: the confirmation stayed"
  [ "$(size_of "$window")" = 1014x664 ] || fail "start $start: $(size_of "$window") after declining to close"
  click_caption "$window" 0
  confirm=$(find_window "$notice")
  [ -n "$confirm" ] || fail "start $start: the second close was not answered"
  xdotool windowfocus --sync "$confirm" key Return
  wait "$pid" || fail "start $start: exit code $? after closing"
done
echo "-- $starts starts under openbox: every caption click answered, the size kept"

[ -n "$pictures" ] || { echo PASS; exit 0; }
mkdir -p "$pictures"
photos="$work/photos"
mkdir -p "$photos"
for name in harbour-at-dawn.jpg IMG_20240612_181502.png family-portrait.webp scan-0042.tif old-map.bmp; do
  convert-im6.q16 -size 640x480 gradient:steelblue-orange "$photos/$name"
done
# Output beside the sources, so the pictures show no path of this machine (a UTF-16 settings file).
mkdir -p "$NORVALE_COMMON_APPDATA/NorvaleConv/module-image"
{ printf '\xff\xfe'; printf '[IMGPARAM]\r\nouttype=1\r\n' | iconv -f UTF-8 -t UTF-16LE; } \
  > "$NORVALE_COMMON_APPDATA/NorvaleConv/module-image/config_img.ini"
# The start-up lines for the start animation end with "exit:" once the window is up.
mkfifo "$XDG_RUNTIME_DIR/NorvaleConv"
for lang in en_US.UTF-8 zh_CN.UTF-8; do
  short=${lang%%_*}
  ( while IFS= read -r line; do [ "$line" = "exit:" ] && break; done ) < "$XDG_RUNTIME_DIR/NorvaleConv" & reader=$!
  NORVALE_DEBUG=1 LANG=$lang "$program" 2>"$work/debug" & pid=$!
  window=$(find_window Norvale)
  [ -n "$window" ] || fail "no window for the $short pictures"
  timeout 60 tail --pid="$reader" -f /dev/null || fail "the start-up did not end"
  import-im6.q16 -window "$window" "$pictures/home_$short.png"
  kill "$pid"; wait "$pid" || true
  NORVALE_DEBUG=1 LANG=$lang "$program" "$photos" 2>"$work/debug" & pid=$!
  window=$(find_window Norvale)
  count=$(ls "$photos" | wc -l)
  await_line "page 1 shows $count files" || fail "the conversion page did not list $count files"
  xdotool mousemove 0 0  # no hover in the picture
  # The line is written as the page switches, before it is drawn: take the picture again until
  # it is no longer the home page's.
  for _ in $(seq 100); do
    import-im6.q16 -window "$window" "$pictures/convert_$short.png"
    [ "$(identify-im6.q16 -format '%#' "$pictures/convert_$short.png")" = \
      "$(identify-im6.q16 -format '%#' "$pictures/home_$short.png")" ] || break  # the pixels differ
    sleep 0.1  # look again
  done
  kill "$pid"; wait "$pid" || true
done
echo "-- pictures in $pictures"
echo PASS
