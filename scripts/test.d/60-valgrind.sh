# No uninitialised byte reaches an output: quorvel-cli under valgrind's
# memcheck on files whose streams end early or that are cut short, written as
# both TGA types (plain and resized) and as BMP. The decoder must fill what a
# short stream leaves out; any memcheck error (an uninitialised byte passed
# to write(), a read out of bounds, a definite leak) fails the stage.
set -euo pipefail

cli=${QUORVEL_CLI:-build/default/app/cli/quorvel-cli}
if [ ! -x "$cli" ]; then
  echo "60-valgrind: $cli is missing; build the default preset first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib

out = sys.argv[1]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

def raw_rows(width, height, depth, colour, interlace):
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    row = 0
    for x0, y0, dx, dy in passes:
        pw = max(0, (width - x0 + dx - 1) // dx)
        ph = max(0, (height - y0 + dy - 1) // dy)
        if pw == 0:
            continue
        for _ in range(ph):
            raw.append(row % 5)
            raw += bytes((row * 31 + i * 7) & 0xFF for i in range((pw * depth * CHANNELS[colour] + 7) // 8))
            row += 1
    return bytes(raw)

def png(name, width, height, depth, colour, interlace=0, keep=1.0, cut=None, idat=None,
        palette=0, strategy=zlib.Z_DEFAULT_STRATEGY):
    raw = raw_rows(width, height, depth, colour, interlace)
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
    stream = c.compress(raw[: int(len(raw) * keep)]) + c.flush()
    data = bytearray(b"\x89PNG\r\n\x1a\n")
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    if palette:
        data += chunk(b"PLTE", bytes(range(3 * palette)))
    step = idat or len(stream)
    for at in range(0, len(stream), step):
        data += chunk(b"IDAT", stream[at:at + step])
    data += chunk(b"IEND", b"")
    if cut is not None:
        data = data[: int(len(data) * cut)]
    with open(f"{out}/{name}.png", "wb") as f:
        f.write(data)

# Streams that end early: complete zlib streams of only part of the rows.
png("short-rgba8", 16, 8, 8, 6, keep=0.3)
png("short-rgba16-adam7", 9, 9, 16, 6, interlace=1, keep=0.4)
png("short-rgba8-fixed", 23, 5, 8, 6, keep=0.5, strategy=zlib.Z_FIXED)
# Files cut short inside a later IDAT chunk, so the stream stops mid-block.
png("cut-rgba8", 31, 12, 8, 6, idat=40, cut=0.6)
png("cut-rgba8-adam7", 17, 13, 8, 6, interlace=1, idat=33, cut=0.5)
# Types that only the BMP output takes.
png("short-pal2", 13, 7, 2, 3, keep=0.3, palette=3)
png("cut-grey1-adam7", 21, 9, 1, 0, interlace=1, idat=8, cut=0.7)
png("short-grey16", 5, 6, 16, 0, keep=0.5)
png("cut-rgb8", 11, 10, 8, 2, idat=16, cut=0.6)
png("short-ga8-adam7", 7, 7, 8, 4, interlace=1, keep=0.2)
# Large enough for the heap to keep their blocks and hand them to the next
# file: a complete image first fills them, the short ones follow (files go
# in name order with one job).
png("a-full-rgba8-big", 300, 200, 8, 6)
png("b-short-rgba8-big", 300, 200, 8, 6, keep=0.3)
png("c-short-rgba16-adam7-big", 190, 150, 16, 6, interlace=1, keep=0.4)
PY

memcheck() {
  local status=0
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --track-origins=yes -q "$cli" --quiet "$@" "$work"/*.png 2>"$work/memcheck.log" ||
    status=$?
  # Files that fail to convert make the tool exit 1; memcheck's own
  # status is 99.
  if [ $status -ne 0 ] && [ $status -ne 1 ]; then
    echo "60-valgrind: memcheck reported errors for: quorvel-cli $*" >&2
    cat "$work/memcheck.log" >&2
    return 1
  fi
}

for options in "--jobs 1" "--jobs 1 --uncompressed" "--jobs 3 --resize 7x5" \
  "--jobs 1 --resize 33x17 --filter anisotropy-hq" \
  "--jobs 1 --uncompressed --resize 3x40 --filter anisotropy-hq"; do
  # shellcheck disable=SC2086
  memcheck $options
  for name in short-rgba8 short-rgba16-adam7 short-rgba8-fixed cut-rgba8 cut-rgba8-adam7 \
    b-short-rgba8-big c-short-rgba16-adam7-big; do
    [ -s "$work/$name.tga" ] || { echo "60-valgrind: no $name.tga ($options)" >&2; exit 1; }
  done
  rm -f "$work"/*.tga
done
memcheck --jobs 1 --bmp
for png in "$work"/*.png; do
  [ -s "${png%.png}.bmp" ] || { echo "60-valgrind: no $(basename "${png%.png}").bmp" >&2; exit 1; }
done
echo "60-valgrind: memcheck clean on $(ls "$work"/*.png | wc -l) short and cut files, TGA and BMP"

# The hostile-file catalogue and the road invariants under memcheck too,
# but for the two cases that fill 256 MiB (far too slow there; the asan run
# has them).
tests=${QUORVEL_TEST_DIR:-build/default/tests}/hostile
for program in "$tests/hostile_hostile_png_test" "$tests/hostile_hostile_road_test" \
  "$tests/hostile_hostile_recycled_memory_test"; do
  [ -x "$program" ] || continue
  valgrind --tool=memcheck --error-exitcode=99 -q "$program" \
    --gtest_filter='-*HugeWidth*:*WidthTwoTo31WithATinyStream*' >"$work/tests.log" 2>&1 || {
    echo "60-valgrind: $(basename "$program") failed under memcheck" >&2
    cat "$work/tests.log" >&2
    exit 1
  }
done
echo "60-valgrind: memcheck clean on the hostile-file tests"
