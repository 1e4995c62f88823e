#!/usr/bin/env python3
"""Writes reference measurement files, independently of the C++ code.

  o5f_golden.py empty OUT
      a new file: the 1088-byte header and no block.
  o5f_golden.py two OUT VERSION T1A T2A T1C T2C
      the file the container test leaves: the block with an auxiliary value
      and the block without record fields (see base_data_file_test.cpp);
      T.. are the 16 time-stamp bytes of each block in hex.
"""
import struct
import sys
import zlib


def file_header():
    h = bytearray(1088)
    h[0:4] = b"O5F\0"
    struct.pack_into("<IIII", h, 4, 3, 64, 1, 1)
    struct.pack_into("<I", h, 28, 1020)
    return bytes(h)


def checksum(data):
    # CRC-32 with the register starting at 0 and no final inversion.
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def block(btype, data, flags, records, record_size, value_type, channel, aux, t1, t2, version):
    h = bytearray(128)
    struct.pack_into("<IIIIII", h, 0, 128, len(data), btype, flags, records, record_size)
    struct.pack_into("<I", h, 28, value_type)
    struct.pack_into("<I", h, 36, channel)
    h[40:56] = t1
    h[56:72] = t2
    struct.pack_into("<I", h, 76, checksum(data))
    struct.pack_into("<I", h, 88, aux)
    v = version.encode("ascii")[:17]
    h[93:93 + len(v)] = v
    h[120:128] = b"DATABLK\0"
    return bytes(h) + data


def main():
    kind, out = sys.argv[1], sys.argv[2]
    content = file_header()
    if kind == "two":
        version = sys.argv[3]
        t = [bytes.fromhex(x) for x in sys.argv[4:8]]
        floats = struct.pack("<4f", 1.5, -2.0, 3.25, 0.0)
        # Four floats on channel 7 with the auxiliary value 42.
        content += block(5, floats, 0xE0 | 0x400 | 0x1 | 0x2 | 0x8, 4, 4, 0, 7, 42, t[0], t[1], version)
        # Raw bytes without record fields; value type 10 is not stored.
        content += block(9, b"hello, o5f", 0xE0, 0, 0, 0, 0, 0, t[2], t[3], version)
    with open(out, "wb") as f:
        f.write(content)


if __name__ == "__main__":
    main()
