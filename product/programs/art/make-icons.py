#!/usr/bin/env python3
"""Draws the sample product's two program icons (32x32, 16 colours of their own) into this folder.

herdsman.ico: a tape reel; uninstal.ico: the same reel, crossed out. Run it again after changing a design."""
import math
import struct
from pathlib import Path

SIZE = 32


def reel(x, y):
    """Colour (r, g, b, a) of the tape reel at pixel (x, y), or None outside it."""
    cx = cy = (SIZE - 1) / 2
    d = math.hypot(x - cx, y - cy)
    if d > 15:
        return None
    if d > 13.5:
        return (20, 20, 90, 255)  # rim
    if d < 3:
        return (240, 240, 240, 255)  # hub hole
    if d < 5.5:
        return (20, 20, 90, 255)  # hub
    angle = math.degrees(math.atan2(y - cy, x - cx)) % 120
    if d < 11 and 20 < angle < 70:
        return (240, 240, 240, 255)  # window between the spokes
    return (0, 0, 255, 255) if d < 11 else (139, 90, 43, 255)  # flange, wound tape


def crossed(x, y):
    colour = reel(x, y)
    if abs(x - y) <= 2 or abs(x + y - (SIZE - 1)) <= 2:
        return (220, 0, 0, 255)
    return colour


def icon(paint):
    """One 32 x 32 image of 4 bits a pixel with a palette of the colours the design uses: its edges are hard, so
    a 32-bit image with alpha would show the same at six times the bytes, in both programs on the first disk.
    Pixels outside the design are transparent through the mask."""
    palette = [(0, 0, 0)]  # index 0 under the mask
    colour, mask = bytearray(), bytearray()
    for row in range(SIZE - 1, -1, -1):  # bottom-up
        colour_row, mask_row = bytearray(SIZE // 2), bytearray(SIZE // 8)
        for column in range(SIZE):
            painted = paint(column, row)
            if painted is None:
                mask_row[column // 8] |= 0x80 >> (column % 8)
                continue
            rgb = painted[:3]
            if rgb not in palette:
                palette.append(rgb)
            index = palette.index(rgb)
            colour_row[column // 2] |= index << 4 if column % 2 == 0 else index
        colour += colour_row
        mask += mask_row
    assert len(palette) <= 16, "the design uses more than 16 colours"
    palette += [(0, 0, 0)] * (16 - len(palette))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    image = header + table + colour + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22) + image


here = Path(__file__).resolve().parent
(here / "herdsman.ico").write_bytes(icon(reel))
(here / "uninstal.ico").write_bytes(icon(crossed))
