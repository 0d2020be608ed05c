#!/usr/bin/env python3
"""The road, PNG file to TGA file on disk, for quorvel-cli and its peers.

Usage: road_bench.py --list LIST --workdir DIR --out TSV --memory TSV
                     [--cli PATH] [--io-floor PATH] [--reps N] [--jobs N,N,...]

LIST has lines "<set>\t<path>"; only the RGBA files (colour type 6, which is
what the converter accepts) are driven down the road, so that every tool
converts the same files. They are copied into DIR/in (a RAM disk when the
caller gives one), and each tool writes its TGA files there or into DIR/out:
  - quorvel-cli, once per job count, all files in one command;
  - GraphicsMagick's `gm mogrify -format tga`, all files in one process;
  - ImageMagick's `mogrify -format tga` (one process) and `convert in.png
    out.tga` (one process per file), the real binaries of /usr/bin, on one
    thread each (MAGICK_THREAD_LIMIT=1);
  - Pillow, open and save, all files in one Python process;
  - for each job count N above 1, gm mogrify and Pillow under `xargs -P N`,
    against `quorvel-cli --jobs N`;
  - the I/O floor (road_io_floor) at each job count: every file read and a
    TGA file of the size ours writes put beside it through the same
    write-then-replace steps, from a reused buffer, with no decode. It is
    what the file system costs any converter of these files.
Each is run N times, the repetitions interleaved (every tool once, then
every tool again), so that a change in the machine's load falls on all of
them; the TSV has the median wall time of the N runs, and per file the page
faults and the CPU time (user and system, of the tool's whole process tree)
of the median run. Whatever pins this script (taskset) pins every tool.
The memory TSV has the peak resident set (from /usr/bin/time -v) of each
tool on the largest file and on the smallest, and the sum of the file, its
inflated data, the bitmap and the pixel grid that the converter holds; and
the peak of quorvel-cli over all the files at each job count.
"""

import argparse
import math
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

# Pillow is the Debian package, for the system interpreter.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def header(path):
    with open(path, "rb") as f:
        head = f.read(33)
    width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, ctype, interlace


def raw_size(width, height, depth, ctype, interlace):
    """Inflated size: each row of each pass is a filter byte and its bytes."""
    bpp = CHANNELS[ctype] * depth

    def rows(w, h):
        return 0 if w == 0 or h == 0 else h * (1 + (w * bpp + 7) // 8)

    if not interlace:
        return rows(width, height)
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    total = 0
    for x0, y0, dx, dy in passes:
        w = (width - x0 + dx - 1) // dx if width > x0 else 0
        h = (height - y0 + dy - 1) // dy if height > y0 else 0
        total += rows(w, h)
    return total


# The files come as arguments (under xargs) or, without any, on stdin.
PILLOW_SCRIPT = r"""
import sys
from PIL import Image
out = sys.argv[1]
for path in sys.argv[2:] or sys.stdin.read().splitlines():
    Image.open(path).save(out + "/" + path.rsplit("/", 1)[1][:-4] + ".tga")
"""

# The real binaries, not whatever PATH puts first.
IM_CONVERT = "/usr/bin/convert"
IM_MOGRIFY = "/usr/bin/mogrify"
GM = "/usr/bin/gm"
ONE_THREAD = {"MAGICK_THREAD_LIMIT": "1", "OMP_NUM_THREADS": "1"}

CONVERT_SCRIPT = r"""
out=$1
while IFS= read -r f; do
  b=${f##*/}
  "$CONVERT" "$f" "$out/${b%.*}.tga" || echo "convert failed: $f" >&2
done
"""


def clear_outputs(workdir):
    for folder in ("in", "out"):
        d = os.path.join(workdir, folder)
        for name in os.listdir(d):
            if name.endswith(".tga"):
                os.remove(os.path.join(d, name))


def run_timed(command, stdin_text=None, env=None):
    """Wall seconds, exit status, stderr, minor page faults and CPU seconds
    of the command's process tree (every child it waited for)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_text, text=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE,
                            env=dict(os.environ, **env) if env else None)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    faults = after.ru_minflt - before.ru_minflt
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, result.returncode, result.stderr, faults, cpu


def count_outputs(folder):
    return sum(1 for n in os.listdir(folder) if n.endswith(".tga"))


def cli_command(cli, jobs, files, rle=False):
    """Uncompressed TGA like the peers write by default, unless rle."""
    return [cli, "--quiet"] + ([] if rle else ["--uncompressed"]) + ["--jobs", str(jobs), "--"] + files


def peak_rss_kb(command, stdin_text=None, env=None):
    result = subprocess.run(["/usr/bin/time", "-v"] + command, input=stdin_text, text=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=dict(os.environ, **env) if env else None)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--memory", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--io-floor")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--jobs", default="1")
    parser.add_argument("--skip-convert", action="store_true")
    args = parser.parse_args()

    sources = []
    with open(args.list) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 2 and header(parts[1])[3] == 6:
                sources.append(parts[1])

    indir = os.path.join(args.workdir, "in")
    outdir = os.path.join(args.workdir, "out")
    shutil.rmtree(args.workdir, ignore_errors=True)
    os.makedirs(indir)
    os.makedirs(outdir)
    files = []
    pixels = 0
    for src in sources:
        target = os.path.join(indir, os.path.basename(src))
        shutil.copyfile(src, target)
        files.append(target)
        w, h, *_ = header(target)
        pixels += w * h
    in_bytes = sum(os.path.getsize(p) for p in files)
    listing = "\n".join(files) + "\n"
    print(f"road: {len(files)} RGBA files, {pixels / 1e6:.1f} Mpixel, {in_bytes / 1e6:.1f} MB "
          f"in {args.workdir}", file=sys.stderr)

    job_counts = [int(j) for j in args.jobs.split(",")]
    gm = os.path.exists(GM)
    if not gm:
        print(f"road: no {GM} (graphicsmagick): its rows are left out", file=sys.stderr)
    # (name, jobs, command, stdin, folder written to, environment)
    tools = []
    if args.cli:
        for jobs in job_counts:
            tools.append((f"quorvel-cli --jobs {jobs}", jobs, cli_command(args.cli, jobs, files),
                          None, indir, None))
        tools.append(("quorvel-cli --jobs 1, RLE", 1, cli_command(args.cli, 1, files, rle=True),
                      None, indir, None))
    if args.io_floor:
        for jobs in job_counts:
            tools.append((f"I/O floor --jobs {jobs}", jobs,
                          [args.io_floor, "--jobs", str(jobs), "--"] + files, None, indir, None))
    # It writes each file beside its input, as quorvel-cli does.
    gm_mogrify = [GM, "mogrify", "-format", "tga"]
    if gm:
        tools.append(("gm mogrify", 1, gm_mogrify + files, None, indir, ONE_THREAD))
    tools.append(("Pillow open+save", 1, [PYTHON, "-c", PILLOW_SCRIPT, outdir], listing,
                  outdir, None))
    for jobs in job_counts:
        if jobs < 2:
            continue
        # A few batches per process and job, so that the last ones even out.
        per_process = str(max(1, math.ceil(len(files) / (jobs * 4))))
        xargs = ["xargs", "-d", "\n", "-P", str(jobs), "-n", per_process]
        if gm:
            tools.append((f"gm mogrify, xargs -P {jobs}", jobs, xargs + gm_mogrify, listing,
                          indir, ONE_THREAD))
        tools.append((f"Pillow, xargs -P {jobs}", jobs,
                      xargs + [PYTHON, "-c", PILLOW_SCRIPT, outdir], listing, outdir, None))
    if not args.skip_convert:
        if os.path.exists(IM_MOGRIFY):
            tools.append(("ImageMagick mogrify", 1,
                          [IM_MOGRIFY, "-format", "tga", "-path", outdir] + files, None, outdir,
                          ONE_THREAD))
        if os.path.exists(IM_CONVERT):
            tools.append(("ImageMagick convert", 1,
                          ["bash", "-c", CONVERT_SCRIPT, "road", outdir], listing, outdir,
                          dict(ONE_THREAD, CONVERT=IM_CONVERT)))

    runs = {name: [] for name, *_ in tools}
    written = {}
    for rep in range(args.reps):
        for name, jobs, command, stdin_text, written_to, env in tools:
            clear_outputs(args.workdir)
            seconds, code, err, faults, cpu = run_timed(command, stdin_text, env)
            written[name] = count_outputs(written_to)
            runs[name].append((seconds, faults, cpu))
            print(f"road: {name:28s} run {rep + 1}/{args.reps} {seconds:8.2f} s, "
                  f"{written[name]} files written, {faults} page faults, {cpu:.2f} s CPU, "
                  f"exit {code}", file=sys.stderr)
            if code != 0 and err:
                print("  " + err.strip().splitlines()[-1][:200], file=sys.stderr)
    clear_outputs(args.workdir)

    n = len(files)
    with open(args.out, "w") as f:
        f.write("tool\tjobs\tfiles\twritten\tmpixels\tin_mb\tmedian_s\tfiles_per_s\tmpixel_per_s"
                "\tmin_s\tmax_s\tfaults_per_file\tcpu_ms_per_file\n")
        for name, jobs, *_ in tools:
            times = [t for t, _, _ in runs[name]]
            med = statistics.median(times)
            # The faults and CPU time of the run whose time is the median.
            _, faults, cpu = sorted(runs[name])[(len(times) - 1) // 2]
            f.write(f"{name}\t{jobs}\t{n}\t{written[name]}\t{pixels / 1e6:.3f}\t"
                    f"{in_bytes / 1e6:.3f}\t{med:.4f}\t{n / med:.2f}\t{pixels / 1e6 / med:.2f}\t"
                    f"{min(times):.4f}\t{max(times):.4f}\t{faults / n:.2f}\t"
                    f"{cpu * 1e3 / n:.3f}\n")

    # Peak memory on the largest and the smallest file.
    by_pixels = sorted(files, key=lambda p: (header(p)[0] * header(p)[1], os.path.getsize(p)))
    with open(args.memory, "w") as f:
        f.write("tool\twhich\tfile\twidth\theight\tfile_bytes\traw_bytes\tbitmap_bytes\t"
                "grid_bytes\tsum_bytes\tmax_rss_kb\n")
        for which, path in (("largest", by_pixels[-1]), ("smallest", by_pixels[0])):
            w, h, depth, ctype, interlace = header(path)
            file_bytes = os.path.getsize(path)
            raw = raw_size(w, h, depth, ctype, interlace)
            bitmap = h * ((w * 32 + 31) // 32 * 4)
            grid = w * h * 4
            total = file_bytes + raw + bitmap + grid
            listing_one = path + "\n"
            measured = []
            if args.cli:
                measured.append(("quorvel-cli", peak_rss_kb(cli_command(args.cli, 1, [path]))))
            if gm:
                measured.append(("gm mogrify",
                                 peak_rss_kb(gm_mogrify + [path], env=ONE_THREAD)))
            measured.append(("Pillow open+save",
                             peak_rss_kb([PYTHON, "-c", PILLOW_SCRIPT, outdir],
                                         listing_one)))
            if not args.skip_convert:
                measured.append(("ImageMagick convert",
                                 peak_rss_kb([IM_CONVERT, path, os.path.join(outdir, "m.tga")],
                                             env=ONE_THREAD)))
            for tool, rss in measured:
                f.write(f"{tool}\t{which}\t{os.path.basename(path)}\t{w}\t{h}\t{file_bytes}\t"
                        f"{raw}\t{bitmap}\t{grid}\t{total}\t{rss}\n")
        # The whole batch at each job count: the peak for all the files.
        for jobs in job_counts if args.cli else []:
            clear_outputs(args.workdir)
            rss = peak_rss_kb(cli_command(args.cli, jobs, files))
            f.write(f"quorvel-cli --jobs {jobs}\tbatch\t{n} files\t0\t0\t{in_bytes}\t0\t0\t0\t0"
                    f"\t{rss}\n")
    clear_outputs(args.workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
