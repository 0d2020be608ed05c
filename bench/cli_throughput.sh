#!/usr/bin/env bash
# Files and megapixels per second of quorvel-cli on a batch of RGBA PNG
# files, with one job and with one job per processor.
#
#   bench/cli_throughput.sh [CLI] [FILES] [WIDTH] [HEIGHT]
#
# CLI defaults to build/default/app/cli/quorvel-cli. The batch (FILES files
# of WIDTH x HEIGHT, default 200 of 512 x 512) is made by Pillow: a gradient
# under a band of noise and a transparent corner, so that the files compress
# and run-length encode like real textures rather than like either extreme.
# Each mode runs three times on a fresh copy of the batch; the best run counts.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/default/app/cli/quorvel-cli}
files=${2:-200}
width=${3:-512}
height=${4:-512}
[ -x "$cli" ] || { echo "no quorvel-cli at $cli (build it first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/batch"

/usr/bin/python3 - "$work/batch" "$files" "$width" "$height" <<'PY'
import os, sys
from PIL import Image, ImageChops
folder, count, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
red = Image.linear_gradient("L").resize((width, height)).rotate(90)
green = Image.linear_gradient("L").resize((width, height))
blue = ImageChops.multiply(red, green)
base = Image.merge("RGBA", (red, green, blue, Image.new("L", (width, height), 255)))
band = Image.merge("RGB", [Image.effect_noise((width, height // 6), 64 + 40 * k) for k in range(3)])
base.paste(band, (0, height // 3))
base.paste((0, 0, 0, 0), (0, 0, width // 4, height // 4))
for i in range(count):
    ImageChops.offset(base, (i * 7) % width, (i * 3) % height).save(
        os.path.join(folder, "img%04d.png" % i))
PY

megapixels=$(awk -v n="$files" -v w="$width" -v h="$height" 'BEGIN { printf "%.3f", n * w * h / 1e6 }')
cores=$(nproc)
printf 'batch: %d RGBA files of %d x %d (%.1f Mpixel), %d processors\n' \
  "$files" "$width" "$height" "$megapixels" "$cores"

run() {
  local label=$1; shift
  local best=
  for _ in 1 2 3; do
    rm -rf "$work/run"
    cp -r "$work/batch" "$work/run"
    local start end
    start=$(date +%s.%N)
    "$cli" --quiet "$@" "$work"/run/*.png 2>/dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.4f", b }')
  done
  awk -v l="$label" -v t="$best" -v n="$files" -v m="$megapixels" \
    'BEGIN { printf "%-32s %8.3f s %9.1f files/s %9.1f Mpixel/s\n", l, t, n / t, m / t }'
}

run "RLE, 1 job" --jobs 1
run "RLE, $cores jobs" --jobs "$cores"
run "uncompressed, 1 job" --uncompressed --jobs 1
run "uncompressed, $cores jobs" --uncompressed --jobs "$cores"
run "resize 256x256 bilinear, 1 job" --resize 256x256 --jobs 1
run "resize 256x256, $cores jobs" --resize 256x256 --jobs "$cores"
