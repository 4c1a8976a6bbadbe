#!/usr/bin/env bash
# Runs every test of a build folder and ends with one line on the tests that were skipped, most
# of them for want of the sample folders (which come from other projects and live beside ours).
#   scripts/run-tests.sh BUILD-FOLDER JOBS
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
cd "$build" || exit 2
mkdir -p Testing
log=Testing/make-test.log
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" 2>&1 | tee "$log"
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
