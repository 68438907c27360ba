#!/usr/bin/env python3
"""Draws our two pictures that ship as payloads.

  payload/cursor/AppStarting.ani  busy cursor: an arrow with a small ring whose bright arc turns (8 frames)
  payload/icon/bsx.ico            icon of inquiry files: a page with a blue header band and "bsx" (16, 32, 48 px)

Standard library only. All geometry is integer arithmetic, so the bytes come out the same on every machine;
rerun after a change and commit the results (the build does not run Python).

usage: draw_cursor_and_icon.py [--out PAYLOAD_DIR] [--preview DIR]
"""

import argparse
import os
import struct
import zlib

TRANSPARENT = (0, 0, 0, 0)


def new_image(width, height):
    return [[TRANSPARENT] * width for _ in range(height)]


# ---------------------------------------------------------------------------
# Cursor

# Our arrow; its tip is the hot spot. B outline, W fill.
ARROW = [
    "B",
    "BB",
    "BWB",
    "BWWB",
    "BWWWB",
    "BWWWWB",
    "BWWWWWB",
    "BWWWWWWB",
    "BWWWWWWWB",
    "BWWWWWWWWB",
    "BWWWWWBBBBB",
    "BWWBWWB",
    "BWB BWWB",
    "BB  BWWB",
    "B    BWWB",
    "     BWWB",
    "      BB",
]
ARROW_ORIGIN = (1, 1)  # where the tip sits in the 32x32 picture
CURSOR_SIZE = 32
CURSOR_FRAMES = 8
CURSOR_JIFFIES = 6  # 1/60 s per frame

RING_CENTER = 192  # in 1/8 pixel: 24 px
RING_OUTER = 60  # 7.5 px
RING_INNER = 36  # 4.5 px
RING_TRACK = (128, 136, 150, 110)
RING_HEAD = (30, 120, 255)
RING_TAIL_ALPHA = (255, 170, 100)  # head and the two arcs behind it


def octant(ux, uy):
    """Octant 0..7 of a direction, clockwise from 12 o'clock; uy points up, neither coordinate is zero."""
    if ux > 0 and uy > 0:
        return 0 if ux < uy else 1
    if ux > 0:
        return 2 if -uy < ux else 3
    if uy < 0:
        return 4 if -ux < -uy else 5
    return 6 if uy < -ux else 7


def ring_sample(frame, sx, sy):
    dx = sx - RING_CENTER
    dy = sy - RING_CENTER
    dist2 = dx * dx + dy * dy
    if dist2 > RING_OUTER * RING_OUTER or dist2 < RING_INNER * RING_INNER:
        return TRANSPARENT
    behind = (frame - octant(dx, -dy)) % CURSOR_FRAMES
    if behind < len(RING_TAIL_ALPHA):
        return RING_HEAD + (RING_TAIL_ALPHA[behind],)
    return RING_TRACK


def draw_ring(image, frame):
    # 4x4 samples per pixel at odd 1/8 offsets, so no sample lies on an axis.
    for y in range(CURSOR_SIZE // 2, CURSOR_SIZE):
        for x in range(CURSOR_SIZE // 2, CURSOR_SIZE):
            sum_a = sum_r = sum_g = sum_b = 0
            for j in range(4):
                for i in range(4):
                    r, g, b, a = ring_sample(frame, 8 * x + 2 * i + 1, 8 * y + 2 * j + 1)
                    sum_a += a
                    sum_r += r * a
                    sum_g += g * a
                    sum_b += b * a
            if sum_a:
                image[y][x] = (
                    (2 * sum_r + sum_a) // (2 * sum_a),
                    (2 * sum_g + sum_a) // (2 * sum_a),
                    (2 * sum_b + sum_a) // (2 * sum_a),
                    (sum_a + 8) // 16,
                )


def draw_arrow(image):
    ox, oy = ARROW_ORIGIN
    colours = {"B": (0, 0, 0, 255), "W": (255, 255, 255, 255)}
    # A soft shadow one pixel down and right first, then the arrow over it.
    for y, row in enumerate(ARROW):
        for x, c in enumerate(row):
            if c in colours:
                image[oy + y + 1][ox + x + 1] = (0, 0, 0, 64)
    for y, row in enumerate(ARROW):
        for x, c in enumerate(row):
            if c in colours:
                image[oy + y][ox + x] = colours[c]


def cursor_frame(frame):
    image = new_image(CURSOR_SIZE, CURSOR_SIZE)
    draw_ring(image, frame)
    draw_arrow(image)
    return image


# ---------------------------------------------------------------------------
# Icon

OUTLINE = (90, 100, 112, 255)
PAGE = (255, 255, 255, 255)
FOLD = (216, 222, 230, 255)
BAND = (31, 111, 209, 255)
BAND_LIGHT = (74, 144, 226, 255)
TEXT = (27, 43, 64, 255)
RULE = (176, 186, 198, 255)
SHADOW = (0, 0, 0, 64)

GLYPHS_SMALL = {
    "b": ["X..", "X..", "XX.", "X.X", "XX."],
    "s": [".XX", "X..", ".X.", "..X", "XX."],
    "x": ["X.X", "X.X", ".X.", "X.X", "X.X"],
}
GLYPHS = {
    "b": ["X....", "X....", "XXXX.", "X...X", "X...X", "X...X", "XXXX."],
    "s": [".....", ".....", ".XXXX", "X....", ".XXX.", "....X", "XXXX."],
    "x": [".....", ".....", "X...X", ".X.X.", "..X..", ".X.X.", "X...X"],
}

# Per size: the page's left, right, top and bottom (inclusive), the folded corner, the header band's height,
# the glyphs with their scale and gap, the top of the text, and the rows of the gray rules.
ICON_LAYOUTS = {
    16: dict(left=1, right=13, top=0, bottom=14, fold=4, band=4,
             glyphs=GLYPHS_SMALL, scale=1, gap=1, text=7, rules=()),
    32: dict(left=3, right=27, top=1, bottom=29, fold=7, band=8,
             glyphs=GLYPHS, scale=1, gap=2, text=13, rules=(23, 26)),
    48: dict(left=4, right=42, top=2, bottom=44, fold=11, band=12,
             glyphs=GLYPHS, scale=2, gap=2, text=18, rules=(36, 40)),
}


def draw_icon(size):
    p = ICON_LAYOUTS[size]
    left, right, top, bottom, fold = p["left"], p["right"], p["top"], p["bottom"], p["fold"]
    corner = right - fold  # the fold starts here on the top edge
    image = new_image(size, size)

    def inside_page(x, y):
        return left <= x <= right and top <= y <= bottom and x - corner <= y - top

    for y in range(size):
        for x in range(size):
            if inside_page(x, y):
                continue
            # Shadow of the page's right and bottom edges.
            if inside_page(x - 1, y - 1) and (x == right + 1 or y == bottom + 1):
                image[y][x] = SHADOW

    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if not inside_page(x, y):
                continue
            edge = x in (left, right) or y in (top, bottom) or x - corner == y - top
            in_fold = x >= corner and y <= top + fold
            if edge:
                colour = OUTLINE
            elif in_fold:
                colour = OUTLINE if x == corner or y == top + fold else FOLD
            elif y <= top + p["band"]:
                colour = BAND_LIGHT if y == top + 1 else BAND
            elif y in p["rules"] and left + 2 < x < right - 2:
                colour = RULE
            else:
                colour = PAGE
            image[y][x] = colour

    glyphs, scale, gap = p["glyphs"], p["scale"], p["gap"]
    glyph_width = len(glyphs["b"][0]) * scale
    text_width = 3 * glyph_width + 2 * gap
    x0 = left + (right - left + 1 - text_width + 1) // 2
    for n, letter in enumerate("bsx"):
        gx = x0 + n * (glyph_width + gap)
        for row, bits in enumerate(glyphs[letter]):
            for col, bit in enumerate(bits):
                if bit != "X":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        image[p["text"] + row * scale + dy][gx + col * scale + dx] = TEXT
    return image


# ---------------------------------------------------------------------------
# File formats


def dib(image):
    """32-bpp BITMAPINFOHEADER image as icons and cursors hold it: bottom-up BGRA, then the AND mask."""
    height = len(image)
    width = len(image[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(image):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a)) if a else bytes(4)
    mask_stride = (width + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(image):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def icon_file(images, kind, hotspot=(0, 0)):
    """.ico (kind 1) or .cur (kind 2) holding the given square images."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for image in images:
        blob = dib(image)
        size = len(image)
        if kind == 2:
            planes_or_x, bits_or_y = hotspot
        else:
            planes_or_x, bits_or_y = 1, 32
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes_or_x, bits_or_y, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def ani_file(frames, hotspot, jiffies):
    info = chunk(b"INAM", b"AppStarting\0") + chunk(b"IART", b"QHKJ\0")
    anih = struct.pack("<9I", 36, len(frames), len(frames), CURSOR_SIZE, CURSOR_SIZE, 32, 1, jiffies, 1)
    icons = b"".join(chunk(b"icon", icon_file([f], 2, hotspot)) for f in frames)
    body = b"ACON" + chunk(b"LIST", b"INFO" + info) + chunk(b"anih", anih) + chunk(b"LIST", b"fram" + icons)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def png(image):
    """For looking at the drawings only; never shipped."""
    raw = b"".join(b"\0" + b"".join(bytes(px) for px in row) for row in image)

    def png_chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    head = struct.pack(">IIBBBBB", len(image[0]), len(image), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def scaled(image, factor):
    return [[px for px in row for _ in range(factor)] for row in image for _ in range(factor)]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, os.pardir, "payload"), help="payload folder")
    parser.add_argument("--preview", help="also write enlarged PNG previews into this folder")
    args = parser.parse_args()

    frames = [cursor_frame(n) for n in range(CURSOR_FRAMES)]
    icons = [draw_icon(size) for size in sorted(ICON_LAYOUTS)]
    write(os.path.join(args.out, "cursor", "AppStarting.ani"), ani_file(frames, ARROW_ORIGIN, CURSOR_JIFFIES))
    write(os.path.join(args.out, "icon", "bsx.ico"), icon_file(icons, 1))

    if args.preview:
        for n, frame in enumerate(frames):
            write(os.path.join(args.preview, "cursor_%d.png" % n), png(scaled(frame, 8)))
        for image in icons:
            write(os.path.join(args.preview, "bsx_%d.png" % len(image)), png(scaled(image, 96 // len(image) * 4)))


if __name__ == "__main__":
    main()
