#!/usr/bin/env python3
"""Writes the data of profile-mark blocks as an independent reference.

usage: make_profile_marks.py DIR
  DIR/marks_frames.bin  version 2: 64-byte records (frame u32, kind i32, height f32, 52 zero bytes)
  DIR/marks_way.bin     version 1: 16-byte records (km i32, metres f32, height f64)
"""
import struct
import sys

out = sys.argv[1]
frames = [(5, 1, 120.5), (20, 2, -33.25), (41, 1, 7.0)]
with open(out + "/marks_frames.bin", "wb") as f:
    for frame, kind, height in frames:
        f.write(struct.pack("<Iif", frame, kind, height) + bytes(52))
way = [(0, 110.0, 15.5), (0, 130.5, -2.0), (0, 5000.0, 1.0)]
with open(out + "/marks_way.bin", "wb") as f:
    for km, m, height in way:
        f.write(struct.pack("<ifd", km, m, height))
