// Raising of a penalty by the length of its overstep: a long deviation
// weighs more in the score of its kilometre than a short one of the same
// value.
#pragma once

#include <cstdint>

// Level oversteps: up to 30 m the penalty stays; (30, 40], (40, 50], (50, 60],
// (60, 80], (80, 100] m and longer take the following entries of its row.
int32_t EscalateLevelPenaltyByLength(double length, int32_t penalty);
// Narrowing and widening oversteps: up to 4 m the penalty stays; each further
// 4 m up to 40 m, and above 40 m, take the following entries of its row.
// Both answer 0 for a penalty of 0 and for a penalty that has no row; a NaN
// length, or one above the largest float, keeps the penalty of the row's key.
int32_t EscalateGaugePenaltyByLength(double length, int32_t penalty);
