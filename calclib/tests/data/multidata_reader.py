#!/usr/bin/env python3
"""Decodes a standalone key-tree file ("MultiData000") on its own and prints
one line per entry: key, kind and value, separated by '|'. With --count-head
the file has no signature: a 4-byte entry count, then the entries (the
a-priori file of a ride directory)."""
import struct
import sys


def main(path, count_head=False):
    data = open(path, "rb").read()
    if count_head:
        (count,) = struct.unpack_from("<I", data, 0)
        pos = 4
    else:
        if data[:12] != b"MultiData000":
            sys.exit("bad signature")
        (count,) = struct.unpack_from("<I", data, 12)
        pos = 16

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return values

    def text():
        tag, n = take("<II")
        if tag == 0xABECAE13:
            return take("%ds" % n)[0].decode("utf-8")
        if tag == 0xABECAE01:
            return take("<%dH" % n) and data[pos - 2 * n:pos].decode("utf-16-le")
        raise ValueError("not a text: %x" % tag)

    def time():
        (tag,) = take("<I")
        assert tag == 0xABECAE04
        y, mo, _, d, h, mi, s, ms = take("<8H")
        return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (y, mo, d, h, mi, s, ms)

    out = []
    for _ in range(count):
        key = text()
        (tag,) = take("<I")
        if tag == 0xABECAE11:
            value = "double|%r" % take("<d")[0]
        elif tag == 0xABECAE10:
            value = "int|%d" % take("<q")[0]
        elif tag == 0xABECAE13 or tag == 0xABECAE01:
            pos -= 4
            value = "text|" + text()
        elif tag == 0xABECAE02:
            (words,) = take("<I")
            assert words == 18
            value = "speeds|" + take("36s")[0].hex()
        elif tag == 0xABECAE04:
            pos -= 4
            value = "time|" + time()
        elif tag == 0xABECAE12:
            km, m = take("<if")
            value = "coord|%d|%r" % (km, m)
        elif tag == 0xABECAE06:
            frame, number, kind = take("<IiI")
            mime = text()
            when = time()
            btag, n = take("<II")
            assert btag == 0xABECAE05
            value = "picture|%d|%d|%d|%s|%s|%s" % (
                frame, number, kind, mime, when, take("%ds" % n)[0].hex())
        else:
            raise ValueError("unknown tag %x" % tag)
        out.append("%s|%s" % (key, value))
    if pos != len(data):
        sys.exit("trailing bytes")
    sys.stdout.buffer.write(("\n".join(sorted(out)) + "\n").encode("utf-8"))


if sys.argv[1] == "--count-head":
    main(sys.argv[2], True)
else:
    main(sys.argv[1])
