#!/usr/bin/python3
"""Memory of the whole program on very large images at default settings. Writes PNGs that really
hold SIDE x SIDE pixels of one colour (1-bit grey and 8-bit RGB: a few kilobytes each, like a
decompression bomb), converts each with norvale-cli to a few formats, and prints the peak
proportional set size of norvale-cli, its zygote and its helpers together (sampled every 5 ms),
the wall time and the outcome.
Usage: bench/large-images.py [SIDE ...]   (default 11500 16000; run from the project folder)"""
import os
import shutil
import struct
import sys
import tempfile
import zlib

from peak import measure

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


def main():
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
                    peak, seconds, _, lines = measure([CLI, "-j", "1", "-f", fmt, "--no-subfolder", "-o", out, source])
                    lines = [line for line in lines if line.startswith(("converted", "failed"))]
                    outcome = lines[-1] if lines else ""
                    outcome = "converted" if outcome.startswith("converted") else outcome.split(": ", 2)[-1][:100]
                    kb = os.path.getsize(source) // 1024
                    print(f"| {name} ({kb} KB) | {fmt} | {peak:.0f} MB | {seconds:.1f} s | {outcome} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
