#!/usr/bin/env bash
# Runs every test of a build folder and ends with one line on the tests that were skipped, most
# of them for want of the sample folders (which come from other projects and live beside ours).
#   scripts/run-tests.sh BUILD-FOLDER JOBS [CTEST-OPTIONS...]   e.g. -L engine_tests
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
jobs=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))
cd "$build" || exit 2
mkdir -p Testing
log=Testing/make-test.log
# Under sanitizers a test stops at the first report; leaks that belong to the system libraries we
# load are listed in tests/sanitizer/lsan.supp. Options already in the environment win.
sanitize=$(sed -n 's/^NORVALE_SANITIZE:STRING=//p' CMakeCache.txt)
case "$sanitize" in
  *address*)
    # The crash-capture tests need their own handlers for fatal signals, not the sanitizer's.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:check_initialization_order=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} ;;
  *thread*)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/sanitizer/tsan.supp} ;;
esac
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
skipped=$(grep -c '(Skipped)$' "$log")
if [ "$skipped" -gt 0 ]; then
  folder() {  # the environment's choice, else the configured one
    local value=${!1:-$(sed -n "s/^$1:PATH=//p" CMakeCache.txt)}
    if [ -d "$value" ]; then echo "$value (present)"; else echo "$value (missing)"; fi
  }
  echo "$skipped tests were skipped; they need the sample folders NORVALE_CORPUS_DIR=$(folder NORVALE_CORPUS_DIR)" \
       "and NORVALE_CONFORMANCE_DIR=$(folder NORVALE_CONFORMANCE_DIR), or a tool their output names"
fi
exit "$status"
