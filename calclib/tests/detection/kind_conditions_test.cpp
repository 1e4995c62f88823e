// The alignment and profile-irregularity conditions.
#include "calclib/detection/overstep_conditions.h"

#include "calclib/norms/norm_lookups.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Sets category 0 alone. UNSET_SPEED skips the call, so the object stays as constructed and stands
// for a place without a speed.
VSpeeds KindConditionSpeeds(int32_t top)
{
    VSpeeds speeds;
    if (top != UNSET_SPEED)
        speeds.SetSpeed(0, top);
    return speeds;
}
} // namespace

TEST(ProfileIrregularityCondition, ClassesBySpeedBand)
{
    struct Case
    {
        int32_t kind;
        int32_t top;
        double value;
        bool holds;
    };
    const Case cases[] = {
        // -54.9 rounds to -55: above 50 (kind 1) but not above 60 (kind 2).
        {2, 80, -54.9, false}, {1, 80, -54.9, true},
        {2, 80, 60, false},    {2, 80, 60.5, true},
        {2, 100, 61, true},    {1, 61, 51, true},
        // 101 to 250: 50 and 40.
        {2, 120, 50, false},   {1, 120, 50, true},
        {2, 101, 51, true},    {1, 250, 41, true},
        {1, 120, 40.4, false},
        // Outside both bands, without a speed, or another kind: never.
        {1, 60, 100, false},   {2, 251, 100, false},
        {1, UNSET_SPEED, 100, false}, {3, 80, 100, false},
        {1, 80, std::nan(""), false},
        // Kind 0: above 40 at 61 to 100 only.
        {0, 80, 41, true},   {0, 80, 40.4, false},  {0, 120, 100, false},
    };
    // The length stays at 12 throughout, so only kind, speed and value decide. Limits are strict
    // after rounding: at 120 a value of 50 fails kind 2, whose limit is 50, but passes kind 1,
    // whose limit is 40.
    for (const Case& c : cases)
        EXPECT_EQ(VJaggyProfileCondition(c.kind, KindConditionSpeeds(c.top)).Check(c.value, 12),
                  c.holds)
            << c.kind << " " << c.top << " " << c.value;
}

TEST(AlignmentCondition, BandOfTheDegreeWithRoundedValueAndLength)
{
    sitfix::Options();
    const VSpeeds speeds = KindConditionSpeeds(120);
    for (uint64_t degree = 1; degree <= 4; ++degree)
    {
        // A run shorter than 1 m is looked up as 1 m, 10.4 m as 10 m.
        for (double length : {0.2, 10.4})
        {
            // The expected band comes from the norm lookup rather than from literals, so the test
            // follows the norm tables.
            const VInterval& band =
                FindRichNorm(static_cast<int64_t>(degree), speeds, length < 1 ? 1.0 : 10.0);
            ASSERT_LT(band.begin, band.end) << degree;
            // An open begin is not itself in the band, so the first whole number inside is one
            // higher. With an open begin of 10, inside is 11, and 10.6 still rounds to 11.
            const double inside = band.beginClosed ? band.begin : band.begin + 1;
            const VRichCondition c(degree, speeds);
            EXPECT_TRUE(c.Check(inside - 0.4, length)) << degree << " " << length;
            // Whether a negative value counts is left to the band itself, so this line holds for
            // one-sided and two-sided norms alike.
            EXPECT_TRUE(c.Check(-inside + 0.4, length) == band.Contains(-inside));
            EXPECT_FALSE(c.Check(band.beginClosed ? band.begin - 1 : band.begin, length));
            EXPECT_FALSE(c.Check(std::nan(""), length));
            EXPECT_FALSE(VRichCondition(degree, VSpeeds()).Check(inside, length));
        }
    }
}
