#!/usr/bin/python3
"""Draws the program icon and writes it in every form the front-ends use.

    /usr/bin/python3 tools/icon_generate.py [output-folder]

writes quorvel-16.png, quorvel-32.png, quorvel-48.png (RGBA), quorvel.svg and
quorvel.ico into resources/icons (or the given folder). The .ico holds the
16x16, 32x32 and 48x48 pictures as classic 24-bit DIB entries with a 1-bit
transparency mask, the form the Windows dialog's icon group asks for. The
files are kept in the repository; run this again only to change the picture.

The picture, on a 48-unit grid: a blue rounded square, a 2x2 block of
pixels in its upper left (the input image) and a white arrow pointing right
(the conversion).
"""

import os
import struct
import sys

from PIL import Image, ImageDraw

GRID = 48
SIZES = (16, 32, 48)
SUPERSAMPLE = 16

BACKGROUND = (31, 95, 191)
BACKGROUND_EDGE = (18, 58, 128)
PIXEL_WARM = (255, 176, 32)
PIXEL_LIGHT = (255, 255, 255)
ARROW = (255, 255, 255)

# Shapes in grid units: (kind, coordinates, colour).
SQUARE = (2, 2, 46, 46)
SQUARE_RADIUS = 10
EDGE_WIDTH = 2
PIXELS = (
    ((8, 8, 16, 16), PIXEL_WARM),
    ((16, 8, 24, 16), PIXEL_LIGHT),
    ((8, 16, 16, 24), PIXEL_LIGHT),
    ((16, 16, 24, 24), PIXEL_WARM),
)
ARROW_SHAFT = (10, 29, 29, 36)
ARROW_HEAD = ((27, 21), (41, 32.5), (27, 44))


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def draw(size):
    """The picture at size x size, RGBA, antialiased by drawing it larger."""
    big = size * SUPERSAMPLE
    scale = big / GRID
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)

    def box(coords):
        return [round(c * scale) for c in coords]

    pen.rounded_rectangle(box(SQUARE), radius=round(SQUARE_RADIUS * scale),
                          fill=BACKGROUND + (255,), outline=BACKGROUND_EDGE + (255,),
                          width=round(EDGE_WIDTH * scale))
    for coords, colour in PIXELS:
        pen.rectangle(box(coords), fill=colour + (255,))
    pen.rectangle(box(ARROW_SHAFT), fill=ARROW + (255,))
    pen.polygon([(x * scale, y * scale) for x, y in ARROW_HEAD], fill=ARROW + (255,))
    return image.resize((size, size), Image.Resampling.BOX)


def svg_text():
    x0, y0, x1, y1 = SQUARE
    inset = EDGE_WIDTH / 2
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">',
        '  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" '
        'stroke-width="%g"/>' % (x0 + inset, y0 + inset, x1 - x0 - 2 * inset,
                                  y1 - y0 - 2 * inset, SQUARE_RADIUS - inset,
                                  hex_colour(BACKGROUND), hex_colour(BACKGROUND_EDGE),
                                  EDGE_WIDTH),
    ]
    for (a, b, c, d), colour in PIXELS:
        parts.append('  <rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                     % (a, b, c - a, d - b, hex_colour(colour)))
    a, b, c, d = ARROW_SHAFT
    parts.append('  <rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                 % (a, b, c - a, d - b, hex_colour(ARROW)))
    parts.append('  <polygon points="%s" fill="%s"/>'
                 % (" ".join("%g,%g" % p for p in ARROW_HEAD), hex_colour(ARROW)))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def dib_entry(image):
    """One icon image as a DIB: BITMAPINFOHEADER (height doubled for the two
    bitmaps), the 24-bit colour rows bottom-up, then the 1-bit AND mask
    bottom-up (1 = transparent), every row padded to 4 bytes."""
    width, height = image.size
    pixels = image.load()
    colour_stride = (width * 3 + 3) // 4 * 4
    mask_stride = (width + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        bits = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = pixels[x, y]
            if a < 128:
                # A transparent pixel is black in the colour bitmap, so the
                # XOR step leaves the screen as the AND step left it.
                r = g = b = 0
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                # 24-bit entries carry no alpha: blend the antialiased edge
                # onto the background's own edge colour instead.
                r = (r * a + BACKGROUND_EDGE[0] * (255 - a)) // 255
                g = (g * a + BACKGROUND_EDGE[1] * (255 - a)) // 255
                b = (b * a + BACKGROUND_EDGE[2] * (255 - a)) // 255
            row += bytes((b, g, r))
        row += bytes(colour_stride - len(row))
        colour += row
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    entries = [dib_entry(image) for image in images]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for image, entry in zip(images, entries):
        width, height = image.size
        # Width and height bytes: 0 would mean 256; colour count 0: no palette.
        directory += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(entry), offset)
        offset += len(entry)
    return directory + b"".join(entries)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "icons")
    os.makedirs(folder, exist_ok=True)
    images = [draw(size) for size in SIZES]
    for size, image in zip(SIZES, images):
        image.save(os.path.join(folder, "quorvel-%d.png" % size), optimize=True)
    with open(os.path.join(folder, "quorvel.svg"), "w", encoding="ascii") as out:
        out.write(svg_text())
    with open(os.path.join(folder, "quorvel.ico"), "wb") as out:
        out.write(ico_bytes(images))


if __name__ == "__main__":
    main()
