#!/usr/bin/env bash
# Starts the real window program on a private Xvfb display and checks what a user and the
# desktop see: the incomplete-installation dialog, the window's class, title and size, the
# start-up lines on the FIFO, the second start, moving and resizing, the language, and closing.
# Every wait is for an event (a window appearing, a process ending, a FIFO line), bounded by
# `timeout` only as a guard against hangs.
# Exits 77 (counted as skipped) when a tool it drives the desktop with is not installed.
set -euo pipefail
program=$1
screenshot=${2:-}
corpus=${NORVALE_CORPUS_DIR:-${3:-}}

for tool in Xvfb xdotool xprop convert-im6.q16 identify-im6.q16; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
cleanup() {
  pkill -P $$ norvale 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/private-display.sh"
start_private_display "$work"
export NORVALE_COMMON_APPDATA="$work/common" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$NORVALE_COMMON_APPDATA" "$XDG_RUNTIME_DIR" "$HOME/Desktop"
chmod 700 "$XDG_RUNTIME_DIR"
data="$NORVALE_COMMON_APPDATA/NorvaleConv"

xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }
find_window() {  # waits (30 s at most) for a visible window of ours with that exact UTF-8 title; prints its id
  local wanted="_NET_WM_NAME(UTF8_STRING) = \"$1\"" window
  for _ in $(seq 300); do
    for window in $(xdotool search --onlyvisible --class MainClsNorvaleConv 2>/dev/null); do
      [ "$(xprop -id "$window" _NET_WM_NAME 2>/dev/null)" = "$wanted" ] && { echo "$window"; return; }
    done
    sleep 0.1  # no event announces a new title: look again
  done
}
await_line() {  # waits (60 s at most) for the program's debug output to hold that line
  for _ in $(seq 600); do
    grep -q -x -F "$1" "$work/debug" 2>/dev/null && return 0
    sleep 0.1  # the line is written without notice: look again
  done
  return 1
}
press() {  # focuses the window and presses the keys
  xdotool windowfocus --sync "$1"
  shift
  xdotool key "$@"
}
geometry() {  # "X Y W H" of a window
  xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
# Waits (10 s at most) until `geometry` of the window, through the awk program in $2, prints $3:
# the window follows the pointer when its events have been handled, not when xdotool returns.
settles_at() {
  local i
  for i in $(seq 100); do
    [ "$(geometry "$1" | awk "$2")" = "$3" ] && return 0
    sleep 0.1  # no event announces the new geometry: look again
  done
  return 1
}
drag() {  # presses at (x1,y1) of the window, moves by (dx,dy), releases
  local id=$1 x=$2 y=$3 dx=$4 dy=$5
  read -r wx wy _ _ < <(geometry "$id")
  xdotool mousemove $((wx + x)) $((wy + y)) mousedown 1
  xdotool mousemove $((wx + x + dx / 2)) $((wy + y + dy / 2))
  xdotool mousemove $((wx + x + dx)) $((wy + y + dy)) mouseup 1
}

echo "-- an incomplete installation shows its dialog, ends with 0 when closed and creates nothing"
LANG=zh_CN.UTF-8 "$program" & pid=$!
dialog=$(find_window Norvale)
[ -n "$dialog" ] || fail "no incomplete-installation dialog"
press "$dialog" Escape  # as the caption's close button: nothing is opened
wait "$pid" || fail "exit code $? after cancelling the incomplete-installation dialog"
[ ! -e "$data" ] || fail "the self-check created $data"

echo "-- the window appears with its class, title and size; the start-up lines arrive in order"
mkdir -p "$data"
printf '\xff\xfe' > "$data/config.ini"
mkfifo "$XDG_RUNTIME_DIR/NorvaleConv"
( while IFS= read -r line; do echo "$line"; [ "$line" = "exit:" ] && break; done ) \
  < "$XDG_RUNTIME_DIR/NorvaleConv" > "$work/lines" & reader=$!
NORVALE_DEBUG=1 LANG=zh_CN.UTF-8 "$program" 2>"$work/debug" & pid=$!
window=$(find_window Norvale)
[ -n "$window" ] || fail "no main window"
xprop -id "$window" WM_CLASS | grep -q '"MainClsNorvaleConv"' || fail "window class: $(xprop -id "$window" WM_CLASS)"
read -r _ _ width height < <(geometry "$window")
[ "$width x $height" = "1014 x 664" ] || fail "window size $width x $height"
wait "$reader"
printf 'state:加载中...\nprogress:30\nprogress:60\nprogress:80\nprogress:100\nexit:\n' | diff - "$work/lines" \
  || fail "start-up lines differ"
[ -n "$screenshot" ] && import-im6.q16 -window "$window" "$screenshot"

echo "-- a second start ends with 0 and leaves one window"
start=$(date +%s%N)
timeout 20 env LANG=zh_CN.UTF-8 "$program" || fail "second start: exit code $?"
echo "   second start took $((($(date +%s%N) - start) / 1000000)) ms"
[ "$(xdotool search --onlyvisible --name '^Norvale$' | wc -l)" = 1 ] || fail "more than one window"
kill -0 "$pid" || fail "the first instance ended"

echo "-- the caption moves the window; the right and bottom edges resize it"
read -r x0 y0 _ _ < <(geometry "$window")
drag "$window" 400 20 120 80
settles_at "$window" "{print \$1 - $x0, \$2 - $y0}" "120 80" ||
  fail "moved by $(geometry "$window" | awk "{print \$1 - $x0, \$2 - $y0}")"
drag "$window" 1012 662 100 60
settles_at "$window" '{print $3 " x " $4}' "1114 x 724" || fail "resized to $(geometry "$window" | awk '{print $3 " x " $4}')"

echo "-- a folder added through the file dialog converts to PNG beside nothing else"
photos="$work/photos"
mkdir -p "$photos"
if [ -n "$corpus" ] && [ -d "$corpus" ]; then  # every sample must be there
  for sample in png/rgba.png jpg/sample.jpg webp/ gif/ bmp/ heic/rgba.heic; do
    source="$corpus/$sample"
    [ -d "$source" ] && source=$(find "$source" -maxdepth 1 -type f | sort | head -n 1)
    [ -f "$source" ] || fail "sample $sample missing in $corpus"
    cp "$source" "$photos/"
  done
else
  echo "   no sample folder ($corpus): images of our own"
  for ext in png jpg bmp gif tif webp; do
    convert-im6.q16 -size 64x48 gradient:orange-navy "$photos/made.$ext"
  done
fi
count=$(ls "$photos" | wc -l)
[ "$count" -ge 5 ] || fail "only $count images to convert"
read -r wx wy _ _ < <(geometry "$window")
xdotool mousemove $((wx + 205)) $((wy + 79)) click 1  # btn_add_dir of the home page
picker=$(find_window 添加文件夹)
[ -n "$picker" ] || fail "no folder dialog"
xdotool windowfocus --sync "$picker"
xdotool type --delay 5 "$photos"
xdotool key Return
await_line "page 1 shows $count files" || fail "the conversion page did not list $count files"
read -r wx wy width height < <(geometry "$window")
xdotool mousemove $((wx + 100)) $((wy + height - 163)) click 1  # the format search box
xdotool key ctrl+a
xdotool type --delay 20 "png"
xdotool key Down Return
await_line "output format PNG" || fail "PNG was not chosen"
xdotool mousemove $((wx + width - 81)) $((wy + height - 76)) click 1  # 开始转换
out="$HOME/Desktop/Norvale"
for _ in $(seq 600); do
  [ "$(ls "$out" 2>/dev/null | grep -c '\.png$')" = "$count" ] && \
    [ "$(xdotool search --onlyvisible --class MainClsNorvaleConv | wc -l)" -ge 2 ] && break
  sleep 0.1  # files and the success dialog appear without notice
done
[ "$(ls "$out" | grep -c '\.png$')" = "$count" ] || fail "$(ls "$out" | wc -l) of $count outputs in $out"
for file in "$out"/*.png; do
  [ "$(identify-im6.q16 -format '%m' "$file" 2>/dev/null)" = PNG ] || fail "not a readable PNG: $file"
done
[ "$(ls "$photos" | wc -l)" = "$count" ] || fail "the source folder changed"
success=$(xdotool search --onlyvisible --class MainClsNorvaleConv | grep -v "^$window$" | head -n 1)
[ -n "$success" ] || fail "no success dialog"
press "$success" Escape
echo "   $count files converted to PNG"

echo "-- closing asks once, exits 0 and saves the settings"
read -r wx wy width _ < <(geometry "$window")
xdotool mousemove $((wx + width - 1 - 6 - 16)) $((wy + 21)) click 1  # btn_close
confirm=$(find_window 提示)
[ -n "$confirm" ] || fail "no close confirmation"
press "$confirm" Return  # 确定
wait "$pid" || fail "exit code $? after closing"
[ -s "$data/module-image/config_img.ini" ] || fail "config_img.ini not saved"

echo "-- with an English locale the window speaks English"
LANG=en_US.UTF-8 "$program" & pid=$!
window=$(find_window Norvale)
read -r wx wy width _ < <(geometry "$window")
xdotool mousemove $((wx + width - 1 - 6 - 16)) $((wy + 21)) click 1
confirm=$(find_window Notice)
[ -n "$confirm" ] || fail "the close confirmation is not English"
press "$confirm" Return
wait "$pid" || fail "exit code $? after closing in English"
echo "PASS"
