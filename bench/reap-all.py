#!/usr/bin/env python3
"""Runs a command and waits for every process it leaves behind, so that the time and memory GNU
time reports for this wrapper include them: norvale's helpers are children of its zygote, which
ends after the program and would otherwise be collected by init, uncounted.
Usage: reap-all.py COMMAND [ARGS...]   (exits with the command's code)"""
import ctypes
import os
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
code = subprocess.call(sys.argv[1:])
while True:
    try:
        os.wait()
    except ChildProcessError:
        break
sys.exit(code)
