/*
 * Checks the step functions that give a base value for a speed, at speeds on both sides of their
 * steps. The rows call GetBase through a pointer to the common base class, so the virtual call
 * picks the table of the concrete type.
 */
#include "calclib/options/speed_base.h"

#include <gtest/gtest.h>

TEST(SpeedDependedBase, EdgesOfEveryTable)
{
    const ANP_BASE anp;
    const PSI_BASE psi;
    // Steps differ at their edges: this table already gives 30 at 60, while PSI still gives 20
    // there and changes at 61.
    const LEVEL_OTVOD_BASE level;
    // Above 250 the last step does not go on: 251 gives 60 again, the value of the lowest speeds.
    // JAGGY_OTVOD likewise returns from 50 to 30.
    const JAGGY_BASE jaggy;
    const JAGGY_OTVOD_BASE jaggyOtvod;
    struct Case
    {
        const SPEED_DEPENDED_BASE* base;
        const char* name;
        std::int32_t speed;
        double expected;
    } cases[] = {
        {&anp, "ANP", -1, 30},
        {&anp, "ANP", 0, 30},
        {&anp, "ANP", 60, 30},
        {&anp, "ANP", 61, 50},
        {&anp, "ANP", 140, 50},
        {&anp, "ANP", 141, 70},
        {&psi, "PSI", -1, 20},
        {&psi, "PSI", 60, 20},
        {&psi, "PSI", 61, 30},
        {&psi, "PSI", 140, 30},
        {&psi, "PSI", 141, 40},
        {&level, "LEVEL_OTVOD", -1, 20},
        {&level, "LEVEL_OTVOD", 59, 20},
        {&level, "LEVEL_OTVOD", 60, 30},
        {&level, "LEVEL_OTVOD", 140, 30},
        {&level, "LEVEL_OTVOD", 141, 40},
        {&jaggy, "JAGGY", -1, 60},
        {&jaggy, "JAGGY", 120, 60},
        {&jaggy, "JAGGY", 121, 70},
        {&jaggy, "JAGGY", 140, 70},
        {&jaggy, "JAGGY", 141, 100},
        {&jaggy, "JAGGY", 160, 100},
        {&jaggy, "JAGGY", 161, 120},
        {&jaggy, "JAGGY", 200, 120},
        {&jaggy, "JAGGY", 201, 150},
        {&jaggy, "JAGGY", 250, 150},
        {&jaggy, "JAGGY", 251, 60},
        {&jaggyOtvod, "JAGGY_OTVOD", -1, 30},
        {&jaggyOtvod, "JAGGY_OTVOD", 140, 30},
        {&jaggyOtvod, "JAGGY_OTVOD", 141, 30},
        {&jaggyOtvod, "JAGGY_OTVOD", 160, 30},
        {&jaggyOtvod, "JAGGY_OTVOD", 161, 40},
        {&jaggyOtvod, "JAGGY_OTVOD", 200, 40},
        {&jaggyOtvod, "JAGGY_OTVOD", 201, 50},
        {&jaggyOtvod, "JAGGY_OTVOD", 250, 50},
        {&jaggyOtvod, "JAGGY_OTVOD", 251, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.base->GetBase(c.speed), c.expected) << c.name << " at " << c.speed;
}

TEST(SpeedDependedBase, FixedBases)
{
    // Static, so no speed enters; 35 lies between the 30 and 40 of the speed table.
    EXPECT_EQ(PSI_BASE::GetFixedBase(), 35);
    EXPECT_EQ(LEVEL_OTVOD_BASE::GetFixedBase(), 30);
}
