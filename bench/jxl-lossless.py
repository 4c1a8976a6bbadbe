#!/usr/bin/python3
"""Lossless JPEG XL at default settings against cjxl: makes a photo-like image of WxH pixels (as
make-corpus.sh does), converts it with norvale-cli -f jxl (quality 100, lossless, effort 6) and with
cjxl -d 0 -e 6, and prints bytes, wall and CPU time, the peak memory of all processes together and
whether djxl gives back the source's pixels and jxlinfo one image of the full size.
Usage: bench/jxl-lossless.py [WxH]   (default 6000x4000; run from the project folder)"""
import os
import shutil
import subprocess
import sys
import tempfile

from peak import measure

CLI = os.path.abspath("build/bin/norvale-cli")


def photo(size, out):
    subprocess.run(["convert-im6.q16", "-seed", "7", "-size", size, "plasma:fractal", "-blur", "0x1", "(", "-size", size,
                    "-seed", "1007", "xc:", "+noise", "Gaussian", "-colorspace", "gray", ")", "-compose", "overlay",
                    "-composite", out], check=True)


def check(jxl, ppm):
    back = jxl + ".ppm"
    subprocess.run(["djxl", jxl, back], check=True, capture_output=True)
    same = subprocess.run(["cmp", "-s", back, ppm]).returncode == 0
    os.remove(back)
    info = subprocess.run(["jxlinfo", jxl], capture_output=True, text=True).stdout.splitlines()
    image = next((line for line in info if line.startswith("JPEG XL image")), "no image line")
    return ("pixels identical" if same else "PIXELS DIFFER") + "; " + image


def main():
    size = sys.argv[1] if len(sys.argv) > 1 else "6000x4000"
    work = tempfile.mkdtemp(prefix="norvale-jxl-")
    try:
        source, ppm = os.path.join(work, "photo.png"), os.path.join(work, "photo.ppm")
        photo(size, source)
        subprocess.run(["convert-im6.q16", source, ppm], check=True)
        print(f"| {size} photo | bytes | wall | CPU | peak, all processes | check |")
        print("|---|---|---|---|---|---|")
        runs = [("cjxl -d 0 -e 6", ["cjxl", "-d", "0", "-e", "6", ppm, os.path.join(work, "cjxl.jxl")], "cjxl.jxl"),
                ("norvale-cli -f jxl", [CLI, "-j", "1", "-f", "jxl", "--no-subfolder", "-o", work, source], "photo.jxl")]
        for name, args, out in runs:
            peak, wall, cpu, lines = measure(args)
            out = os.path.join(work, out)
            if not os.path.exists(out):
                print(f"| {name} | failed: {lines[-1] if lines else ''} | | | | |")
                continue
            print(f"| {name} | {os.path.getsize(out)} | {wall:.1f} s | {cpu:.1f} s | {peak:.0f} MB | {check(out, ppm)} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
