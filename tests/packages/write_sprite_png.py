#!/usr/bin/env python3
"""write_sprite_png.py <file>: writes a 4 x 3 RGBA PNG, the file the package
checks convert with the installed programs (a 4 x 3 uncompressed TGA is
18 + 48 bytes)."""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


rows = b"".join(b"\0" + b"".join(bytes((x * 40, y * 60, 200, 255)) for x in range(4))
                for y in range(3))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
with open(sys.argv[1], "wb") as out:
    out.write(png)
