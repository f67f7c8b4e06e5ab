#!/usr/bin/env python3
"""Draws the setup program's artwork: the backdrop logo (204 x 66, 16 colours) and the program icon.

The files are checked in; run this script again after changing the drawing:
    python3 scripts/make-artwork.py screens/art
"""
import struct
import sys
from pathlib import Path

# The classic 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, NAVY, GREY, SILVER, YELLOW, WHITE, TEAL, OLIVE = 0, 1, 4, 8, 7, 11, 15, 6, 3

# A 5 x 7 pixel font for the letters of the product name.
GLYPHS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
}


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, colour)

    def disc(self, cx, cy, radius, colour):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.put(x, y, colour)

    def text(self, x, y, word, scale, colour):
        for letter in word:
            for row, bits in enumerate(GLYPHS[letter]):
                for column, bit in enumerate(bits):
                    if bit == "#":
                        self.rect(x + column * scale, y + row * scale,
                                  x + (column + 1) * scale, y + (row + 1) * scale, colour)
            x += 6 * scale


def draw_cassette(canvas, x, y, scale):
    """A tape cassette: body, label, two reels joined by the tape."""
    s = scale
    canvas.rect(x, y, x + 28 * s, y + 18 * s, GREY)
    canvas.rect(x + s, y + s, x + 27 * s, y + 17 * s, BLACK)
    canvas.rect(x + 3 * s, y + 2 * s, x + 25 * s, y + 11 * s, SILVER)
    canvas.rect(x + 3 * s, y + 2 * s, x + 25 * s, y + 4 * s, MAROON)
    for cx in (x + 9 * s, x + 19 * s):
        canvas.disc(cx, y + 8 * s, 3 * s, BLACK)
        canvas.disc(cx, y + 8 * s, 2 * s, WHITE)
        canvas.disc(cx, y + 8 * s, s, BLACK)
    canvas.rect(x + 9 * s, y + 11 * s - 1, x + 19 * s, y + 11 * s, BLACK)
    canvas.rect(x + 7 * s, y + 14 * s, x + 21 * s, y + 17 * s, GREY)


def logo():
    canvas = Canvas(204, 66, NAVY)
    canvas.rect(0, 0, 204, 2, SILVER)
    canvas.rect(0, 64, 204, 66, GREY)
    canvas.rect(0, 0, 2, 66, SILVER)
    canvas.rect(202, 0, 204, 66, GREY)
    draw_cassette(canvas, 8, 15, 2)
    canvas.text(70, 12, "TAPE", 3, YELLOW)
    canvas.text(70, 38, "HERDSMAN", 2, WHITE)
    canvas.rect(70, 56, 190, 58, TEAL)
    return canvas


def icon():
    canvas = Canvas(32, 32, None)
    draw_cassette(canvas, 2, 7, 1)
    canvas.rect(2, 26, 30, 28, YELLOW)
    return canvas


def bmp_16_colours(canvas):
    """A bottom-up 4-bit BMP file with the classic palette, run-length encoded (BI_RLE4): the logo is mostly runs of
    one colour, and the setup program carries it on the first disk."""
    pixels = bytearray()
    for y in reversed(range(canvas.height)):
        row = canvas.pixels[y]
        x = 0
        while x < canvas.width:
            run = 1
            while x + run < canvas.width and run < 255 and row[x + run] == row[x]:
                run += 1
            pixels += bytes([run, row[x] << 4 | row[x]])
            x += run
        pixels += b"\0\0"  # end of the row
    pixels[-1] = 1  # the last row's end is the end of the bitmap
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 4, 2, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels


def ico_16_colours(canvas):
    """An icon file with one 32 x 32 image in the classic 16 colours (all it uses); uncovered pixels are
    transparent through the mask."""
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(canvas.height)):
        colour_row = bytearray(16)
        mask_row = bytearray(4)
        for x in range(canvas.width):
            value = canvas.pixels[y][x]
            if value is None:
                mask_row[x // 8] |= 0x80 >> (x % 8)
            else:
                colour_row[x // 2] |= value << 4 if x % 2 == 0 else value
        colour += colour_row
        mask += mask_row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    image = info + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    return directory + image


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "screens/art")
    out.mkdir(parents=True, exist_ok=True)
    (out / "logo.bmp").write_bytes(bmp_16_colours(logo()))
    (out / "setup.ico").write_bytes(ico_16_colours(icon()))


if __name__ == "__main__":
    main()
