#!/usr/bin/env python3
"""CPU (user + system) of a short job, with the conversion helpers forked by the zygote and with
each helper started on its own (NORVALE_HELPER_ZYGOTE=0): the helpers' start-up is most of the
difference. The job is a dozen small PNGs to JPEG with -j 2; this script collects every process
the job starts (it is their subreaper), so the helpers and the zygote are counted too.

    bench/helper-start.py [RUNS] [CLI]     (default: 7 runs, build/bin/norvale-cli)
"""
import ctypes
import os
import resource
import shutil
import statistics
import subprocess
import sys

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
cli = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/bin/norvale-cli")
work = os.path.abspath("build/bench/helper-start")
inputs = os.path.join(work, "in")
if not os.path.isdir(inputs):
    os.makedirs(inputs)
    for i in range(12):
        subprocess.run(["convert-im6.q16", "-seed", str(i), "-size", "640x480", "plasma:fractal",
                        os.path.join(inputs, f"small{i:02}.png")], check=True)

libc = ctypes.CDLL(None, use_errno=True)
libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER: orphaned helpers come to us


def job_cpu_ms(zygote):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ, NORVALE_HELPER_ZYGOTE="1" if zygote else "0")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([cli, "-f", "jpg", "-j", "2", "--no-subfolder", "-o", out, inputs], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:  # the helpers and the zygote end with the job (their parent-death signal)
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            break
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if len(os.listdir(out)) != 12:
        sys.exit(f"the job wrote {len(os.listdir(out))} files instead of 12")
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000


results = {True: [], False: []}
for _ in range(runs):  # interleaved, so that the machine's load falls on both alike
    for zygote in (False, True):
        results[zygote].append(job_cpu_ms(zygote))
alone, forked = statistics.median(results[False]), statistics.median(results[True])
print(f"helpers started on their own: {alone:.0f} ms CPU (median of {runs})")
print(f"helpers forked by the zygote: {forked:.0f} ms CPU ({(forked - alone) / alone * 100:+.1f} %)")
