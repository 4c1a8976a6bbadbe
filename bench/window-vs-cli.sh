#!/usr/bin/env bash
# The window's throughput against norvale-cli's with the same number of workers: 100 copies of a
# 1000 x 750 photo (the bench's first JPEG at 25 %) converted to WEBP at quality 80, by the real
# window on the offscreen platform (build/bin/list_bench) and by norvale-cli -j N, alternating run
# by run. It prints the median batch time (window: start click to last result; CLI: until the
# command returned) and CPU seconds of each run's every process, helpers reaped by reap-all.py.
# The window's CPU includes starting the window and listing the files, the CLI's its probing.
# Usage: bench/window-vs-cli.sh [WORKERS] [RUNS]   (default: the hardware threads, 3 runs)
# Environment: BENCH_DIR, BENCH_NO_BUILD as for bench/run.sh; BENCH_FILES (default 100).
set -euo pipefail
cd "$(dirname "$0")/.."
WORKERS=${1:-$(nproc)}
RUNS=${2:-3}
FILES=${BENCH_FILES:-100}
WORK=$(realpath -m "${BENCH_DIR:-build/bench}")
OUT=$WORK/out/window
CLI=$(realpath -m build/bin/norvale-cli)
if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  make -s build >/dev/null
  cmake --build build --target list_bench >/dev/null
fi
bash bench/make-corpus.sh "$WORK/in" 1
mkdir -p "$OUT/in"
SAMPLE=$OUT/sample.jpg
[ -s "$SAMPLE" ] || convert-im6.q16 "$WORK/in/photo1.jpg" -resize 25% -quality 90 "$SAMPLE"
for ((i = 0; i < FILES; i++)); do
  [ -e "$OUT/in/img$i.jpg" ] || cp "$SAMPLE" "$OUT/in/img$i.jpg"
done

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() {  # timed COMMAND...   runs it through reap-all.py; "$OUT/time" gets "wall user system"
  /usr/bin/time -f '%e %U %S' -o "$OUT/time" /usr/bin/python3 bench/reap-all.py "$@"
}
cpu() { awk '{printf "%.2f", $2 + $3}' "$OUT/time"; }

win_t=() win_c=() cli_t=() cli_c=() loads=()
for ((r = 0; r < RUNS; r++)); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  line=$(timed build/bin/list_bench --no-pauses --workers "$WORKERS" --sample "$SAMPLE" --format WEBP --quality 80 \
    --convert "$FILES" 2>/dev/null | grep '^batch')
  win_t+=("$(sed -E 's/.* converted in ([0-9.]+) s.*/\1/' <<<"$line")") win_c+=("$(cpu)")
  rm -rf "$OUT/cli"; mkdir -p "$OUT/cli"
  REAP_ALL_WALL=$OUT/wall timed "$CLI" -j "$WORKERS" -f webp -q 80 --no-subfolder -o "$OUT/cli" "$OUT/in" >/dev/null 2>&1
  cli_t+=("$(cat "$OUT/wall")") cli_c+=("$(cpu)")
done
loads+=("$(cut -d' ' -f1 /proc/loadavg)")
wt=$(printf '%s\n' "${win_t[@]}" | median) ct=$(printf '%s\n' "${cli_t[@]}" | median)
echo "| $FILES files, $WORKERS workers | batch time (median of $RUNS) | CPU s of the run | load |"
echo "|---|---|---|---|"
printf '| window | %.2f s | %s | %s |\n' "$wt" "$(printf '%s\n' "${win_c[@]}" | median)" "${loads[*]}"
printf '| norvale-cli -j %s | %.2f s | %s | |\n' "$WORKERS" "$ct" "$(printf '%s\n' "${cli_c[@]}" | median)"
printf 'window / cli: %.2f\n' "$(echo "$wt / $ct" | bc -l)"
