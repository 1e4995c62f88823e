#!/usr/bin/env python3
"""Writes raw frames of the measuring computer, versions 3 to 9, into a folder:
v<N>.frame (512 bytes, little-endian, fields packed at their offsets with
struct) and v<N>.expected, the record that decoding must give, one line per
field: "name value mark", where mark is 1 or 0 for the channel's corrupt
mark and "-" for a plain field.

Every field that is read holds a value of its own, the odd offsets
included; values lie inside their limits and nominal windows, and the
corrupt words use only bits that mark no channel, so every decoded channel
is good. Floats are exact in single precision, so the texts compare exactly.
Usage: make_rt_frames.py FOLDER"""
import os
import struct
import sys

SIZE = 512


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def frame(version):
    buf = bytearray(SIZE)
    exp = {}

    def put(offset, fmt, value):
        struct.pack_into("<" + fmt, buf, offset, value)
        assert offset + struct.calcsize("<" + fmt) <= SIZE

    def chan(name, offset, value, result=None, fmt="f"):
        put(offset, fmt, value)
        exp[name] = (result if result is not None else value, "0")

    def plain(name, value):
        exp[name] = (value, "-")

    # Header values.
    put(0, "d", 123456.75)
    plain("rawAbsCoord", 123456.75)
    put(128, "d", 1234.875)
    plain("wayPassed", 1234.875)
    put(136, "f", 0.25)
    plain("stepCount", 4939)  # 1234.875 / 0.25 = 4939.5, truncated
    put(61, "f", 61.5)
    plain("speed", 61.5)
    put(486, "i", -98765)
    plain("dpp", -98765)
    put(36, "H", 0x0219)   # bits 0x1, 0x8, 0x10, 0x200: no channel
    put(125, "H", 0x2A80)  # bits 0x00800000 ... 0x20000000: no channel
    plain("corrupt", 0x2A800219)
    put(60, "B", 0x5A)
    put(127, "B", 0x9C)
    plain("buttons", 0x9C5A)
    put(400, "H", 3)
    plain("gpsStatus", 3)
    put(442, "I", 0xABCDEF12)
    plain("rfid", 0xABCDEF12)
    put(446, "I", 1700000000)
    plain("ortex5Time", 1700000000)
    put(502, "H", 0x3344)
    put(510, "H", 0x0012)
    plain("rideTime", 0x00123344 if version >= 4 else 0)
    put(504, "H", version | 0x8000)
    plain("version", version)
    plain("hadrware", 1 if version >= 4 else 0)
    put(38, "H", 0x6000)  # PPR word: bits that mark no channel
    put(482, "I", 0x12345678)
    plain("zvSysCoord", 0x12345678 if version >= 9 else 0)
    put(292, "i", 123456)
    put(296, "i", 42)
    put(300, "i", 777)
    # Stored without a channel update: the marks keep their initial state.
    exp["pprDPP"] = (123456, "1") if version >= 5 else (0, "1")
    exp["pprFileCode"] = (42, "1") if version >= 5 else (0, "1")
    exp["pprKadrCode"] = (777, "1") if version >= 5 else (-1, "1")

    # Channels of every version.
    chan("width", 8, 1520.5)
    chan("level", 12, 12.25)
    chan("gradient", 24, 1.5)
    chan("pitLeft", 28, 3.25)
    chan("pitRight", 32, -4.5)
    chan("widthBack", 40, 1521.25)
    chan("richLeft", 48, 5.75)
    chan("richRight", 52, -6.25)
    chan("curv", 56, 7.5)
    chan("kurs", 65, 1234.5)
    chan("widthFront", 69, 1522.75)
    chan("tempLeft", 73, 21.5)
    chan("zazorLeft", 77, 7.75, 8.0)
    chan("wear", 81, 2.5)
    chan("wearLeft", 85, 3.75)
    chan("tempRight", 93, 22.25)
    chan("zazorRight", 97, 9.25, 9.0)
    chan("wearRight", 105, 4.125)
    chan("uskVert", 113, 0.5)
    chan("usrHor", 117, -0.75)
    chan("kren", 236, 0.0625)
    chan("tangage", 240, -0.125)
    chan("gyroLat", 248, 0.96875)
    chan("gyroLong", 252, 0.65625)
    chan("uskLinear", 316, 0.875)
    chan("gpsLat", 402, 0.97, fmt="d")
    chan("gpsLong", 410, 0.66, fmt="d")
    chan("gpsAlt", 418, 150.25, fmt="d")
    chan("gpsTime", 426, 43200.5, fmt="d")
    chan("magZazorLeft", 434, 10.5, 11.0)
    chan("magZazorRight", 438, 11.0)
    chan("pprWidth", 454, 1519.5)
    chan("pprNakRight", 458, 0.25, 25.0)
    chan("pprNakLeft", 462, 0.125, 12.5)
    chan("pprPodRight", 466, -0.0625, -6.25)
    chan("pprPodLeft", 470, 0.375, 37.5)
    chan("pprWearRight", 474, 1.75)
    chan("pprWearLeft", 478, 2.25)

    # Channels of later versions; below their version the frame still
    # carries values, which decoding must leave alone.
    def since(v, name, offset, value, result=None, initial=0.0):
        put(offset, "f", value)
        if version >= v:
            exp[name] = (result if result is not None else value, "0")
        else:
            exp[name] = (initial, "1")

    since(4, "pprWearIntLeft", 490, 3.125)
    since(4, "pprWearIntRight", 494, 4.5)
    since(4, "pprWearExtLeft", 498, 5.5)
    since(4, "pprWearExtRight", 506, 6.75)
    since(4, "rkvRight", 220, 3.5)
    since(4, "rkvLeft", 224, 4.25)
    since(4, "bkRight", 140, 1.125, -1.125)
    since(4, "bkLeft", 144, -2.375, 2.375)
    since(5, "pprWearVertRight", 272, 6.5)
    since(5, "pprWearVertLeft", 276, 7.25)
    since(6, "shnLeft02", 320, 0.5)
    since(6, "shnRight02", 324, 0.625)
    since(6, "shnLeft07", 328, 0.75)
    since(6, "shnRight07", 332, 0.875)
    since(6, "shnLeft15", 336, 1.0625)
    since(6, "shnRight15", 340, 1.1875)
    since(9, "uskBuksXLeft", 260, 0.25)
    since(9, "uskBuksYLeft", 264, 0.375)
    since(9, "uskBuksZLeft", 280, 9.75)
    since(9, "uskBuksXRight", 284, 0.125)
    since(9, "uskBuksYRight", 288, -0.25)
    since(9, "uskBuksZRight", 312, 9.5)
    put(380, "f", 12.5)
    put(384, "f", 25.0)
    # Versions 4 to 7 set the rail lengths to -1, not corrupt; a version-3
    # frame ends its decoding before them and leaves them untouched.
    if version >= 8:
        exp["railLenRight"] = (12.5, "0")
        exp["railLenLeft"] = (25.0, "0")
    elif version >= 4:
        exp["railLenRight"] = exp["railLenLeft"] = (-1.0, "0")
    else:
        exp["railLenRight"] = exp["railLenLeft"] = (0.0, "1")

    for name, (value, _) in exp.items():
        if isinstance(value, float):
            assert f32(value) == value or name.startswith("gps") or name in (
                "rawAbsCoord", "wayPassed"), name
    return bytes(buf), exp


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for version in range(3, 10):
        data, exp = frame(version)
        with open(os.path.join(folder, "v%d.frame" % version), "wb") as out:
            out.write(data)
        with open(os.path.join(folder, "v%d.expected" % version), "w") as out:
            for name, (value, mark) in exp.items():
                out.write("%s %r %s\n" % (name, value, mark))


if __name__ == "__main__":
    main()
