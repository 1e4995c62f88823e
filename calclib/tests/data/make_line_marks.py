#!/usr/bin/env python3
"""Writes the data of an older line-mark block (block 22, version below 2)
with struct (little-endian, no padding) into the file given.

    make_line_marks.py OUT GROUP...
        GROUP = km/m,km/m,...   the way coordinates of one group's entries
        GROUP = !N              a head that promises N entries and has none

Each group is a 44-byte head (its entry count at offset 32) followed by its
12-byte entries: 4 unread bytes, the km (int32) and the metres (float32)."""
import struct
import sys


def group(text):
    if text.startswith("!"):
        head = bytearray(44)
        struct.pack_into("<i", head, 32, int(text[1:]))
        return bytes(head)
    entries = [e.split("/") for e in text.split(",")] if text else []
    head = bytearray(44)
    struct.pack_into("<i", head, 32, len(entries))
    out = bytes(head)
    for km, m in entries:
        out += struct.pack("<Iif", 0xDEADBEEF, int(km), float(m))
    return out


def main():
    with open(sys.argv[1], "wb") as f:
        for g in sys.argv[2:]:
            f.write(group(g))


main()
