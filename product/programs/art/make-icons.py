#!/usr/bin/env python3
"""Draws the sample product's two program icons (32x32, 32-bit with alpha) into this folder.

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
    pixels = bytearray()
    for row in range(SIZE - 1, -1, -1):  # bottom-up
        for column in range(SIZE):
            r, g, b, a = paint(column, row) or (0, 0, 0, 0)
            pixels += bytes((b, g, r, a))
    mask = bytes(SIZE * 4)  # 1 bit a pixel, rows padded to 32 bits; alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


here = Path(__file__).resolve().parent
(here / "herdsman.ico").write_bytes(icon(reel))
(here / "uninstal.ico").write_bytes(icon(crossed))
