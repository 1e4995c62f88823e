#include "calclib/norms/penalty_escalation.h"

#include <cstddef>
#include <limits>

namespace
{
constexpr double LONGEST_ESCALATION = std::numeric_limits<float>::max();

constexpr double LEVEL_ESCALATION_BOUNDS[] = {10, 30, 40, 50, 60, 80, 100, LONGEST_ESCALATION};
// The first entry of a row is the penalty found (the row's key).
constexpr int32_t LEVEL_ESCALATION[][7] = {
    {1, 2, 3, 4, 5, 6, 8},
    {2, 3, 4, 5, 6, 7, 9},
    {3, 4, 5, 6, 7, 8, 11},
    {4, 5, 6, 7, 8, 9, 13},
    {6, 7, 8, 9, 10, 11, 15},
    {18, 20, 22, 24, 26, 28, 34},
    {20, 22, 24, 26, 28, 30, 40},
    {24, 26, 28, 30, 32, 34, 50},
    {32, 34, 36, 38, 40, 42, 58},
    {50, 54, 58, 62, 66, 70, 80},
    {100, 110, 120, 130, 140, 150, 150},
};

constexpr double GAUGE_ESCALATION_BOUNDS[] = {
    4, 8, 12, 16, 20, 24, 28, 32, 36, 40, LONGEST_ESCALATION};
constexpr int32_t GAUGE_ESCALATION[][11] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22},
    {18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38},
    {24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44},
    {32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52},
    {50, 53, 56, 60, 64, 68, 72, 76, 80, 85, 90},
    {100, 105, 110, 115, 120, 125, 130, 135, 140, 145, 150},
};

// j of the band (B[j-1], B[j]] that holds the length; 0 up to B[0], and 0
// for a length above the last bound or a NaN.
template <size_t N> size_t EscalationBand(const double (&bounds)[N], double length)
{
    if (length <= bounds[0])
        return 0;
    for (size_t j = 1; j < N; ++j)
        if (bounds[j - 1] < length && length <= bounds[j])
            return j;
    return 0;
}

template <size_t Rows, size_t Columns>
int32_t EscalationEntry(const int32_t (&table)[Rows][Columns], int32_t penalty, size_t column)
{
    for (const auto& row : table)
        if (row[0] == penalty)
            return row[column];
    return 0;
}
} // namespace

int32_t EscalateLevelPenaltyByLength(double length, int32_t penalty)
{
    if (penalty == 0)
        return 0;
    const size_t band = EscalationBand(LEVEL_ESCALATION_BOUNDS, length);
    // Up to 30 m the penalty stays: the bands up to 10 m and (10, 30] m
    // share the first column.
    return EscalationEntry(LEVEL_ESCALATION, penalty, band == 0 ? 0 : band - 1);
}

int32_t EscalateGaugePenaltyByLength(double length, int32_t penalty)
{
    if (penalty == 0)
        return 0;
    return EscalationEntry(GAUGE_ESCALATION, penalty,
                           EscalationBand(GAUGE_ESCALATION_BOUNDS, length));
}
