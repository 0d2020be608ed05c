#!/usr/bin/env python3
"""Writes the small seed files of fuzz/corpus/<target>/.

    make_corpus.py                          the committed seeds
    make_corpus.py --suite DIR ROAD INFLATE run-time seeds from DIR's PNG files

Every seed is made here from nothing but the formats, so the corpus holds
only our own files. Run it again after changing it; the output is the same
on every run. Regression inputs from fuzzing live beside the seeds under
names starting with "crash-" or "regress-" and are not touched.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def ihdr(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def row_bytes(pixels, depth, colour):
    return (pixels * depth * CHANNELS[colour] + 7) // 8


def raw_image(width, height, depth, colour, interlace, seed):
    """Filtered scanlines of pseudo-random content, filter types cycling 0..4."""
    state = seed
    out = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    row = 0
    for x0, y0, dx, dy in passes:
        pw = (width - x0 + dx - 1) // dx if width > x0 else 0
        ph = (height - y0 + dy - 1) // dy if height > y0 else 0
        if pw == 0 or ph == 0:
            continue
        for _ in range(ph):
            out.append(row % 5)
            row += 1
            for _ in range(row_bytes(pw, depth, colour)):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                out.append((state >> 16) & 0xFF)
    return bytes(out)


def compress(raw, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
    return c.compress(raw) + c.flush()


def png(width, height, depth, colour, interlace=0, level=6, strategy=zlib.Z_DEFAULT_STRATEGY,
        idat_size=None, palette=None, seed=1):
    raw = raw_image(width, height, depth, colour, interlace, seed)
    stream = compress(raw, level, strategy)
    out = bytearray(b"\x89PNG\r\n\x1a\n") + ihdr(width, height, depth, colour, interlace)
    if colour == 3:
        entries = palette if palette is not None else 1 << depth
        out += chunk(b"PLTE", bytes((i * 37 + k * 91) & 0xFF for i in range(entries) for k in range(3)))
    if idat_size is None:
        out += chunk(b"IDAT", stream)
    else:
        for at in range(0, len(stream), idat_size):
            out += chunk(b"IDAT", stream[at:at + idat_size])
            out += chunk(b"IDAT", b"")
    out += chunk(b"IEND", b"")
    return bytes(out), raw, stream


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def road_and_inflate():
    cases = [
        ("rgba8-3x2", dict(width=3, height=2, depth=8, colour=6)),
        ("rgba8-17x9-fixed", dict(width=17, height=9, depth=8, colour=6, strategy=zlib.Z_FIXED)),
        ("rgba8-9x9-adam7", dict(width=9, height=9, depth=8, colour=6, interlace=1)),
        ("rgba16-5x3-adam7-split", dict(width=5, height=3, depth=16, colour=6, interlace=1,
                                        idat_size=7)),
        ("rgba8-40x3-stored", dict(width=40, height=3, depth=8, colour=6, level=0)),
        ("rgba8-33x33-rle", dict(width=33, height=33, depth=8, colour=6, strategy=zlib.Z_RLE)),
        ("rgb8-7x5", dict(width=7, height=5, depth=8, colour=2)),
        ("rgb16-4x4-adam7", dict(width=4, height=4, depth=16, colour=2, interlace=1)),
        ("grey1-11x3-adam7", dict(width=11, height=3, depth=1, colour=0, interlace=1)),
        ("grey2-6x2", dict(width=6, height=2, depth=2, colour=0)),
        ("grey4-5x5-adam7", dict(width=5, height=5, depth=4, colour=0, interlace=1)),
        ("grey16-3x3", dict(width=3, height=3, depth=16, colour=0)),
        ("pal1-10x2", dict(width=10, height=2, depth=1, colour=3)),
        ("pal2-7x3-adam7", dict(width=7, height=3, depth=2, colour=3, interlace=1)),
        ("pal4-3x3-short-plte", dict(width=3, height=3, depth=4, colour=3, palette=3)),
        ("pal8-4x4-plte300", dict(width=4, height=4, depth=8, colour=3, palette=300)),
        ("ga8-6x6-huffman", dict(width=6, height=6, depth=8, colour=4,
                                 strategy=zlib.Z_HUFFMAN_ONLY)),
        ("ga16-2x7-adam7", dict(width=2, height=7, depth=16, colour=4, interlace=1)),
    ]
    for seed, (name, fields) in enumerate(cases, 1):
        data, raw, stream = png(seed=seed, **fields)
        write("fuzz_png_road", name + ".png", data)
        # The inflate target: rawSize, the IDAT layout byte, the stream.
        layout = 0 if seed % 3 else (seed * 2 + 1) & 0xFF
        write("fuzz_inflate", name + ".bin", struct.pack("<I", len(raw)) + bytes([layout]) + stream)

    # A short stream: the header promises more rows than the stream holds.
    data, raw, stream = png(8, 4, 8, 6)
    short = compress(raw[: len(raw) // 2])
    write("fuzz_png_road", "rgba8-8x4-short-stream.png",
          b"\x89PNG\r\n\x1a\n" + ihdr(8, 4, 8, 6) + chunk(b"IDAT", short) + chunk(b"IEND", b""))
    write("fuzz_inflate", "short-stream.bin", struct.pack("<I", len(raw)) + b"\x00" + short)
    # A bomb within the cap: a few hundred bytes for 1024 x 1024 RGBA.
    bomb_raw = (b"\x00" + b"\x00" * 4096) * 1024
    write("fuzz_png_road", "rgba8-1024x1024-bomb.png",
          b"\x89PNG\r\n\x1a\n" + ihdr(1024, 1024, 8, 6) + chunk(b"IDAT", compress(bomb_raw, 9)) +
          chunk(b"IEND", b""))
    # Empty input to the inflate, a stored block and a fixed block by hand.
    write("fuzz_inflate", "empty.bin", struct.pack("<I", 0) + b"\x00")
    write("fuzz_inflate", "stored-hand.bin",
          struct.pack("<I", 3) + b"\x00" + b"\x78\x01\x01\x03\x00\xfc\xffabc\x02\x4d\x01\x27")


def about_text():
    with open(os.path.join(HERE, "..", "resources", "about.txt"), "rb") as f:
        write("fuzz_about_text", "about-text.txt", f.read()[:255])
    # Fill form: length 5, form bit 1, value 'x' (0x78) in the next 8 bits.
    bits = [1] + [(0x78 >> i) & 1 for i in range(8)]
    write("fuzz_about_text", "fill-5.bin", bytes([5]) + pack_bits(bits))
    # Tree form for "abba": form 0, leaf 'a', leaf 'b', codes 0 1 1 0.
    bits = [0, 1] + [(ord("a") >> i) & 1 for i in range(8)] + [1] + \
        [(ord("b") >> i) & 1 for i in range(8)] + [0, 1, 1, 0]
    write("fuzz_about_text", "tree-abba.bin", bytes([4]) + pack_bits(bits))


def pack_bits(bits):
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        out[i // 8] |= b << (i % 8)
    return bytes(out)


def shell_text():
    def seed(name, offset, text):
        write("fuzz_shell_text", name, struct.pack("<H", offset) + text)

    seed("size-64.bin", 0, b"  64")
    seed("size-long.bin", 0, b"-123456789012345678901234")
    seed("size-2048px.bin", 0, b"+2048px")
    seed("one-file.bin", 3, b"C:\\img\\a.png\x00")
    seed("several.bin", 7, b"C:\\img\x00a.png\x00b.png\x00\x00")
    seed("cut.bin", 7, b"C:\\img\x00a.png\x00b.pn")


def tga_rle():
    def seed(name, width, height, palette, pixels):
        head = struct.pack("<HBB", width - 1, height - 1, 0 if palette else 1)
        write("fuzz_tga_rle", name, head + pixels)

    seed("alternating-300.bin", 300, 1, True, bytes([0, 1] * 150))
    seed("equal-129x3.bin", 129, 3, True, bytes(129 * 3))
    seed("runs-of-two.bin", 20, 2, True, bytes([0, 0, 1, 1, 2, 2, 3, 3] * 5))
    seed("alpha-only.bin", 5, 4, True, bytes([0, 1, 0, 1, 1] * 4))
    seed("direct-random.bin", 7, 3, False, bytes((i * 73) & 0xFF for i in range(84)))


def fast_rows():
    # Filter type, distance, the row-above flag, then the row (and the row above).
    for kind in range(5):
        for distance in (1, 3, 4, 6, 8):
            row = bytes((i * 29 + kind) & 0xFF for i in range(37))
            above = bytes((i * 13 + 7) & 0xFF for i in range(37))
            write("fuzz_fast_rows", f"filter{kind}-d{distance}.bin",
                  bytes([kind, distance - 1, 1]) + row + above)
    write("fuzz_fast_rows", "first-row.bin", bytes([4, 3, 0]) + bytes(range(64)))
    # Two rows at once (flag bit 1): the first row, the second, the row above.
    for distance in (1, 2, 3, 4, 6, 8):
        rows = bytes((i * 37 + 11) & 0xFF for i in range(3 * 41))
        write("fuzz_fast_rows", f"paeth-pair-d{distance}.bin", bytes([4, distance - 1, 3]) + rows)
        write("fuzz_fast_rows", f"average-pair-d{distance}.bin",
              bytes([3, distance - 1, 3]) + rows)


def suite_seeds(suite, road_out, inflate_out):
    """Run-time seeds from a folder of PNG files that are not ours to commit:
    the files themselves for the road, their IDAT streams for the inflate."""
    os.makedirs(road_out, exist_ok=True)
    os.makedirs(inflate_out, exist_ok=True)
    for name in sorted(os.listdir(suite)):
        if not name.endswith(".png"):
            continue
        with open(os.path.join(suite, name), "rb") as f:
            data = f.read()
        with open(os.path.join(road_out, name), "wb") as f:
            f.write(data)
        stream = bytearray()
        at = 8
        while at + 12 <= len(data):
            (length,) = struct.unpack(">I", data[at:at + 4])
            if length > len(data) - at - 12:
                break
            if data[at + 4:at + 8] == b"IDAT":
                stream += data[at + 8:at + 8 + length]
            at += 12 + length
        try:
            raw_size = len(zlib.decompress(bytes(stream)))
        except zlib.error:
            raw_size = 4096
        with open(os.path.join(inflate_out, name[:-4] + ".bin"), "wb") as f:
            f.write(struct.pack("<I", raw_size) + b"\x00" + bytes(stream))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--suite":
        suite_seeds(sys.argv[2], sys.argv[3], sys.argv[4])
        return 0
    road_and_inflate()
    about_text()
    shell_text()
    tga_rle()
    fast_rows()
    return 0


if __name__ == "__main__":
    sys.exit(main())
