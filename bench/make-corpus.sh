#!/usr/bin/env bash
# Generates the benchmark's deterministic photo-like files once: 24 JPEGs 4000x3000 (quality 90),
# 12 PNGs 3000x2000, 12 HEICs 4032x3024, 6 16-bit TIFFs 4000x3000.
set -euo pipefail
DIR=$1
[ -f "$DIR/.complete" ] && exit 0
mkdir -p "$DIR"
photo() {  # photo SEED WIDTH HEIGHT OUT [options]
  local seed=$1 w=$2 h=$3 out=$4
  shift 4
  convert-im6.q16 -seed "$seed" -size "${w}x${h}" plasma:fractal -blur 0x1 \
    \( -size "${w}x${h}" -seed $((seed + 1000)) xc: +noise Gaussian -colorspace gray \) \
    -compose overlay -composite "$@" "$out"
}
for i in $(seq 1 24); do photo "$i" 4000 3000 "$DIR/photo$i.jpg" -quality 90; done
for i in $(seq 1 12); do photo "$((100 + i))" 3000 2000 "$DIR/photo$i.png"; done
for i in $(seq 1 12); do
  photo "$((200 + i))" 4032 3024 "$DIR/heic$i.png"
  heif-enc -q 90 -o "$DIR/photo$i.heic" "$DIR/heic$i.png" >/dev/null
  rm "$DIR/heic$i.png"
done
for i in $(seq 1 6); do photo "$((300 + i))" 4000 3000 "$DIR/photo$i.tif" -depth 16; done
touch "$DIR/.complete"
