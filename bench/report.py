#!/usr/bin/env python3
"""Turns one run's results into the benchmark table and its chart.

Usage: report.py RESULTS_DIR [--doc FILE.md] [--chart FILE.png]

RESULTS_DIR is what scripts/bench fills: meta.tsv, checks.txt, decode.tsv,
and when they ran road.tsv, memory.tsv, rle.tsv, gbench/*.json and profile.txt. The
markdown goes to standard output and, with --doc, to that file; --chart draws
the decode ratios with gnuplot.
"""

import argparse
import csv
import glob
import json
import math
import os
import subprocess
import sys

GROUPS = [("all", "all"), ("corpus", "game and desktop corpus"), ("rgba8", "RGBA8"),
          ("rgb8", "RGB8"), ("adam7", "Adam7"), ("adam7-files", "Adam7 files"),
          ("adam7-generated", "Adam7 generated"), ("large", "large (> 2048 px)"),
          ("16-bit", "16-bit"), ("pngsuite", "PngSuite"), ("generated", "generated")]


def read_tsv(path):
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def read_meta(path):
    meta = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if "\t" in line:
                    k, v = line.rstrip("\n").split("\t", 1)
                    meta[k] = v
    return meta


def fmt(x, digits=0):
    return f"{x:,.{digits}f}"


def decode_tables(rows, out):
    """The decode table and the inflate table; returns the chart data."""
    table = {}
    for r in rows:
        table[(r["variant"], r["group"])] = r
    groups = [(g, label) for g, label in GROUPS if any(k[1] == g for k in table)]
    decoders = []
    for r in rows:
        if r["kind"] == "decode" and r["variant"] not in decoders:
            decoders.append(r["variant"])
    others = []
    for r in rows:
        if r["kind"] != "decode" and r["variant"] not in others:
            others.append(r["variant"])
    notes = {r["variant"]: r["note"] for r in rows}

    def libpng(g):
        r = table.get(("libpng", g))
        return float(r["mb_per_s"]) if r else None

    out.append("| | " + " | ".join(label for _, label in groups) + " |")
    out.append("|---|" + "---:|" * len(groups))
    out.append("| files | " + " | ".join(table[("libpng", g)]["files"] if ("libpng", g) in table
                                          else "" for g, _ in groups) + " |")
    out.append("| Mpixel | " + " | ".join(fmt(float(table[("libpng", g)]["mpixels"]), 1)
                                           if ("libpng", g) in table else "" for g, _ in groups)
               + " |")
    chart = []
    for name in decoders + others:
        cells = []
        ratios = []
        for g, _ in groups:
            r = table.get((name, g))
            if not r:
                cells.append("")
                ratios.append(None)
                continue
            mbps = float(r["mb_per_s"])
            base = libpng(g)
            ratio = mbps / base if base else None
            ratios.append(ratio)
            if r["kind"] == "copy":
                cells.append(f"{mbps / 1000:.1f} GB/s")
            else:
                cells.append(f"{fmt(mbps)} ({ratio:.2f}x)" if ratio else fmt(mbps))
        out.append(f"| **{name}** <br><sub>{notes.get(name, '')}</sub> | " + " | ".join(cells) +
                   " |")
        if name in decoders or name in ("libdeflate raw", "floor", "zlib inflate", "ours inflate"):
            chart.append((name, ratios))
    for decoder, inflate, label_path in (("ours", "ours inflate", "the fast path"),
                                         ("ours (reference path)",
                                          "ours inflate (reference path)", "the reference path")):
        shares = []
        for g, label in groups:
            d, i = table.get((decoder, g)), table.get((inflate, g))
            if d and i:
                shares.append(f"{label} {100 * float(i['median_s']) / float(d['median_s']):.0f}%")
        if shares:
            out.append("")
            out.append(f"Share of our decode time spent in the inflate on {label_path} (inflate "
                       "seconds over decode seconds, same files): " + ", ".join(shares) + ".")
    for rival, label_rival in (("libpng", "libpng"), ("wuffs", "wuffs"),
                               ("floor", "the floor (libdeflate raw inflate + one memcpy)")):
        ratios = []
        for g, label in groups:
            o, r = table.get(("ours", g)), table.get((rival, g))
            if o and r:
                ratios.append(f"{label} {float(r['median_s']) / float(o['median_s']):.2f}x")
        if ratios:
            out.append("")
            out.append(f"Our decode against {label_rival} (its seconds over ours, same files; above "
                       "1 is faster than it): " + ", ".join(ratios) + ".")
    speedups = []
    for g, label in groups:
        f, r = table.get(("ours", g)), table.get(("ours (reference path)", g))
        if f and r:
            speedups.append(f"{label} {float(r['median_s']) / float(f['median_s']):.2f}x")
    if speedups:
        out.append("")
        out.append("Our fast path against our reference path, decode: " + ", ".join(speedups) + ".")
    return groups, chart


def scaling_base(tool, base):
    """The one-job row a row's "vs one job" compares with, or None."""
    if "RLE" in tool:
        return None
    for family in ("quorvel-cli --jobs", "I/O floor --jobs"):
        if tool.startswith(family):
            return base.get(f"{family} 1")
    return None


def road_floors(rows, decode_files, out):
    """One job's road against what the file system costs (the I/O floor) and
    what the decode of the same files costs at its floor, in memory."""
    seconds = {r["tool"]: float(r["median_s"]) for r in rows}
    io = seconds.get("I/O floor --jobs 1")
    ours = seconds.get("quorvel-cli --jobs 1")
    if io is None or ours is None:
        return
    road_files = {r["tool"]: int(r["files"]) for r in rows}["quorvel-cli --jobs 1"]
    rgba = [f for f in decode_files if f.get("ctype") == "6"]
    decode_floor = sum(float(f["floor"]) for f in rgba if f.get("floor"))
    one_step = sum(float(f["ours (one step)"]) for f in rgba if f.get("ours (one step)"))
    out.append("")
    out.append("One job against its floors: the I/O floor above, and the decode floor of the same "
               f"{len(rgba)} RGBA files (libdeflate's raw inflate and one memcpy, per file, from "
               "the decode table's run, files in memory). A tool's \"x the floors\" is its time "
               "over the two floors together; the floors' \"vs gm mogrify\" is the most any "
               "converter of these files could be ahead of it here.")
    out.append("")
    out.append("| | seconds | x the floors | vs gm mogrify |")
    out.append("|---|---:|---:|---:|")
    floors = io + decode_floor if rgba and len(rgba) == road_files else None
    gm = seconds.get("gm mogrify")
    entries = [("I/O floor, one job", io)]
    if floors is not None:
        entries += [("decode floor of the same files", decode_floor),
                    ("the two floors together", floors),
                    ("our one-step decode of the same files, in memory", one_step)]
    entries.append(("quorvel-cli --jobs 1 (road)", ours))
    if gm:
        entries.append(("gm mogrify (road)", gm))
    for label, value in entries:
        times = f"{value / floors:.2f}x" if floors else ""
        vs_gm = f"{gm / value:.2f}x" if gm else ""
        out.append(f"| {label} | {value:.2f} | {times} | {vs_gm} |")


def road_table(rows, out, decode_files=()):
    if not rows:
        out.append("Not run (no `quorvel-cli` or `--no-road`).")
        return
    base = {r["tool"]: float(r["files_per_s"]) for r in rows}
    pillow = base.get("Pillow open+save")
    gm = base.get("gm mogrify")
    convert = base.get("ImageMagick convert")
    out.append("| tool | jobs | files (written) | median s | files/s | Mpixel/s | page faults / file | "
               "CPU ms / file | vs gm mogrify | vs Pillow | vs convert | vs one job |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        fps = float(r["files_per_s"])
        vs_g = f"{fps / gm:.2f}x" if gm else ""
        vs_p = f"{fps / pillow:.2f}x" if pillow else ""
        vs_c = f"{fps / convert:.2f}x" if convert else ""
        vs_1 = ""
        one_job = scaling_base(r["tool"], base)
        if one_job:
            speedup = fps / one_job
            vs_1 = f"{speedup:.2f}x ({speedup / int(r['jobs']):.2f} N)"
        faults = f"{float(r['faults_per_file']):,.0f}" if "faults_per_file" in r else ""
        cpu = f"{float(r['cpu_ms_per_file']):.2f}" if "cpu_ms_per_file" in r else ""
        out.append(f"| {r['tool']} | {r['jobs']} | {r['files']} ({r['written']}) | "
                   f"{float(r['median_s']):.2f} | {fmt(fps, 1)} | {fmt(float(r['mpixel_per_s']), 1)} | "
                   f"{faults} | {cpu} | {vs_g} | {vs_p} | {vs_c} | {vs_1} |")
    # Each job count against the peers under xargs -P with as many processes.
    lines = []
    for r in rows:
        if not r["tool"].startswith("quorvel-cli --jobs") or "RLE" in r["tool"]:
            continue
        jobs = int(r["jobs"])
        fps = float(r["files_per_s"])
        rivals = ("gm mogrify", "Pillow open+save") if jobs == 1 else (
            f"gm mogrify, xargs -P {jobs}", f"Pillow, xargs -P {jobs}")
        cells = []
        for rival in rivals:
            other = base.get(rival)
            if other:
                cells.append(f"{other:,.1f} files/s, ours {fps / other:.2f}x")
            else:
                cells.append("")
        lines.append(f"| {jobs} | {fmt(fps, 1)} | " + " | ".join(cells) + " |")
    if lines:
        out.append("")
        out.append("| jobs | ours files/s | gm mogrify (xargs -P N) | Pillow (xargs -P N) |")
        out.append("|---:|---:|---:|---:|")
        out.extend(lines)
    road_floors(rows, decode_files, out)


def memory_table(rows, out):
    if not rows:
        out.append("Not run.")
        return
    smallest = {r["tool"]: int(r["max_rss_kb"]) for r in rows if r["which"] == "smallest"}
    out.append("| tool | file | max RSS | RSS on the smallest file | difference | "
               "file + raw + bitmap + grid | difference / sum |")
    out.append("|---|---|---:|---:|---:|---:|---:|")
    for r in rows:
        if r["which"] != "largest":
            continue
        rss = int(r["max_rss_kb"]) * 1024
        base = smallest.get(r["tool"], 0) * 1024
        total = int(r["sum_bytes"])
        out.append(f"| {r['tool']} | {r['file']} ({r['width']}x{r['height']}, "
                   f"{int(r['file_bytes']) / 1e6:.1f} MB) | {rss / 2**20:.1f} MiB | "
                   f"{base / 2**20:.1f} MiB | {(rss - base) / 2**20:.1f} MiB | "
                   f"{total / 2**20:.1f} MiB | {(rss - base) / total:.2f} |")
    batch = [r for r in rows if r["which"] == "batch"]
    if batch:
        one = int(batch[0]["max_rss_kb"])
        out.append("")
        out.append("| batch of every road file | max RSS | per job | per job vs one job |")
        out.append("|---|---:|---:|---:|")
        for r in batch:
            rss = int(r["max_rss_kb"])
            jobs = int(r["tool"].rsplit(" ", 1)[1])
            out.append(f"| {r['tool']} | {rss / 1024:.1f} MiB | {rss / jobs / 1024:.1f} MiB | "
                       f"{rss / jobs / one:.2f} |")
    r = next((r for r in rows if r["which"] == "largest"), None)
    if r:
        out.append("")
        out.append(f"The sum: file {int(r['file_bytes']):,} + inflated rows {int(r['raw_bytes']):,}"
                   f" + bitmap {int(r['bitmap_bytes']):,} + pixel grid {int(r['grid_bytes']):,}"
                   f" = {int(r['sum_bytes']):,} bytes.")


def rle_table(rows, out):
    if not rows:
        out.append("Not run (no `quorvel-cli`).")
        return
    out.append("| group | files | Mpixel | uncompressed | ours | Pillow | ours vs Pillow | "
               "ours vs uncompressed | files where ours is larger | pixels differ |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        out.append(f"| {r['group']} | {r['files']} | {fmt(float(r['mpixels']), 1)} | "
                   f"{fmt(int(r['uncompressed_bytes']))} | {fmt(int(r['ours_bytes']))} | "
                   f"{fmt(int(r['pillow_bytes']))} | {float(r['ours_vs_pillow']):.4f}x | "
                   f"{float(r['ours_vs_uncompressed']):.3f}x | {r['files_ours_larger']} | "
                   f"{r['mismatched']} |")


UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def gbench_tables(paths, out):
    """Google Benchmark medians; image rows as GB/s against a memcpy of as many bytes."""
    if not paths:
        out.append("Not run (no Google Benchmark programs built in bench/).")
        return
    rows = []
    for path in sorted(paths):
        program = os.path.splitext(os.path.basename(path))[0]
        with open(path) as f:
            try:
                data = json.load(f)
            except json.JSONDecodeError:
                out.append(f"`{program}`: no results.")
                continue
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name", "median") == "median" and not b.get("error_occurred"):
                rows.append((program, b))
    # memcpy GB/s by image side, from memory_bench.
    ceiling = {}
    for program, b in rows:
        name = b.get("run_name", b["name"])
        if name.startswith("BM_Memcpy/") and "bytes_per_second" in b:
            ceiling[int(name.split("/")[1])] = b["bytes_per_second"]

    out.append("Medians of the Google Benchmark programs in bench/. MP/s is megapixels per second "
               "(of the target, and of the source for the resamplers); GB/s counts the 4-byte "
               "pixels of the image (of the larger of source and target for the resamplers), and "
               "the last column compares it with a plain memcpy of as many bytes "
               "(`memory_bench`).")
    out.append("")
    out.append("| program | benchmark | label | median | MP/s | GB/s | vs memcpy |")
    out.append("|---|---|---|---:|---:|---:|---:|")
    for program, b in rows:
        name = b.get("run_name", b["name"])
        seconds = b["real_time"] * UNIT_SECONDS.get(b.get("time_unit", "ns"), 1e-9)
        # The larger of the two images sets the bytes a resampler moves.
        rate = max(b.get("source MP/s", 0), b.get("target MP/s", 0)) or b.get("MP/s")
        mp = []
        if "target MP/s" in b:
            mp.append(f"{b['target MP/s']:,.1f} target")
        if "source MP/s" in b:
            mp.append(f"{b['source MP/s']:,.1f} source")
        if not mp and "MP/s" in b:
            mp.append(f"{b['MP/s']:,.1f}")
        gbps = vs = ""
        if "bytes_per_second" in b:
            gbps = f"{b['bytes_per_second'] / 1e9:.2f}"
        elif rate:
            # The counters are megapixels per second.
            pixels = rate * 1e6 * seconds
            bytes_per_s = rate * 4e6
            gbps = f"{bytes_per_s / 1e9:.2f}"
            if ceiling and pixels > 0:
                side = math.sqrt(pixels)
                nearest = min(ceiling, key=lambda k: abs(math.log(k / side)))
                vs = f"{bytes_per_s / ceiling[nearest]:.2f}x"
        out.append(f"| {program} | {name} | {b.get('label', '')} | {seconds * 1e3:.3g} ms | "
                   f"{', '.join(mp)} | {gbps} | {vs} |")
    out.append("")


def draw_chart(groups, chart, path):
    data = path + ".dat"
    names = [n for n, _ in chart]
    with open(data, "w") as f:
        f.write("group " + " ".join(f'"{n}"' for n in names) + "\n")
        for gi, (g, label) in enumerate(groups):
            values = []
            for _, ratios in chart:
                v = ratios[gi]
                values.append(f"{v:.3f}" if v else "NaN")
            f.write(f'"{label}" ' + " ".join(values) + "\n")
    columns = len(names)
    present = [v for _, ratios in chart for v in ratios if v]
    low = 2 ** math.floor(math.log2(min(present) / 1.2)) if present else 0.25
    palette = ["#7b2cbf", "#c77dff", "#1f77b4", "#2ca02c", "#ff7f0e", "#bcbd22", "#d62728",
               "#ff9896", "#7f7f7f", "#17becf", "#8c564b", "#e377c2"]
    colours = "\n".join(f'set linetype {k + 1} lc rgb "{c}"' for k, c in enumerate(palette))
    script = f"""
set terminal pngcairo size 1400,640 font "DejaVu Sans,11" noenhanced
set output "{path}"
{colours}
set title "Throughput against libpng's decode, same group (1.0 = libpng; higher is faster)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set ylabel "ratio to libpng (MB/s of decoded RGBA)"
set logscale y 2
set yrange [{low}:*]
set grid ytics
set key outside right top
set xtics nomirror
plot for [c=2:{columns + 1}] "{data}" using c:xtic(1) title columnheader(c), 1 with lines lc rgb "black" dt 2 notitle
"""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"report: chart not drawn: {e}", file=sys.stderr)
        return False
    finally:
        os.remove(data)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--doc")
    parser.add_argument("--chart")
    args = parser.parse_args()
    res = args.results
    meta = read_meta(os.path.join(res, "meta.tsv"))
    decode = read_tsv(os.path.join(res, "decode.tsv"))

    out = ["# Benchmarks", ""]
    out.append("Made by `scripts/bench` in one run on one machine; every number is the median of "
               "several repetitions with the files preloaded in memory, on one thread unless a "
               "job count says otherwise. Edit nothing here by hand: run the script again.")
    out.append("")
    for key in ("date", "commit", "machine", "cores", "load", "mode", "repetitions", "corpus"):
        if key in meta:
            out.append(f"- {key}: {meta[key]}")
    out.append("")
    groups, chart = [], []
    if decode:
        out.append("![Decode and inflate throughput against libpng](benchmarks.png)")
        out.append("")
        out.append("## Decode and inflate, PNG bytes in memory")
        out.append("")
        out.append("MB/s (10^6 bytes) of decoded output at the image's real bytes for every row "
                   "(3 a pixel for RGB files without a transparent colour, which every decoder "
                   "makes as RGB8, 4 for the rest), whatever layout it makes, so the numbers "
                   "compare pixels; in brackets the ratio to libpng's decode of the same group. "
                   "Decoders make RGBA8 (RGB8 for those RGB files) with every check "
                   "that they let one switch off switched off (ours computes no checksum); ours "
                   "makes its own bitmap layout (BGRA rows for RGBA files, BGR rows for RGB "
                   "files); \"ours\" is the public sequence (PngLoadMemory, PngDecode, PngCreateBitmap), which "
                   "takes the fast path, and \"ours (reference path)\" the same sequence on the "
                   "bit-at-a-time inflate and byte-wise row routines. Inflate rows inflate the concatenated IDAT data into a reused buffer "
                   "(\"libdeflate\" the zlib stream with its Adler-32 check, \"libdeflate raw\" the "
                   "DEFLATE data inside it with none, as ours); the floor is that raw inflate plus "
                   "one memcpy of the output's bytes, per file: the least any decoder does; "
                   "memcpy copies the output's bytes between reused buffers. Wuffs is compiled "
                   "from its single-file release when the bench finds it. Groups: RGBA8 "
                   "and RGB8 are the 8-bit non-interlaced files of those colour types, Adam7 the "
                   "interlaced files, from every source, split into the files of the corpus and "
                   "PngSuite and the generated images; large the files over 2048 pixels on a side.")
        out.append("")
        groups, chart = decode_tables(decode, out)
        out.append("")
    out.append("## The road, PNG file to TGA file on a RAM disk")
    out.append("")
    out.append("The RGBA files of the corpus (the converter refuses other colour types), "
               "`quorvel-cli --uncompressed` with all files in one command (and once with its default "
               "RLE output), GraphicsMagick's `gm mogrify -format tga` and ImageMagick's `mogrify` "
               "over all files in one process, ImageMagick's `convert in.png out.tga` once per "
               "file (the real binaries, `MAGICK_THREAD_LIMIT=1`), Pillow's open and save over all "
               "files in one process, and gm mogrify and Pillow under `xargs -P N` against "
               "`--jobs N`; the peers write uncompressed TGA files, as `--uncompressed` does. "
               "The I/O floor rows read every file and write a TGA file of the size ours writes "
               "beside it, through our write-then-replace steps, from a reused buffer, with no "
               "decode: what the file system alone costs any converter of these files. "
               "Repetitions are interleaved across the tools. Page faults and CPU time (user and "
               "system, the whole process tree) are per file, from the median run. "
               "\"vs one job\" is the speed-up over `--jobs 1` and, in brackets, that speed-up "
               "over the job count.")
    out.append("")
    road_table(read_tsv(os.path.join(res, "road.tsv")), out,
               read_tsv(os.path.join(res, "decode-files.tsv")))
    out.append("")
    out.append("## RLE size against Pillow")
    out.append("")
    out.append("Total bytes of the RLE TGA files (type 10) that `quorvel-cli` writes from the "
               "corpus's RGBA files, against Pillow's `Image.save(..., rle=True)` of the same "
               "pixels. Sprites are the files of at most 256 x 256 whose outermost ring of "
               "pixels is fully transparent. Pillow reads every file of ours back; \"pixels "
               "differ\" counts those that do not give the PNG's pixels.")
    out.append("")
    rle_table(read_tsv(os.path.join(res, "rle.tsv")), out)
    out.append("")
    out.append("## Peak memory")
    out.append("")
    out.append("Maximum resident set (`/usr/bin/time -v`) converting the largest RGBA file alone, "
               "against the smallest file (the process's own baseline) and against the sum of "
               "what the road must hold at once.")
    out.append("")
    memory_table(read_tsv(os.path.join(res, "memory.tsv")), out)
    out.append("")
    out.append("## Resamplers and TGA writing")
    out.append("")
    gbench_tables(glob.glob(os.path.join(res, "gbench", "*.json")), out)
    out.append("")
    checks = os.path.join(res, "checks.txt")
    if os.path.exists(checks):
        out.append("## Checks of this run")
        out.append("")
        out.append("```")
        with open(checks) as f:
            out.extend(line.rstrip("\n") for line in f)
        out.append("```")
        out.append("")
    profile = os.path.join(res, "profile.txt")
    if os.path.exists(profile):
        out.append("## Where our decode time goes")
        out.append("")
        out.append("Samples of `perf record -e cpu-clock` over our decode of the corpus (self "
                   "time by function):")
        out.append("")
        out.append("```")
        with open(profile) as f:
            out.extend(line.rstrip("\n") for line in f)
        out.append("```")
        out.append("")

    text = "\n".join(out).rstrip() + "\n"
    sys.stdout.write(text)
    if args.doc:
        with open(args.doc, "w") as f:
            f.write(text)
    if args.chart and chart:
        draw_chart(groups, chart, args.chart)
    return 0


if __name__ == "__main__":
    sys.exit(main())
