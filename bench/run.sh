#!/usr/bin/env bash
# Times norvale-cli against ImageMagick, GraphicsMagick and libvips on the same generated
# photo-like files, both cores busy for every tool, each peer at its best settings (JPEG
# shrink-on-load for resizes: convert's jpeg:size hint, gm's -size, vipsthumbnail; default PNG
# compression). A yardstick runs beside them: bench/bare.cpp, the codecs called directly with no
# pipeline. ImageMagick is called by its Debian names (convert-im6.q16...): a bare `convert` on
# PATH may be another program. The figure compared is CPU seconds (user + system) per file, every
# process counted, norvale's helpers included: on a shared machine it moves least with other work.
# After the per-tool rows, a table of norvale against the fastest peer and the bare codecs per job.
# Usage: bench/run.sh [RUNS]   (default 3; BENCH_JOBS="J2 J5" bench/run.sh runs only those jobs)
# Environment: BENCH_DIR   work folder holding the generated inputs (default build/bench)
#              BENCH_OUT   outputs and time logs (default $BENCH_DIR/out)
#              BENCH_FILES at most this many files per job (default all)
#              CLI         the norvale-cli to time (default build/bin/norvale-cli)
#              BENCH_NO_BUILD=1   time the CLI as it is, without building the project first
#              BENCH_INSTALL=1    install the missing peers with apt (otherwise they are left out)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-3}
WORK=$(realpath -m "${BENCH_DIR:-build/bench}")
OUT=$(realpath -m "${BENCH_OUT:-$WORK/out}")
CLI=$(realpath -m "${CLI:-build/bin/norvale-cli}")

# Tools compared against. The bench is run by hand: peers that are not installed are left out
# unless BENCH_INSTALL=1 installs them.
PEER_PACKAGES=(imagemagick-6.q16 graphicsmagick libvips-tools)
PEER_COMMANDS=(convert-im6.q16 gm vipsthumbnail)
need=()
for p in time bc "${PEER_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ] && [ "${BENCH_INSTALL:-0}" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${need[@]}"
fi
command -v /usr/bin/time >/dev/null && command -v bc >/dev/null || { echo "run.sh needs GNU time and bc" >&2; exit 1; }
command -v convert-im6.q16 >/dev/null || { echo "run.sh needs ImageMagick (imagemagick-6.q16) for its inputs" >&2; exit 1; }
PEERS=()
for i in "${!PEER_COMMANDS[@]}"; do
  tool=(convert gm vips)
  if command -v "${PEER_COMMANDS[i]}" >/dev/null; then PEERS+=("${tool[i]}")
  else echo "left out: ${tool[i]} (${PEER_PACKAGES[i]} is not installed; BENCH_INSTALL=1 installs it)"; fi
done
[ "${BENCH_NO_BUILD:-0}" = 1 ] || make -s build >/dev/null
cmake --build build --target bench_bare >/dev/null
BARE=$(realpath -m build/bin/bare)
mkdir -p "$OUT"

bash bench/make-corpus.sh "$WORK/in" ${BENCH_FILES:-}

IM_CONVERT=convert-im6.q16 IM_IDENTIFY=identify-im6.q16 IM_COMPARE=compare-im6.q16
export IM_CONVERT
SUMMARY=()  # one markdown row per job, printed at the end

echo "cpu_s: user + system seconds per file, every process of the run (median of $RUNS runs)"
echo "wall_s: median time until the command returned; load: 1-minute load average before / after"
printf '%-4s %-8s %7s %7s %8s %8s %9s %6s %6s %11s%s\n' \
  job tool cpu_s wall_s files/s peak_MB output_MB ratio bare load "  check"
job() {  # job NAME INPUT_GLOB OUT_EXT RESIZE_PCT QUALITY
  local name=$1 glob=$2 ext=$3 pct=$4 q=$5
  local files=("$WORK"/in/$glob) n
  [ -z "${BENCH_FILES:-}" ] || files=("${files[@]:0:$BENCH_FILES}")
  n=${#files[@]}
  declare -A wall peak size cpu load
  local tools=(norvale "${PEERS[@]}" bare)
  # Run by run, every tool in turn, so that all of them see the same machine: on a shared one
  # the load changes by the minute. Each tool's load is the 1-minute average before its first
  # run and after its last.
  declare -A walls cpus loads_before
  for tool in "${tools[@]}"; do : >"$OUT/$name-$tool.log.all"; done
  for ((r = 0; r < RUNS; r++)); do
    for tool in "${tools[@]}"; do
      local out="$OUT/$name-$tool" log="$OUT/$name-$tool.log" start end w
      [ -n "${loads_before[$tool]:-}" ] || loads_before[$tool]=$(cut -d' ' -f1 /proc/loadavg)
      rm -rf "$out"; mkdir -p "$out"
      start=$(date +%s.%N)
      run_tool "$tool" "$name" "$out" "$ext" "$pct" "$q" "${files[@]}" 2>"$log" || true
      end=$(date +%s.%N)
      # norvale's own wall time ends when the command returns, before its helpers exit.
      if [ "$tool" = norvale ] && [ -s "$OUT/wall" ]; then w=$(cat "$OUT/wall")
      else w=$(echo "$end - $start" | bc -l); fi
      walls[$tool]+="$w "
      cpus[$tool]+="$(cpu_per_file "$log" "$n") "
      cat "$log" >>"$log.all"
      [ $r -lt $((RUNS - 1)) ] || load[$tool]="${loads_before[$tool]}/$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
  for tool in "${tools[@]}"; do
    wall[$tool]=$(printf '%s\n' ${walls[$tool]} | median)
    cpu[$tool]=$(printf '%s\n' ${cpus[$tool]} | median)
    peak[$tool]=$(grep -h 'Maximum resident' "$OUT/$name-$tool.log.all" 2>/dev/null | awk '{if ($6>m) m=$6} END {printf "%.0f", m/1024}')
    size[$tool]=$(du -sm "$OUT/$name-$tool" | cut -f1)
  done
  # bare is a yardstick, not a peer: the ratio is against the peer spending the least CPU.
  local best=999999 peer=none
  for tool in "${PEERS[@]}"; do
    if [ "$(echo "${cpu[$tool]} < $best" | bc -l)" = 1 ]; then best=${cpu[$tool]} peer=$tool; fi
  done
  local check ratio=- bare_ratio
  check=$(check_outputs "$name" "$ext" "$pct" "${files[@]}")
  [ "$peer" = none ] || ratio=$(ratio_of "${cpu[norvale]}" "$best")
  bare_ratio=$(ratio_of "${cpu[norvale]}" "${cpu[bare]}")
  for tool in "${tools[@]}"; do
    local r=- b=- note=
    if [ $tool = norvale ]; then r=$ratio b=$bare_ratio note=$check; fi
    printf '%-4s %-8s %7.3f %7.2f %8.2f %8s %9s %6s %6s %11s%s\n' "$name" "$tool" "${cpu[$tool]}" "${wall[$tool]}" \
      "$(echo "$n / ${wall[$tool]}" | bc -l)" "${peak[$tool]:-?}" "${size[$tool]}" "$r" "$b" "${load[$tool]}" \
      "${note:+  $note}"
  done
  local peer_cell="-"
  [ "$peer" = none ] || peer_cell=$(printf '%s %.3f (%.2f s)' "$peer" "$best" "${wall[$peer]}")
  SUMMARY+=("$(printf '| %s %s | %.3f (%.2f s) | %s | %s | %.3f (%.2f s) | %s | %s |' "$name" "${JOB_TITLE[$name]}" \
    "${cpu[norvale]}" "${wall[norvale]}" "$peer_cell" "$ratio" "${cpu[bare]}" "${wall[bare]}" "$bare_ratio" \
    "${load[norvale]}")")
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio_of() { printf '%.2f' "$(echo "$1 / $2" | bc -l 2>/dev/null || echo 0)"; }

# cpu_per_file LOG FILES   user + system seconds in GNU time's log of one run (one entry per
# process the run timed), per file
cpu_per_file() {
  awk -v n="$2" '/User time|System time/ {s += $NF} END {printf "%.4f", n ? s / n : 0}' "$1" 2>/dev/null || echo 0
}

# check_outputs NAME EXT PCT FILES...   compares norvale's outputs of the last run with convert's
# on at most six files spread over the job: the dimensions must match, and for the resizes the
# lowest PSNR tells whether the pictures agree (otherwise it is shown in brackets, as information:
# there it only measures the encoders).
check_outputs() {
  local name=$1 ext=$2 pct=$3
  shift 3
  local step=$(( ($# + 5) / 6 )) missing=0 differ=0 compared=0 psnr_min=inf psnr_bad=0 i
  local files=("$@")
  for ((i = 0; i < ${#files[@]}; i += step)); do
    local base a b p
    base=$(basename "${files[i]%.*}").$ext
    a="$OUT/$name-norvale/$base" b="$OUT/$name-convert/$base"
    if [ ! -s "$a" ] || [ ! -s "$b" ]; then missing=$((missing + 1)); continue; fi
    if [ "$($IM_IDENTIFY -format '%w %h\n' "$a" 2>/dev/null | head -1)" != \
         "$($IM_IDENTIFY -format '%w %h\n' "$b" 2>/dev/null | head -1)" ]; then
      differ=$((differ + 1)); continue
    fi
    # "inf" when the pixels are equal; the exit status says nothing useful here.
    p=$($IM_COMPARE -metric PSNR "$a" "$b" null: 2>&1 || true)
    compared=$((compared + 1))
    case $p in
      inf) ;;
      [0-9]*) [ "$psnr_min" = inf ] || [ "$(echo "$p < $psnr_min" | bc -l)" = 1 ] && psnr_min=$p ;;
      *) psnr_bad=$((psnr_bad + 1)) ;;
    esac
  done
  local msg psnr
  if [ $differ -gt 0 ]; then msg="dims DIFFER ($differ files)"
  elif [ $compared -gt 0 ]; then msg="dims ok"; fi
  [ $missing -eq 0 ] || msg="${msg:+$msg, }MISSING ($missing files)"
  if [ $compared -eq 0 ]; then psnr="no psnr"
  elif [ "$psnr_min" = inf ]; then psnr="psnr=inf"
  else psnr=$(printf 'psnr>=%.1f' "$psnr_min"); fi
  [ $psnr_bad -eq 0 ] || psnr="$psnr, psnr FAILED ($psnr_bad files)"
  if [ "$pct" -lt 100 ]; then echo "$msg, $psnr"; else echo "$msg ($psnr)"; fi
}

# run_tool TOOL JOB OUTDIR EXT PCT QUALITY FILES...   two files at a time for the one-file tools
run_tool() {
  local tool=$1 name=$2 out=$3 ext=$4 pct=$5 q=$6
  shift 6
  local T="/usr/bin/time -v"
  # Quality means zlib level and filter to ImageMagick's PNG writer: leave PNG at its default.
  local qopt="-quality $q"
  [ "$ext" = png ] && qopt=""
  # The target size, for the shrink-on-load hints (every file of a job has the same size).
  local size w h
  size=$($IM_IDENTIFY -format '%w %h' "$1" 2>/dev/null | head -1)
  w=$(( ${size% *} * pct / 100 )); h=$(( ${size#* } * pct / 100 ))
  local hint="" geometry="${pct}%"
  [ "$pct" -lt 100 ] && geometry="${w}x${h}!"
  case "$1" in *.jpg) [ "$pct" -lt 100 ] && hint="-define jpeg:size=${w}x${h}" ;; esac
  case $tool in
    norvale)
      # Through reap-all.py, so that its helpers' time and memory are counted too.
      rm -f "$OUT/wall"
      REAP_ALL_WALL="$OUT/wall" $T /usr/bin/python3 bench/reap-all.py "$CLI" -j 2 -f "$ext" -r "$pct" -q "$q" --no-subfolder -o "$out" "$@" >/dev/null ;;
    convert)
      printf '%s\0' "$@" | xargs -0 -P 2 -I{} sh -c '/usr/bin/time -v "$IM_CONVERT" '"$hint"' "$1" -resize '"$geometry"' '"$qopt"' "$2/$(basename "${1%.*}").'"$ext"'" 2>>"$3"' _ {} "$out" /dev/stderr ;;
    gm)
      printf '%s\0' "$@" | xargs -0 -P 2 -I{} sh -c '/usr/bin/time -v gm convert '"${hint/-define jpeg:size=/-size }"' "$1" -resize '"$geometry"' '"$qopt"' "$2/$(basename "${1%.*}").'"$ext"'" 2>>"$3"' _ {} "$out" /dev/stderr ;;
    vips)
      local opts=""
      [ "$ext" = png ] || opts="[Q=$q]"
      printf '%s\0' "$@" | xargs -0 -P 2 -I{} sh -c '
        f=$1; o="$2/$(basename "${f%.*}").'"$ext$opts"'"
        if [ '"$pct"' = 100 ]; then /usr/bin/time -v vips copy "$f" "$o" 2>>"$3"
        else /usr/bin/time -v vipsthumbnail "$f" --size '"${w}x${h}"' -o "$o" 2>>"$3"; fi' _ {} "$out" /dev/stderr ;;
    bare)
      printf '%s\0' "$@" | xargs -0 -P 2 -I{} sh -c '/usr/bin/time -v "$4" '"$name"' "$1" "$2/$(basename "${1%.*}").'"$ext"'" 2>>"$3"' _ {} "$out" /dev/stderr "$BARE" ;;
  esac
}

declare -A JOB_TITLE=([J1]="JPEG → PNG" [J2]="JPEG → JPEG 50 %" [J3]="PNG → WebP q80"
  [J4]="HEIC → JPEG q90" [J5]="JPEG → WebP 25 %" [J6]="16-bit TIFF → JPEG q90")

source bench/jobs.sh
run_jobs

echo
echo "CPU s per file (wall time to the command's return); ratio = norvale / fastest peer, bare = norvale / bare"
echo "| job | norvale | fastest peer | ratio | bare codecs | bare | load |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${SUMMARY[@]}"
