#!/usr/bin/env python3
# Independent reader of a ride folder's raw files: decodes each file with
# struct and compares it with the expected values listed one file per line:
#   name format value value ...        (format: one struct letter, or "fi")
# Prints "OK" or the first difference.
import struct, sys, os, math

folder, expected = sys.argv[1], sys.argv[2]
for line in open(expected):
    parts = line.split()
    if not parts:
        continue
    name, fmt, values = parts[0], parts[1], parts[2:]
    data = open(os.path.join(folder, name + ".tmp"), "rb").read()
    size = struct.calcsize("<" + fmt)
    if len(data) % size != 0:
        print("size", name, len(data)); sys.exit(0)
    got = [v for rec in struct.iter_unpack("<" + fmt, data) for v in rec]
    want = [float(v) if fmt in "fd" or fmt == "fi" else int(v) for v in values]
    if fmt == "fi":
        want = [float(v) if k % 2 == 0 else int(v) for k, v in enumerate(values)]
    if len(got) != len(want):
        print("count", name, len(got), len(want)); sys.exit(0)
    for k, (g, w) in enumerate(zip(got, want)):
        if g != w and not (isinstance(g, float) and math.isnan(g) and math.isnan(w)):
            print("value", name, k, g, w); sys.exit(0)
print("OK")
