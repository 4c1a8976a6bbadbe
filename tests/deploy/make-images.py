#!/usr/bin/env python3
"""Writes COUNT small PPM images of different sizes and colours below FOLDER, spread over
sub-folders, and prints their paths relative to FOLDER, one per line.

    make-images.py FOLDER COUNT
"""
import os
import sys


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    for i in range(count):
        relative = f"set{i % 7}/part{i % 3}/image {i:04d}.ppm"
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        width, height = 24 + i % 13, 16 + i % 9
        pixels = bytearray()
        for y in range(height):
            for x in range(width):
                pixels += bytes(((x * 9 + i) % 256, (y * 11 + i * 7) % 256, (x * y + i) % 256))
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
        print(relative)


if __name__ == "__main__":
    main()
