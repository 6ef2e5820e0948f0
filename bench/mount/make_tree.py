#!/usr/bin/env python3
"""Writes the benchmark's application folder: COUNT files, about TOTAL_MB in all,
half of them text that compresses well and half random bytes that do not, and
the first page web/index.html. The same seed always gives the same tree."""
import os
import random
import sys

def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_tree.py FOLDER [COUNT] [TOTAL_MB]")
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    total = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rng = random.Random(20240601)
    # Sizes spread like a web application's: many small files, a few large ones.
    weights = [rng.lognormvariate(0, 1.2) for _ in range(count)]
    scale = total * 1024 * 1024 / sum(weights)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(800)]
    for i, weight in enumerate(weights):
        size = max(1, int(weight * scale))
        path = os.path.join(folder, "d%02d" % (i % 37), "s%d" % (i % 5), "file%04d.%s" % (i, "txt" if i % 2 else "bin"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if i % 2:
            chunk = b" ".join(rng.choice(words) for _ in range(4096)) + b"\n"
            data = (chunk * (size // len(chunk) + 1))[:size]
        else:
            data = rng.randbytes(size)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(folder, "web"), exist_ok=True)
    with open(os.path.join(folder, "web", "index.html"), "wb") as f:
        f.write(b"<!doctype html><title>bench</title>\n" + b" ".join(words) * 4)

if __name__ == "__main__":
    main()
