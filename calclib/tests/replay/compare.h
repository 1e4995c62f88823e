// The record comparison of the replay kit: the records a detector released
// against the records a test expects, field by field, naming the first
// mismatch and its index.
#pragma once

#include "calclib/aprinfo/speeds.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace replaykit
{
struct VExpectedRecord
{
    uint32_t type = 0;
    uint64_t degree = 0;
    // The unrounded ends; they match within the tolerance of the place.
    double start = 0;
    double end = 0;
    double value = 0;
    // Compared category by category when given.
    std::optional<VSpeeds> restriction;
    // In the order the record holds them.
    std::vector<std::wstring> comments;
    // Empty: the record is not excluded.
    std::wstring exclusion;
};

struct VCompareTolerance
{
    // Start and end: one frame step.
    double place = 0.25;
    double value = 1e-6;
};

// Empty when the records match; otherwise one line (UTF-8) naming the first
// mismatch: "record 2: degree 3, expected 2", or the count when every
// common record matches but the counts differ.
std::string CompareRecords(const std::vector<VBasicOverstepPtr>& actual,
                           const std::vector<VExpectedRecord>& expected,
                           const VCompareTolerance& tolerance = VCompareTolerance());
} // namespace replaykit
