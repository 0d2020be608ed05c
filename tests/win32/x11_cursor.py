#!/usr/bin/python3
"""x11_cursor.py: prints the X server's current pointer image as
"<width>x<height>+<xhot>+<yhot> <crc32 of the pixels>", read with the XFixes
extension. The Wine driver gives X the cursor the program under the pointer
has set, so two shapes can be told apart by their lines."""
import ctypes
import ctypes.util
import sys
import zlib


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        print("no cursor image", file=sys.stderr)
        return 1
    c = image.contents
    pixels = bytes(b for i in range(c.width * c.height)
                   for b in (c.pixels[i] & 0xFFFFFFFF).to_bytes(4, "little"))
    print("%dx%d+%d+%d %08x" % (c.width, c.height, c.xhot, c.yhot, zlib.crc32(pixels)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
