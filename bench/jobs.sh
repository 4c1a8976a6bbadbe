# The benchmark's jobs (name, inputs, output extension, resize %, quality), shared by run.sh and
# isolation-cost.sh. Each script defines `job NAME GLOB EXT PCT QUALITY`; run_jobs calls it for
# every job BENCH_JOBS names (all six by default).
run_jobs() {
  local line
  for line in "J1 *.jpg png 100 100" "J2 *.jpg jpg 50 85" "J3 *.png webp 100 80" "J4 *.heic jpg 100 90" \
    "J5 *.jpg webp 25 80" "J6 *.tif jpg 100 90"; do
    set -f; set -- $line; set +f  # split into words, the glob left as it is
    case " ${BENCH_JOBS:-J1 J2 J3 J4 J5 J6} " in *" $1 "*) job "$@" ;; esac
  done
}
