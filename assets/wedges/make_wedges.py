"""Writes a card-reader wedge definition from its source: the text \\xFE stands for the byte 0xFE
that marks a suffix token (the definition is in the program's 8-bit code page)."""
import sys

source, target = sys.argv[1], sys.argv[2]
with open(source, "rb") as f:
    data = f.read()
with open(target, "wb") as f:
    f.write(data.replace(b"\\xFE", b"\xfe"))
