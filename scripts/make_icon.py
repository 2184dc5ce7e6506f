#!/usr/bin/env python3
"""Draws the application icon: a sealed envelope under a small clock face,
in two blues and gold, at every size a window, the taskbar or Explorer asks
for on screens from 100 % to 200 %.

    python3 scripts/make_icon.py resources/app.ico
        the builder's: 16, 24, 32 and 48 px in 32 bits with smoothed edges,
        and 256 px PNG-compressed (Windows Vista and later read it; Windows
        XP passes over it and takes a smaller one)
    python3 scripts/make_icon.py --colours 16 --sizes 16,32,48 resources/viewer.ico
    python3 scripts/make_icon.py --colours 16 --sizes 32 resources/app-16.ico
        the classic viewer's and the strong viewer's: the same picture in a
        palette of 16 colours at 4 bits per pixel, which holds its five
        colours exactly in about a quarter of the bytes (every sealed file
        carries its viewer's icon, so each takes the sizes its bytes allow)

The picture is drawn from one description at every size, scaled from a
32-unit square (the 32 px image is the picture pixel for pixel): the
envelope's edges fall on whole pixels so they stay sharp, and the lines
keep at least a pixel's width at the small sizes. The .ico files are
committed; run this again only to change the picture or the sizes.
"""
import math
import struct
import sys
import zlib

NAVY, BLUE, PAPER, GOLD, WHITE = (0x2B, 0x3A, 0x67), (0x4A, 0x6F, 0xB5), (0xF4, 0xEE, 0xDC), (0xE0, 0xA8, 0x2E), (0xFF, 0xFF, 0xFF)
PALETTE = [NAVY, BLUE, PAPER, GOLD, WHITE] + [(0, 0, 0)] * 11  # transparent pixels take the last
SMOOTH_SIZES = (16, 24, 32, 48, 256)
PNG_FROM = 256  # images this wide or wider are PNG-compressed


def snap(v):
    return math.floor(v + 0.5)


def geometry(size):
    """The picture's shapes at one size, in pixels: the envelope's edges
    and its border on whole pixels (so they stay sharp), the clock's centre
    and radius, the hands' width (at least a pixel) and the flap's."""
    k = size / 32
    return {
        "k": k, "left": snap(3 * k), "right": snap(29 * k), "top": snap(10 * k), "bottom": snap(28 * k),
        "border": max(1, snap(k)), "cx": snap(16 * k), "cy": 8 * k, "radius": 6.5 * k,
        "ring": max(1.0, 1.2 * k), "hand": max(1, snap(1.6 * k)), "flap": max(0.9 * k, 0.55),
        "hand_top": snap(3 * k), "hand_bottom": snap(9 * k), "hand_left": snap(15 * k), "hand_right": snap(20 * k),
        "flap_end": 21 * k,
    }


def colour_at(X, Y, g):
    """The picture's colour at the point (X, Y), in pixels from the image's
    top left corner, or None where it is transparent."""
    # Envelope body, its edge, and the flap's two edges meeting in the middle.
    if g["left"] <= X < g["right"] and g["top"] <= Y < g["bottom"]:
        b = g["border"]
        if X < g["left"] + b or X >= g["right"] - b or Y < g["top"] + b or Y >= g["bottom"] - b:
            return NAVY
        if abs(abs(X - g["cx"]) - (Y - 10.5 * g["k"]) * 1.45) < g["flap"] and Y < g["flap_end"]:
            return BLUE
        return PAPER
    # Clock above the envelope's top edge.
    d = math.hypot(X - g["cx"], Y - g["cy"])
    if d <= g["radius"]:
        if d >= g["radius"] - g["ring"]:
            return GOLD
        # Each hand covers whole pixels, the odd one left of and above the middle.
        w = g["hand"]
        x0, y0 = g["cx"] - (w + 1) // 2, snap(g["cy"]) - (w + 1) // 2
        if x0 <= X < x0 + w and g["hand_top"] <= Y < g["hand_bottom"]:
            return NAVY
        if y0 <= Y < y0 + w and g["hand_left"] <= X < g["hand_right"]:
            return NAVY
        return WHITE
    return None


def samples(size):
    """Per pixel, top row first, the colours at its sample points: the
    pixel's centre alone at 32 px (the picture drawn exactly), 8 x 8 points
    at any other size."""
    g = geometry(size)
    n = 1 if size == 32 else 8
    offsets = [(i + 0.5) / n for i in range(n)]
    return [[[colour_at(x + dx, y + dy, g) for dy in offsets for dx in offsets]
             for x in range(size)] for y in range(size)]


def smooth(points):
    """(r, g, b, a): the average colour of the opaque points, and how many
    of the points are opaque as its alpha."""
    opaque = [p for p in points if p is not None]
    if not opaque:
        return (0, 0, 0, 0)
    return tuple(round(sum(p[i] for p in opaque) / len(opaque)) for i in range(3)) + (
        round(255 * len(opaque) / len(points)),)


def nearest(points):
    """The colour most of the points have (None for transparent); a tie
    goes to the colour of a line over the paper or the clock's face."""
    counts = {}
    for p in points:
        counts[p] = counts.get(p, 0) + 1
    order = [NAVY, GOLD, BLUE, PAPER, WHITE, None]
    return max(counts, key=lambda c: (counts[c], -order.index(c)))


def mask(rows, size):
    """The AND mask, bottom-up, rows padded to 4 bytes: 1 where transparent."""
    stride = (size + 31) // 32 * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, transparent in enumerate(row):
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def bitmap_header(size, bits):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def smooth_image(size):
    """(bits per pixel, palette size, image): 32-bit BGRA with its mask, or
    PNG from PNG_FROM px on."""
    pixels = [[smooth(points) for points in row] for row in samples(size)]
    if size >= PNG_FROM:
        return 32, 0, png(size, pixels)
    body = b"".join(bytes(v for r, g, b, a in row for v in (b, g, r, a)) for row in reversed(pixels))
    return 32, 0, bitmap_header(size, 32) + body + mask([[p[3] < 128 for p in row] for row in pixels], size)


def sixteen_colour_image(size):
    """(4, 16, image): the picture at 4 bits per pixel with its mask."""
    colours = [[nearest(points) for points in row] for row in samples(size)]
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    stride = (size * 4 + 31) // 32 * 4
    body = b""
    for row in reversed(colours):
        indices = [PALETTE.index(c or (0, 0, 0)) for c in row] + [0]
        line = bytes((indices[x] << 4) | indices[x + 1] for x in range(0, size, 2))
        body += line + bytes(stride - len(line))
    return 4, 16, bitmap_header(size, 4) + palette + body + mask([[c is None for c in row] for row in colours], size)


def icon_file(images):
    """An .ico of (size, bits, palette size, image) entries, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = data = b""
    for size, bits, count, image in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, count, 0, 1, bits, len(image), offset)
        data += image
        offset += len(image)
    return header + entries + data


def main(argv):
    colours = 0
    sizes = None
    while argv[:1] and argv[0].startswith("--"):
        if argv[0] == "--colours":
            colours = int(argv[1])
        elif argv[0] == "--sizes":
            sizes = [int(s) for s in argv[1].split(",")]
        else:
            raise SystemExit(f"make_icon: unknown option {argv[0]}")
        argv = argv[2:]
    if colours not in (0, 16):
        raise SystemExit("make_icon: --colours takes 16 only")
    path = argv[0] if argv else "resources/app.ico"
    sizes = sorted(sizes or SMOOTH_SIZES)
    draw = sixteen_colour_image if colours == 16 else smooth_image
    if colours == 16 and max(sizes) >= PNG_FROM:
        raise SystemExit(f"make_icon: 16-colour images stop below {PNG_FROM} px")
    with open(path, "wb") as f:
        f.write(icon_file([(size, *draw(size)) for size in sizes]))


if __name__ == "__main__":
    main(sys.argv[1:])
