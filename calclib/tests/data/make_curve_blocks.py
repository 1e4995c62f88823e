#!/usr/bin/env python3
"""Writes binary curve blocks (types 15 and 154, versions 0 to 6) into the
folder given as the only argument, each built field by field with struct
(little-endian, no padding): <name>.bin holds the block's data, and the
lines of manifest.txt say "<name> <block type> <version> <record count>".
Coordinates are metres; the tests read them on a ride of frames 1 m apart
from 0 m, so a mark's frame is its coordinate."""
import os
import struct
import sys

PLAN, LEVEL = 0, 1


def mark(kind, value, x):
    return b"\xaa" * 4 + struct.pack("<i", kind) + b"\xbb" * 8 + struct.pack("<fd", value, x)


def group(marks):
    return b"\xcc" * 12 + struct.pack("<I", len(marks)) + b"\xdd" * 16 + b"".join(marks)


def curve_header(groups):
    return b"\xee" * 8 + struct.pack("<I", groups) + b"\xff" * 20


def comment_field(text):
    b = text.encode("cp1251") if isinstance(text, str) else text
    return b[:260].ljust(260, b"\0")


def marks_of(start, plan=500.0, level=80.0, kinds=None):
    """A valid curve: plan and level marks on the same four frames."""
    xs = [start, start + 20, start + 80, start + 100]
    p = [mark(PLAN, v, x) for v, x in zip([0, plan, plan, 0], xs)]
    lv = [mark(LEVEL, v, x) for v, x in zip([0, level, level, 0], xs)]
    return [p, lv]


def model_fields(version, status=7, speeds=None):
    out = b""
    if version >= 3:
        out += struct.pack("<i", status)
    if 2 <= version <= 4:
        out += struct.pack("<HHH", *(speeds or (120, 90, 70))) + b"\0\0"
    elif version == 5:
        out += struct.pack("<iiiii", *(speeds or (250, 50, 140, 90, 70))) + b"\0" * 4
    elif version == 6:
        # Categories 0, 1, 3 and 9 set: mask word, high mask word, speeds.
        mask = (1 << 0) | (1 << 1) | (1 << 3) | (1 << 9)
        words = [mask, 0, 160, 90, 75, 200] + [0] * 12
        out += struct.pack("<18H", *words)
    return out


def curve(groups, model=False, version=0, comment="", status=7, speeds=None):
    body = curve_header(len(groups))
    if model:
        body += model_fields(version, status, speeds)
    body += b"".join(group(g) for g in groups)
    if model and version >= 4:
        body += comment if isinstance(comment, bytes) else comment_field(comment)
    return body


def main():
    folder = sys.argv[1]
    manifest = []

    def write(name, block_type, version, records):
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(b"".join(records))
        manifest.append("%s %d %d %d" % (name, block_type, version, len(records)))

    for version in range(7):
        write("model_v%d" % version, 154, version,
              [curve(marks_of(100), True, version, "Кривая у моста")])

    # Version 5: category 7 holds -7, which means unset.
    write("model_v5_unset", 154, 5,
          [curve(marks_of(100), True, 5, "", speeds=(-7, 50, 140, 90, 70))])

    # Three curves; the second has three plan marks only.
    bad = marks_of(300)
    bad[0] = bad[0][:3]
    write("three_second_bad", 15, 0,
          [curve(marks_of(100)), curve(bad), curve(marks_of(500))])

    # Two plan marks on frame 120 (120.2 and 120.4): the first stays.
    same = marks_of(100)
    same[0].insert(2, mark(PLAN, 999.0, 120.4))
    same[0][1] = mark(PLAN, 500.0, 120.2)
    write("same_frame", 15, 3, [curve(same)])

    # Marks of kind 2 and -1 are ignored.
    ignored = marks_of(100)
    ignored.append([mark(2, 77.0, 150), mark(-1, 66.0, 160)])
    write("kind_ignored", 15, 0, [curve(ignored)])

    # A comment that fills its field without a closing zero.
    write("comment_no_zero", 154, 4,
          [curve(marks_of(100), True, 4, ("Ж" * 260).encode("cp1251"))])

    # Two model curves of version 5, to be cut anywhere in the second.
    write("two_models_v5", 154, 5,
          [curve(marks_of(100), True, 5, "первая"), curve(marks_of(400), True, 5, "вторая")])

    # The second curve announces more groups, or more marks, than follow.
    write("groups_too_many", 15, 0,
          [curve(marks_of(100)), curve_header(0x7FFFFFFF) + group(marks_of(400)[0])])
    huge_marks = b"\xcc" * 12 + struct.pack("<I", 0xFFFFFFFF) + b"\xdd" * 16 + mark(PLAN, 1, 400)
    write("marks_too_many", 15, 0, [curve(marks_of(100)), curve_header(1) + huge_marks])

    write("empty", 15, 0, [])

    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
