#!/usr/bin/env python3
# Independent reader of a standalone "MultiData000" file: prints one line
# per entry, "key=value", in file order. Integers and texts as they are,
# times as seconds since 1970 of the stored local fields (no daylight
# saving), like the system reads them back.
import struct, sys, time

data = open(sys.argv[1], "rb").read()
assert data[:12] == b"MultiData000", "signature"
(count,) = struct.unpack_from("<I", data, 12)
pos = 16

def u32():
    global pos
    (v,) = struct.unpack_from("<I", data, pos)
    pos += 4
    return v

def text(tag):
    global pos
    assert tag == 0xABECAE13, hex(tag)
    n = u32()
    s = data[pos:pos + n].decode("utf-8")
    pos += n
    return s

for _ in range(count):
    key = text(u32())
    tag = u32()
    if tag == 0xABECAE10:
        (v,) = struct.unpack_from("<q", data, pos); pos += 8
    elif tag == 0xABECAE13:
        v = text(tag)
    elif tag == 0xABECAE04:
        y, mo, _wd, d, h, mi, s, _ms = struct.unpack_from("<8H", data, pos); pos += 16
        v = int(time.mktime((y, mo, d, h, mi, s, 0, 0, 0)))
    else:
        raise SystemExit("unknown tag %x" % tag)
    print("%s=%s" % (key, v))
assert pos == len(data), "trailing bytes"
