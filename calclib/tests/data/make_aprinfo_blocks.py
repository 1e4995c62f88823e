#!/usr/bin/env python3
"""Writes the binary a-priori blocks of versions 1 and 2 that the block tests
read, each built field by field with struct (little-endian, no padding), into
the folder given as the only argument. Texts of version 1 are CP1251."""
import os
import struct
import sys

TAG = b"APRINFO "
TEXT, TIME, LIST = 0xABECAE13, 0xABECAE04, 0xABECAE03
DATE = (2024, 3, 2, 5, 0, 0, 0, 0)


def fixed(text, size):
    b = text.encode("cp1251") if isinstance(text, str) else text
    return b[:size].ljust(size, b"\0")


# --- version 1

def v1_header(dirnum=0, dirname="Синегорск - Краснолесье", waycode="1", wayname="1 главный",
              dircode="12001", base=0.0, end=3000.0):
    h = (TAG + struct.pack("<i", 1) + struct.pack("<dd", base, end) + b"\0" * 4
         + struct.pack("<i", dirnum) + fixed(dirname, 81) + b"\0" * 7
         + struct.pack("<iifif", 20, 1, 0.0, 3, 1000.0) + fixed(waycode, 4) + b"\0" * 4
         + fixed(wayname, 32) + struct.pack("<8H", *DATE) + fixed(dircode, 8) + b"\0" * 48)
    assert len(h) == 256
    return h


def chunk(code, count, body=b""):
    return struct.pack("<ii", code, count) + body


END1 = struct.pack("<i", 255)


def km_chunk(kms):
    return chunk(100, len(kms), b"\0" * 4 + b"".join(struct.pack("<ddii", *k) for k in kms))


def station(base, end, name, reverse, length):
    return (struct.pack("<ddB", base, end, 1) + struct.pack("<i", length)
            + fixed(name, length) + fixed(reverse, length))


def combined(base, end, entries):
    body = struct.pack("<ddB", base, end, 1) + b"\0" * 8 + struct.pack("<i", len(entries))
    for pc, pv, lc, lv in entries:
        body += struct.pack("<dfdf", pc, pv, lc, lv) + b"\0" * 24
    return body


def long_rail(base, end, labels):
    body = struct.pack("<ddB", base, end, 1) + b"\0" * 16 + struct.pack("<i", len(labels))
    return body + b"".join(struct.pack("<di", c, t) for c, t in labels)


def plan_curve(base, end, orientation, labels, radii):
    body = struct.pack("<ddi", base, end, orientation) + struct.pack("<5d", 12.5, 1, 2, 3, 4)
    body += struct.pack("<i", len(labels)) + b"".join(struct.pack("<df", *l) for l in labels)
    body += struct.pack("<i", len(radii)) + b"".join(struct.pack("<7d", *r) for r in radii)
    return body


def v1_rich():
    return (v1_header()
            + km_chunk([(0.0, 1000.0, 1, 1000), (1000.0, 3000.0, 2, 2000)])
            + chunk(101, 2, struct.pack("<ddBB", 0, 1500, ord("6"), ord("4"))
                    + struct.pack("<ddBB", 1500, 3000, 120, 80))
            + chunk(137, 1, struct.pack("<dd5i", 0, 3000, 60, 50, 40, 30, -1))
            + chunk(107, 1, station(100.0, 300.0, "Ст. А", "А .тС", 10))
            + chunk(109, 2, combined(400, 900, [(400, 0, 400, 0), (500, 3, 500, 60),
                                                (800, 4, 800, 80), (900, 0, 900, 0)])
                    + combined(1000, 1500, [(1000, 0, 1000, 0), (1100, 2, 1100, 0),
                                            (1400, 2, 1400, 0), (1500, 0, 1500, 0)]))
            + chunk(114, 2, long_rail(0, 1000, [(0, 20), (1000, 25)])
                    + long_rail(1000, 2000, [(1000, 20), (1500, 22), (2000, 25)]))
            + chunk(132, 1, plan_curve(2000, 2500, -5, [(2000, 0), (2500, 0)],
                                       [(1, 2, 3, 4, 5, 6, 7)]))
            + chunk(144, 1, struct.pack("<ddBi", 0, 500, 1, 2)
                    + struct.pack("<18H", 0x3, 0, 40, 30, *([0] * 14))
                    + struct.pack("<8H", 2024, 1, 1, 1, 0, 0, 0, 0)
                    + struct.pack("<8H", 2024, 12, 1, 31, 0, 0, 0, 0))
            + END1)


# --- version 2

END2 = struct.pack("<I", 0xAB04CEFA)


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<II", TEXT, len(b)) + b


def v2(*subs):
    return TAG + struct.pack("<I", 2) + b"".join(subs)


def sub(code, records, size=None):
    body = b"".join(records)
    return struct.pack("<III", code, len(records), len(body) if size is None else size) + body


def header(code, texts, base=0.0, end=2000.0):
    return (struct.pack("<Idd", code, base, end) + struct.pack("<iifif", 20, 1, 0.0, 2, 1000.0)
            + struct.pack("<I8H", TIME, *DATE) + b"".join(text(t) for t in texts))


def index(base, end, value):
    return struct.pack("<Iddi", 0xABECBD03, base, end, value)


def km(base, end, number, length, start):
    return struct.pack("<Iddiff", 0xABECBD19, base, end, number, length, start)


def km_old(base, end, number, length):
    return struct.pack("<Iddif", 0xABECBD07, base, end, number, length)


def pk(base, end, number, picket, length):
    return struct.pack("<Iddiif", 0xABECBD18, base, end, number, picket, length)


def check(base, end, mw, sw, ml, sl):
    return struct.pack("<IddBffff", 0xABECBD13, base, end, 1, mw, sw, ml, sl)


def area(base, end, mo, sko):
    return struct.pack("<IddBff", 0xABECBD22, base, end, 1, mo, sko)


def level_curve(base, end, there, values):
    step = (end - base) / max(len(values) - 1, 1)
    labels = b"".join(struct.pack("<Idf", 0xABECFC03, base + i * step, v)
                      for i, v in enumerate(values))
    return (struct.pack("<IddBq", 0xABECBD10, base, end, there, 5)
            + struct.pack("<II", LIST, len(values)) + labels + struct.pack("<II", LIST, 0))


def switch_old(o):
    return (struct.pack("<IddBiidd", 0xABECBD0D, o - 10, o + 20, 1, 1, 1, o, o + 15)
            + text("7") + text("1/11"))


def v2_full():
    return v2(
        header(0x0AC7FF29, ["12001", "Синегорск - Краснолесье", "1", "режим 1"]),
        header(0x0AC7FF32, ["77", "Станция", "Парк", "2", "режим 2"]),
        struct.pack("<III", 0x0AC7FF0D, 2, 16) + b"\x55" * 16,
        sub(0x0AC7FF01, [km_old(0, 1000, 1, 1000), km(1000, 2000, 2, 1000, 5),
                         km(2000, 2000, 3, 0, 0)]),
        sub(0x0AC7FF31, [pk(1000, 1100, 2, 1, 100), pk(1100, 2000, 2, 2, 900),
                         pk(5000, 5100, 9, 1, 100)]),
        sub(0x0AC7FF08, [switch_old(500)]),
        sub(0x0AC7FF18, [check(0, 500, 1, 0.5, 2, 0.25), check(500, 900, 3, 0.75, 4, 1.25)]),
        sub(0x0AC7FF36, [area(100, 200, 9, 0.125)]),
        sub(0x0AC7FF26, [level_curve(100, 300, 1, [10, 20, 30]),
                         level_curve(400, 700, 1, [10, 20, 30, 40]),
                         level_curve(800, 1100, 0, [10, 20, 30, 40])]),
        END2)


def v2_count():
    b = v2(struct.pack("<III", 0x0AC7FF01, 1000, 0))
    return b + b"\0" * (500 - len(b))


def main(folder):
    files = {
        "v1_rich.bin": v1_rich(),
        "v1_end_only.bin": v1_header() + END1,
        "v1_direction7.bin": v1_header(dirnum=7, dircode="99999") + END1,
        "v1_way_name.bin": v1_header(waycode="abc", wayname="abc-длинный") + END1,
        "v1_code130.bin": v1_header() + km_chunk([(0.0, 1000.0, 1, 1000)]) + chunk(130, 0) + END1,
        "v1_negative_kms.bin": v1_header() + chunk(100, -1) + END1,
        "v1_huge_kms.bin": v1_header() + chunk(100, 0x7FFFFFFF) + END1,
        "v1_station_negative.bin": v1_header() + chunk(107, 1, station(0, 1, "", "", 0)[:-4]
                                                        + struct.pack("<i", -3)) + END1,
        "v1_station_past.bin": v1_header() + chunk(107, 1, struct.pack("<ddBi", 0, 1, 1, 5000))
        + END1,
        "v1_labels_negative.bin": v1_header() + chunk(132, 1, plan_curve(0, 1, 1, [], [])[:-8]
                                                       + struct.pack("<ii", -1, 0)) + END1,
        "v1_radii_huge.bin": v1_header() + chunk(133, 1, struct.pack("<ddii", 0, 1, 0, 1 << 30))
        + END1,
        "v1_entries_negative.bin": v1_header() + chunk(109, 1, struct.pack("<ddB", 0, 1, 1)
                                                        + b"\0" * 8 + struct.pack("<i", -2))
        + END1,
        "v1_rail_labels_huge.bin": v1_header() + chunk(116, 1, struct.pack("<ddB", 0, 1, 1)
                                                        + b"\0" * 16
                                                        + struct.pack("<i", 100000)) + END1,
        "v2_empty.bin": v2(END2),
        "v2_full.bin": v2_full(),
        "v2_size.bin": v2(sub(0x0AC7FF04, [index(0, 100, 3)], size=28), END2),
        "v2_count.bin": v2_count(),
        "v2_big_size.bin": v2(struct.pack("<III", 0x0AC7FF04, 0, 0x10000), END2),
        # Km numbers that turn back: 1, 65538, 2.
        "v1_unordered_kms.bin": v1_header() + km_chunk([(0.0, 1000.0, 1, 1000),
                                                        (1000.0, 2000.0, 65538, 1000),
                                                        (2000.0, 3000.0, 2, 1000)]) + END1,
        "v2_unordered_kms.bin": v2(sub(0x0AC7FF01, [km(0, 1000, 1, 1000, 0),
                                                    km(1000, 2000, 65538, 1000, 0),
                                                    km(2000, 3000, 2, 1000, 0)]), END2),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
