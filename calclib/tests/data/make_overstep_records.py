#!/usr/bin/env python3
"""Fixed 2048-byte overstep records, written with struct from the offset table
of the record, and the description hash, for the stored-overstep tests.

  make_overstep_records.py FOLDER     writes golden.bin, v0.bin ... v3.bin,
                                      neg.bin and damaged.bin into FOLDER
  make_overstep_records.py --hash F   prints the 64-bit FNV-1a over the UTF-16
                                      code units of the UTF-8 text in file F
"""
import os
import struct
import sys

SIZE = 2048


def fnv1a16(text):
    h = 0xcbf29ce484222325
    data = text.encode('utf-16-le')
    for i in range(0, len(data), 2):
        unit = data[i] | data[i + 1] << 8
        h ^= unit
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def text(buf, offset, size, value, terminate=True):
    units = value.encode('utf-16-le')
    assert len(units) <= size - (2 if terminate else 0)
    buf[offset:offset + len(units)] = units
    if terminate:
        buf[offset + len(units):offset + len(units) + 2] = b'\0\0'


def raw_units(buf, offset, units):
    for i, u in enumerate(units):
        struct.pack_into('<H', buf, offset + 2 * i, u)


def packed(buf, offset, speeds):
    """speeds: {category: speed} for categories 0..9 (bit = 1 << category)."""
    mask = 0
    words = []
    for c in sorted(speeds):
        mask |= 1 << c
        words.append(speeds[c] & 0xFFFF)
    struct.pack_into('<HH', buf, offset, mask & 0xFFFF, mask >> 16)
    for i, w in enumerate(words):
        struct.pack_into('<H', buf, offset + 4 + 2 * i, w)


def common(buf, version):
    struct.pack_into('<ddd', buf, 0, 1012.0, 1010.0, 1016.0)
    struct.pack_into('<q', buf, 24, 5)
    struct.pack_into('<dddQ', buf, 32, 12.5, 25.0, 4.0, 3)
    struct.pack_into('<q', buf, 1760, version)


def golden():
    b = bytearray(SIZE)
    common(b, 3)
    text(b, 64, 512, '5 км 12 м (1012.00) зПр.лв  25 4   ис м')
    text(b, 576, 512, 'ис\tм')
    text(b, 1088, 64, 'зПр.лв')
    packed(b, 1152, {0: 120, 1: 80})
    struct.pack_into('<qqqq', b, 1200, 1, 2, 150, 1)
    struct.pack_into('<BhBb', b, 1232, 1, 2, 1, 1)
    text(b, 1248, 512, 'Близкое к предельному')
    packed(b, 1768, {0: 60, 1: 80})
    packed(b, 1816, {0: 100, 1: 80})
    struct.pack_into('<IiiidBB', b, 1864, 0x1000005, 100, 105, 110, 1520.0, 1, 1)
    struct.pack_into('<ff', b, 1896, 650.0, -35.0)
    text(b, 1904, 64, 'з')
    struct.pack_into('<id', b, 1968, -1, 1770000000.5)
    return b


def old(version):
    b = bytearray(SIZE)
    common(b, version)
    text(b, 64, 512, 'старое описание')
    if version == 0:
        # Passenger, freight, empty freight; then the restriction set.
        struct.pack_into('<qqqqqq', b, 1152, 100, 80, -5, 60, 1 << 33, 70)
        text(b, 1088, 64, 'Пр ис')
    else:
        struct.pack_into('<qqqqqq', b, 1152, 100, 80, 70, 60, 80, 70)
        struct.pack_into('<qqqq', b, 1768, 200, 160, 180, 140)
        text(b, 1088, 64, 'нет такого')
        struct.pack_into('<B', b, 1232, 1)
        text(b, 1248, 512, 'причина')
    struct.pack_into('<h', b, 1233, 3)
    return b


def newer(version):
    b = bytearray(SIZE)
    common(b, version)
    packed(b, 1152, {0: 140, 1: 90, 4: 200})
    packed(b, 1768, {0: 100, 1: 90, 4: 160})
    packed(b, 1816, {0: 60, 7: 120})
    struct.pack_into('<I', b, 1864, 13)
    struct.pack_into('<h', b, 1233, 7)  # no such code: index 0
    return b


def negative():
    b = bytearray(SIZE)
    common(b, -1)
    packed(b, 1152, {0: 140})
    packed(b, 1768, {0: 100})
    return b


def damaged():
    b = bytearray(SIZE)
    common(b, 3)
    # A description filling its field without the zero unit, then the first
    # unit of the comment field.
    raw_units(b, 64, [0x0430] * 256)
    # A comment with an unpaired high surrogate.
    raw_units(b, 576, [0x0061, 0xD834, 0x0062])
    # A prefix of 32 units without its zero unit.
    raw_units(b, 1904, [0x0431] * 32)
    # Every mask bit of the last speed field: 14 categories read, 16 words.
    struct.pack_into('<HH', b, 1816, 0xFFFF, 0xFFFF)
    raw_units(b, 1820, range(1, 15))
    return b


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--hash':
        with open(sys.argv[2], encoding='utf-8') as f:
            print(fnv1a16(f.read()))
        return
    folder = sys.argv[1]
    files = {'golden.bin': golden(), 'v0.bin': old(0), 'v1.bin': old(1),
             'v2.bin': newer(2), 'v3.bin': newer(3), 'neg.bin': negative(),
             'damaged.bin': damaged()}
    for name, data in files.items():
        assert len(data) == SIZE
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
