#!/usr/bin/python3
"""Memory of the whole program on very large images at default settings. Writes PNGs that really
hold SIDE x SIDE pixels of one colour (1-bit grey and 8-bit RGB: a few kilobytes each, like a
decompression bomb), converts each with norvale-cli to a few formats, and prints the peak
proportional set size of norvale-cli, its zygote and its helpers together (sampled every 5 ms),
the wall time and the outcome.
Usage: bench/large-images.py [SIDE ...]   (default 11500 16000; run from the project folder)"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

CLI = os.path.abspath("build/bin/norvale-cli")
FORMATS = ["png", "tif", "webp", "jpg"]


def flat_png(path, side, rgb):
    row = b"\0" + b"\x5a" * (side * 3 if rgb else (side + 7) // 8)
    deflate = zlib.compressobj(9)
    data = b"".join(deflate.compress(row) for _ in range(side)) + deflate.flush()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", side, side, 8 if rgb else 1, 2 if rgb else 0, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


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
    """Runs args; returns (peak MB of every process it leaves, seconds, last line it printed)."""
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
    lines = [line for line in run.stdout.read().splitlines() if line.startswith(("converted", "failed"))]
    return peak * 1024 / 1e6, time.monotonic() - start, lines[-1] if lines else ""


def main():
    ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER: the zygote's helpers come back here
    sides = [int(side) for side in sys.argv[1:]] or [11500, 16000]
    work = tempfile.mkdtemp(prefix="norvale-large-")
    print("| image | output | peak, all processes | time | outcome |")
    print("|---|---|---|---|---|")
    try:
        for side in sides:
            for rgb in (False, True):
                name = f"{side}x{side}-{'rgb' if rgb else 'grey1'}"
                source = os.path.join(work, name + ".png")
                flat_png(source, side, rgb)
                for fmt in FORMATS:
                    out = os.path.join(work, "out")
                    shutil.rmtree(out, ignore_errors=True)
                    os.mkdir(out)
                    peak, seconds, outcome = measure([CLI, "-j", "1", "-f", fmt, "--no-subfolder", "-o", out, source])
                    outcome = "converted" if outcome.startswith("converted") else outcome.split(": ", 2)[-1][:100]
                    kb = os.path.getsize(source) // 1024
                    print(f"| {name} ({kb} KB) | {fmt} | {peak:.0f} MB | {seconds:.1f} s | {outcome} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
