#!/usr/bin/env python3
"""Writes a recorded ride of the measuring computer, independently of the
C++ code: version-9 frames of 512 bytes, little-endian, packed with struct.

  write_ride_inm.py OUT FRAMES START STEP TIME KMPOST RFID MINUTE

Frame i lies at START + i * STEP of the computer's coordinate (plain
1000-m kms: km k metre m is k * 1000 + m), 60 km/h, the travelled path from
10 m, the path counter from 1000, a GNSS position on every frame. Frame
KMPOST carries the km-post button, frame RFID the track label 0xABCD; the
frame time is TIME, and TIME + 60 from frame MINUTE on (a negative index
leaves the mark out)."""
import struct
import sys

SIZE = 512
ABS_COORD, WIDTH, LEVEL, BUTTONS, SPEED = 0, 8, 12, 60, 61
WIDTH_BACK, WIDTH_FRONT, ZAZOR_LEFT, ZAZOR_RIGHT = 40, 69, 77, 97
WAY_PASSED, WAY_STEP = 128, 136
GPS_LAT, GPS_LONG, GPS_ALT = 402, 410, 418
RFID, DPP = 442, 486
TIME_LOW, VERSION, TIME_HIGH = 502, 504, 510
KM_POST_BUTTON = 0x40


def frame(i, start, step, time, kmpost, rfid, minute):
    buf = bytearray(SIZE)

    def put(offset, fmt, value):
        struct.pack_into("<" + fmt, buf, offset, value)

    put(ABS_COORD, "d", start + i * step)
    put(WAY_PASSED, "d", 10.0 + i * step)
    put(WAY_STEP, "f", step)
    put(WIDTH, "f", 1520.0 + i % 8)
    put(WIDTH_FRONT, "f", 1520.0)
    put(WIDTH_BACK, "f", 1520.0)
    put(LEVEL, "f", float(i % 16) - 8.0)
    put(SPEED, "f", 60.0)
    put(ZAZOR_LEFT, "f", -1.0)
    put(ZAZOR_RIGHT, "f", -1.0)
    put(DPP, "i", 1000 + i)
    put(GPS_LAT, "d", 0.97 + i * 1e-7)
    put(GPS_LONG, "d", 0.66)
    put(GPS_ALT, "d", 150.0)
    if i == kmpost:
        put(BUTTONS, "B", KM_POST_BUTTON)
    if i == rfid:
        put(RFID, "I", 0xABCD)
    t = time + (60 if 0 <= minute <= i else 0)
    put(TIME_LOW, "H", t & 0xFFFF)
    put(TIME_HIGH, "H", t >> 16)
    put(VERSION, "H", 9)
    return bytes(buf)


def main():
    out = sys.argv[1]
    frames = int(sys.argv[2])
    start, step = float(sys.argv[3]), float(sys.argv[4])
    time, kmpost, rfid, minute = (int(x) for x in sys.argv[5:9])
    with open(out, "wb") as f:
        for i in range(frames):
            f.write(frame(i, start, step, time, kmpost, rfid, minute))


if __name__ == "__main__":
    main()
