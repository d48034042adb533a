#!/usr/bin/env python3
"""Draws the About box logo (logo.bmp, 300 x 100, 256-colour palette), the
program icon (vorlen.png, 64 x 64 RGBA) and the same icon drawn to scale
(vorlen.svg, from which the build makes the desktop's icons of every size)
with the standard library only.

Run from anywhere: python3 src/resources/draw_art.py
The output is deterministic, so the committed files can be redrawn and
compared byte for byte.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# 5 x 7 glyphs of the product's name.
GLYPHS = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "N": ["X...X", "XX..X", "XX..X", "X.X.X", "X..XX", "X..XX", "X...X"],
}


def lerp(a, b, t):
    return int(round(a + (b - a) * t))


def ramp(start, end, count):
    return [tuple(lerp(s, e, i / (count - 1)) for s, e in zip(start, end)) for i in range(count)]


# Palette: 0-127 the night-blue background, 128-191 the gold letters,
# 192-223 the shadow greys, 224-255 the crates' browns.
BLUE = ramp((8, 16, 48), (40, 96, 168), 128)
GOLD = ramp((255, 236, 140), (176, 112, 16), 64)
GREY = ramp((0, 0, 0), (60, 60, 80), 32)
BROWN = ramp((232, 176, 104), (96, 56, 24), 32)
PALETTE = BLUE + GOLD + GREY + BROWN
assert len(PALETTE) == 256


def text_mask(text, scale):
    """Pixels covered by `text` in the 5 x 7 font, one glyph column of gap."""
    cells = set()
    for n, ch in enumerate(text):
        for y, row in enumerate(GLYPHS[ch]):
            for x, bit in enumerate(row):
                if bit == "X":
                    for dy in range(scale):
                        for dx in range(scale):
                            cells.add(((n * 6 + x) * scale + dx, y * scale + dy))
    return cells, (len(text) * 6 - 1) * scale, 7 * scale


def crate(pixels, left, top, size):
    """A wooden crate: the picture of an archive that packs many files."""
    for y in range(top, top + size):
        for x in range(left, left + size):
            edge = x in (left, left + size - 1) or y in (top, top + size - 1)
            plank = (y - top) % (size // 4) == 0
            brace = abs((x - left) - (y - top)) <= 1
            t = (y - top) / size
            if edge or plank or brace:
                pixels[y][x] = 224 + 24 + int(t * 7)
            else:
                pixels[y][x] = 224 + int(t * 16)


def logo():
    width, height = 300, 100
    pixels = [[lerp(0, 127, (x + y) / (width + height)) for x in range(width)] for y in range(height)]
    crate(pixels, 14, 42, 40)
    crate(pixels, 40, 14, 36)
    crate(pixels, 58, 54, 32)
    mask, tw, th = text_mask("VORLEN", 5)
    left, top = 104, (height - th) // 2
    for x, y in mask:  # shadow first, then the letters over it
        if (x + 3, y + 3) not in mask:
            pixels[top + y + 3][left + x + 3] = 192 + 4
    for x, y in mask:
        pixels[top + y][left + x] = 128 + lerp(0, 63, y / (th - 1))
    return width, height, pixels


def write_bmp(path, width, height, pixels):
    stride = (width + 3) & ~3
    image = bytearray()
    for row in reversed(pixels):  # bottom-up
        image += bytes(row) + bytes(stride - width)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(image), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + image)


def icon():
    size = 64
    rgba = [[(0, 0, 0, 0)] * size for _ in range(size)]
    radius = 12
    for y in range(size):
        for x in range(size):
            cx = min(max(x, radius), size - 1 - radius)
            cy = min(max(y, radius), size - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                rgba[y][x] = BLUE[lerp(100, 20, y / (size - 1))] + (255,)
    mask, tw, th = text_mask("V", 7)
    left, top = (size - tw) // 2, (size - th) // 2
    for x, y in mask:
        if (x + 2, y + 2) not in mask:
            rgba[top + y + 2][left + x + 2] = GREY[2] + (255,)
    for x, y in mask:
        rgba[top + y][left + x] = GOLD[lerp(0, 63, y / (th - 1))] + (255,)
    return size, rgba


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def icon_svg():
    """The icon of icon() as shapes: the rounded square and its blue ramp, the
    letter's cells, their shadow under them, and the gold ramp down the letter."""
    size, radius = 64, 12
    mask, tw, th = text_mask("V", 7)
    left, top = (size - tw) // 2, (size - th) // 2
    cells = sorted((x, y) for x, y in mask if x % 7 == 0 and y % 7 == 0)

    def cells_path(dx, dy, fill):
        # One path, so that cells that touch leave no seam when scaled down.
        d = " ".join("M%d %dh7v7h-7z" % (left + x + dx, top + y + dy) for x, y in cells)
        return '<path fill="%s" d="%s"/>' % (fill, d)

    return "\n".join(
        [
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            % (size, size, size, size),
            "<defs>",
            '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (hex_colour(BLUE[100]), hex_colour(BLUE[20])),
            '<linearGradient id="gold" gradientUnits="userSpaceOnUse" x1="0" y1="%d" x2="0" y2="%d">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (top, top + th, hex_colour(GOLD[0]), hex_colour(GOLD[63])),
            "</defs>",
            '<rect width="%d" height="%d" rx="%d" fill="url(#sky)"/>' % (size, size, radius),
            cells_path(2, 2, hex_colour(GREY[2])),
            cells_path(0, 0, "url(#gold)"),
            "</svg>",
            "",
        ]
    )


def write_png(path, size, rgba):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rgba)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    write_bmp(os.path.join(HERE, "logo.bmp"), *logo())
    write_png(os.path.join(HERE, "vorlen.png"), *icon())
    with open(os.path.join(HERE, "vorlen.svg"), "w") as f:
        f.write(icon_svg())
