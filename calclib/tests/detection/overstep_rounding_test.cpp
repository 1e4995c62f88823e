// Rounding of overstep values with the tuning flag off (this process) and on
// (a child process that reads a ".debug" file, since a tuning value is read
// once).
#include "calclib/detection/overstep_rounding.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Initialised at namespace scope, so Profile() is called during static initialisation, ahead of
// the test bodies.
const std::filesystem::path& roundingProfile = testprofile::Profile();

constexpr double INF = std::numeric_limits<double>::infinity();

struct VRoundingCase
{
    double x;
    double overstep, level, narrow;
};

// The array reference fixes the size at six, so a table with another number of rows does not
// compile.
void ExpectRounding(const VRoundingCase (&cases)[6])
{
    for (const auto& c : cases)
    {
        EXPECT_EQ(RoundOverstepValue(c.x), c.overstep) << c.x;
        EXPECT_EQ(RoundLevelValue(c.x), c.level) << c.x;
        EXPECT_EQ(RoundNarrowOverstepValue(c.x), c.narrow) << c.x;
    }
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(RoundOverstepValue(std::nan(""))));
    EXPECT_EQ(RoundOverstepValue(INF), INF);
    EXPECT_EQ(RoundOverstepValue(-INF), -INF);
}
} // namespace

TEST(OverstepRounding, ToNearestByDefault)
{
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2.
    const VRoundingCase cases[] = {
        {2.5, 3, 3, 3},     {-2.5, -2, -2, -2},     {12.4, 12, 12, 12},
        {12.6, 13, 13, 13}, {-12.6, -13, -13, -13}, {7, 7, 7, 7},
    };
    ExpectRounding(cases);
}

TEST(OverstepRounding, TowardsTheNormWithTheTuningFlag)
{
    const auto root = testprofile::MakeTempFolder("rounding");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                           "OVERSTEP_VALUE_ROUND_TO_LESS=1\n");
    // EXPECT rather than ASSERT, so the folder is still removed when the child fails. The name
    // must match the DISABLED_ test below, which ordinary runs skip.
    EXPECT_EQ(testprofile::RunChildTest("OverstepRoundingChild.DISABLED_FlagOn", root), 0);
    std::filesystem::remove_all(root);
}

TEST(OverstepRoundingChild, DISABLED_FlagOn)
{
    // Overstep rounds down (-2.5 to -3), level drops the fraction (-12.6 to -12), narrow rounds up
    // (12.4 to 13).
    const VRoundingCase cases[] = {
        {2.5, 2, 2, 3},     {-2.5, -3, -2, -2},     {12.4, 12, 12, 13},
        {12.6, 12, 12, 13}, {-12.6, -13, -12, -12}, {7, 7, 7, 7},
    };
    ExpectRounding(cases);
    testprofile::MarkChildRan();
}
