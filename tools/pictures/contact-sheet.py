#!/usr/bin/env python3
"""Lays out every rendered picture of the build on one page, to be looked at.

Usage: contact-sheet.py PICTURES_DIR OUTPUT.png

PICTURES_DIR is the folder the build renders into (build/windows/pictures).
For each state image: the 16-pixel rendering enlarged six times (pixels kept
square), then the 16, 20, 24 and 32 pixel renderings at their true size on a
light and on a dark background (list view and a dark task bar).  Then the
program icon at every size, the logo at 1x and 2x, and the splash picture.
The page is an SVG (pictures embedded) that rsvg-convert turns into the PNG.
"""
import base64
import os
import struct
import subprocess
import sys
import tempfile
import zlib

STATE_COUNT = 19
STATE_SIZES = (16, 20, 24, 32)
ICON_SIZES = (16, 20, 24, 32, 48, 64, 256)
ZOOM = 6
LIGHT, DARK = "#ffffff", "#1e2a3a"


def read_png(path):
    """Reads an 8-bit RGBA or RGB, non-interlaced PNG (what rsvg-convert writes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB(A) without interlacing is read here")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        if channels == 3:
            line = bytearray(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        rows.append(line)
        previous = line if channels == 4 else bytearray(raw[start + 1:start + 1 + stride])
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def enlarge(source, target, zoom):
    width, height, rows = read_png(source)
    big = []
    for row in rows:
        line = b"".join(bytes(row[x * 4:x * 4 + 4]) * zoom for x in range(width))
        big.extend([line] * zoom)
    write_png(target, width * zoom, height * zoom, big)


class Page:
    def __init__(self):
        self.items = []

    def image(self, path, x, y, width, height):
        # Embedded: librsvg loads no file from outside the page's own folder.
        data = base64.b64encode(open(path, "rb").read()).decode()
        self.items.append(f'<image x="{x}" y="{y}" width="{width}" height="{height}" '
                          f'xlink:href="data:image/png;base64,{data}"/>')

    def rect(self, x, y, width, height, fill):
        self.items.append(f'<rect x="{x}" y="{y}" width="{width}" height="{height}" fill="{fill}"/>')

    def text(self, x, y, words, size=11):
        self.items.append(f'<text x="{x}" y="{y}" font-family="DejaVu Sans" font-size="{size}">{words}</text>')

    def svg(self, width, height):
        return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                f'width="{width}" height="{height}"><rect width="{width}" height="{height}" fill="#d8d8d8"/>'
                + "".join(self.items) + "</svg>")


def main(folder, output):
    folder = os.path.abspath(folder)
    page = Page()
    work = tempfile.mkdtemp(prefix="contact-sheet-")
    cell_width, cell_height, per_band = 112, 196, 10
    strip = sum(STATE_SIZES) + 2 * (len(STATE_SIZES) + 1)
    for index in range(STATE_COUNT):
        x = 10 + (index % per_band) * cell_width
        y = 10 + (index // per_band) * cell_height
        page.text(x, y + 11, f"{index}")
        big = os.path.join(work, f"state-{index:02}.png")
        enlarge(os.path.join(folder, f"state-{index:02}-16.png"), big, ZOOM)
        page.rect(x, y + 16, 16 * ZOOM, 16 * ZOOM, LIGHT)
        page.image(big, x, y + 16, 16 * ZOOM, 16 * ZOOM)
        for row, background in enumerate((LIGHT, DARK)):
            top = y + 16 + 16 * ZOOM + 4 + row * 36
            page.rect(x, top, strip, 36, background)
            left = x + 2
            for size in STATE_SIZES:
                page.image(os.path.join(folder, f"state-{index:02}-{size}.png"), left, top + 2, size, size)
                left += size + 2

    y = 10 + 2 * cell_height + 10
    page.text(10, y + 11, "program icon")
    big = os.path.join(work, "program.png")
    enlarge(os.path.join(folder, "program-16.png"), big, ZOOM)
    page.rect(10, y + 16, 16 * ZOOM, 16 * ZOOM, LIGHT)
    page.image(big, 10, y + 16, 16 * ZOOM, 16 * ZOOM)
    for row, background in enumerate((LIGHT, DARK)):
        left, top = 10 + 16 * ZOOM + 10 + row * 506, y + 16
        page.rect(left, top, 496, 260, background)
        for size in ICON_SIZES:
            page.image(os.path.join(folder, f"program-{size}.png"), left + 2, top + 2, size, size)
            left += size + 4

    y += 16 + 260 + 20
    page.text(10, y + 11, "logo 1x and 2x, on light and dark")
    for row, background in enumerate((LIGHT, DARK)):
        left = 10 + row * 200
        page.rect(left, y + 16, 190, 120, background)
        page.image(os.path.join(folder, "logo-100.png"), left + 4, y + 20, 56, 55)
        page.image(os.path.join(folder, "logo-200.png"), left + 70, y + 20, 112, 110)
    page.text(420, y + 11, "splash 1x")
    page.image(os.path.join(folder, "splash-100.png"), 420, y + 16, 400, 206)

    width, height = 10 + per_band * cell_width, y + 16 + 206 + 10
    sheet = os.path.join(work, "sheet.svg")
    with open(sheet, "w") as out:
        out.write(page.svg(max(width, 830), height))
    subprocess.run(["rsvg-convert", sheet, "-o", output], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
