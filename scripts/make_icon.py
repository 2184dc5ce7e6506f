#!/usr/bin/env python3
"""Draws the application icon: one 32x32 image, 24 bits per pixel.

A sealed envelope under a small clock face, in two blues and gold. The .ico
it writes is committed; run this again only to change the picture.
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


def main(path):
    rows = []
    mask = []
    for y in range(H - 1, -1, -1):  # bottom-up
        row = b""
        bits = 0
        mrow = b""
        for x in range(W):
            c = pixel(x, y)
            transparent = c is None
            r, g, b = c if c else (0, 0, 0)
            row += bytes((b, g, r))
            bits = (bits << 1) | (1 if transparent else 0)
            if x % 8 == 7:
                mrow += bytes((bits,))
                bits = 0
        rows.append(row)
        mask.append(mrow)
    image = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 24, 0, 0, 0, 0, 0, 0) + b"".join(rows) + b"".join(mask)
    header = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 1, 24, len(image), 22)
    with open(path, "wb") as f:
        f.write(header + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/app.ico")
