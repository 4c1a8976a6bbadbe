#!/usr/bin/env bash
# What running every converter in a helper process costs. Times norvale-cli on the benchmark's
# jobs twice: with the real imaging module, and with bench/InProcessModule.cpp, the same module
# converting in the calling process. The two alternate run by run, so that both see the same
# machine. Inputs are bench/run.sh's generated files (made here when missing).
# With --lockdown it compares helpers with and without their lock-down instead (Landlock, seccomp,
# the EMF runner; NORVALE_HELPER_LOCKDOWN=0 turns it off for the comparison only).
# Usage: bench/isolation-cost.sh [--lockdown] [RUNS]   (default 7; BENCH_JOBS="J2 J6" runs only those jobs)
# Environment: BENCH_DIR, BENCH_OUT, BENCH_NO_BUILD as for bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
LOCKDOWN=0
if [ "${1:-}" = --lockdown ]; then LOCKDOWN=1; shift; fi
RUNS=${1:-7}
WORK=$(realpath -m "${BENCH_DIR:-build/bench}")
OUT=$(realpath -m "${BENCH_OUT:-$WORK/out}")/isolation
CLI=$(realpath -m build/bin/norvale-cli)
INPROCESS=$(realpath -m build/bench/inprocess)
if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  make -s build >/dev/null
  cmake --build build --target quill_inprocess_module >/dev/null
fi
bash bench/make-corpus.sh "$WORK/in"
mkdir -p "$OUT"

# one_run MODE EXT PCT QUALITY FILES...   prints "wall cpu" in seconds; both modes run through
# reap-all.py, which waits for the helpers too, so their time is counted.
one_run() {
  local mode=$1 ext=$2 pct=$3 q=$4
  shift 4
  rm -rf "$OUT/files"; mkdir -p "$OUT/files"
  local library="" lockdown=1
  [ "$mode" = inprocess ] && [ "$LOCKDOWN" = 0 ] && library=$INPROCESS
  [ "$mode" = inprocess ] && [ "$LOCKDOWN" = 1 ] && lockdown=0
  NORVALE_HELPER_LOCKDOWN=$lockdown LD_LIBRARY_PATH=$library /usr/bin/time -f '%e %U %S' -o "$OUT/time" \
    /usr/bin/python3 bench/reap-all.py "$CLI" -j 2 -f "$ext" -r "$pct" -q "$q" --no-subfolder -o "$OUT/files" "$@" >/dev/null 2>&1
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$OUT/time"
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if [ "$LOCKDOWN" = 1 ]; then
  echo "| job | open helpers | locked-down helpers | change | CPU s, open / locked down |"
else
  echo "| job | in-process | helpers | change | CPU s, in-process / helpers |"
fi
echo "|---|---|---|---|---|"
job() {  # job NAME INPUT_GLOB OUT_EXT RESIZE_PCT QUALITY
  local name=$1 glob=$2 ext=$3 pct=$4 q=$5
  local files=("$WORK"/in/$glob) wall_in=() wall_out=() cpu_in=() cpu_out=() w c
  for ((r = 0; r < RUNS; r++)); do
    read -r w c < <(one_run inprocess "$ext" "$pct" "$q" "${files[@]}"); wall_in+=("$w"); cpu_in+=("$c")
    read -r w c < <(one_run helpers "$ext" "$pct" "$q" "${files[@]}"); wall_out+=("$w"); cpu_out+=("$c")
  done
  local a b
  a=$(printf '%s\n' "${wall_in[@]}" | median) b=$(printf '%s\n' "${wall_out[@]}" | median)
  printf '| %s | %.2f s | %.2f s | %+.1f %% | %s / %s |\n' "$name" "$a" "$b" "$(echo "($b / $a - 1) * 100" | bc -l)" \
    "$(printf '%s\n' "${cpu_in[@]}" | median)" "$(printf '%s\n' "${cpu_out[@]}" | median)"
}

source bench/jobs.sh
run_jobs
