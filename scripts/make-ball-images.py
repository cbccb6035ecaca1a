#!/usr/bin/env python3
"""Draws the ball images shipped in data/images: ten 128x128 RGBA PNGs, light on transparent,
so that the instrument's tint gives each voice its colour. Standard library only."""
import math
import os
import struct
import sys
import zlib

SIZE = 128


def png_bytes(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(row) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def render(shade):
    """shade(r, angle) -> (level 0..1, alpha 0..1) in the unit disc."""
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx = (x + 0.5) / SIZE * 2 - 1
            dy = (y + 0.5) / SIZE * 2 - 1
            r = math.hypot(dx, dy)
            angle = math.atan2(dy, dx)
            level, alpha = shade(r, angle) if r <= 1 else (0, 0)
            edge = max(0.0, min(1.0, (1 - r) * SIZE / 2))  # one-pixel soft rim
            level = max(0.0, min(1.0, level))
            alpha = max(0.0, min(1.0, alpha)) * edge
            value = int(level * 255)
            row += [value, value, value, int(alpha * 255)]
        pixels.append(row)
    return pixels


SHAPES = {
    "ball0.png": lambda r, a: (1 - 0.6 * r * r, 1),                                   # glowing disc
    "ball1.png": lambda r, a: (1, 1 if (r * 5) % 1 < 0.5 else 0.15),                   # target rings
    "ball2.png": lambda r, a: (1, 1 if math.cos(a * 5) > r * 2 - 1.2 else 0.1),        # flower
    "ball3.png": lambda r, a: (0.6 + 0.4 * math.cos(a * 8), 1),                         # pinwheel shading
    "ball4.png": lambda r, a: (1, 1 if abs(math.sin(a * 3 + r * 6)) > 0.4 else 0.1),    # spiral arms
    "ball5.png": lambda r, a: (1 - r, 1 - r * r),                                       # soft sphere
    "ball6.png": lambda r, a: (1, 1 if r > 0.7 else 0.25),                              # halo
    "ball7.png": lambda r, a: (1, 1 if math.cos(a * 4) * r < 0.35 else 0.1),            # cross
    "ball8.png": lambda r, a: (0.5 + 0.5 * math.sin(r * 20), 1),                        # ripples
    "ball9.png": lambda r, a: (1, 1 if (math.floor((a + math.pi) / math.pi * 6) % 2) else 0.2),  # segments
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "images")
    os.makedirs(folder, exist_ok=True)
    for name, shade in SHAPES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png_bytes(render(shade)))


if __name__ == "__main__":
    main()
