#!/usr/bin/env python3
"""Writes the contactless logo the card terminals' receipts print: 44 x 54 dots, one bit per dot in a
two-colour palette (ink black, paper white), four arcs opening to the right as the payment mark."""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 44, 54


def ink(x, y):
    cx, cy = 6.0, HEIGHT / 2
    dx, dy = x + 0.5 - cx, y + 0.5 - cy
    r = math.hypot(dx, dy)
    if dx <= 0 or abs(math.degrees(math.atan2(dy, dx))) > 48:
        return False
    return any(abs(r - radius) <= 2.4 for radius in (9, 18, 27, 36))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png():
    rows = b""
    for y in range(HEIGHT):
        bits = [1 if ink(x, y) else 0 for x in range(WIDTH)]
        row = bytearray((WIDTH + 7) // 8)
        for x, bit in enumerate(bits):
            if bit:
                row[x // 8] |= 0x80 >> (x % 8)
        rows += b"\x00" + bytes(row)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 1, 3, 0, 0, 0)
    palette = bytes([255, 255, 255, 0, 0, 0])  # index 0 paper, 1 ink
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(png())
