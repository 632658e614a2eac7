"""Writes the remote panel's script into the program: src/net/panel/web/nrp.js as the member
"nrp.js" of a gzip-compressed cpio archive (new ASCII format), given as the byte array
kPanelScriptArchive of a C++ header.

    embed_script.py SCRIPT HEADER
"""
import gzip
import sys


def cpio_member(name, data):
    encoded = name.encode() + b"\0"
    fields = [0, 0o100644, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0]
    header = b"070701" + b"".join(b"%08X" % value for value in fields)
    entry = header + encoded
    entry += b"\0" * (-len(entry) % 4)
    return entry + data + b"\0" * (-len(data) % 4)


def main():
    script, header = sys.argv[1:3]
    with open(script, "rb") as f:
        data = f.read()
    archive = cpio_member("nrp.js", data) + cpio_member("TRAILER!!!", b"")
    packed = gzip.compress(archive, mtime=0)
    lines = [", ".join("0x%02x" % b for b in packed[i:i + 16]) for i in range(0, len(packed), 16)]
    text = ("// Made by the build from src/net/panel/web/nrp.js.\n"
            "inline constexpr unsigned char kPanelScriptArchive[] = {\n" + ",\n".join(lines) + "};\n")
    try:
        with open(header) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(header, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
