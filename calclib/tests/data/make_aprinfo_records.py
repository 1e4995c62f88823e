#!/usr/bin/env python3
"""Writes aprinfo_records.bin: a km, a switch, a temporary speed restriction
and a plan curve in the binary form of the a-priori records, one after the
other, built field by field with struct (little-endian, no padding)."""
import os
import struct

TEXT, SPEEDS, LIST = 0xABECAE13, 0xABECAE02, 0xABECAE03


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<II", TEXT, len(b)) + b


def speeds_all(v):
    # Every one of the 14 categories set: mask 0x3FFF, one word each, zeros
    # up to the 18 reserved words.
    words = [0x3FFF, 0] + [v] * 14
    words += [0] * (18 - len(words))
    return struct.pack("<II", SPEEDS, 18) + struct.pack("<18H", *words)


def section(sig, base, end):
    return struct.pack("<Idd", sig, base, end)


km = section(0xABECBD19, 1000.0, 1998.5) + struct.pack("<iff", 712, -998.5, 1.5)

switch = (section(0xABECBD20, 497.235, 530.598) + struct.pack("<Biidd", 1, 1, -1, 500.0, 528.048)
          + text("12") + text("1/11") + struct.pack("<I", 4000000000))

temp_speed = (section(0xABECBD17, 2500.0, 2750.0) + speeds_all(80) + struct.pack("<i", 12)
              + text("Ремонт пути") + text("РП"))

labels = [(3000.0, 0.0), (3100.0, 50.0)]
radius = (0xABECE701, 1000.0, 1530.0, 4.5, 3100.0, 3200.0, 3050.0, 3250.0)
plan_curve = (section(0xABECBD0F, 3000.0, 3400.0) + struct.pack("<Bq", 1, 77)
              + struct.pack("<II", LIST, len(labels))
              + b"".join(struct.pack("<Idf", 0xABECFC03, c, v) for c, v in labels)
              + struct.pack("<iddddd", -1, 3000.0, 3400.0, 2990.0, 3410.0, 12.5)
              + struct.pack("<II", LIST, 1) + struct.pack("<Iddddddd", *radius))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "aprinfo_records.bin"), "wb") as f:
    f.write(km + switch + temp_speed + plan_curve)
