#!/usr/bin/env python3
"""Writes the help file config/orvtsc00.900 from help_pages.txt.

The file is the text form: a little-endian 32-bit line count, then that many NUL-terminated
lines, the whole scrambled like every help file the till reads.
"""
import struct
import sys

PLAIN = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "
SCRAMBLED = b"qWe RtYuIoPaSdFgHjKlZxCvBnMmNbVcXzLkJhGfDsApOiUyTrEwQ"
MASK = 0x5A
MAX_TEXT = 55
MAX_TITLE = 63
MAX_LINKS = 8


def scramble(data: bytes) -> bytes:
    table = bytes.maketrans(PLAIN, SCRAMBLED)
    return bytes(b ^ MASK for b in data.translate(table))


def read_lines(path: str) -> list:
    lines, codes, links, problems = [], set(), {}, []
    current = None
    with open(path, encoding="ascii") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if line.startswith(";"):
                continue
            if line.startswith("@"):
                code_text, _, title = line[1:].partition(" ")
                current = int(code_text)
                if current in codes:
                    problems.append(f"{where}: page {current} twice")
                codes.add(current)
                links[current] = []
                if len(title) > MAX_TITLE:
                    problems.append(f"{where}: title longer than {MAX_TITLE}")
            elif line.startswith("#"):
                if current is None:
                    problems.append(f"{where}: link before any page")
                else:
                    links[current].append(int(line[1:]))
            elif len(line) > MAX_TEXT:
                problems.append(f"{where}: {len(line)} characters, at most {MAX_TEXT}")
            lines.append(line.encode("ascii"))
    for code, targets in links.items():
        if len(targets) > MAX_LINKS:
            problems.append(f"page {code}: more than {MAX_LINKS} links")
        for target in targets:
            if target not in codes:
                problems.append(f"page {code}: link to missing page {target}")
    if problems:
        sys.exit("\n".join(problems))
    return lines


def main() -> None:
    source, output = sys.argv[1], sys.argv[2]
    lines = read_lines(source)
    plain = struct.pack("<i", len(lines)) + b"".join(line + b"\0" for line in lines)
    with open(output, "wb") as out:
        out.write(scramble(plain))


if __name__ == "__main__":
    main()
