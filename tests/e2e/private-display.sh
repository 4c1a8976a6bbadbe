# Sourced by the scripts that drive a real window: starts a private Xvfb display, the number
# chosen by Xvfb itself, and points Qt at it. Usage: start_private_display WORK [WIDTHxHEIGHT]
# Sets `xvfb` to the server's process id (the caller's cleanup ends it); exits 1 if it does not start.
start_private_display() {
  local work=$1 size=${2:-1920x1200}
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  # Guarded: if Xvfb fails before opening the FIFO, the read would wait for ever.
  local number
  number=$(timeout 30 head -n 1 "$work/display") || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  # Under AddressSanitizer: the web engine (Chromium) frees some objects with a size other than
  # the one they were made with; that is its own affair. Leaks are not looked for here: the
  # plugins Qt unloads at exit leave strings LeakSanitizer can no longer attribute (the widget
  # and module tests look for ours).
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0:detect_leaks=0"
  fi
}
