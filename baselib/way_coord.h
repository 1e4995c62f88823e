// Railway coordinates: a km number and metres within the km, and a section
// between two such coordinates. Plain values, stored in files as they lie
// (VWayCoord 8 bytes, VWaySection 20 bytes).
#pragma once

#include <cstdint>

struct VWayCoord
{
    int32_t km = 0;
    float m = 0.0f;

    VWayCoord() = default;
    VWayCoord(int32_t km, float m) : km(km), m(m) {}

    bool operator==(const VWayCoord& other) const { return km == other.km && m == other.m; }
    bool operator!=(const VWayCoord& other) const { return !(*this == other); }
};
static_assert(sizeof(VWayCoord) == 8);

// A section in way coordinates. rangeTag always holds 20 (the size of the
// record), as the stored form and every reader of it expect.
struct VWaySection
{
    int32_t rangeTag = 20;
    VWayCoord start;
    VWayCoord end;

    VWaySection() = default;
    VWaySection(const VWayCoord& start, const VWayCoord& end) : start(start), end(end) {}

    bool operator==(const VWaySection& other) const
    {
        return rangeTag == other.rangeTag && start == other.start && end == other.end;
    }
};
static_assert(sizeof(VWaySection) == 20);
