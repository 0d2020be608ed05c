#!/usr/bin/env python3
"""RLE TGA size: quorvel-cli's type 10 files against Pillow's, from the same pixels.

Usage: rle_size.py --list LIST --workdir DIR --out TSV --cli PATH [--jobs N]
                   [--sprite-side N] [--files TSV]

LIST has lines "<set>\t<path>"; the RGBA files (colour type 6) of the set
"corpus" are measured in two groups:
  - "corpus RGBA": all of them;
  - "sprites": those no larger than --sprite-side (256) each way whose
    outermost ring of pixels is fully transparent (alpha 0), the small images
    with transparent margins that games are made of.
The files are copied into DIR/in; quorvel-cli writes its RLE files beside
them (its default output), Pillow writes `Image.save(path, rle=True)` into
DIR/pillow. Pillow then reads our files back and each must give the pixels of
the PNG (as Pillow decodes it); a file that does not is counted as a mismatch.
The TSV has per group the file count, the pixel count, the total bytes of
the uncompressed files (18 + 4 per pixel), of ours and of Pillow's, and the
number of files where ours is the larger. --files writes the sizes per file.
"""

import argparse
import os
import shutil
import subprocess
import sys

from road_bench import header

# Pillow is the Debian package, for the system interpreter.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# Per input path (stdin) a line: "<path>\t<sprite 0/1>\t<pillow bytes>\t<same pixels 0/1>".
PILLOW_SCRIPT = r"""
import os, sys
from PIL import Image
indir, outdir, side = sys.argv[1], sys.argv[2], int(sys.argv[3])

def rgba(im):
    return im if im.mode == "RGBA" else im.convert("RGBA")

for path in sys.stdin.read().splitlines():
    im = rgba(Image.open(path))
    w, h = im.size
    alpha = im.getchannel("A")
    ring = [(0, 0, w, 1), (0, h - 1, w, h), (0, 0, 1, h), (w - 1, 0, w, h)]
    sprite = w <= side and h <= side and all(alpha.crop(b).getextrema()[1] == 0 for b in ring)
    stem = os.path.basename(path)[:-4]
    theirs = os.path.join(outdir, stem + ".tga")
    im.save(theirs, rle=True)
    ours = os.path.join(indir, stem + ".tga")
    same = os.path.exists(ours) and rgba(Image.open(ours)).tobytes() == im.tobytes()
    print(f"{path}\t{int(sprite)}\t{os.path.getsize(theirs)}\t{int(same)}")
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--sprite-side", type=int, default=256)
    parser.add_argument("--files")
    args = parser.parse_args()

    sources = []
    with open(args.list) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 2 and parts[0] == "corpus" and header(parts[1])[3] == 6:
                sources.append(parts[1])
    indir = os.path.join(args.workdir, "in")
    pillowdir = os.path.join(args.workdir, "pillow")
    shutil.rmtree(args.workdir, ignore_errors=True)
    os.makedirs(indir)
    os.makedirs(pillowdir)
    files = []
    for src in sources:
        target = os.path.join(indir, os.path.basename(src))
        shutil.copyfile(src, target)
        files.append(target)
    print(f"rle size: {len(files)} RGBA corpus files in {args.workdir}", file=sys.stderr)

    result = subprocess.run([args.cli, "--quiet", "--jobs", str(args.jobs), "--"] + files,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        print(f"rle size: quorvel-cli exit {result.returncode}: {result.stderr.strip()[:300]}",
              file=sys.stderr)
    pillow = subprocess.run([PYTHON, "-c", PILLOW_SCRIPT, indir, pillowdir,
                             str(args.sprite_side)], input="\n".join(files) + "\n", text=True,
                            capture_output=True)
    if pillow.returncode != 0:
        print(f"rle size: Pillow failed: {pillow.stderr.strip()[-300:]}", file=sys.stderr)
        return 1

    groups = {"corpus RGBA": [0, 0, 0, 0, 0, 0, 0], "sprites": [0, 0, 0, 0, 0, 0, 0]}
    per_file = []
    for line in pillow.stdout.splitlines():
        path, sprite, theirs, same = line.split("\t")
        width, height, *_ = header(path)
        ours_path = path[:-4] + ".tga"
        ours = os.path.getsize(ours_path) if os.path.exists(ours_path) else 0
        theirs = int(theirs)
        per_file.append((os.path.basename(path), width, height, sprite, ours, theirs, same))
        for name in ["corpus RGBA"] + (["sprites"] if sprite == "1" else []):
            g = groups[name]
            g[0] += 1
            g[1] += width * height
            g[2] += 18 + 4 * width * height
            g[3] += ours
            g[4] += theirs
            g[5] += ours > theirs
            g[6] += same == "0"
    shutil.rmtree(args.workdir, ignore_errors=True)

    with open(args.out, "w") as f:
        f.write("group\tfiles\tmpixels\tuncompressed_bytes\tours_bytes\tpillow_bytes\t"
                "ours_vs_pillow\tours_vs_uncompressed\tfiles_ours_larger\tmismatched\n")
        for name, (n, px, raw, ours, theirs, larger, bad) in groups.items():
            ratio = ours / theirs if theirs else 0
            saved = ours / raw if raw else 0
            f.write(f"{name}\t{n}\t{px / 1e6:.3f}\t{raw}\t{ours}\t{theirs}\t{ratio:.4f}\t"
                    f"{saved:.4f}\t{larger}\t{bad}\n")
            print(f"rle size: {name:12s} {n:5d} files, ours {ours:,} bytes, Pillow {theirs:,} "
                  f"bytes: {ratio:.3f}x; {saved:.3f}x uncompressed; {bad} mismatched",
                  file=sys.stderr)
    if args.files:
        with open(args.files, "w") as f:
            f.write("file\twidth\theight\tsprite\tours_bytes\tpillow_bytes\tsame_pixels\n")
            for row in per_file:
                f.write("\t".join(str(x) for x in row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
