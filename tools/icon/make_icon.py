#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Penwick's icon, an open journal with a quill on a round badge.
Standard library only: shapes are polygons filled by scanline at 4x4 samples
per pixel, then averaged; the scalable icon is the same polygons as SVG paths.

Usage: tools/icon/make_icon.py [output.png] [size]
       tools/icon/make_icon.py --all   (assets/images/icon.png, packaging/icons/)
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SS = 4  # samples per pixel along each axis
BASE = 256.0  # the drawing's own coordinate range

# Colour table; index 0 is transparent.
PALETTE = [
    (0, 0, 0, 0),
    (0x31, 0x42, 0x49, 255),  # 1 badge, the window's panel colour
    (0x4A, 0x5E, 0x66, 255),  # 2 badge ring
    (0x1C, 0x27, 0x2B, 255),  # 3 book cover, darker than the window
    (0xE0, 0xFB, 0xFC, 255),  # 4 left page, the primary colour
    (0xC8, 0xE4, 0xE7, 255),  # 5 right page, in the spine's shade
    (0x8F, 0xA9, 0xB3, 255),  # 6 written lines
    (0x25, 0x32, 0x37, 255),  # 7 spine, quill shaft
    (0x7F, 0xC8, 0xD0, 255),  # 8 feather
    (0x5F, 0xA8, 0xB2, 255),  # 9 feather's shaded half
]


def circle(cx, cy, r, n=180):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def curve(p0, p1, p2, n=24):
    """Quadratic Bezier from p0 to p2 pulled towards p1."""
    pts = []
    for i in range(n + 1):
        t = i / n
        a, b, c = (1 - t) ** 2, 2 * (1 - t) * t, t * t
        pts.append((a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1]))
    return pts


def page(spine_top, spine_bottom, outer_top, outer_bottom, sag):
    """A page whose top and bottom edges sag towards the spine."""
    top = curve(spine_top, ((spine_top[0] + outer_top[0]) / 2, outer_top[1] + sag), outer_top)
    bottom = curve(outer_bottom, ((spine_bottom[0] + outer_bottom[0]) / 2, outer_bottom[1] + sag), spine_bottom)
    return top + bottom


def stroke(a, b, width):
    """A straight line of the given width, as a quadrilateral."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(a[0] + nx, a[1] + ny), (b[0] + nx, b[1] + ny), (b[0] - nx, b[1] - ny), (a[0] - nx, a[1] - ny)]


def feather(nib, tip, width, side, n=40):
    """One half of a feather's vane between nib and tip; side is +1 or -1."""
    dx, dy = tip[0] - nib[0], tip[1] - nib[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy * side, ux * side
    pts = [nib]
    start = 0.22  # the bare quill near the nib
    for i in range(n + 1):
        t = start + (1 - start) * i / n
        s = (t - start) / (1 - start)
        w = width * math.sin(math.pi * s) ** 0.7 * (1 - 0.35 * s)
        pts.append((nib[0] + ux * length * t + nx * w, nib[1] + uy * length * t + ny * w))
    pts.append(tip)
    return pts


def shapes(size=BASE):
    out = [(2, circle(128, 128, 122)), (1, circle(128, 128, 114))]
    # The closed cover under the pages gives the book its thickness.
    out.append((3, page((128, 104), (128, 200), (38, 92), (38, 186), 6) + page((128, 200), (128, 104), (218, 186), (218, 92), 6)[::-1]))
    out.append((4, page((128, 96), (128, 190), (44, 82), (44, 176), 10)))
    out.append((5, page((128, 96), (128, 190), (212, 82), (212, 176), 10)))
    # Below 32 px the written lines are only noise on the page.
    for i, (x0, x1) in enumerate([(60, 114), (60, 108), (60, 116), (60, 96)] if size >= 32 else []):
        y = 106 + i * 16
        out.append((6, stroke((x0, y + (x0 - 44) * 0.05), (x1, y - 1), 4)))
    out.append((7, stroke((128, 94), (128, 192), 3)))
    nib, tip = (146, 172), (214, 46)
    out.append((8, feather(nib, tip, 24, +1)))
    out.append((9, feather(nib, tip, 20, -1)))
    out.append((7, stroke(nib, ((nib[0] + tip[0] * 3) / 4, (nib[1] + tip[1] * 3) / 4), 2.5)))
    return out


def fill(grid, n, polygon, colour):
    """Even-odd scanline fill of one polygon into the sample grid."""
    scale = n / BASE
    pts = [(x * scale, y * scale) for x, y in polygon]
    ys = [p[1] for p in pts]
    edges = list(zip(pts, pts[1:] + pts[:1]))
    for row in range(max(0, int(min(ys))), min(n, int(max(ys)) + 1)):
        y = row + 0.5
        xs = []
        for (x0, y0), (x1, y1) in edges:
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[::2], xs[1::2]):
            lo, hi = max(0, int(round(a))), min(n, int(round(b)))
            if hi > lo:
                grid[row * n + lo: row * n + hi] = bytes([colour]) * (hi - lo)


def render(size):
    n = size * SS
    grid = bytearray(n * n)
    for colour, polygon in shapes(size):
        fill(grid, n, polygon, colour)
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SS):
                base = (py * SS + sy) * n + px * SS
                for c in grid[base: base + SS]:
                    cr, cg, cb, ca = PALETTE[c]
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a:
                row += bytes([r // a, g // a, b // a, a // (SS * SS)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(data)


def write_svg(path):
    paths = []
    for colour, polygon in shapes():
        r, g, b, _ = PALETTE[colour]
        d = "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in polygon) + " Z"
        paths.append(f'  <path fill="#{r:02x}{g:02x}{b:02x}" fill-rule="evenodd" d="{d}"/>')
    size = int(BASE)
    Path(path).write_text(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
        + "\n".join(paths) + "\n</svg>\n")


# The hicolor theme's sizes that desktops ask for.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def main():
    root = Path(__file__).resolve().parents[2]
    if sys.argv[1:] == ["--all"]:
        write_png(root / "assets" / "images" / "icon.png", 256, render(256))
        icons = root / "packaging" / "icons"
        icons.mkdir(exist_ok=True)
        write_svg(icons / "icon.svg")
        for size in ICON_SIZES:
            write_png(icons / f"icon-{size}.png", size, render(size))
        return
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets" / "images" / "icon.png"
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    write_png(out, size, render(size))


if __name__ == "__main__":
    main()
