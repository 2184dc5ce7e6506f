#!/usr/bin/env python3
"""Draws the application icon: one 32x32 image, 24 bits per pixel, or with
--colours 16 the same picture with a palette of 16 colours at 4 bits per
pixel, which holds its five colours exactly in under a quarter of the bytes
(the strong viewer, which every strong sealed file carries, takes that one).

A sealed envelope under a small clock face, in two blues and gold. The .ico
files it writes are committed; run this again only to change the picture:

    python3 scripts/make_icon.py resources/app.ico
    python3 scripts/make_icon.py --colours 16 resources/app-16.ico
"""
import math
import struct
import sys

W = H = 32
NAVY, BLUE, PAPER, GOLD, WHITE = (0x2B, 0x3A, 0x67), (0x4A, 0x6F, 0xB5), (0xF4, 0xEE, 0xDC), (0xE0, 0xA8, 0x2E), (0xFF, 0xFF, 0xFF)


def pixel(x, y):
    # Envelope body.
    if 3 <= x <= 28 and 10 <= y <= 27:
        if x in (3, 28) or y in (10, 27):
            return NAVY
        # The flap's two edges meet in the middle.
        if abs(abs(x - 15.5) - (y - 10) * 1.45) < 0.9 and y <= 20:
            return BLUE
        return PAPER
    # Clock above the envelope's top edge.
    d = math.hypot(x - 15.5, y - 7.5)
    if d <= 6.5:
        if d >= 5.3:
            return GOLD
        if (abs(x - 15.5) < 0.8 and 3 <= y <= 8) or (abs(y - 7.5) < 0.8 and 15 <= x <= 19):
            return NAVY
        return WHITE
    return None


PALETTE = [NAVY, BLUE, PAPER, GOLD, WHITE] + [(0, 0, 0)] * 11  # transparent pixels take the last


def mask_rows():
    """The AND mask, bottom-up: 1 where the picture is transparent."""
    rows = []
    for y in range(H - 1, -1, -1):
        bits = 0
        row = b""
        for x in range(W):
            bits = (bits << 1) | (1 if pixel(x, y) is None else 0)
            if x % 8 == 7:
                row += bytes((bits,))
                bits = 0
        rows.append(row)
    return b"".join(rows)


def true_colour():
    rows = []
    for y in range(H - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(W):
            r, g, b = pixel(x, y) or (0, 0, 0)
            row += bytes((b, g, r))
        rows.append(row)
    return 24, 0, struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 24, 0, 0, 0, 0, 0, 0) + b"".join(rows) + mask_rows()


def sixteen_colours():
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    rows = []
    for y in range(H - 1, -1, -1):
        indices = [PALETTE.index(pixel(x, y) or (0, 0, 0)) for x in range(W)]
        rows.append(bytes((indices[x] << 4) | indices[x + 1] for x in range(0, W, 2)))
    header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 4, 0, 0, 0, 0, 0, 0)
    return 4, 16, header + palette + b"".join(rows) + mask_rows()


def main(argv):
    colours = 0
    if argv[:1] == ["--colours"]:
        colours, argv = int(argv[1]), argv[2:]
    path = argv[0] if argv else "resources/app.ico"
    bits, count, image = sixteen_colours() if colours == 16 else true_colour()
    header = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, count, 0, 1, bits, len(image), 22)
    with open(path, "wb") as f:
        f.write(header + image)


if __name__ == "__main__":
    main(sys.argv[1:])
