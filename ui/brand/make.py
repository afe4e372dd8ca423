#!/usr/bin/env python3
"""Writes the brand images' SVG sources (ui/brand/svg/), renders them to the
PNG files the UI embeds (ui/src/brand/) at their exact sizes with
rsvg-convert, and renders the program's icons (icons/) from the flat mark.

    python3 ui/brand/make.py

The PNG files are committed, so a build needs no renderer.
"""

import os
import struct
import subprocess
import sys
import zlib

from scene import (FONT, GREEN, INK, INK_SOFT, MUTED, ORANGE, ORANGE_SOFT, ORANGE_STRONG,
                   TINT, chip, figure, scene, text, wordmark)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "svg")
OUTPUT = os.path.join(HERE, "..", "src", "brand")
ICONS = os.path.join(HERE, "..", "..", "icons")


def svg(width, height, body, title, view=None):
    view = view or f"0 0 {width} {height}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="{view}"><title>{title}</title>{body}</svg>\n')


def backdrop(width, height, key):
    return (f'<defs><linearGradient id="bg-{key}" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="#FFFDFA"/><stop offset=".55" stop-color="{ORANGE_SOFT}"/>'
            f'<stop offset="1" stop-color="#FFD9BC"/></linearGradient>'
            f'<radialGradient id="glow-{key}" cx=".78" cy=".3" r=".45">'
            f'<stop offset="0" stop-color="{ORANGE}" stop-opacity=".18"/>'
            f'<stop offset="1" stop-color="{ORANGE}" stop-opacity="0"/></radialGradient></defs>'
            f'<rect width="{width}" height="{height}" fill="url(#bg-{key})"/>'
            f'<rect width="{width}" height="{height}" fill="url(#glow-{key})"/>')


# Where the scene's drawing lies inside its 1536 x 1024 box.
SCENE_BOX = (200, 160, 1170, 760)


def placed_scene(x, y, width, height):
    """The scene scaled to fit the rectangle, centred in it."""
    bx, by, bw, bh = SCENE_BOX
    scale = min(width / bw, height / bh)
    dx = x + (width - bw * scale) / 2 - bx * scale
    dy = y + (height - bh * scale) / 2 - by * scale
    return f'<g transform="translate({dx:.1f} {dy:.1f}) scale({scale:.4f})">{scene()}</g>'


def chips(x, y, labels, size):
    out, at = [], x
    for label in labels:
        piece, width = chip(at, y, label, size)
        out.append(piece)
        at += width + size * 0.6
    return "".join(out)


FLAT_MARK = (
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64" '
    'role="img" aria-labelledby="t d"><title id="t">Lumetra flat mark</title>'
    '<desc id="d">A simplified orange camera and package mark for small Lumetra surfaces.</desc>'
    + figure(outline=TINT) + "</svg>\n")


def images():
    """file stem -> (width, height, keeps alpha, SVG text)"""
    out = {}
    out["lumetra-logo"] = (768, 512, True, svg(768, 512, (
        f'<g transform="translate(254 28) scale(4)">{figure()}</g>'
        + wordmark(384, 420, 150, "middle")
        + text(384, 482, 34, "VIDEO ĐÓNG GÓI", MUTED, 700, "middle", 8)), "Lumetra"))
    out["lumetra-app-icon-square"] = (1024, 1024, True, svg(1024, 1024, (
        f'<defs><linearGradient id="icon" x1="0" y1="0" x2="1" y2="1">'
        f'<stop offset="0" stop-color="#FF8A33"/><stop offset="1" stop-color="{ORANGE_STRONG}"/>'
        f'</linearGradient></defs>'
        f'<rect x="64" y="64" width="896" height="896" rx="210" fill="url(#icon)"/>'
        f'<rect x="64" y="64" width="896" height="896" rx="210" fill="none" stroke="#fff" stroke-opacity=".25" stroke-width="6"/>'
        f'<g transform="translate(160 150) scale(11)">{figure(outline=TINT)}</g>'), "Lumetra app icon"))
    out["lumetra-hero-illustration-1"] = (1536, 1024, True, svg(
        1536, 1024, placed_scene(30, 20, 1476, 984), "Lumetra packing table"))
    out["lumetra-banner-ngang"] = (1983, 793, False, svg(1983, 793, (
        backdrop(1983, 793, "bh")
        + placed_scene(1040, 60, 880, 680)
        + f'<g transform="translate(120 110) scale(1.6)">{figure()}</g>'
        + wordmark(250, 180, 78)
        + text(120, 330, 64, "Quay video đóng gói", INK, 800)
        + text(120, 410, 64, "cho từng vận đơn", ORANGE_STRONG, 800)
        + text(120, 480, 30, "Bằng chứng rõ ràng cho mỗi kiện hàng, lưu ngay trên máy.", MUTED)
        + chips(120, 560, ["Quét mã vận đơn", "Ghép hai camera", "Tra cứu nhanh"], 26)),
        "Banner ngang Lumetra"))
    out["lumetra-banner-vuông"] = (1254, 1254, False, svg(1254, 1254, (
        backdrop(1254, 1254, "bs")
        + wordmark(627, 190, 120, "middle")
        + text(627, 280, 44, "Quay · Ghép · Tra cứu", INK_SOFT, 700, "middle")
        + placed_scene(90, 330, 1074, 790)
        + text(627, 1190, 36, "Video bằng chứng cho từng kiện hàng", MUTED, 600, "middle")),
        "Banner vuông Lumetra"))
    out["lumetra-poster-dọc"] = (1024, 1536, False, svg(1024, 1536, (
        backdrop(1024, 1536, "pd")
        + f'<g transform="translate(96 110) scale(1.7)">{figure()}</g>'
        + wordmark(232, 190, 84)
        + text(96, 330, 60, "Đóng gói có", INK, 800)
        + text(96, 405, 60, "bằng chứng", ORANGE_STRONG, 800)
        + placed_scene(60, 450, 904, 680)
        + steps(110, 1240, 30, vertical=True)),
        "Poster dọc Lumetra"))
    out["lumetra-poster-ngang"] = (1536, 1024, False, svg(1536, 1024, (
        backdrop(1536, 1024, "pn")
        + f'<g transform="translate(90 96) scale(1.5)">{figure()}</g>'
        + wordmark(206, 164, 72)
        + text(90, 300, 56, "Ba bước cho", INK, 800)
        + text(90, 370, 56, "mỗi kiện hàng", ORANGE_STRONG, 800)
        + steps(90, 470, 28, vertical=True)
        + placed_scene(650, 150, 830, 720)),
        "Poster ngang Lumetra"))
    out["lumetra-minibanner"] = (1717, 916, False, svg(1717, 916, (
        backdrop(1717, 916, "mb")
        + placed_scene(930, 90, 740, 740)
        + wordmark(110, 250, 96)
        + text(110, 350, 48, "Mỗi vận đơn một video", INK, 800)
        + text(110, 420, 30, "Ghi hình bàn đóng gói, lưu cục bộ,", MUTED)
        + text(110, 465, 30, "tìm lại trong vài giây.", MUTED)
        + chips(110, 540, ["Tiếng Việt", "Không cần mạng"], 26)),
        "Mini banner Lumetra"))
    return out


def steps(x, y, size, vertical=False):
    items = [("1", "Quét mã vận đơn"), ("2", "Quay khi đóng gói"), ("3", "Lưu và tra cứu")]
    out = []
    for i, (number, label) in enumerate(items):
        if vertical:
            cx, cy = x + size, y + i * size * 3.4
        else:
            cx, cy = x + size + i * size * 10.5, y
        out.append(f'<circle cx="{cx}" cy="{cy}" r="{size}" fill="{ORANGE}"/>')
        out.append(text(cx, cy + size * 0.36, size, number, "#ffffff", 800, "middle"))
        out.append(text(cx + size * 1.5, cy + size * 0.36, size, label, INK, 700))
    return "".join(out)


def png_colour_type(path):
    with open(path, "rb") as f:
        return f.read(26)[25]


def read_png_rgba(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert (depth, colour, interlace) == (8, 6, 0), (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for r in range(height):
        start = r * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, rows


def write_png_rgb(path, width, height, rows):
    """Writes the pixels without their alpha (the images are opaque)."""
    body = bytearray()
    for line in rows:
        body.append(0)
        for i in range(0, len(line), 4):
            body += line[i:i + 3]

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(body), 9)))
        f.write(chunk(b"IEND", b""))


def render(source, target, width, height):
    subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height),
                    "--output", target, source], check=True)


def main():
    os.makedirs(SOURCES, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)
    with open(os.path.join(OUTPUT, "lumetra-flat-mark.svg"), "w", encoding="utf-8") as f:
        f.write(FLAT_MARK)
    only = set(sys.argv[1:])
    for stem, (width, height, alpha, text_) in images().items():
        source = os.path.join(SOURCES, stem + ".svg")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text_)
        if only and stem not in only:
            continue
        target = os.path.join(OUTPUT, stem + ".png")
        render(source, target, width, height)
        if not alpha and png_colour_type(target) == 6:
            write_png_rgb(target, *read_png_rgba(target))
        print(f"{stem}.png {width}x{height}")
    # The program's icons: the app icon's rounded square at every size.
    icon_source = os.path.join(SOURCES, "lumetra-app-icon-square.svg")
    for size, name in [(16, "16x16"), (24, "24x24"), (32, "32x32"), (48, "48x48"),
                       (64, "64x64"), (128, "128x128"), (256, "128x128@2x")]:
        render(icon_source, os.path.join(ICONS, name + ".png"), size, size)


if __name__ == "__main__":
    main()
