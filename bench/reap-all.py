#!/usr/bin/env python3
"""Runs a command and waits for every process it leaves behind, so that the time and memory GNU
time reports for this wrapper include them: norvale's helpers are children of its zygote, which
ends after the program and would otherwise be collected by init, uncounted.
With REAP_ALL_WALL=FILE set it writes to FILE the seconds until the command itself returned, the
time a user waits, before the helpers' exit.
Usage: reap-all.py COMMAND [ARGS...]   (exits with the command's code)"""
import ctypes
import os
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
start = time.monotonic()
code = subprocess.call(sys.argv[1:])
returned = time.monotonic() - start
while True:
    try:
        os.wait()
    except ChildProcessError:
        break
if os.environ.get("REAP_ALL_WALL"):
    with open(os.environ["REAP_ALL_WALL"], "w") as f:
        f.write(f"{returned:.3f}\n")
sys.exit(code)
