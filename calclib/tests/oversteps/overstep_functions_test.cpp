/*
 * Checks the free functions that decide on oversteps by ranges, coordinates, curve angles, speeds
 * and pairs of kinds. Several of them read global options, so a test loads the options it needs
 * through rtkit, and one that unloads them or spoils a value loads them again before it ends. The
 * pair checks also need a current situation, whose speeds set the allowed distance. Limits are
 * tested from both sides, with NaN and empty input among the cases.
 */
#include "calclib/oversteps/overstep_combinations.h"
#include "calclib/oversteps/overstep_functions.h"

#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{
// An overstep of the type and degree over [x - half, x + half].
VBasicOverstepPtr Around(uint32_t type, double x, double half = 0.5, uint64_t degree = 2)
{
    // With the defaults the overstep is one metre long and of degree 2, the lowest degree that
    // still pairs under ЦДИ-436/р.
    auto o = std::make_shared<VBasicOverstep>(type, x);
    o->start = x - half;
    o->end = x + half;
    o->degree = degree;
    return o;
}

// The synthetic way with the speeds replaced: 100/80 on [0, 1000], none on
// (1000, 2000), 160/90 on [2000, 3000]. A situation is made only with the
// detection options loaded.
void SituationForCombinations()
{
    rtkit::Detect();
    VAprinfo a = sitfix::MakeAprinfo();
    // The fixture's own speeds go first, so that the stretch between 1000 and 2000 really has
    // none.
    a.speedList.Clear();
    a.speedList.Add(sitfix::Speed(0, 1000, VSpeeds(100, 80)));
    a.speedList.Add(sitfix::Speed(2000, 3000, VSpeeds(160, 90)));
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    // The flag is set last, on the object that already holds the replaced speeds.
    current.SetInitialized();
}
} // namespace

TEST(UInt16Range, BoundsWithAndWithoutTheirFlags)
{
    struct Case
    {
        UInt16Range range;
        uint16_t v;
        bool contains;
    };
    // The open bounds at 0 and 65535 leave 1 to 65534; a check that moved a bound by one in 16
    // bits could wrap there. Equal bounds hold one value if both are included and none if one is
    // open. A low bound above the high one, and a default range, hold nothing.
    const Case cases[] = {
        {{0, true, 65535, true}, 0, true},      {{0, true, 65535, true}, 65535, true},
        {{0, false, 65535, false}, 0, false},   {{0, false, 65535, false}, 65535, false},
        {{0, false, 65535, false}, 1, true},    {{0, false, 65535, false}, 65534, true},
        {{10, true, 10, true}, 10, true},       {{10, false, 10, true}, 10, false},
        {{20, true, 10, true}, 15, false},      {{}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.range.Contains(c.v), c.contains)
            << c.range.low << (c.range.lowIncluded ? "[" : "(") << c.range.high
            << (c.range.highIncluded ? "]" : ")") << " " << c.v;
}

TEST(IsCoordInAnyOverstep, RoundedEndsIncluded)
{
    // The ranges are [10, 20] and [30, 40], with an empty pointer between them that has to be
    // skipped.
    std::deque<VBasicOverstepPtr> list = {Around(1, 15, 5), nullptr, Around(1, 35, 5)};
    // A ride towards decreasing coordinates: start above end.
    auto reversed = Around(1, 60, 0);
    // Rounded and put in order, these ends give the range [60, 70].
    reversed->start = 70.4;
    reversed->end = 59.6;
    list.push_back(reversed);
    struct Case
    {
        double x;
        bool inside;
    };
    // The ends are rounded but the coordinate is not: 9.9 stays outside [10, 20], and 70.2 is
    // outside although the unrounded start is 70.4.
    for (const Case& c : {Case{20, true}, {25, false}, {30, true}, {9.9, false}, {60, true},
                          {70, true}, {70.2, false}, {std::nan(""), false}})
        EXPECT_EQ(IsCoordInAnyOverstep(list, c.x), c.inside) << c.x;
    EXPECT_FALSE(IsCoordInAnyOverstep({}, 0));
}

TEST(IsSignificantCurve, HalfTheMinimalAngleInWholeMinutes)
{
    rtkit::Calc({{L"MIN_CURVE_ANGLE", L"31"}, {L"MIN_CURVE_LENGTH", L"25"}});
    // An angle of whole minutes as the limit is converted.
    auto minutes = [](double m) { return m / 60 * M_PI / 180; };
    // One minute in radians, for writing angles as multiples and for printing them in minutes.
    const double minute = minutes(1);
    struct Case
    {
        double angle;
        double length;
        bool lower;
        bool significant;
    };
    // The last argument of the call picks the limit: 20 minutes for false, 10 for true. The angle
    // counts by its absolute value and must exceed the limit, so exactly 20 fails and the next
    // double above it passes. The rows with angle 1 are in radians, far above either limit, and
    // test the length alone.
    const Case cases[] = {
        // (31 + 10) / 2 = 20.5, truncated to 20 minutes.
        {minutes(20), 30, false, false},
        {std::nextafter(minutes(20), 1.0), 30, false, true},
        {-20.1 * minute, 30, false, true},
        {15 * minute, 30, false, false},
        // (31 - 10) / 2 = 10.5, truncated to 10 minutes.
        {-minutes(10), 30, true, false},
        {10.01 * minute, 30, true, true},
        {-10.01 * minute, 30, true, true},
        // The length is compared strictly as well.
        {1, 25, false, false},
        {1, 25.01, false, true},
        {std::nan(""), 30, false, false},
        {1, std::nan(""), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSignificantCurve(c.angle, c.length, c.lower), c.significant)
            << c.angle / minute << "' " << c.length << " m " << c.lower;

    // Options marked as not loaded must raise an error rather than give a default limit.
    VSingleton<VCalcOptions>::Instance().SetInitialized(false);
    EXPECT_THROW(IsSignificantCurve(1, 30, false), std::runtime_error);
    // The minute sign makes the option text no plain number, which must be refused and not read as
    // 31.
    rtkit::Calc({{L"MIN_CURVE_ANGLE", L"31'"}});
    EXPECT_THROW(IsSignificantCurve(1, 30, false), std::runtime_error);
    rtkit::Calc();
}

TEST(SpeedsToText, FollowsTheInstruction)
{
    const VSpeeds speeds(120, 80, 70);
    // If both forms were equal, the checks below could not tell which one was chosen.
    ASSERT_NE(speeds.ToShortString(), speeds.ToString());
    rtkit::Detect({{L"INSTRUCTION", L"ЦДИ-436/р"}});
    EXPECT_EQ(SpeedsToText(speeds), speeds.ToShortString());
    rtkit::Detect({{L"INSTRUCTION", L"ЦП-617"}});
    EXPECT_EQ(SpeedsToText(speeds), speeds.ToString());
    sitfix::UnloadOptions();
    EXPECT_THROW(SpeedsToText(speeds), std::runtime_error);
    rtkit::Detect();
}

TEST(GetCombinationDistance, SpeedSteps)
{
    struct Case
    {
        int32_t speed;
        double distance;
    };
    // The steps are 40 m above 140 km/h, 20 m above 80 and 12 m otherwise, including for -1, an
    // unset speed.
    for (const Case& c : {Case{141, 40}, {140, 20}, {81, 20}, {80, 12}, {0, 12}, {-1, 12}})
        EXPECT_EQ(GetCombinationDistance(c.speed), c.distance) << c.speed;
}

TEST(OverstepCombinations, PairsByKindDegreeAndDistance)
{
    // The situation stays in place for all cases; inside the loop just the options are loaded
    // again with the instruction of the case.
    SituationForCombinations();
    const double nan = std::nan("");
    struct Case
    {
        const char* what;
        const wchar_t* instruction;
        VBasicOverstepPtr a, b;
        bool richAndDistortion;
        bool richAndPit;
    };
    // Under ЦП-617 both members need degree 3 and overlapping ranges: [99, 101] meets [100, 102]
    // but not [102, 104]. Under ЦДИ-436/р degree 2 is enough, and the coordinates must be closer
    // than GetCombinationDistance: 19 m passes and 20 m fails at 100 km/h. Overlapping ranges pair
    // at any speed limit: [2070, 2130] and [2120, 2180] lie 50 m apart by coordinate, above the 40
    // m for 160 km/h.
    const Case cases[] = {
        {"617: degree 3 overlapping", L"ЦП-617", Around(13, 100, 1, 3), Around(11, 101, 1, 3), true,
         false},
        {"617: degree 3 one metre apart", L"ЦП-617", Around(13, 100, 1, 3),
         Around(11, 103, 1, 3), false, false},
        {"617: overlapping, one of degree 2", L"ЦП-617", Around(13, 100, 1, 3),
         Around(11, 101, 1, 2), false, false},
        {"617: pit of degree 3 overlapping", L"ЦП-617", Around(92, 100, 1, 3),
         Around(6, 101, 1, 3), false, true},
        {"436: 19 m at 100 km/h", L"ЦДИ-436/р", Around(13, 100, 0.5, 2), Around(11, 119, 0.5, 3),
         true, false},
        {"436: 20 m at 100 km/h", L"ЦДИ-436/р", Around(13, 100, 0.5, 2), Around(11, 120, 0.5, 3),
         false, false},
        {"436: a member of degree 1", L"ЦДИ-436/р", Around(13, 100, 0.5, 1),
         Around(11, 105, 0.5, 3), false, false},
        {"436: 11 m without speeds", L"ЦДИ-436/р", Around(14, 1500), Around(11, 1511), true, false},
        {"436: 12 m without speeds", L"ЦДИ-436/р", Around(14, 1500), Around(11, 1512), false,
         false},
        {"436: 39 m at 160 km/h", L"ЦДИ-436/р", Around(92, 2100), Around(5, 2139), false, true},
        {"436: overlapping far apart in coordinate", L"ЦДИ-436/р", Around(13, 2100, 30),
         Around(5, 2150, 30), false, true},
        {"436: the base type of a bridge code", L"ЦДИ-436/р", Around(0x100000d, 100),
         Around(0x100000b, 110), true, false},
        {"two alignment oversteps", L"ЦДИ-436/р", Around(13, 100), Around(14, 101), false, false},
        {"two twists", L"ЦП-617", Around(11, 100, 1, 3), Around(11, 100, 1, 3), false, false},
        {"a twist and a pit", L"ЦДИ-436/р", Around(11, 100), Around(5, 101), false, false},
        {"a NaN coordinate", L"ЦДИ-436/р", Around(13, nan), Around(11, 101), false, false},
        {"an empty pointer", L"ЦДИ-436/р", Around(13, 100), nullptr, false, false},
    };
    for (const Case& c : cases)
    {
        rtkit::Detect({{L"INSTRUCTION", c.instruction}});
        EXPECT_EQ(IsRichAndDistortionPair(c.a, c.b), c.richAndDistortion) << c.what;
        // The answer must not depend on the order of the two arguments.
        EXPECT_EQ(IsRichAndDistortionPair(c.b, c.a), c.richAndDistortion) << c.what << ", swapped";
        EXPECT_EQ(IsRichAndPitPair(c.a, c.b), c.richAndPit) << c.what;
        EXPECT_EQ(IsRichAndPitPair(c.b, c.a), c.richAndPit) << c.what << ", swapped";
    }
}

TEST(OverstepCombinations, NeedTheDetectionOptions)
{
    SituationForCombinations();
    // Unloaded after the situation is made, because making one needs the options.
    sitfix::UnloadOptions();
    EXPECT_THROW(IsRichAndDistortionPair(Around(13, 100), Around(11, 110)), std::runtime_error);
    // Kinds that never pair are answered before any option is read.
    EXPECT_FALSE(IsRichAndPitPair(Around(13, 100), Around(11, 110)));
    rtkit::Detect();
}

// The sets are shared with the parameter model; a change there changes which
// oversteps combine.
TEST(OverstepCombinations, TypeSets)
{
    // Codes with the same low part but another top byte are separate members, so a new variant has
    // to be listed by itself.
    EXPECT_EQ(RichTypes, (VOverstepTypeSet{13, 14, 0x100000d, 0x100000e, 92}));
    EXPECT_EQ(DistortionTypes, (VOverstepTypeSet{11, 0x100000b, 0x400000b, 0x500000b}));
    EXPECT_EQ(PitTypes, (VOverstepTypeSet{5, 6, 0x1000005, 0x1000006, 0x2000005, 0x2000006,
                                          0x3000005, 0x3000006}));
}
