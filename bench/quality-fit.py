#!/usr/bin/env python3
"""Fits the quality mapping of the modern outputs to JPEG's.

For a set of photos, JPEG is written at each quality of a grid and scored with butteraugli (a
perceptual distance: lower is better). Each of WebP, HEIC, AVIF and JPEG XL is written at every
setting of its encoder's own scale, with the settings our encoders use (libwebp method 4, x265
preset ultrafast, aom speed 8, 4:2:0 chroma, libjxl effort 6), and scored the same way; so are the
modes our encoders switch to at the top of the scale, where those cannot reach JPEG's look: AVIF
with full chroma (AVIF-444), lossy WebP with sharp RGB-to-YUV conversion (WEBP-sharp, libwebp's
quality) and near-lossless WebP (WEBP-NL, libwebp's near-lossless level). For each
JPEG quality the fit picks the setting that writes the fewest bytes while its mean distance is
no worse than JPEG's at that quality. The table it prints is the one in bench/README.md.

Needs: convert-im6.q16, heif-convert, heif-enc, cwebp, dwebp, cjxl, djxl, butteraugli
(scripts/install-deps.sh installs them). Usage:
    bench/quality-fit.py [--photos 24] [--side 256] [--jobs 2] [--work DIR]
Photos are cut from the sample folder's phone pictures (NORVALE_CORPUS_DIR, else
../shared/corpus beside the repository): regions of 1024 x 1024 pixels scaled down to the side.
"""
import argparse
import concurrent.futures
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

JPEG_QUALITIES = [20, 30, 40, 50, 60, 70, 80, 90, 93, 95, 99]
NATIVE = {
    "WEBP": list(range(5, 100, 5)),
    "HEIC": list(range(5, 100, 5)),
    "AVIF": list(range(5, 100, 5)),
    "JXL": [0.3, 0.5, 0.7, 0.9, 1.1, 1.4, 1.7, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 8.0, 10.0, 13.0, 17.0, 25.0],
    "AVIF-444": list(range(80, 101, 2)),
    "WEBP-sharp": [90, 95, 100],
    "WEBP-NL": [20, 40, 50, 60, 80],
}
SOURCES = ["heic/IMG_8565.heic", "avif/avif-orientation-6.avif", "heic/example.heic", "avif/example.avif"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_photos(corpus, work, count, side):
    photos = []
    sources = []
    for index, name in enumerate(SOURCES):
        src = corpus / name
        if not src.exists():
            continue
        png = work / f"source{index}.png"
        if not png.exists():
            run("heif-convert", str(src), str(png))
        if not png.exists():  # a file of several images: heif-convert numbers them, the first is the primary one
            png = work / f"source{index}-1.png"
        size = subprocess.run(["identify-im6.q16", "-format", "%w %h", str(png)], capture_output=True, text=True,
                              check=True).stdout.split()
        sources.append((png, int(size[0]), int(size[1])))
    if not sources:
        sys.exit("no phone pictures found in " + str(corpus))
    # Most regions from the largest pictures; a grid of regions over each.
    weights = [w * h for _, w, h in sources]
    shares = [max(1, round(count * wt / sum(weights))) for wt in weights]
    while sum(shares) > count:
        shares[shares.index(max(shares))] -= 1
    while sum(shares) < count:
        shares[shares.index(max(shares))] += 1
    for (png, w, h), share in zip(sources, shares):
        region = min(1024, w, h)
        columns = max(1, int((share * w / h) ** 0.5))
        rows = (share + columns - 1) // columns
        for i in range(share):
            x = (w - region) * (i % columns) // max(1, columns - 1) if columns > 1 else (w - region) // 2
            y = (h - region) * (i // columns) // max(1, rows - 1) if rows > 1 else (h - region) // 2
            out = work / f"photo{len(photos):02d}.png"
            run("convert-im6.q16", str(png), "-crop", f"{region}x{region}+{x}+{y}", "+repage", "-resize",
                f"{side}x{side}", "-strip", str(out))
            photos.append(out)
    return photos


def encode(fmt, setting, src, out):
    """Writes `src` as `fmt` at the encoder's own `setting`; returns the decoded PNG."""
    back = out.with_suffix(out.suffix + ".png")
    if fmt == "JPEG":
        run("convert-im6.q16", str(src), "-quality", str(setting), str(out))
        run("convert-im6.q16", str(out), str(back))
    elif fmt.startswith("WEBP"):
        mode = {"WEBP": [], "WEBP-sharp": ["-sharp_yuv"], "WEBP-NL": ["-near_lossless", str(setting)]}[fmt]
        quality = ["-q", "75"] if fmt == "WEBP-NL" else ["-q", str(setting)]
        run("cwebp", *quality, *mode, "-m", "4", str(src), "-o", str(out))
        run("dwebp", str(out), "-o", str(back))
    elif fmt in ("HEIC", "AVIF", "AVIF-444"):
        speed = ["-A", "-p", "speed=8"] if fmt.startswith("AVIF") else ["-p", "preset=ultrafast"]
        chroma = "chroma=444" if fmt == "AVIF-444" else "chroma=420"
        run("heif-enc", *speed, "-p", chroma, "-q", str(setting), str(src), "-o", str(out))
        run("heif-convert", str(out), str(back))
    else:
        run("cjxl", str(src), str(out), "-d", str(setting), "-e", "6")
        run("djxl", str(out), str(back))
    return back


def score(task):
    fmt, setting, src, work = task
    out = work / f"{src.stem}-{fmt}-{setting}.{fmt.split('-')[0].lower()}"
    back = encode(fmt, setting, src, out)
    distance = float(subprocess.run(["butteraugli", str(src), str(back)], capture_output=True, text=True,
                                    check=True).stdout.split()[0])
    size = out.stat().st_size
    out.unlink()
    back.unlink()
    return fmt, setting, size, distance


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--photos", type=int, default=24)
    parser.add_argument("--side", type=int, default=256)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--work", type=pathlib.Path)
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    corpus = pathlib.Path(os.environ.get("NORVALE_CORPUS_DIR", root.parent / "shared" / "corpus"))
    work = args.work or pathlib.Path(tempfile.mkdtemp(prefix="quality-fit-"))
    work.mkdir(parents=True, exist_ok=True)
    photos = make_photos(corpus, work, args.photos, args.side)

    tasks = [("JPEG", q, p, work) for q in JPEG_QUALITIES for p in photos]
    tasks += [(fmt, s, p, work) for fmt, grid in NATIVE.items() for s in grid for p in photos]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for fmt, setting, size, distance in pool.map(score, tasks):
            results.setdefault((fmt, setting), []).append((size, distance))

    def summary(key):
        rows = results[key]
        return sum(s for s, _ in rows), statistics.mean(d for _, d in rows)

    print(f"{len(photos)} photos of {args.side} x {args.side}; bytes are totals over the set, distances butteraugli means\n")
    print("| quality | JPEG bytes | JPEG distance | " + " | ".join(f"{f} setting | {f} bytes | {f} distance" for f in NATIVE) + " |")
    print("|---" * (3 + 3 * len(NATIVE)) + "|")
    for q in JPEG_QUALITIES:
        jpeg_bytes, jpeg_distance = summary(("JPEG", q))
        cells = [str(q), str(jpeg_bytes), f"{jpeg_distance:.3f}"]
        for fmt, grid in NATIVE.items():
            fits = [(summary((fmt, s))[0], s) for s in grid if summary((fmt, s))[1] <= jpeg_distance]
            if fits:
                size, setting = min(fits)
                cells += [str(setting), str(size), f"{summary((fmt, setting))[1]:.3f}"]
            else:
                cells += ["-", "-", "-"]
        print("| " + " | ".join(cells) + " |")
    print("\nEvery setting (bytes, distance):")
    for fmt, grid in NATIVE.items():
        print(fmt + ": " + ", ".join(f"{s}: {summary((fmt, s))[0]} / {summary((fmt, s))[1]:.3f}" for s in grid))


if __name__ == "__main__":
    main()
