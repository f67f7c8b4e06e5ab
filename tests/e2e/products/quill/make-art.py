#!/usr/bin/env python3
"""Draws QuillKeeper's logo (204 x 66, 24-bit BMP) and icon (32 x 32, 32-bit .ico) for the vendor product test.

The logo is a band of the product's green with a white quill stroke across it, so that a scenario can tell it from
the sample's logo by a few pixels: LogoPixel(x, y) below is what the scenario expects at (x, y)."""
import struct

WIDTH, HEIGHT = 204, 66


def logo_pixel(x, y):
    """(red, green, blue) of the logo at column x, row y (row 0 at the top)."""
    if abs((y - 8) - (x - 20) * 50 // 164) <= 2 and 20 <= x < 184:
        return (255, 255, 255)
    return (0x30, 0x90, 0x30) if x < WIDTH // 2 else (0x20, 0x70, 0x60)


def bmp():
    stride = (WIDTH * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(HEIGHT)):  # bottom-up
        row = b"".join(bytes((b, g, r)) for r, g, b in (logo_pixel(x, y) for x in range(WIDTH)))
        rows += row + b"\0" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def ico():
    size = 32
    pixels = b""
    for y in reversed(range(size)):
        for x in range(size):
            on = abs(x - y) <= 2
            pixels += bytes((255, 255, 255, 255) if on else (0x30, 0x90, 0x30, 255))
    mask = b"\0" * (4 * size)  # 32 bits a row, all opaque
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


if __name__ == "__main__":
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "logo.bmp"), "wb") as f:
        f.write(bmp())
    with open(os.path.join(here, "quill.ico"), "wb") as f:
        f.write(ico())
