#!/bin/bash
# The Slurm recipe: a single-node Slurm (munge, slurmctld and slurmd started here, in a private
# folder, as root) runs deploy/slurm/norvale-array.sh over 4 array tasks; the outputs are those
# of one run, byte for byte, and the merged journals give its summary. Skipped, with the reason,
# where Slurm cannot start.
#   slurm-array.sh NORVALE-CLI SOURCE-FOLDER
set -uo pipefail
cli=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in munged slurmctld slurmd sbatch; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "starting slurmd needs root"

work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  for pidfile in "$work"/slurmd.pid "$work"/slurmctld.pid "$work"/munged.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A free TCP port for each daemon, asked of the system.
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.sock" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" \
  || skip "munged cannot start: $(tail -3 "$work/munged.log" 2>/dev/null)"

host=$(hostname -s)
cat > "$work/slurm.conf" <<CONF
ClusterName=norvaletest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(port)
SlurmdPort=$(port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -i || skip "slurmctld cannot start: $(tail -3 "$work/slurmctld.log" 2>/dev/null)"
slurmd -N "$host" || skip "slurmd cannot start: $(tail -3 "$work/slurmd.log" 2>/dev/null)"

export NORVALE_COMMON_APPDATA=$work/appdata
mkdir -p "$work/photos"
python3 "$here/make-images.py" "$work/photos" 200 > "$work/photos/list.txt"
options=(-f jpg -q 85 --keep-tree)
"$cli" --files-from "$work/photos/list.txt" -o "$work/one" --journal "$work/one.jsonl" "${options[@]}" 2>"$work/one.log"

# The job waits in the queue until the node has registered; a daemon that died leaves it there.
export NORVALE_CLI=$cli
if ! timeout 600 sbatch --wait --array=0-3 --cpus-per-task=1 --chdir="$work" --output="$work/task-%a.log" \
  "$source/deploy/slurm/norvale-array.sh" "$work/photos/list.txt" "$work/array" "$work/journals" "${options[@]}" \
  >"$work/sbatch.log" 2>&1; then
  if ! pgrep -F "$work/slurmd.pid" >/dev/null 2>&1 || ! pgrep -F "$work/slurmctld.pid" >/dev/null 2>&1; then
    skip "a Slurm daemon stopped: $(tail -3 "$work/slurmd.log" "$work/slurmctld.log" 2>/dev/null)"
  fi
  echo "FAILED: the array job did not finish well:"
  cat "$work/sbatch.log"; tail -5 "$work"/task-*.log "$work/slurmd.log" 2>/dev/null
  exit 1
fi

digests() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
status=0
[ "$(digests "$work/one" | wc -l)" -eq 200 ] || { echo "FAILED: one run did not write 200 files"; status=1; }
if ! diff <(digests "$work/one") <(digests "$work/array") >"$work/diff"; then
  echo "FAILED: the array's outputs differ from one run:"; head -20 "$work/diff"; status=1
fi
expected=$("$cli" --merge-journals "$work/one.jsonl")
merged=$("$cli" --merge-journals "$work"/journals/shard-*.jsonl)
[ "$merged" = "$expected" ] || { echo "FAILED: merged journals say '$merged', one run '$expected'"; status=1; }
[ "$(ls "$work"/journals/shard-*.jsonl | wc -l)" -eq 4 ] || { echo "FAILED: not 4 journals"; status=1; }
[ "$status" -eq 0 ] && echo "4 Slurm array tasks match one run: $expected"
exit "$status"
