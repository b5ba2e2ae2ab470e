#!/usr/bin/env python3
"""Packs the code-layer catalogue folder (catalog.json, <id>.html, _lib.js, ...) into the
program's "QMC1" bundle: the entries laid out with their lengths, raw DEFLATE, then XORed with
the bundle keystream (an 8-bit state: the first byte of a pair takes state * 73 + 41, then the
state becomes 199 - state * 29 and keys the second)."""
import struct
import sys
import zlib
from pathlib import Path


def scramble(data: bytearray) -> None:
    state = 0xA7
    i = 0
    while i + 1 < len(data):
        first = (state * 73 + 41) & 0xFF
        state = (199 - state * 29) & 0xFF
        data[i] ^= first
        data[i + 1] ^= state
        i += 2
    if i < len(data):
        data[i] ^= (state * 73 + 41) & 0xFF


def main() -> int:
    folder, out = Path(sys.argv[1]), Path(sys.argv[2])
    entries = sorted(p for p in folder.iterdir() if p.is_file() and p.name != "README.md")
    content = bytearray(struct.pack("<I", len(entries)))
    for p in entries:
        name, text = p.name.encode(), p.read_bytes()
        text.decode("utf-8")
        content += struct.pack("<H", len(name)) + name + struct.pack("<I", len(text)) + text
    z = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    packed = bytearray(z.compress(bytes(content)) + z.flush())
    scramble(packed)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(b"QMC1" + struct.pack("<I", len(content)) + bytes(packed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
