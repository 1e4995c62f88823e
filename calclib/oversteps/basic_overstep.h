// VBasicOverstep: the base of every overstep record (a deviation of a
// measured track parameter from its norm). Records are always held by
// VBasicOverstepPtr (overstep_lists.h) and handed between detectors, km
// records and the interface without copying.
//
// Only the part of the record that the live chain reads is here: the type
// code with its base type, the absolute coordinate, the way coordinate, the
// packed km and division index of the coordinate, and the exclusion from the
// rating. The kinds derive from it and give their one-line description.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <string>

class VSituation;

// Base type of the service overstep of a km with too many corrupt frames.
constexpr uint32_t OVERSTEP_KM_CORRUPT = 10035;
// Base type of the service overstep of a km without set speeds.
constexpr uint32_t OVERSTEP_KM_NO_SPEEDS = 10080;

// The low 16 bits of a type code.
constexpr uint16_t GetOverstepBaseType(uint32_t typeCode)
{
    return static_cast<uint16_t>(typeCode & 0xFFFFu);
}

class VBasicOverstep
{
public:
    // Type code (base type in the low 16 bits, modifier bits above) and the
    // absolute coordinate of the reference point. The km and division index
    // is "none" (all bits set) until a situation is attached.
    VBasicOverstep(uint32_t typeCode, double absCoord);
    virtual ~VBasicOverstep() = default;

    uint32_t GetTypeCode() const { return typeCode; }
    uint16_t GetBaseType() const { return GetOverstepBaseType(typeCode); }
    // The base type equals code; a code carrying modifier bits never does.
    bool IsOfType(uint32_t code) const { return GetBaseType() == code; }

    double GetAbsCoord() const { return absCoord; }
    const VWayCoord& GetWayCoord() const { return wayCoord; }

    // Takes the way coordinate and the packed km and division index of the
    // absolute coordinate from the situation.
    void AttachKmDivisionIndex(const VSituation& situation);
    uint64_t GetKmDivisionIndex() const { return kmDivisionIndex; }

    // Excluded from the rating and the speed restriction, with the reason.
    void Exclude(const std::wstring& reason);
    bool IsExcluded() const { return excluded; }
    const std::wstring& GetExclusionReason() const { return exclusionReason; }

    // One line describing the overstep, as the lists and the log show it.
    virtual std::wstring GetDescription() const = 0;

protected:
    uint32_t typeCode = 0;
    double absCoord = 0.0;
    VWayCoord wayCoord{0, 0.0f};
    uint64_t kmDivisionIndex = static_cast<uint64_t>(-1);
    bool excluded = false;
    std::wstring exclusionReason;
};
