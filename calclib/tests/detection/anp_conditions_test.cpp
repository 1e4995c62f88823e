/*
 * Pins the limits at which the horizontal acceleration and rate conditions start to report, per
 * train category and, for acceleration, radius.
 */
#include "calclib/detection/anp_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

namespace
{
class AnpConditionsTest : public normfix::NormOptionsTest
{
};

// Strictly above the norm, by magnitude; the length plays no part.
TEST_F(AnpConditionsTest, HorizontalAndRateConditions)
{
    struct Case
    {
        VTrainCategory category;
        double radius;
    };
    for (const Case& c : {Case{0, 300}, Case{0, 50000}, Case{4, 1200}, Case{6, 401}})
    {
        // The norm is looked up, not written out, so these checks pin the comparison at its edge
        // and not the table's numbers.
        const double norm = FindAnpHorizontalNorm(c.category, c.radius);
        const VAnpHorizontalCondition condition(c.category, c.radius);
        EXPECT_FALSE(condition.Check(norm, 100)) << c.category << " " << c.radius;
        EXPECT_TRUE(condition.Check(norm + 0.01, 0)) << c.category << " " << c.radius;
        EXPECT_TRUE(condition.Check(-norm - 0.01, 0)) << c.category << " " << c.radius;
    }

    // Here the limits are literal: 0.9 for category 8, 0.6 for 0 and 11; even length 1000 leaves
    // 0.6 unreported.
    EXPECT_FALSE(VPsiCondition(8).Check(0.9, 0));
    EXPECT_TRUE(VPsiCondition(8).Check(-0.91, 0));
    EXPECT_FALSE(VPsiCondition(0).Check(0.6, 1000));
    EXPECT_TRUE(VPsiCondition(11).Check(0.61, 0));
}
} // namespace
