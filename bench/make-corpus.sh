#!/usr/bin/env bash
# Generates the benchmark's deterministic photo-like files: 24 JPEGs 4000x3000 (quality 90),
# 12 PNGs 3000x2000 (16-bit), 12 HEICs 4032x3024, 6 16-bit TIFFs 4000x3000. With COUNT, at most
# that many of each kind (the first ones, the same as in the full set). Files already made are kept.
# Usage: make-corpus.sh DIR [COUNT]
set -euo pipefail
DIR=$1
COUNT=${2:-24}
mkdir -p "$DIR"
photo() {  # photo SEED WIDTH HEIGHT OUT [options]
  local seed=$1 w=$2 h=$3 out=$4
  shift 4
  [ -s "$out" ] && return 0
  convert-im6.q16 -seed "$seed" -size "${w}x${h}" plasma:fractal -blur 0x1 \
    \( -size "${w}x${h}" -seed $((seed + 1000)) xc: +noise Gaussian -colorspace gray \) \
    -compose overlay -composite "$@" "$(dirname "$out")/.part-$(basename "$out")"
  mv "$(dirname "$out")/.part-$(basename "$out")" "$out"  # hidden until whole: the jobs' globs skip it
}
upto() { [ "$1" -le "$COUNT" ] && echo "$1" || echo "$COUNT"; }
for i in $(seq 1 "$(upto 24)"); do photo "$i" 4000 3000 "$DIR/photo$i.jpg" -quality 90; done
for i in $(seq 1 "$(upto 12)"); do photo "$((100 + i))" 3000 2000 "$DIR/photo$i.png"; done
for i in $(seq 1 "$(upto 12)"); do
  [ -s "$DIR/photo$i.heic" ] && continue
  photo "$((200 + i))" 4032 3024 "$DIR/.heic$i.png"
  heif-enc -q 90 -o "$DIR/.part-photo$i.heic" "$DIR/.heic$i.png" >/dev/null
  mv "$DIR/.part-photo$i.heic" "$DIR/photo$i.heic"
  rm "$DIR/.heic$i.png"
done
for i in $(seq 1 "$(upto 6)"); do photo "$((300 + i))" 4000 3000 "$DIR/photo$i.tif" -depth 16; done
