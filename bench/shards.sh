#!/usr/bin/env bash
# Throughput of norvale-cli split into 1, 2 and 4 shards run at once (GNU parallel), each shard
# converting one file at a time (-j 1), over a list of photo-like JPEGs: 2000x1500 to JPEG at 50%,
# quality 85 (the benchmark's job J2 on smaller photos). Prints files per second and files per
# core-hour, and the journal's size per file.
#   bench/shards.sh BUILD-FOLDER [FILES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${2:-96}
cli=$build/bin/norvale-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NORVALE_COMMON_APPDATA=$work/appdata
mkdir -p "$work/photos"
for i in 1 2 3 4; do
  convert-im6.q16 -seed "$i" -size 2000x1500 plasma:fractal -blur 0x1 -quality 90 "$work/photos/seed$i.jpg"
done
for i in $(seq 1 "$files"); do
  cp "$work/photos/seed$((i % 4 + 1)).jpg" "$work/photos/photo$i.jpg"
  echo "photo$i.jpg"
done > "$work/photos/list.txt"

echo "shards files seconds files/s files/core-hour journal-bytes/file"
for shards in 1 2 4; do
  rm -rf "$work/out" "$work"/j-*.jsonl
  start=$(date +%s.%N)
  parallel -j "$shards" "$cli" --files-from "$work/photos/list.txt" --shard {}/"$shards" -j 1 \
    --journal "$work/j-{}.jsonl" -o "$work/out" -f jpg -r 50 -q 85 ::: $(seq 0 $((shards - 1))) 2>/dev/null
  end=$(date +%s.%N)
  journal=$(cat "$work"/j-*.jsonl | wc -c)
  # One core per shard (each converts one file at a time), at most the cores there are.
  cores=$((shards < $(nproc) ? shards : $(nproc)))
  awk -v s="$shards" -v n="$files" -v a="$start" -v b="$end" -v c="$cores" -v j="$journal" \
    'BEGIN { t = b - a; printf "%d %d %.1f %.2f %.0f %.0f\n", s, n, t, n / t, n / t / c * 3600, j / n }'
done
