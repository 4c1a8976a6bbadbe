#!/usr/bin/env python3
"""How close the conversion page's output-size estimate comes to the real total.

Makes a batch of mixed photos from the real photos of the sample folder (phone HEIC and AVIF,
camera RAW, HEIF, JPEG, DNG): regions of many sizes cut from all over each photo, some scaled
down, written as JPEG at several qualities, PNG, HEIC, WebP and TIFF, with a synthetic
photo-like image among them. Then runs build/bin/estimate_bench on the batch for each output
(FORMAT:QUALITY), which prints the first estimate the page shows (half of the files estimated),
the last (all of them, up to 400), the real total and the errors.

Needs: convert-im6.q16, heif-convert, heif-enc, cwebp, dcraw_emu (libraw-bin) where present.
Usage:
    cmake --build build --target estimate_bench norvale-cli
    bench/estimate-accuracy.py [--files 100] [--work DIR] [FORMAT:QUALITY ...]
Photos come from NORVALE_CORPUS_DIR, else ../shared/corpus beside the repository.
"""
import argparse
import os
import pathlib
import random
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ["heic/IMG_8565.heic", "avif/avif-orientation-6.avif", "heic/example.heic", "avif/example.avif",
           "hif/Canon.hif", "dng/canon_eos_6d.dng", "crw/CRW_0113.crw", "crw/CRW_0305.crw",
           "jpeg/flower.jpeg", "jpg/sample.jpg"]
OUTPUTS = ["JPG:80", "JPG:100", "PNG:100", "WEBP:80", "AVIF:80", "HEIC:80", "JXL:80", "TIF:100"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def decode(corpus, work):
    """Each source photo as a full-size PNG; those no tool here decodes are left out."""
    photos = []
    for index, name in enumerate(SOURCES):
        src = corpus / name
        png = work / f"source{index}.png"
        if not src.exists():
            continue
        if not png.exists():
            try:
                if src.suffix in (".heic", ".avif", ".hif"):
                    run("heif-convert", str(src), str(png))
                    first = work / f"source{index}-1.png"  # several images: the first is the primary one
                    if not png.exists() and first.exists():
                        first.rename(png)
                elif src.suffix in (".dng", ".crw") and shutil.which("dcraw_emu"):
                    copy = work / f"raw{index}{src.suffix}"
                    shutil.copy(src, copy)
                    run("dcraw_emu", "-w", "-T", str(copy))
                    run("convert-im6.q16", str(copy) + ".tiff", str(png))
                else:
                    run("convert-im6.q16", str(src), "-auto-orient", str(png))
            except (subprocess.CalledProcessError, FileNotFoundError):
                continue
        if png.exists():
            photos.append(png)
    synthetic = work / "synthetic.png"
    if not synthetic.exists():
        run("convert-im6.q16", "-seed", "5", "-size", "3000x2000", "plasma:fractal", "-blur", "0x1",
            "-attenuate", "0.3", "+noise", "Gaussian", str(synthetic))
    photos.append(synthetic)
    return photos


def size_of(png):
    out = subprocess.run(["identify-im6.q16", "-format", "%w %h", str(png)], check=True, capture_output=True,
                         text=True).stdout.split()
    return int(out[0]), int(out[1])


def make_batch(photos, batch, count):
    rng = random.Random(32)
    sizes = {photo: size_of(photo) for photo in photos}
    kinds = ["jpg:95", "jpg:85", "jpg:70", "png", "heic", "webp", "tif", "jpg:90"]
    for i in range(count):
        photo = photos[i % len(photos)]
        width, height = sizes[photo]
        share = rng.uniform(0.35, 1.0)
        w, h = max(64, int(width * share)), max(64, int(height * share))
        x, y = rng.randint(0, width - w), rng.randint(0, height - h)
        scale = rng.choice([100, 100, 75, 50])
        kind = kinds[i % len(kinds)]
        ext = kind.split(":")[0]
        out = batch / f"photo{i:03d}.{ext}"
        if out.exists():
            continue
        crop = ["convert-im6.q16", str(photo), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-resize", f"{scale}%"]
        if ext == "jpg":
            run(*crop, "-quality", kind.split(":")[1], str(out))
        elif ext in ("png", "tif"):
            run(*crop, str(out))
        else:
            middle = batch / f".photo{i:03d}.png"
            run(*crop, str(middle))
            if ext == "heic":
                run("heif-enc", "-q", "60", "-o", str(out), str(middle))
            else:
                run("cwebp", "-q", "75", str(middle), "-o", str(out))
            middle.unlink()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--work", default=str(ROOT / "build" / "bench" / "estimate"))
    parser.add_argument("outputs", nargs="*", default=OUTPUTS)
    args = parser.parse_args()
    corpus = pathlib.Path(os.environ.get("NORVALE_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
    work = pathlib.Path(args.work)
    batch = work / f"batch{args.files}"
    batch.mkdir(parents=True, exist_ok=True)
    photos = decode(corpus, work)
    print(f"{len(photos)} photos: " + ", ".join(p.name for p in photos), flush=True)
    make_batch(photos, batch, args.files)
    bench = ROOT / "build" / "bin" / "estimate_bench"
    return subprocess.run([str(bench), str(batch)] + args.outputs).returncode


if __name__ == "__main__":
    sys.exit(main())
