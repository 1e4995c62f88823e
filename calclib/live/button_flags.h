// VButtonFlags: the fifteen operator marks of a frame (bridge, station,
// switch, picket, km post and others) with their two 16-bit packings: the
// frame word sent by the measuring computer and kept in the ride directory,
// and the word of the measurement file's mark records.
#pragma once

#include <array>
#include <cstdint>

class VButtonFlags
{
public:
    static constexpr int Count = 15;
    // The marks the operator sets at a rail joint of the left and right rail.
    static constexpr int LeftJointMark = 13;
    static constexpr int RightJointMark = 14;

    VButtonFlags() { Clear(); }

    void Clear() { flags.fill(false); }
    bool Get(int i) const { return flags.at(i); }
    void Set(int i, bool value) { flags.at(i) = value; }

    // Frame packing; flag 0 has no bit there.
    uint16_t PackFrameWord() const;
    // Sets flags 1 to 14; flag 0 stays as it was.
    void UnpackFrameWord(uint16_t word);
    // Data-set packing.
    uint16_t Pack() const;
    void Unpack(uint16_t word);

    // Any of flags 1 to 14.
    bool Any() const;
    // Any of flags 4, 7, 8, 9, 10, 11, 12.
    bool AnyOfMarkGroup() const;

    bool operator==(const VButtonFlags& other) const { return flags == other.flags; }

private:
    std::array<bool, Count> flags;
};
