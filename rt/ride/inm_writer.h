// Recorded-frame files (INM) as the measuring computer writes them: raw
// 512-byte frames one after the other. A ride of steady frames along a way,
// with gauge and level bumps where detectors should find something, makes
// the demo run's file and the recorded rides of the tests.
#pragma once

#include "calclib/live/raw_frame.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// A bump added to the measured gauge and level: a raised-cosine hump of its
// full height at the middle, over the length in metres from its start (both
// in the frame's own coordinate).
struct VRtInmBump
{
    double at = 0;
    double length = 10;
    float width = 0; // mm added to the gauge
    float level = 0; // mm added to the cross level
};

struct VRtInmSpec
{
    // 2026-06-01 10:00:00 UTC.
    static constexpr uint32_t DEFAULT_TIME = 1780308000u;

    size_t frames = 2000;
    // Metres per frame.
    double step = 0.25;
    // The measuring computer's coordinate of the first frame (plain 1000-m
    // kms: km k metre m is k * 1000 + m).
    double start = 0;
    float speed = 60;
    // Frames of km-post buttons (flag 6).
    std::vector<long> kmPosts;
    // Frames from here on carry a time one minute later; none when negative.
    long minuteChangeAt = -1;
    bool gps = true;
    // Time stamps 0 (no time from the measuring computer).
    bool noTime = false;
    // The measuring computer's clock runs with the ride: frame i carries the
    // time the car needs at the speed to reach it (whole seconds); else it
    // stands at the time.
    bool clockRuns = false;
    // Frame of an RFID label, none when negative.
    long rfidAt = -1;
    uint32_t time = DEFAULT_TIME;
    // The level ripple is a sawtooth over 16 frames from -levelRipple mm up
    // to 7/8 of it, falling back in one frame.
    double levelRipple = 8;
    std::vector<VRtInmBump> bumps;
};

// Frame i of the ride: version 9, coordinate start + i * step, the travelled
// path from 10 m, the path counter from 1000, a small gauge and level ripple
// plus the bumps (the gauge in the main, front and back channels alike), the
// GNSS position unless switched off.
VRtRawFrame MakeRideFrame(const VRtInmSpec& spec, size_t index);

// Writes the frames one after the other into a new file (an existing one is
// replaced). Throws std::runtime_error naming the file when it cannot be
// written whole.
void WriteInmFile(const std::filesystem::path& path, const std::vector<VRtRawFrame>& frames);

// Writes every frame of the ride, as WriteInmFile does.
void WriteRideInm(const std::filesystem::path& path, const VRtInmSpec& spec);
