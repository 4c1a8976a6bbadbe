"""Peak memory of a command and of every process it leaves behind (norvale's zygote and helpers
among them), for the benchmark scripts: measure(args) -> (peak MB, wall s, CPU s, output lines)."""
import ctypes
import os
import resource
import subprocess
import time

ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER: the zygote's helpers come back here


def descendants():
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    children.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            return next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
    except (OSError, StopIteration):
        return 0


def measure(args):
    """Runs args; returns (peak MB of all its processes together, wall s, CPU s, its output lines).
    The peak is the proportional set size summed over the processes, sampled every 5 ms."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start, peak = time.monotonic(), 0
    run = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    while True:
        alive = descendants()
        peak = max(peak, sum(pss_kib(pid) for pid in alive))
        if run.poll() is not None and not alive:
            break
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass
        time.sleep(0.005)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return peak * 1024 / 1e6, time.monotonic() - start, cpu, run.stdout.read().splitlines()
