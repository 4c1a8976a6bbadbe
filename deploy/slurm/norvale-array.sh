#!/bin/bash
# A Slurm job array over one list of files: each array task converts its shard and keeps a
# journal of its own, so that submitting the same array again after a node died converts only
# what is missing. The shards come from the list, not from the order of the tasks.
#
#   sbatch --array=0-15 deploy/slurm/norvale-array.sh LIST OUTPUT-FOLDER JOURNAL-FOLDER [OPTION...]
#
# LIST holds one file per line (relative names are relative to the folder of LIST); OPTIONs go
# to norvale-cli (e.g. -f webp -q 80 --keep-tree). LIST, OUTPUT-FOLDER and JOURNAL-FOLDER must
# be on storage every node sees. NORVALE_CLI names the program when it is not on PATH.
# Sum up afterwards with: norvale-cli --merge-journals JOURNAL-FOLDER/shard-*.jsonl
#SBATCH --job-name=norvale
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --output=norvale-%A_%a.log
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N deploy/slurm/norvale-array.sh LIST OUTPUT-FOLDER JOURNAL-FOLDER [OPTION...]" >&2
  exit 2
fi
list=$1 output=$2 journals=$3
shift 3
: "${SLURM_ARRAY_TASK_ID:?run this script with sbatch --array}"

# Array indices need not start at 0 (--array=1-4): count from the first.
first=${SLURM_ARRAY_TASK_MIN:-0}
shard=$((SLURM_ARRAY_TASK_ID - first))
shards=${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX - first + 1))}
mkdir -p "$journals"

# The program's own data folder stays on the node.
export NORVALE_COMMON_APPDATA=${NORVALE_COMMON_APPDATA:-${TMPDIR:-/tmp}/norvale-$USER}
exec "${NORVALE_CLI:-norvale-cli}" --files-from "$list" --shard "$shard/$shards" \
  --journal "$journals/shard-$shard.jsonl" -j "${SLURM_CPUS_PER_TASK:-1}" -o "$output" "$@"
