/*
 * Checks the three section lengths looked up for a cross mark and the track extent a switch record
 * derives from them. The constructor or ComputeExtent takes the centre o, the direction and the
 * mark, places x, then the front and rear ends, and orders those two into base and end. Expected
 * values are worked out by hand and compared within 1e-9.
 */
#include "calclib/aprinfo/switch_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CrossMark, Lengths)
{
    struct Row
    {
        const wchar_t* mark;
        uint64_t part;
        double length;
    };
    // Parts 1 to 3 select a section and other numbers give the sum: 2.765 + 28.048 + 2.55 =
    // 33.363. Marks must match exactly; a trailing space or another letter case falls back to 2.5,
    // 25 and 2.5.
    const Row rows[] = {
        {L"1/11", 1, 2.765},       {L"1/11", 2, 28.048},
        {L"1/11", 3, 2.55},        {L"1/11", 0, 33.363},
        {L"1/11", 4, 33.363},      {L"1/11 ", 1, 2.5},
        {L"1/11 ", 2, 25},         {L"1/11 ", 3, 2.5},
        {L"1/11 ", 0, 30},         {L"1/12", 1, 2.5},
        {L"1/12", 2, 25},          {L"1/12", 3, 2.5},
        {L"1/12", 7, 30},          {L"", 2, 25},
        {L"1/11п", 3, 8.83},       {L"1/18п", 2, 49.258},
        {L"проект 2870", 3, 8.57}, {L"1/22п", 1, 2.165},
        {L"Дв.перекр.", 2, 27},    {L"Гл.пер.2/11", 2, 0},
        {L"гл.пер.2/11", 2, 25},   {L"1/5", 0, 0.704 + 13.741 + 1.385},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(GetCrossMarkLength(r.mark, r.part), r.length, 1e-9)
            << std::wstring(r.mark).size() << " part " << r.part;
}

TEST(SwitchRecord, ConstructorComputesExtent)
{
    struct Row
    {
        int dir;
        double o;
        const wchar_t* mark;
        double x, front, rear, base, end;
    };
    // For direction 1, x = 500 + 28.048, the front is 500 - 2.765 and the rear is x + 2.55.
    // Direction -1 mirrors the signs, so the rear becomes base and the front becomes end.
    const Row rows[] = {
        {1, 500, L"1/11", 528.048, 497.235, 530.598, 497.235, 530.598},
        {-1, 1000, L"1/9", 974.815, 1002.359, 972.615, 972.615, 1002.359},
        // Middle length 0: the switch collapses to a point 10 m beyond o.
        {1, 100, L"Гл.пер.2/9", 100, 110, 110, 110, 110},
        {-1, 100, L"Гл.пер.2/9", 100, 110, 110, 110, 110},
        // An unknown mark takes the default lengths.
        {1, 0, L"1/12", 25, -2.5, 27.5, -2.5, 27.5},
        // dir 0 keeps x = o.
        {0, 300, L"1/11", 300, 302.765, 302.55, 302.55, 302.765},
    };
    for (const Row& r : rows)
    {
        // The uid is above 2147483647, so a signed 32-bit field would not hold it.
        VAprinfoSwitchRecord s(r.dir, -1, r.o, L"12", r.mark, 4000000000u);
        SCOPED_TRACE(r.o);
        EXPECT_NEAR(s.x, r.x, 1e-9);
        EXPECT_NEAR(s.frontEnd, r.front, 1e-9);
        EXPECT_NEAR(s.rearEnd, r.rear, 1e-9);
        EXPECT_NEAR(s.base, r.base, 1e-9);
        EXPECT_NEAR(s.end, r.end, 1e-9);
        EXPECT_TRUE(s.isThere);
        EXPECT_EQ(s.signature, 0u);
        EXPECT_EQ(s.dir, r.dir);
        EXPECT_EQ(s.side, -1);
        EXPECT_EQ(s.o, r.o);
        EXPECT_EQ(s.num, L"12");
        EXPECT_EQ(s.cross_mark, r.mark);
        EXPECT_EQ(s.uid, 4000000000u);
    }
}

TEST(SwitchRecord, ExtentKeepsGivenFrogWhenDirectionUnknown)
{
    VAprinfoSwitchRecord s;
    s.dir = 0;
    s.o = 1000;
    s.x = 1050;
    s.cross_mark = L"1/6";
    // With dir 0 the side follows from x lying beyond o: the front is 1000 - 0.737 and the rear
    // 1050 + 1.38.
    s.ComputeExtent();
    EXPECT_EQ(s.x, 1050);
    EXPECT_NEAR(s.frontEnd, 999.263, 1e-9);
    EXPECT_NEAR(s.rearEnd, 1051.38, 1e-9);
    EXPECT_NEAR(s.base, 999.263, 1e-9);
    EXPECT_NEAR(s.end, 1051.38, 1e-9);

    // A stored x is overwritten when the direction is known.
    s.dir = 1;
    s.x = 5;
    s.ComputeExtent();
    EXPECT_NEAR(s.x, 1015.426, 1e-9);
}

TEST(SwitchRecord, NaNCentreGivesNaNExtentWithoutTrap)
{
    VAprinfoSwitchRecord s(1, 0, std::numeric_limits<double>::quiet_NaN(), L"", L"1/11", 1);
    // NaN compares unequal even to itself, hence isnan; base and end must stay NaN although
    // ordering comparisons with NaN are false.
    EXPECT_TRUE(std::isnan(s.x));
    EXPECT_TRUE(std::isnan(s.base));
    EXPECT_TRUE(std::isnan(s.end));
}
