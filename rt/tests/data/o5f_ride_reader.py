#!/usr/bin/env python3
"""Reads a measurement file on its own, with struct and the zstd program,
and prints what a converted ride is checked by, one item a line:

  frames=N                  the header's frame count
  range=K1 M1 K2 M2         the way range of the header
  move_direction=D          the header's direction of travel
  direction_code=TEXT       the header's direction code
  abs=COUNT RISING FIRST LAST PACKED
                            the absolute-coordinate block (type 11): values,
                            1 when every value is above the one before,
                            first and last value, 1 when stored packed
  packed=N                  the number of blocks stored packed
  array TYPE CHANNEL SHA1   every block of one record per frame, by type
                            and channel: the digest of its unpacked data

Blocks follow the 1088-byte header one after the other, each a 128-byte
header ("DATABLK\\0" at 120) and its stored data; packed data (flag 0x800)
are one zstd frame."""
import hashlib
import struct
import subprocess
import sys

FILE_HEADER = 1088
BLOCK_HEADER = 128
FLAG_RECORD_COUNT = 0x1
FLAG_RECORD_SIZE = 0x2
FLAG_PACKED = 0x800
ABS_COORD = 11


def text(data, offset, width):
    field = data[offset:offset + width]
    return field[:field.index(b"\0")].decode("utf-8")


def blocks(data):
    pos = FILE_HEADER
    while pos < len(data):
        h = data[pos:pos + BLOCK_HEADER]
        if len(h) < BLOCK_HEADER or h[120:128] != b"DATABLK\0":
            raise SystemExit("no block header at %d" % pos)
        stored, btype, flags, count, size = struct.unpack_from("<IIIII", h, 4)
        (channel,) = struct.unpack_from("<I", h, 36)
        payload = data[pos + BLOCK_HEADER:pos + BLOCK_HEADER + stored]
        if len(payload) != stored:
            raise SystemExit("block %d cut short" % btype)
        if flags & FLAG_PACKED:
            (unpacked,) = struct.unpack_from("<I", h, 84)
            payload = subprocess.run(["zstd", "-d", "-c", "-q"], input=payload,
                                     stdout=subprocess.PIPE, check=True).stdout
            if len(payload) != unpacked:
                raise SystemExit("block %d unpacks to %d, not %d" % (btype, len(payload), unpacked))
        if not flags & FLAG_RECORD_COUNT:
            count = 1
        if not flags & FLAG_RECORD_SIZE:
            size = len(payload)
        yield btype, channel, flags, count, size, payload
        pos += BLOCK_HEADER + stored


def main(path):
    data = open(path, "rb").read()
    if data[:4] != b"O5F\0":
        raise SystemExit("not a measurement file")
    (frames,) = struct.unpack_from("<i", data, 68)
    print("frames=%d" % frames)
    _, k1, m1, k2, m2 = struct.unpack_from("<iifif", data, 929)
    print("range=%d %g %d %g" % (k1, m1, k2, m2))
    print("move_direction=%d" % struct.unpack_from("<b", data, 100)[0])
    print("direction_code=%s" % text(data, 1009, 16))
    arrays = []
    packed = 0
    for btype, channel, flags, count, size, payload in blocks(data):
        packed += 1 if flags & FLAG_PACKED else 0
        if btype == ABS_COORD:
            values = [v for (v,) in struct.iter_unpack("<d", payload)]
            rising = all(b > a for a, b in zip(values, values[1:]))
            print("abs=%d %d %.3f %.3f %d" % (len(values), rising, values[0] if values else 0,
                                              values[-1] if values else 0,
                                              1 if flags & FLAG_PACKED else 0))
        if frames > 0 and count == frames:
            arrays.append((btype, channel, hashlib.sha1(payload).hexdigest()))
    print("packed=%d" % packed)
    for btype, channel, digest in sorted(arrays):
        print("array %d %d %s" % (btype, channel, digest))


if __name__ == "__main__":
    main(sys.argv[1])
