/*
 * Checks how one switch turns its found points into a correction, a direction, a side and
 * intervals, and how cross mark texts are grouped. The tests build a switch with Make, append
 * reports with Add and read the results, which follow reports and options changed between two
 * calls. Options are state shared outside the switch, so the tests that depend on them set or
 * unload them first.
 */
#include "calclib/situation/switch.h"

#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

namespace
{
// The record is built with 1 as its first value and dir is overwritten afterwards, so a switch
// made with 0 or -1 keeps the coordinates of that construction. A test that needs a truly reversed
// layout builds its own record.
VSituationSwitch Make(int32_t dir, int32_t side, const std::wstring& mark)
{
    VSituationSwitch s(VAprinfoSwitchRecord(1, side, 1000, L"1", mark, 1));
    s.dir = dir;
    return s;
}

// Point 1 is the centre, measured against o, and point 2 is the frog, measured against x.
void Add(VSituationSwitch& s, int32_t point, double coord, int32_t foundSide = 0)
{
    s.corrections.push_back({point, coord, foundSide, nullptr});
}
} // namespace

TEST(SituationSwitch, CorrectionIsTheNearestEntryRoundedHalfUp)
{
    sitfix::Options();
    VSituationSwitch s = Make(1, -1, L"1/11");
    EXPECT_EQ(s.GetCorrection(), 0);
    // The farther report goes in first: taking the first entry would give 3 instead of 1.
    Add(s, 2, s.x + 3);
    Add(s, 2, s.x + 1);
    EXPECT_EQ(s.GetCorrection(), 1);
    EXPECT_DOUBLE_EQ(s.FindCorrection(2)->coord, s.x + 1);
    EXPECT_FALSE(s.FindCorrection(1).has_value());

    VSituationSwitch half = Make(1, -1, L"1/11");
    Add(half, 1, half.o - 2.5); // -2.5 rounds up to -2
    EXPECT_EQ(half.GetCorrection(), -2);
    EXPECT_DOUBLE_EQ(half.GetCorrectedCoord(2), half.x - 2);
    EXPECT_DOUBLE_EQ(half.GetCorrectedFront(), half.frontEnd - 2);
}

TEST(SituationSwitch, DirectionFromTheFoundFrogAndCentre)
{
    sitfix::Options();
    VSituationSwitch s = Make(0, 0, L"1/11");
    EXPECT_EQ(s.GetDirection(), 0);
    Add(s, 1, 1000);
    Add(s, 2, 1005); // frog beyond the centre with growing coordinates
    EXPECT_EQ(s.GetDirection(), -1);
    VSituationSwitch back = Make(0, 0, L"1/11");
    Add(back, 1, 1000);
    Add(back, 2, 995);
    EXPECT_EQ(back.GetDirection(), 1);
    // The same switch gave -1 a moment ago, so the option is consulted at the call and the result
    // is not kept.
    sitfix::SetOption(L"SWITCH_SIDE_CORRECTION", L"Нет");
    EXPECT_EQ(s.GetDirection(), 0);
    EXPECT_EQ(Make(-1, 0, L"1/11").GetDirection(), -1);
}

TEST(SituationSwitch, SideFromTheFoundFrogExceptForCrossovers)
{
    sitfix::Options();
    struct Case
    {
        const wchar_t* mark;
        int32_t dir, side, foundSide, expected;
    };
    // A missing side comes out as minus dir times foundSide: for dir 1 and foundSide -1 that is 1,
    // for dir -1 it is -1. The crossover marks keep 0, and the last row keeps its own -1 where the
    // formula would give 1.
    const Case cases[] = {
        {L"1/11", 1, 0, -1, 1},       {L"1/11", -1, 0, -1, -1},    {L"1/11", 1, 1, -1, 1},
        {L"Дв.перекр.", 1, 0, -1, 0}, {L"Гл.пер.2/6", 1, 0, 1, 0}, {L"Гл.пер.2/11", -1, -1, 1, -1},
    };
    for (const Case& c : cases)
    {
        VSituationSwitch s = Make(c.dir, c.side, c.mark);
        Add(s, 2, s.x, c.foundSide);
        EXPECT_EQ(s.GetSide(), c.expected) << c.mark << " " << c.dir;
    }
    VSituationSwitch noFrog = Make(1, 0, L"1/11");
    EXPECT_EQ(noFrog.GetSide(), 0);
    // Side 0 means unknown and still matches a query for side 1.
    EXPECT_TRUE(noFrog.IsOnSide(1));

    sitfix::SetOption(L"SWITCH_SIDE_CORRECTION", L"Нет");
    VSituationSwitch s = Make(1, 0, L"1/11");
    Add(s, 2, s.x, -1);
    EXPECT_EQ(s.GetSide(), 0);
}

TEST(SituationSwitch, IntervalsWithAndWithoutDirectionAndCorrections)
{
    sitfix::Options();
    VSituationSwitch forward = Make(1, -1, L"1/11");
    VInterval i = forward.GetInterval();
    EXPECT_DOUBLE_EQ(i.begin, forward.frontEnd);
    EXPECT_DOUBLE_EQ(i.end, forward.rearEnd);
    EXPECT_TRUE(i.beginClosed && i.endClosed);
    EXPECT_DOUBLE_EQ(forward.GetSearchInterval().end, forward.rearEnd + 10);
    EXPECT_DOUBLE_EQ(forward.GetPointsInterval().begin, forward.frontEnd);
    EXPECT_DOUBLE_EQ(forward.GetPointsInterval().end, forward.o);

    VSituationSwitch backward(VAprinfoSwitchRecord(-1, 1, 1000, L"2", L"1/11", 1));
    EXPECT_DOUBLE_EQ(backward.GetInterval().begin, backward.rearEnd);
    EXPECT_DOUBLE_EQ(backward.GetInterval().end, backward.frontEnd);
    EXPECT_DOUBLE_EQ(backward.GetSearchInterval().begin, backward.rearEnd - 10);
    Add(backward, 2, backward.x + 12);
    EXPECT_DOUBLE_EQ(backward.GetInterval().begin, backward.rearEnd + 12);

    // Without a direction the a-priori extent, uncorrected.
    VSituationSwitch none = Make(0, 0, L"1/11");
    none.base = 990;
    none.end = 1030;
    Add(none, 2, none.x + 12);
    sitfix::SetOption(L"SWITCH_SIDE_CORRECTION", L"Нет");
    EXPECT_DOUBLE_EQ(none.GetInterval().begin, 990);
    EXPECT_DOUBLE_EQ(none.GetInterval().end, 1030);
    // The frog 12 m off moves neither end here, and the 10 m margin beyond the rear is missing
    // too.
    EXPECT_DOUBLE_EQ(none.GetSearchInterval().end, 1030);
}

TEST(SituationSwitch, CrossMarkGroups)
{
    EXPECT_TRUE(IsShortFrogMark(L"1/18п"));
    EXPECT_FALSE(IsShortFrogMark(L"1/18"));
    EXPECT_TRUE(Is1to22Mark(L"1/22п"));
    // The mark is compared as exact text, so a trailing space is enough to miss the group.
    EXPECT_FALSE(Is1to22Mark(L"1/22 "));
    EXPECT_TRUE(IsDoubleCrossoverMark(L"Дв.перекр."));
    EXPECT_TRUE(IsMainTrackCrossoverMark(L"Гл.пер.2/9"));
    EXPECT_FALSE(IsMainTrackCrossoverMark(L"Гл.пер.2/10"));
}

TEST(SituationSwitch, OptionReadWithoutLoadedOptionsRaises)
{
    sitfix::UnloadOptions();
    // Construction stays outside the throw check: it is asking for the direction that reads the
    // option.
    VSituationSwitch s = Make(0, 0, L"1/11");
    EXPECT_THROW(s.GetDirection(), std::runtime_error);
    // A direction of its own needs no option.
    EXPECT_EQ(Make(1, 0, L"1/11").GetDirection(), 1);
}
