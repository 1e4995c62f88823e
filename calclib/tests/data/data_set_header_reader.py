#!/usr/bin/env python3
"""Reads the information part of a measurement file's header (file offsets
68 to 1087) on its own, with struct, and prints one field a line."""
import struct
import sys


def text(data, offset, width):
    field = data[offset:offset + width]
    end = field.index(b"\0")  # every text field is NUL-terminated
    return field[:end].decode("utf-8")


def main(path):
    with open(path, "rb") as f:
        data = f.read(1088)
    lines = [
        ("frames", struct.unpack_from("<i", data, 68)[0]),
        ("road_number", struct.unpack_from("<i", data, 88)[0]),
        ("direction_number", struct.unpack_from("<i", data, 92)[0]),
        ("short_way", text(data, 96, 4)),
        ("move_direction", struct.unpack_from("<b", data, 100)[0]),
        ("vps", text(data, 101, 16)),
        ("source", text(data, 125, 256)),
        ("stretch", text(data, 385, 256)),
        ("direction_name", text(data, 641, 256)),
        ("creation_year", struct.unpack_from("<H", data, 897)[0]),
        ("save_time", "%04d-%02d-%02d %02d:%02d:%02d"
         % tuple(struct.unpack_from("<8H", data, 913)[i] for i in (0, 1, 3, 4, 5, 6))),
        ("range", "%d %d %g %d %g" % struct.unpack_from("<iifif", data, 929)),
        ("second_id", struct.unpack_from("<i", data, 949)[0]),
        ("way", text(data, 953, 32)),
        ("start", "%.6f %.6f" % struct.unpack_from("<dd", data, 993)),
        ("start_float", "%.6f %.6f" % struct.unpack_from("<ff", data, 985)),
        ("direction_code", text(data, 1009, 16)),
        ("second_id_text", data[1025:1041].hex()),
        ("road_code", text(data, 1041, 16)),
        ("dir_type", "%d %d" % struct.unpack_from("<Bb", data, 1057)),
        ("trail_type", struct.unpack_from("<b", data, 1059)[0]),
    ]
    for name, value in lines:
        print("%s=%s" % (name, value))


if __name__ == "__main__":
    main(sys.argv[1])
