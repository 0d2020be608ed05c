#!/usr/bin/env python3
"""Selects the benchmark corpus from unpacked Debian data packages.

Usage: corpus_select.py PKGS_DIR OUT_DIR MANIFEST

PKGS_DIR holds one folder per package (the tree `dpkg-deb -x` made). The
selection:
  - every regular file whose name ends in .png (any case), in sorted path
    order per package, packages in sorted name order;
  - a valid PNG signature and an IHDR chunk first, colour type 6 or 2,
    64 <= min(width, height) and max(width, height) <= 8192;
  - identical contents kept once: the first path in that order;
  - of the 8-bit non-interlaced files with max(width, height) < 256, only
    every 10th of each package (the 1st, the 11th, ...).
The chosen files are copied (hard-linked when possible) into OUT_DIR under
the name package__path with each "/" written "__", and checked against
MANIFEST (columns file, package, path, width, height, depth, ctype,
interlace, bytes, sha256). Mismatches are reported; the files that match the
manifest are kept, the others left out. OUT_DIR/corpus.tsv lists the result.
Exit status 0 even with mismatches (they are printed), 2 on bad arguments.
"""

import hashlib
import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_header(path):
    """(width, height, depth, ctype, interlace) of a PNG file, or None."""
    try:
        with open(path, "rb") as f:
            head = f.read(33)
    except OSError:
        return None
    if len(head) < 33 or head[:8] != PNG_SIGNATURE:
        return None
    length, kind = struct.unpack(">I4s", head[8:16])
    if kind != b"IHDR" or length != 13:
        return None
    width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, ctype, interlace


def candidates(pkgs_dir):
    """(package, relative path, full path) of every regular *.png, in order."""
    for package in sorted(os.listdir(pkgs_dir)):
        root = os.path.join(pkgs_dir, package)
        if not os.path.isdir(root):
            continue
        found = []
        for folder, dirs, files in os.walk(root):
            for name in files:
                if not name.lower().endswith(".png"):
                    continue
                full = os.path.join(folder, name)
                if os.path.islink(full) or not os.path.isfile(full):
                    continue
                found.append(os.path.relpath(full, root))
        for rel in sorted(found):
            yield package, rel, os.path.join(root, rel)


def select(pkgs_dir):
    seen = set()
    small_index = {}
    chosen = []
    for package, rel, full in candidates(pkgs_dir):
        header = read_header(full)
        if header is None:
            continue
        width, height, depth, ctype, interlace = header
        if ctype not in (2, 6):
            continue
        if min(width, height) < 64 or max(width, height) > 8192:
            continue
        with open(full, "rb") as f:
            data = f.read()
        digest = hashlib.sha256(data).hexdigest()
        if digest in seen:
            continue
        seen.add(digest)
        if depth == 8 and interlace == 0 and max(width, height) < 256:
            index = small_index.get(package, 0)
            small_index[package] = index + 1
            if index % 10 != 0:
                continue
        name = package + "__" + rel.replace("/", "__")
        chosen.append(
            dict(file=name, package=package, path=rel, full=full, width=width, height=height,
                 depth=depth, ctype=ctype, interlace=interlace, bytes=len(data), sha256=digest))
    return chosen


def read_manifest(path):
    rows = {}
    with open(path) as f:
        columns = f.readline().rstrip("\n").split("\t")
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == len(columns):
                rows[fields[0]] = dict(zip(columns, fields))
    return rows


def place(source, target):
    if os.path.exists(target):
        if os.path.getsize(target) == os.path.getsize(source):
            return
        os.remove(target)
    try:
        os.link(source, target)
    except OSError:
        with open(source, "rb") as s, open(target, "wb") as t:
            t.write(s.read())


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    pkgs_dir, out_dir, manifest_path = argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    chosen = select(pkgs_dir)
    manifest = read_manifest(manifest_path) if os.path.exists(manifest_path) else None

    kept = []
    problems = []
    if manifest is None:
        print(f"corpus: no manifest at {manifest_path}; keeping the selection unchecked")
        kept = chosen
    else:
        by_name = {c["file"]: c for c in chosen}
        for c in chosen:
            m = manifest.get(c["file"])
            if m is None:
                problems.append(f"selected but not in the manifest: {c['file']}")
            elif m["sha256"] != c["sha256"] or int(m["bytes"]) != c["bytes"]:
                problems.append(f"contents differ from the manifest: {c['file']}")
            else:
                kept.append(c)
        for name in manifest:
            if name not in by_name:
                problems.append(f"in the manifest but not selected: {name}")

    for c in kept:
        place(c["full"], os.path.join(out_dir, c["file"]))
    with open(os.path.join(out_dir, "corpus.tsv"), "w") as f:
        f.write("file\tpackage\twidth\theight\tdepth\tctype\tinterlace\tbytes\n")
        for c in kept:
            f.write(f"{c['file']}\t{c['package']}\t{c['width']}\t{c['height']}\t{c['depth']}\t"
                    f"{c['ctype']}\t{c['interlace']}\t{c['bytes']}\n")

    total_bytes = sum(c["bytes"] for c in kept)
    total_pixels = sum(c["width"] * c["height"] for c in kept)
    print(f"corpus: {len(kept)} files, {total_bytes / 1e6:.0f} MB, "
          f"{total_pixels / 1e6:.0f} Mpixel (selected {len(chosen)}"
          + (f", manifest {len(manifest)})" if manifest is not None else ")"))
    if problems:
        print(f"corpus: {len(problems)} mismatches against the manifest:")
        for p in problems[:40]:
            print("  " + p)
        if len(problems) > 40:
            print(f"  ... and {len(problems) - 40} more")
    else:
        print("corpus: matches the manifest")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
