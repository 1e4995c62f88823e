#!/usr/bin/env python3
# Writes the records of a control-area block (128 bytes each, packed
# little-endian fields at 0, 4, 12, 16, 24, 28, 30, 34 and 36, zeros from 40)
# as raw bytes: an independent writer of the stored form.
import struct
import sys

path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    for r in range(count):
        fields = struct.pack("<ididihfhf",
                             7 + r, 1.5 + r, -3 - r, 1234.25 * (r + 1), 20 + r,
                             -5 - r, 0.75 + r, 300 + r, -2.5 - r)
        assert len(fields) == 40
        out.write(fields + bytes(128 - 40))
