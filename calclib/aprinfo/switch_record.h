// Switches of the a-priori track information and the lengths of a switch by
// its frog (cross) mark.
#pragma once

#include "calclib/aprinfo/record_basis.h"

#include <cstdint>
#include <string>

// Length in metres of a switch with the given cross mark: part 1 the front
// (from the centre away from the frog), 2 the middle (centre to frog), 3 the
// rear (beyond the frog), any other part the sum. The mark must match a known
// one exactly; an unknown mark answers 2.5, 25, 2.5 and 30.
double GetCrossMarkLength(const std::wstring& crossMark, uint64_t part);

class VAprinfoSwitchRecord : public VAprinfoObjectRecord
{
public:
    // The signature of records stored before uid existed.
    static constexpr uint32_t OLD_SIGNATURE = 0xABECBD0D;
    static constexpr uint32_t NO_UID = 0xFFFFFFFF;

    int32_t dir = 0; // frog direction from the centre: 1 growing coordinates, -1 against
    int32_t side = 0;
    double o = 0.0; // switch centre
    double x = 0.0; // frog
    std::wstring num;
    std::wstring cross_mark;
    uint32_t uid = 0; // NO_UID when the database has none
    double frontEnd = 0.0;
    double rearEnd = 0.0;

    VAprinfoSwitchRecord() = default;
    // Present, with x, the two ends, base and end computed from the mark.
    VAprinfoSwitchRecord(int32_t dir, int32_t side, double o, const std::wstring& num,
                         const std::wstring& cross_mark, uint32_t uid);

    V_APRINFO_SIGNATURE(0xABECBD20)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoSwitchRecord&) const = default;
    bool CheckSignature() const override
    {
        return signature == SIGNATURE || signature == OLD_SIGNATURE;
    }

    // Sets x (unless dir is neither 1 nor -1, when x stays), frontEnd,
    // rearEnd, base and end from dir, o, x and cross_mark.
    void ComputeExtent();
};
