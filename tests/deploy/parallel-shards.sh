#!/bin/bash
# The GNU parallel recipe of docs/scale-out.md, as written there: four shards of a 1,000-file
# list run at once, on this machine and through the --sshlogin form (":" is this machine), give
# exactly the outputs of one run, byte for byte, and their merged journals its summary.
#   parallel-shards.sh NORVALE-CLI
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v parallel >/dev/null; then
  echo "SKIPPED: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NORVALE_COMMON_APPDATA=$work/appdata
mkdir -p "$work/photos"
python3 "$here/make-images.py" "$work/photos" 1000 > "$work/photos/list.txt"
options=(-f jpg -q 85 --keep-tree)

"$cli" --files-from "$work/photos/list.txt" -o "$work/one" --journal "$work/one.jsonl" "${options[@]}" 2>"$work/one.log"

# One machine: four shards at once, started in a random order.
parallel --shuf -j 4 "$cli" --files-from "$work/photos/list.txt" --shard {}/4 --journal "$work/local-{}.jsonl" \
  -o "$work/local" "${options[@]}" ::: 0 1 2 3 2>"$work/local.log"
# Over hosts: the same command through --sshlogin (2 jobs on each of two "hosts", here both local).
parallel --shuf -S 2/:,2/: "$cli" --files-from "$work/photos/list.txt" --shard {}/4 --journal "$work/hosts-{}.jsonl" \
  -o "$work/hosts" "${options[@]}" ::: 0 1 2 3 2>"$work/hosts.log"

digests() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
status=0
count=$(digests "$work/one" | wc -l)
if [ "$count" -ne 1000 ]; then
  echo "FAILED: one run wrote $count files, not 1000"; tail -5 "$work/one.log"; status=1
fi
for run in local hosts; do
  if ! diff <(digests "$work/one") <(digests "$work/$run") >"$work/diff"; then
    echo "FAILED: the $run shards differ from one run:"; head -20 "$work/diff"; status=1
  fi
  expected=$("$cli" --merge-journals "$work/one.jsonl")
  merged=$("$cli" --merge-journals "$work/$run"-?.jsonl)
  if [ "$merged" != "$expected" ]; then
    echo "FAILED: merged $run journals say '$merged', one run '$expected'"; status=1
  fi
done
[ "$status" -eq 0 ] && echo "1000 files: 4 shards, here and through --sshlogin, match one run: $expected"
exit "$status"
