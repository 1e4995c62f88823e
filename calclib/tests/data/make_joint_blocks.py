#!/usr/bin/env python3
"""Writes the data of a joint-rating block (237) or a joint-defect block
(238) with struct (little-endian, no padding) into the file given.

    make_joint_blocks.py rating OUT RECORD...
        RECORD = dpp:sleeper:lkind:rkind:lrating2:rrating2:lrating1:rrating1:
                 lvert:lhor:rvert:rhor
        a side field "-" stands for an absent side (12345678); the four steps
        are floats. 128 bytes a record, zeros from byte 52.
    make_joint_blocks.py defect OUT RECORD...
        RECORD = frame:side:v1:...:v11, 76 bytes a record, 20 zero bytes at
        its end.
A RECORD that starts with "!" gets a wrong signature."""
import struct
import sys

RATING_SIGNATURE = 0xABECAE08
DEFECT_SIGNATURE = 0xABECAE09
ABSENT = 12345678


def signature(text, good):
    return (good ^ 0xFF, text[1:]) if text.startswith("!") else (good, text)


def rating(text):
    sig, text = signature(text, RATING_SIGNATURE)
    f = text.split(":")
    ints = [ABSENT if v == "-" else int(v) for v in f[:8]]
    record = struct.pack("<I", sig) + struct.pack("<Ii6i", ints[0], ints[1], *ints[2:8])
    record += struct.pack("<4f", *(float(v) for v in f[8:12]))
    return record.ljust(128, b"\0")


def defect(text):
    sig, text = signature(text, DEFECT_SIGNATURE)
    f = text.split(":")
    record = struct.pack("<IIi", sig, int(f[0]), int(f[1]))
    record += struct.pack("<11f", *(float(v) for v in f[2:13]))
    return record + b"\0" * 20


def main():
    kind, out, records = sys.argv[1], sys.argv[2], sys.argv[3:]
    make = rating if kind == "rating" else defect
    with open(out, "wb") as f:
        for r in records:
            f.write(make(r))


if __name__ == "__main__":
    main()
