#!/usr/bin/env python3
"""Writes the code-page file: Unicode character data (case forms, decompositions, combining marks)
from UnicodeData.txt and the byte tables of the device code pages from Python's codecs.

Layout (little-endian): u32 magic 0x1DEADBEE, u32 character count C, u32 auxiliary word count A,
u32 page count P; C records {u8 flags, u8 combining, u8 0, u8 0, u32 aux index}; A int32 words;
P pages {64-byte name, 256 int32 code points}. flags: low 4 bits = decomposition length,
0x20 = has an upper-case form, 0x40 = has a lower-case form. aux[i] = upper, aux[i+1] = lower,
aux[i+2..] = decomposition.
"""
import struct
import sys

CHARACTER_COUNT = 0x10000
PAGES = [
    ("ascii", "ascii"),
    ("8859-1", "latin_1"),
    ("8859-15", "iso8859_15"),
    ("cp1252", "cp1252"),
    ("cp437", "cp437"),
    ("cp850", "cp850"),
    ("cp858", "cp858"),
    ("cp860", "cp860"),
]


def read_characters(path):
    characters = {}
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            if code >= CHARACTER_COUNT:
                continue
            decomposition = [int(part, 16) for part in fields[5].split() if not part.startswith("<")]
            upper = int(fields[12], 16) if fields[12] else 0
            lower = int(fields[13], 16) if fields[13] else 0
            combining = fields[2].startswith("M")
            characters[code] = (upper, lower, decomposition[:15], combining)
    return characters


def page_table(codec):
    table = []
    for byte in range(256):
        try:
            text = bytes([byte]).decode(codec)
            table.append(ord(text) if len(text) == 1 else 0)
        except UnicodeDecodeError:
            table.append(0)
    return table


def main():
    source, target = sys.argv[1], sys.argv[2]
    characters = read_characters(source)
    aux = [0, 0]  # shared block for characters without any data
    records = bytearray()
    for code in range(CHARACTER_COUNT):
        upper, lower, decomposition, combining = characters.get(code, (0, 0, [], False))
        flags = len(decomposition) | (0x20 if upper else 0) | (0x40 if lower else 0)
        index = 0
        if upper or lower or decomposition:
            index = len(aux)
            aux += [upper, lower] + decomposition
        records += struct.pack("<BBBBI", flags, 1 if combining else 0, 0, 0, index)
    out = bytearray(struct.pack("<IIII", 0x1DEADBEE, CHARACTER_COUNT, len(aux), len(PAGES)))
    out += records
    out += struct.pack("<%di" % len(aux), *aux)
    for name, codec in PAGES:
        out += name.encode("ascii").ljust(64, b"\0")
        out += struct.pack("<256i", *page_table(codec))
    with open(target, "wb") as file:
        file.write(out)


if __name__ == "__main__":
    main()
