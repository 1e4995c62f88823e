/*
 * Checks the getters that turn one live frame into a VPoint: which channel they read, how they
 * scale it, when they mark it corrupt and which time they stamp on it. A test sets the options
 * with Detect and Calc, takes a frame from Frame, alters a few fields and compares the point with
 * a value worked out in the test itself. The option groups, the situation and the frame clock are
 * shared by the whole process, so the RtGetters fixture sets up the groups and the situation
 * before each of its tests. The getters follow option changes at their next call. The last two
 * tests work without the fixture, because they need those shared objects unset.
 */
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/getters.h"
#include "calclib/live/km_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace rtkit;

namespace
{
// The option values are words, so a switch is on when its text equals this one; the table test
// derives its "on" flag by that same comparison.
const std::wstring YES = L"Да";
const std::wstring NO = L"Нет";

using Member = VRtFloatChannel VRtParameter::*;
using Getter = std::function<VPoint(const VRtParameter&, int32_t side)>;

// Gives getter classes of different types one signature, so that they fit in one table. G must
// accept a side in its constructor, also when it has no sides and other tests build it without
// arguments. A new getter is made at each call, so this path does not cover a getter kept across
// an option change; later tests do that.
template <class G> Getter Make()
{
    return [](const VRtParameter& f, int32_t side) { return G(side)(f); };
}

// The PPR channels sit in the nested block f.ppr, and a pointer to a member of that block cannot
// be applied to the frame itself.
VRtFloatChannel& PprChannel(VRtParameter& f, VRtFloatChannel VRtPprBlock::*m)
{
    return f.ppr.*m;
}

// One channel of the frame, reached by a plain or a PPR member.
struct Channel
{
    // Exactly one of the two pointers may be set. Of() tries the plain one first and takes the PPR
    // one without a check, so a Channel with both null must not be used; C() and P() below each
    // fill one.
    Member plain = nullptr;
    VRtFloatChannel VRtPprBlock::*ppr = nullptr;
    VRtFloatChannel& Of(VRtParameter& f) const { return plain ? f.*plain : PprChannel(f, ppr); }
};

Channel C(Member m)
{
    return Channel{m, nullptr};
}
Channel P(VRtFloatChannel VRtPprBlock::*m)
{
    return Channel{nullptr, m};
}

// What side 0 gives for a getter with two rails.
enum class SideZero
{
    SAME,         // no sides: the one channel whatever the side
    ZERO_CORRUPT, // 0, corrupt
    ZERO_VALID,   // 0, not corrupt
    MINUS_ONE,    // -1, corrupt (rail gaps)
    MEAN,         // mean of the valid switched-on rails
};

// One row of the switched-getter table. The rows are filled by position, so a new field belongs at
// the end with a default, or the existing rows shift.
struct SwitchedCase
{
    const char* name;
    Getter get;
    std::wstring leftKey, rightKey; // one key for both when unsided
    Channel left, right;            // the same channel for both when unsided
    SideZero sideZero;
    // Differs from 0 for the rail gaps, where 0 could be taken for a measured gap; they give -1
    // instead.
    double offValue = 0; // value of a switched-off rail
    // Works as a flag: Expect() multiplies by the frame's own weight for the side, not by this
    // number.
    double weight = 0;   // 0: plain value; else the side's level weight applies
};

// A getter without sides names one key and one channel twice, so the test can set left and right
// without asking which kind it has. The temperature and gap rows name the plain channels and
// switches, which holds as long as the default source is left in place; other sources are covered
// by SourceChoicesAndFallbacks.
std::vector<SwitchedCase> SwitchedCases()
{
    using R = VRtParameter;
    return {
        {"GetFrameLevel", Make<GetFrameLevel>(), L"USE_LEVEL", L"USE_LEVEL", C(&R::level),
         C(&R::level), SideZero::SAME},
        {"GetFrameMidLevel", Make<GetFrameMidLevel>(), L"USE_LEVEL", L"USE_LEVEL", C(&R::midLevel),
         C(&R::midLevel), SideZero::SAME},
        {"GetFrameLevelVariant", Make<GetFrameLevelVariant>(), L"USE_LEVEL", L"USE_LEVEL",
         C(&R::anpLevel), C(&R::anpLevel), SideZero::SAME},
        {"GetFrameAnpLevelHs", Make<GetFrameAnpLevelHs>(), L"USE_LEVEL", L"USE_LEVEL",
         C(&R::anpLevelHs), C(&R::anpLevelHs), SideZero::SAME},
        {"GetFrameCurv", Make<GetFrameCurv>(), L"USE_CURV", L"USE_CURV", C(&R::curv), C(&R::curv),
         SideZero::SAME},
        {"GetFrameWidthMain", Make<GetFrameWidthMain>(), L"USE_WIDTH", L"USE_WIDTH", C(&R::width),
         C(&R::width), SideZero::SAME},
        {"GetFrameWidthFront", Make<GetFrameWidthFront>(), L"USE_WIDTH_FRONT", L"USE_WIDTH_FRONT",
         C(&R::widthFront), C(&R::widthFront), SideZero::SAME},
        {"GetFrameWidthBack", Make<GetFrameWidthBack>(), L"USE_WIDTH_BACK", L"USE_WIDTH_BACK",
         C(&R::widthBack), C(&R::widthBack), SideZero::SAME},
        {"GetFrameWidthPpr", Make<GetFrameWidthPpr>(), L"USE_WIDTH_PPR", L"USE_WIDTH_PPR",
         P(&VRtPprBlock::pprWidth), P(&VRtPprBlock::pprWidth), SideZero::SAME},
        {"GetFramePit", Make<GetFramePit>(), L"USE_PIT_LEFT", L"USE_PIT_RIGHT", C(&R::pitLeft),
         C(&R::pitRight), SideZero::ZERO_CORRUPT},
        {"GetFrameRich", Make<GetFrameRich>(), L"USE_RICH_LEFT", L"USE_RICH_RIGHT", C(&R::richLeft),
         C(&R::richRight), SideZero::MEAN},
        {"GetFrameMidRich", Make<GetFrameMidRich>(), L"USE_RICH_LEFT", L"USE_RICH_RIGHT",
         C(&R::midRichLeft), C(&R::midRichRight), SideZero::ZERO_CORRUPT},
        {"GetFrameCanting", Make<GetFrameCanting>(), L"USE_CANTING_LEFT_PPR",
         L"USE_CANTING_RIGHT_PPR", P(&VRtPprBlock::pprPodLeft), P(&VRtPprBlock::pprPodRight),
         SideZero::ZERO_VALID},
        {"GetFrameNpk", Make<GetFrameNpk>(), L"USE_NPK_LEFT_PPR", L"USE_NPK_RIGHT_PPR",
         P(&VRtPprBlock::pprNakLeft), P(&VRtPprBlock::pprNakRight), SideZero::ZERO_VALID},
        {"GetFrameTemperature", Make<GetFrameTemperature>(), L"USE_TEMP_LEFT", L"USE_TEMP_RIGHT",
         C(&R::tempLeft), C(&R::tempRight), SideZero::ZERO_CORRUPT},
        {"GetFrameZazor", Make<GetFrameZazor>(), L"USE_ZAZOR_LEFT", L"USE_ZAZOR_RIGHT",
         C(&R::zazorLeft), C(&R::zazorRight), SideZero::MINUS_ONE, -1},
        {"GetFrameLevelZero", Make<GetFrameLevelZero>(), L"USE_LEVEL", L"USE_LEVEL", C(&R::level),
         C(&R::level), SideZero::SAME, 0, 1},
        {"GetFrameMidLevelWeighted", Make<GetFrameMidLevelWeighted>(), L"USE_LEVEL", L"USE_LEVEL",
         C(&R::midLevel), C(&R::midLevel), SideZero::SAME, 0, 1},
    };
}

// Side 0 has a weight of its own, levelWeight; it is not the mean of the two side weights.
double WeightOf(const VRtParameter& f, int32_t side)
{
    return side < 0 ? f.levelWeightLeft.value
                    : (side > 0 ? f.levelWeightRight.value : f.levelWeight.value);
}

struct Expected
{
    double value;
    bool corrupt;
};

// Works out the point a row should give, in the order that decides between rules: side 0 first,
// then the switch, then the hand mark. Because side 0 comes first, GetFrameCanting at side 0 is
// expected as 0 and not corrupt even with its switch at "Нет" and the mark set. The mark changes
// the flag alone: the value of a marked channel is still expected in full.
Expected Expect(const SwitchedCase& c, VRtParameter& f, bool on, bool hc, int32_t side)
{
    if (side == 0 && c.sideZero != SideZero::SAME)
    {
        switch (c.sideZero)
        {
        case SideZero::ZERO_CORRUPT:
            return {0, true};
        case SideZero::ZERO_VALID:
            return {0, false};
        case SideZero::MINUS_ONE:
            return {-1, true};
        default: // MEAN
            // The caller gives both rails the same switch and the same mark, so either both count
            // or neither does. A mean with one rail left out is checked in
            // ASwitchChangedOnAnotherThreadAppliesAtTheNextFrame, where rails 4 and 8 give 6, and
            // 4 once the right one is off.
            if (!on || hc)
                return {0, true};
            return {(double(c.left.Of(f).value) + double(c.right.Of(f).value)) / 2, false};
        }
    }
    // Checked before the hand mark, since a switched-off channel gives its fixed value whatever
    // its mark says: -1 for a gap, 0 for the others.
    if (!on)
        return {c.offValue, true};
    // Side 0 gets here just for getters without sides, whose left and right are the same channel,
    // so taking the left one is right for it.
    const VRtFloatChannel& ch = side > 0 ? c.right.Of(f) : c.left.Of(f);
    double value = ch.value;
    if (c.weight != 0)
        value *= WeightOf(f, side);
    return {value, hc};
}
} // namespace

// Gives each test both option groups and a situation. They live in singletons, and some tests here
// replace the options or mark them as not loaded, so a test that relied on what the previous one
// left would depend on the run order.
class RtGetters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Detect();
        Calc();
        Situation();
    }
};

// Every switched getter over switch "Да"/"Нет" x hand-corrupt set/clear x side.
TEST_F(RtGetters, SwitchedGettersFollowTheirSwitchTheHandCorruptMarkAndTheSide)
{
    for (const SwitchedCase& c : SwitchedCases())
        for (const std::wstring& option : {YES, NO})
            for (bool hc : {false, true})
                for (int32_t side : {-1, 0, 1})
                {
                    // Both rails are switched together, and an unsided row passes the same key
                    // twice with the same value. Each call starts again from the defaults, so a
                    // switch turned off for one row is on again for the next.
                    Detect({{c.leftKey, option}, {c.rightKey, option}});
                    VRtParameterPtr frame = Frame(500);
                    c.left.Of(*frame).handCorrupt = hc;
                    c.right.Of(*frame).handCorrupt = hc;
                    // Computed after the marks are set and from the same frame the getter reads,
                    // so the test needs no knowledge of the numbers Frame puts in.
                    const Expected want = Expect(c, *frame, option == YES, hc, side);
                    const VPoint got = c.get(*frame, side);
                    // The four loops share the two checks below, so a failure can be told apart by
                    // this text alone.
                    SCOPED_TRACE(std::string(c.name) + " option " + ToNarrow(option) + " hc " +
                                 std::to_string(hc) + " side " + std::to_string(side));
                    EXPECT_DOUBLE_EQ(got.value, want.value);
                    EXPECT_EQ(got.corrupt, want.corrupt);
                }
}

TEST_F(RtGetters, NeverCorruptGettersIgnoreTheMarks)
{
    // With the zero line at 0, the "passport diff" row expects 0 minus the passport level. Were
    // that level 0 too, a getter that returned nothing would pass, so the test stops if the
    // situation has no level at 500.
    const VSituation& s = VSingleton<VSituation>::Instance();
    // Zero lines stay 0 until the ride builds them; the passport level is
    // that of the curve.
    ASSERT_NE(s.GetPassportLevel(500), 0);
    VRtParameterPtr f = Frame(500);
    // Marks the channels behind the weight and acceleration rows. The zero line and the passport
    // difference come from the situation and have no channel to mark.
    for (VRtFloatChannel* c :
         {&f->levelWeight, &f->levelWeightLeft, &f->levelWeightRight, &f->accelHorizontal,
          &f->accelVertical, &f->accelHorizontalExtra, &f->accelVerticalExtra})
        c->handCorrupt = true;
    struct Row
    {
        const char* name;
        VPoint point;
        double value;
    } rows[] = {
        {"weight left", GetFrameLevelWeight(-1)(f), f->levelWeightLeft.value},
        {"weight right", GetFrameLevelWeight(1)(f), f->levelWeightRight.value},
        {"weight", GetFrameLevelWeight(0)(f), f->levelWeight.value},
        {"A", GetFrameAccelerationA()(f), f->accelHorizontal.value},
        {"B", GetFrameAccelerationB()(f), f->accelVertical.value},
        {"C", GetFrameAccelerationC()(f), f->accelHorizontalExtra.value},
        {"D", GetFrameAccelerationD()(f), f->accelVerticalExtra.value},
        {"zero line", GetFrameZeroLineLevel()(f), s.GetZeroLineLevel(500)},
        {"passport diff", GetFramePassportLevelDiff()(f),
         s.GetZeroLineLevel(500) - s.GetPassportLevel(500)},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(r.point.value, r.value);
        EXPECT_FALSE(r.point.corrupt);
    }
}

// The edge cases of the sources, one row each.
TEST_F(RtGetters, SourceChoicesAndFallbacks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One edge case: the options that differ from the defaults, an optional change to the frame,
    // the getter, and what it should give. The value is a function because it is worked out from
    // the frame after the change; many rows compare with a channel whose number is not written
    // here.
    struct Row
    {
        const char* name;
        Settings detect;
        Settings calc;
        std::function<void(VRtParameter&)> change;
        std::function<VPoint(const VRtParameter&)> get;
        std::function<double(const VRtParameter&)> value;
        bool corrupt;
    };
    // Ties the two scales together: a curvature made from the alignments is their mean times k,
    // and a plan value made from curv is curv divided by k. The rows are compared to within 1e-9,
    // so the digits matter.
    const double k = 1.4017381553125878;
    std::vector<Row> rows = {
        {"level off",
         {{L"USE_LEVEL", NO}},
         {},
         nullptr,
         GetFrameLevel(),
         [](auto&) { return 0.0; },
         true},
        {"level zero off",
         {{L"USE_LEVEL", NO}},
         {},
         nullptr,
         GetFrameLevelZero(-1),
         [](auto&) { return 0.0; },
         true},
        {"auto width at speed 0",
         {},
         {},
         [](auto& f) { f.speed = 0; },
         GetFrameWidth(),
         [](auto& f) { return double(f.widthFront.value); },
         false},
        {"auto width at NaN speed",
         {},
         {},
         [nan](auto& f) { f.speed = float(nan); },
         GetFrameWidth(),
         [](auto& f) { return double(f.widthFront.value); },
         false},
        {"auto width at negative speed",
         {},
         {},
         [](auto& f) { f.speed = -3; },
         GetFrameWidth(),
         [](auto& f) { return double(f.widthFront.value); },
         false},
        {"auto width at 0.1",
         {},
         {},
         [](auto& f) { f.speed = 0.1f; },
         GetFrameWidth(),
         [](auto& f) { return double(f.widthBack.value); },
         false},
        {"standard width",
         {{L"WIDTH_SOURCE", L"стандарт"}},
         {},
         nullptr,
         GetFrameWidth(),
         [](auto& f) { return double(f.width.value); },
         false},
        {"PPR width",
         {{L"WIDTH_SOURCE", L"ППР"}},
         {},
         nullptr,
         GetFrameWidth(),
         [](auto& f) { return double(f.ppr.pprWidth.value); },
         false},
        {"back width switched off",
         {{L"WIDTH_SOURCE", L"сзади"}, {L"USE_WIDTH_BACK", NO}},
         {},
         nullptr,
         GetFrameWidth(),
         [](auto&) { return 0.0; },
         true},
        {"smallest valid width",
         {{L"USE_WIDTH_FRONT", NO}},
         {},
         [](auto& f)
         {
             // The main and rear widths are left, as the front one is switched off and the PPR one
             // is marked. Of 1526 and 1524 the smaller is expected; 1510 or 1519 would mean that
             // an excluded channel still took part.
             f.width.value = 1526;
             f.widthFront.value = 1510; // switched off
             f.widthBack.value = 1524;
             f.ppr.pprWidth.value = 1519;
             f.ppr.pprWidth.handCorrupt = true;
         },
         GetFrameWidthAuto(),
         [](auto&) { return 1524.0; },
         false},
        {"no valid width",
         {{L"USE_WIDTH", NO}},
         {},
         [](auto& f)
         {
             // The switch removes the main width and the marks remove the other three, so no
             // candidate is left and the answer is 0, corrupt.
             f.widthFront.handCorrupt = true;
             f.widthBack.handCorrupt = true;
             f.ppr.pprWidth.handCorrupt = true;
         },
         GetFrameWidthAuto(),
         [](auto&) { return 0.0; },
         true},
        {"diff width of 2 means (PPR not used)",
         {},
         {{L"DIFF_WIDTH_USE_PPR", NO}},
         [](auto& f)
         {
             // The difference is the largest usable mean less the smallest: 1527 - 1520 = 7. With
             // the rear mean marked and PPR left out, two means remain; the value is still given,
             // but corrupt, because three are needed for a valid one.
             f.midWidth.value = 1520;
             f.midWidthFront.value = 1527;
             f.midWidthBack.handCorrupt = true;
         },
         GetFrameDiffWidth(),
         [](auto&) { return 7.0; },
         true},
        {"diff width of 3 means with PPR",
         {},
         {},
         [](auto& f)
         {
             // The same frame with PPR in use: the means are 1520, 1527 and 1518, so the
             // difference is 1527 - 1518 = 9, and the third mean makes it valid.
             f.midWidth.value = 1520;
             f.midWidthFront.value = 1527;
             f.midWidthBack.handCorrupt = true;
             f.midPprWidth.value = 1518;
         },
         GetFrameDiffWidth(),
         [](auto&) { return 9.0; },
         false},
        {"diff width of 3 means without PPR",
         {},
         {{L"DIFF_WIDTH_USE_PPR", NO}},
         [](auto& f)
         {
             // The PPR mean is set far off so that its use would show: without it the result is
             // 1527 - 1520 = 7, with it 1527 - 1500 = 27.
             f.midWidth.value = 1520;
             f.midWidthFront.value = 1527;
             f.midWidthBack.value = 1523;
             f.midPprWidth.value = 1500;
         },
         GetFrameDiffWidth(),
         [](auto&) { return 7.0; },
         false},
        {"diff width skips a switched-off channel",
         {{L"USE_WIDTH", NO}},
         {},
         nullptr,
         GetFrameDiffWidth(),
         [](auto& f)
         {
             // USE_WIDTH governs the mean of the main width as well, so the spread is taken over
             // the other three means, which are enough for a valid point.
             return double(
                 std::max({f.midWidthFront.value, f.midWidthBack.value, f.midPprWidth.value}) -
                 std::min({f.midWidthFront.value, f.midWidthBack.value, f.midPprWidth.value}));
         },
         false},
        {"PPR gap switched off",
         {{L"ZAZOR_SOURCE", L"ППР"}, {L"USE_ZAZOR_LEFT_PPR", NO}},
         {},
         nullptr,
         GetFrameZazor(-1),
         [](auto&) { return -1.0; },
         true},
        {"PPR gap at side 0",
         {{L"ZAZOR_SOURCE", L"ППР"}},
         {},
         nullptr,
         GetFrameZazor(0),
         [](auto&) { return -1.0; },
         true},
        {"PPR gap right",
         {{L"ZAZOR_SOURCE", L"ППР"}},
         {},
         nullptr,
         GetFrameZazor(1),
         [](auto& f) { return double(f.ppr.pprZazorRight.value); },
         false},
        {"Ziverton gap left",
         {{L"ZAZOR_SOURCE", L"Зивертон"}},
         {},
         nullptr,
         GetFrameZazor(-1),
         [](auto& f) { return double(f.zvZazorLeft.value); },
         false},
        {"PPR temperature",
         {{L"TEMPERATURE_SOURCE", L"ППР"}},
         {},
         nullptr,
         GetFrameTemperature(1),
         [](auto& f) { return double(f.ppr.pprTempRight.value); },
         false},
        {"Ziverton temperature off",
         {{L"TEMPERATURE_SOURCE", L"Зивертон"}, {L"USE_ZV_TEMP_LEFT", NO}},
         {},
         nullptr,
         GetFrameTemperature(-1),
         [](auto&) { return 0.0; },
         true},
        {"wear at side 0 on straight track",
         {},
         {},
         [](auto& f) { f.curveSide = 0; },
         GetFrameWear(0),
         [](auto&) { return 0.0; },
         false},
        {"wear at side 0 in a right curve takes the left rail",
         {{L"USE_CURV", YES}},
         {},
         [](auto& f) { f.curveSide = 1; },
         GetFrameWear(0),
         [](auto& f) { return double(f.ppr.pprWearIntLeft.value); },
         false},
        {"PPR wear at side 0 in a left curve takes the right rail",
         {{L"WEAR_SOURCE", L"ППР"}},
         {},
         [](auto& f) { f.curveSide = -1; },
         GetFrameWear(0),
         [](auto& f) { return double(f.ppr.pprWearRight.value); },
         false},
        {"wear 3 less the P50 correction 5",
         {},
         {},
         [](auto& f)
         {
             // At this coordinate the wear is reduced by 5. 3 - 5 would be -2, and the getter
             // stops at 0 without marking the point corrupt.
             f.absCoord = 2500;
             f.ppr.pprWearIntLeft.value = 3;
         },
         GetFrameWear(-1),
         [](auto&) { return 0.0; },
         false},
        {"wear 8 less the P50 correction 5",
         {},
         {},
         [](auto& f)
         {
             // The same place with more wear: 8 - 5 = 3, so the correction is subtracted and does
             // not simply clear the value.
             f.absCoord = 2500;
             f.ppr.pprWearIntLeft.value = 8;
         },
         GetFrameWear(-1),
         [](auto&) { return 3.0; },
         false},
        {"no P50 correction when switched off",
         {{L"USE_P50_CORRECTION", NO}},
         {},
         [](auto& f)
         {
             // Same coordinate and wear as the row that gives 0, so the switch alone accounts for
             // the 3.
             f.absCoord = 2500;
             f.ppr.pprWearIntLeft.value = 3;
         },
         GetFrameWear(-1),
         [](auto&) { return 3.0; },
         false},
        {"PPR wear getter switched off",
         {{L"USE_WEAR_RIGHT_PPR", NO}},
         {},
         nullptr,
         GetFrameWearPpr(1),
         [](auto&) { return 0.0; },
         true},
        {"curvature falls back on the alignments",
         {},
         {},
         [](auto& f)
         {
             // The mark on curv forces the fallback, about 0.15 * k = 0.2103. The expected sum is
             // made in float and widened afterwards, as the getter must do: 0.1f + 0.2f added in
             // double differs by some 7e-9, which after halving and scaling is still more than the
             // tolerance of 1e-9.
             f.curv.handCorrupt = true;
             f.richLeft.value = 0.1f;
             f.richRight.value = 0.2f;
         },
         GetFrameCurvature(),
         [k](auto&) { return double((0.2f + 0.1f) * 0.5f) * k; },
         false},
        {"curvature switched off falls back, corrupt with an alignment",
         {{L"USE_CURV", NO}},
         {},
         [](auto& f) { f.richRight.handCorrupt = true; },
         GetFrameCurvature(),
         [k](auto& f) { return double((f.richRight.value + f.richLeft.value) * 0.5f) * k; },
         true},
        {"curvature without curv and an alignment switch",
         {{L"USE_CURV", NO}, {L"USE_RICH_LEFT", NO}},
         {},
         nullptr,
         GetFrameCurvature(),
         [](auto&) { return 0.0; },
         true},
        {"mean curvature",
         {},
         {},
         nullptr,
         GetFrameMidCurvature(),
         [](auto& f) { return double(f.midCurv.value); },
         false},
        {"ANP curvature fallback",
         {},
         {},
         [](auto& f) { f.anpCurv.handCorrupt = true; },
         GetFrameAnpCurvature(),
         [k](auto& f) { return double((f.anpRichRight.value + f.anpRichLeft.value) * 0.5f) * k; },
         false},
        {"ANP curvature HS fallback, corrupt with the left alignment",
         {},
         {},
         [](auto& f)
         {
             // The first mark selects the fallback, the second makes its result corrupt. The
             // marked rail still counts in the mean, so the value is the same as with both rails
             // good. The next row does this for the other rail, since a getter that asked one rail
             // alone would pass one of the two.
             f.anpCurvHs.handCorrupt = true;
             f.anpRichLeftHs.handCorrupt = true;
         },
         GetFrameAnpCurvatureHs(),
         [k](auto& f)
         { return double((f.anpRichRightHs.value + f.anpRichLeftHs.value) * 0.5f) * k; },
         true},
        {"ANP curvature HS fallback, corrupt with the right alignment",
         {},
         {},
         [](auto& f)
         {
             f.anpCurvHs.handCorrupt = true;
             f.anpRichRightHs.handCorrupt = true;
         },
         GetFrameAnpCurvatureHs(),
         [k](auto& f)
         { return double((f.anpRichRightHs.value + f.anpRichLeftHs.value) * 0.5f) * k; },
         true},
        {"plan curvature scales curv down",
         {},
         {},
         nullptr,
         GetFramePlanCurvature(),
         [k](auto& f) { return double(f.curv.value) / k; },
         false},
        {"plan curvature falls back on the plain alignment mean",
         {},
         {},
         [](auto& f)
         {
             // The plan value is on the scale of the alignments, so their mean is used as it is,
             // without k. As in the other fallbacks, one marked rail makes the point corrupt and
             // stays in the mean.
             f.curv.handCorrupt = true;
             f.richLeft.handCorrupt = true;
         },
         GetFramePlanCurvature(),
         [](auto& f) { return double((f.richRight.value + f.richLeft.value) * 0.5f); },
         true},
        {"plan alignment of its own side",
         {},
         {},
         nullptr,
         GetFramePlanRich(1),
         [](auto& f) { return double(f.richRight.value); },
         false},
        {"plan alignment of the other side",
         {},
         {},
         [](auto& f) { f.richRight.handCorrupt = true; },
         GetFramePlanRich(1),
         [](auto& f) { return double(f.richLeft.value); },
         false},
        {"plan alignment from curv, with its mark",
         {},
         {},
         [](auto& f)
         {
             // The plan alignment tries its own rail, then the other one, then curv divided by k.
             // With the first two marked, curv is the last resort, so its mark has nothing left to
             // fall back on and goes into the point.
             f.richRight.handCorrupt = true;
             f.richLeft.handCorrupt = true;
             f.curv.handCorrupt = true;
         },
         GetFramePlanRich(-1),
         [k](auto& f) { return double(f.curv.value) / k; },
         true},
        {"plan alignment at side 0 from curv",
         {{L"USE_RICH_LEFT", NO}, {L"USE_RICH_RIGHT", NO}},
         {},
         nullptr,
         GetFramePlanRich(0),
         [k](auto& f) { return double(f.curv.value) / k; },
         false},
        {"profile difference",
         {},
         {},
         [](auto& f)
         {
             // The difference is 2.5 - 1.25 = 1.25, and the getter returns ten times that, 12.5. A
             // mark on either term should spoil a difference; here it is set on the mean.
             f.profile.value = 2.5f;
             f.midProfile.value = 1.25f;
             f.midProfile.handCorrupt = true;
         },
         GetFrameProfileDiff(),
         [](auto&) { return 12.5; },
         true},
        {"course ignores the corrupt mark",
         {},
         {},
         [](auto& f)
         {
             // Sets the two marks against each other: the getters go by handCorrupt and not by
             // corrupt.
             f.kurs.corrupt = true;
             f.kurs.handCorrupt = false;
         },
         GetFrameKurs(),
         [](auto& f) { return double(f.kurs.value); },
         false},
        {"level from the zero line",
         {},
         {},
         [](auto& f) { f.absCoord = 600; },
         GetFrameLevelFromZeroLine(),
         [](auto& f) {
             // The zero line is read at the frame's own coordinate, 600, not at the 500 the frame
             // was made with, and not before the row is run, when the situation is in place.
             return double(f.level.value) -
                    VSingleton<VSituation>::Instance().GetZeroLineLevel(600);
         },
         false},
        {"alignment from the plan zero line",
         {},
         {},
         [](auto& f) { f.absCoord = 600; },
         GetFrameRichFromZeroLine(-1),
         [](auto& f) {
             return double(f.richLeft.value) -
                    VSingleton<VSituation>::Instance().GetZeroLinePlan(600);
         },
         false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Options, frame and change are made anew for each row, in this order, so a row can be
        // added, moved or removed without effect on the others. An empty list means the defaults.
        Detect(r.detect);
        Calc(r.calc);
        VRtParameterPtr f = Frame(500);
        if (r.change)
            r.change(*f);
        const VPoint p = r.get(*f);
        EXPECT_NEAR(p.value, r.value(*f), 1e-9);
        EXPECT_EQ(p.corrupt, r.corrupt);
    }
}

TEST_F(RtGetters, GeometryCorruptIsSetByAnyOfItsSixPoints)
{
    using R = VRtParameter;
    EXPECT_FALSE(GetFrameGeometryCorrupt()(Frame(500)).corrupt);
    // WIDTH_SOURCE "авто" at speed 0 reads the front width.
    for (Member m :
         {&R::pitLeft, &R::pitRight, &R::widthFront, &R::richLeft, &R::richRight, &R::level})
    {
        // A fresh frame for each point, as marks left from the round before would hide a channel
        // that no longer counts.
        VRtParameterPtr f = Frame(500);
        ((*f).*m).handCorrupt = true;
        const VPoint p = GetFrameGeometryCorrupt()(f);
        EXPECT_TRUE(p.corrupt);
        // This getter is asked for its flag; the value stays 0 also when the point is corrupt.
        EXPECT_EQ(p.value, 0);
    }
    // The widths the source does not choose do not count.
    VRtParameterPtr f = Frame(500);
    // At speed 0 the front width is the one in use, so marks on the main and rear widths must
    // leave the result valid.
    f->width.handCorrupt = true;
    f->widthBack.handCorrupt = true;
    EXPECT_FALSE(GetFrameGeometryCorrupt()(f).corrupt);
    // A channel switched off counts as failed, its flag clear or not.
    for (const wchar_t* key :
         {L"USE_PIT_LEFT", L"USE_PIT_RIGHT", L"USE_RICH_LEFT", L"USE_RICH_RIGHT", L"USE_LEVEL"})
    {
        // Each call puts back the switch turned off in the round before, so one channel at a time
        // is off and the flag can come from that one alone.
        Detect({{key, NO}});
        EXPECT_TRUE(GetFrameGeometryCorrupt()(Frame(500)).corrupt) << key;
    }
}

// Options outside their lists cannot come from a file (the group falls back
// on the default), so the group's registry is replaced with free options.
TEST_F(RtGetters, SourceValuesOutsideTheListsTakeTheOtherBranch)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // Taken before Release and held beyond it, because AddOptions still needs its titles.
    const auto state = options.GetState();
    std::vector<VOption> changed;
    for (const VOption& o : state->options)
    {
        const std::wstring& name = o.GetName();
        if (name == L"WIDTH_SOURCE" || name == L"WEAR_SOURCE" || name == L"ZAZOR_SOURCE" ||
            name == L"TEMPERATURE_SOURCE" || name == L"DATE_TIME_SOURCE")
        {
            // Built again without the list of allowed values, so that SetValue takes a word the
            // getters do not know. Kind, name, default, group and description stay, and the
            // getters find the option as before.
            VOption free(o.GetKind(), name, o.GetDefault(), o.GetGroup(), o.GetDescription());
            free.SetValue(L"другое");
            changed.push_back(free);
        }
        else
        {
            changed.push_back(o);
        }
    }
    // The registry is emptied first, then filled with the full set in its old order; the options
    // not replaced are passed on as they were, since the getters still need their switches.
    options.Release();
    options.AddOptions(state->titles, changed);

    VRtParameterPtr f = Frame(500);
    // An unknown width source acts like GetFrameWidthAuto, taking the smallest valid width: 1521
    // from the rear, and 1522 from the PPR once the rear one is marked. The speed plays no part.
    f->width.value = 1525;
    f->widthFront.value = 1530;
    f->widthBack.value = 1521;
    f->ppr.pprWidth.value = 1522;
    EXPECT_EQ(GetFrameWidth()(f).value, 1521);
    f->widthBack.handCorrupt = true;
    EXPECT_EQ(GetFrameWidth()(f).value, 1522);
    EXPECT_EQ(GetWidthSourceText()(1.0), L"другое");

    // The standard wear takes the curve side from the frame even with the
    // curvature switched off.
    options.SetValue(L"USE_CURV", NO);
    // A left curve, so side 0 takes the right rail, while side -1 keeps to its own rail. Both come
    // from the standard wear channels, the branch taken when the source is not recognized.
    f->curveSide = -1;
    EXPECT_EQ(GetFrameWear(0)(f).value, f->wearRight.value);
    EXPECT_EQ(GetFrameWear(-1)(f).value, f->wearLeft.value);

    // For gaps and temperatures an unknown source means no reading at all, which looks like a
    // switched-off channel: -1 or 0, corrupt.
    const VPoint gap = GetFrameZazor(1)(f);
    EXPECT_EQ(gap.value, -1);
    EXPECT_TRUE(gap.corrupt);
    const VPoint temperature = GetFrameTemperature(1)(f);
    EXPECT_EQ(temperature.value, 0);
    EXPECT_TRUE(temperature.corrupt);

    // The two times differ so that the result shows the branch: an unknown time source gives the
    // ride time, not the computer's 2000.
    f->rideTime = 1000;
    f->ortex5Time = 2000;
    EXPECT_EQ(GetFrameTime()(f), 1000u);
}

TEST_F(RtGetters, EveryPointCarriesTheFrameFields)
{
    // A fixed time source keeps the clock and the GPS out of it, so the time of the point must be
    // ortex5Time exactly.
    Detect({{L"DATE_TIME_SOURCE", L"системное время ПЭВМ-1"}});
    VRtParameterPtr f = Frame(1234.5);
    // Neighbouring fields get different values, such as 5 and 6 for the two codes, so that two
    // fields copied the wrong way round would show.
    f->sideway = true;
    f->dpp = 77;
    f->pprKadrCode.value = 5;
    f->pprFileCode.value = 6;
    f->gpsLat.value = 0.9;
    f->gpsLong.value = 0.6;
    f->gpsAlt.value = 150;
    f->ortex5Time = 1700000000;
    // The plain corrupt marks are never read.
    f->ForEachChannel([](const char*, auto& c) { c.corrupt = true; });
    // VFrameGetterFn lets getters of different classes stand in one list. A getter that builds its
    // point on a path of its own can lose these fields, so a new getter should be added here.
    const std::vector<std::pair<const char*, VFrameGetterFn>> getters = {
        {"Level", GetFrameLevel()},
        {"LevelFromZeroLine", GetFrameLevelFromZeroLine()},
        {"ZeroLineLevel", GetFrameZeroLineLevel()},
        {"PassportLevelDiff", GetFramePassportLevelDiff()},
        {"MidLevel", GetFrameMidLevel()},
        {"LevelVariant", GetFrameLevelVariant()},
        {"AnpLevelHs", GetFrameAnpLevelHs()},
        {"LevelWeight", GetFrameLevelWeight(1)},
        {"LevelZero", GetFrameLevelZero(1)},
        {"MidLevelWeighted", GetFrameMidLevelWeighted(-1)},
        {"Pit", GetFramePit(-1)},
        {"Rich", GetFrameRich(0)},
        {"RichFromZeroLine", GetFrameRichFromZeroLine(1)},
        {"MidRich", GetFrameMidRich(1)},
        {"Curv", GetFrameCurv()},
        {"Curvature", GetFrameCurvature()},
        {"MidCurvature", GetFrameMidCurvature()},
        {"AnpCurvature", GetFrameAnpCurvature()},
        {"AnpCurvatureHs", GetFrameAnpCurvatureHs()},
        {"PlanCurvature", GetFramePlanCurvature()},
        {"PlanRich", GetFramePlanRich(-1)},
        {"Kurs", GetFrameKurs()},
        {"Width", GetFrameWidth()},
        {"WidthMain", GetFrameWidthMain()},
        {"WidthFront", GetFrameWidthFront()},
        {"WidthBack", GetFrameWidthBack()},
        {"WidthPpr", GetFrameWidthPpr()},
        {"WidthAuto", GetFrameWidthAuto()},
        {"Wear", GetFrameWear(-1)},
        {"WearPpr", GetFrameWearPpr(1)},
        {"Canting", GetFrameCanting(1)},
        {"Npk", GetFrameNpk(-1)},
        {"Zazor", GetFrameZazor(1)},
        {"Temperature", GetFrameTemperature(-1)},
        {"ProfileDiff", GetFrameProfileDiff()},
        {"AccelerationA", GetFrameAccelerationA()},
        {"AccelerationB", GetFrameAccelerationB()},
        {"AccelerationC", GetFrameAccelerationC()},
        {"AccelerationD", GetFrameAccelerationD()},
    };
    for (const auto& [name, get] : getters)
    {
        SCOPED_TRACE(name);
        const VPoint p = get(*f);
        EXPECT_EQ(p.coordinate, 1234.5);
        EXPECT_FALSE(p.corrupt);
        EXPECT_TRUE(p.sideway);
        EXPECT_EQ(p.dpp, 77);
        EXPECT_EQ(p.pprKadrCode, 5);
        EXPECT_EQ(p.pprFileCode, 6);
        EXPECT_EQ(p.latitude, 0.9);
        EXPECT_EQ(p.longitude, 0.6);
        EXPECT_EQ(p.altitude, 150);
        EXPECT_EQ(p.time, 1700000000.0);
    }
    // Kept out of the list because just its two flags are checked.
    const VPoint geometry = GetFrameGeometryCorrupt()(f);
    EXPECT_FALSE(geometry.corrupt);
    EXPECT_TRUE(geometry.sideway);
}

TEST_F(RtGetters, AnOptionChangedBetweenTwoCallsAppliesAtTheNext)
{
    VRtParameterPtr f = Frame(500);
    // One getter object is used through the whole test, so a switch value stored when it was made
    // would show.
    const GetFrameLevel level;
    EXPECT_FALSE(level(f).corrupt);
    Detect({{L"USE_LEVEL", NO}});
    EXPECT_TRUE(level(f).corrupt);
    EXPECT_EQ(level(f).value, 0);
    // This call does not name USE_LEVEL, which therefore returns to its default, on; that is why
    // the level is valid again.
    Detect({{L"WIDTH_SOURCE", L"стандарт"}});
    EXPECT_FALSE(level(f).corrupt);
    EXPECT_EQ(GetFrameWidth()(f).value, f->width.value);
}

// The interface thread changes the switches while the ride thread reads them
// every frame: the ride thread's next frame already follows the change, also
// when it switches back to the value read before.
TEST_F(RtGetters, ASwitchChangedOnAnotherThreadAppliesAtTheNextFrame)
{
    VRtParameterPtr f = Frame(500);
    // Both getters live across all the changes, as a getter kept for a whole ride would, so they
    // have to notice a change by themselves.
    const GetFramePit left(-1);
    const GetFrameRich both(0);
    f->richLeft.value = 4;
    f->richRight.value = 8;
    // Joining before the return means the change is finished when the next getter runs, and the
    // references held by the inner lambda stay valid. SetValue alters one option and leaves the
    // others, unlike Detect, which starts from the defaults.
    auto change = [](const wchar_t* key, const std::wstring& value)
    { std::thread([&] { VSingleton<VDetectOptions>::Instance().SetValue(key, value); }).join(); };
    EXPECT_FALSE(left(f).corrupt);
    EXPECT_EQ(both(f).value, 6);
    change(L"USE_PIT_LEFT", NO);
    // With the right rail off, the mean of 4 and 8 becomes the left rail's 4, still a value rather
    // than a failure.
    change(L"USE_RICH_RIGHT", NO);
    EXPECT_TRUE(left(f).corrupt);
    EXPECT_EQ(both(f).value, 4);
    change(L"USE_PIT_LEFT", YES);
    // Turning one switch back on must not bring back the other: the right rail is still off, so
    // the mean stays 4.
    EXPECT_FALSE(left(f).corrupt);
    EXPECT_EQ(both(f).value, 4);
    change(L"USE_RICH_RIGHT", YES);
    EXPECT_EQ(both(f).value, 6);
}

TEST_F(RtGetters, CurveSideComesFromTheFrameOrThePassport)
{
    VRtParameterPtr f = Frame(600);
    // With USE_CURV on, the side measured in the frame wins; switched off, the passport is asked
    // at the frame's coordinate.
    f->curveSide = -1;
    EXPECT_EQ(GetFrameCurveSide()(f), -1);
    Detect({{L"USE_CURV", NO}});
    EXPECT_EQ(GetFrameCurveSide()(f), VSingleton<VSituation>::Instance().GetPassportCurveSide(600));
    // Without this the comparison above could hold with 0 on both sides, which would not show that
    // the passport was read.
    EXPECT_NE(GetFrameCurveSide()(f), 0);
    // A place where the passport has no curve gives 0, although the frame still says -1.
    f->absCoord = 1500;
    EXPECT_EQ(GetFrameCurveSide()(f), 0);
}

TEST_F(RtGetters, WidthSourceText)
{
    // In automatic mode the text also names the width in use: the rear one above speed 0, else the
    // front one. NaN fails any comparison, so it counts as standing still, as it does in
    // GetFrameWidth. A fixed source is named as it is, whatever the speed.
    EXPECT_EQ(GetWidthSourceText()(0.1), L"авто (сзади)");
    EXPECT_EQ(GetWidthSourceText()(0.0), L"авто (спереди)");
    EXPECT_EQ(GetWidthSourceText()(std::nan("")), L"авто (спереди)");
    Detect({{L"WIDTH_SOURCE", L"сзади"}});
    EXPECT_EQ(GetWidthSourceText()(5.0), L"сзади");
}

// --- Frame time


TEST_F(RtGetters, FrameTimeBySource)
{
    // Holds "now" at 5000 for the whole table; the automatic rows lie on either side of it.
    rtkit::FrameClockGuard clock(5000);
    // GPS time counts seconds within a week of 604800. The frame's time is the ride time plus the
    // GPS seconds since this start: 604010.7 - 604000 = 10.7, so 1000 becomes 1010, cut and not
    // rounded. Across the week's end, 300 + 604800 - 604000 = 1100, which gives 2100.
    VSingleton<VSituation>::Instance().SetStartClock(604000.0);
    struct Row
    {
        const char* name;
        std::wstring source;
        uint32_t ortex5Time, localTime, rideTime;
        uint16_t gpsStatus;
        double gpsTime;
        // The automatic source tries the computer time, then GPS, then the system time, and ends
        // with the ride time. The computer and system times must lie from the ride time up to now,
        // both ends included: 5000 passes, 5001 and 999 do not. A GPS status can rule GPS out
        // here, but not when GPS is chosen by name, where status 0 is accepted.
        uint32_t expected;
    } rows[] = {
        {"computer", L"системное время ПЭВМ-1", 9000, 4500, 1000, 0xFFFF, 604010, 9000},
        {"system", L"системное время", 9000, 4500, 1000, 0xFFFF, 604010, 4500},
        {"ride start", L"время начала проезда", 9000, 4500, 1000, 0xFFFF, 604010, 1000},
        {"GPS", L"время GPS", 9000, 4500, 1000, 0xFFFF, 604010.7, 1010},
        // 604000 -> 300 wraps the week: 1100 s later.
        {"GPS across the week's end", L"время GPS", 9000, 4500, 1000, 0, 300, 2100},
        {"GPS time no number", L"время GPS", 9000, 4500, 1000, 0xFFFF,
         std::numeric_limits<double>::quiet_NaN(), 1000},
        {"auto: computer time", L"авто", 3000, 4500, 1000, 0xFFFF, 604010, 3000},
        {"auto: computer time equal to now", L"авто", 5000, 4500, 1000, 0xFFFF, 604010, 5000},
        {"auto: computer time later than now", L"авто", 5001, 4500, 1000, 0xFFFF, 604010, 1010},
        {"auto: computer time before the ride time", L"авто", 999, 4500, 1000, 0xFFFF, 604010,
         1010},
        {"auto: GPS skipped by its status", L"авто", 9000, 4500, 1000, 0x0001, 604010, 4500},
        {"auto: GPS no number", L"авто", 9000, 4500, 1000, 0xFFFF,
         std::numeric_limits<double>::quiet_NaN(), 4500},
        {"auto: system time later than now", L"авто", 9000, 5001, 1000, 0x0001, 604010, 1000},
        {"auto: nothing fits", L"авто", 9000, 900, 1000, 0x0001, 604010, 1000},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        Detect({{L"DATE_TIME_SOURCE", r.source}});
        VRtParameterPtr f = Frame(500);
        f->ortex5Time = r.ortex5Time;
        f->localTime = r.localTime;
        f->rideTime = r.rideTime;
        f->gpsStatus = r.gpsStatus;
        f->gpsTime.value = r.gpsTime;
        EXPECT_EQ(GetFrameTime()(f), r.expected);
        // The time in a point must be the one GetFrameTime gives, so both are checked against the
        // same row.
        EXPECT_EQ(GetFrameLevel()(f).time, double(r.expected));
    }
}

// The automatic source answers from the latest clock reading: a time after
// that reading must look at the clock again, and a replaced clock must not
// answer from the old one's reading.
namespace
{
// Kept outside the function because a clock handed over as a plain function cannot carry a reading
// of its own.
uint32_t movingClockNow = 0;
uint32_t MovingClock()
{
    return movingClockNow;
}
} // namespace

TEST_F(RtGetters, AutoFrameTimeFollowsTheClock)
{
    Detect({{L"DATE_TIME_SOURCE", L"авто"}});
    VRtParameterPtr f = Frame(500);
    // Leaves two possible answers. The system time 900 lies before the ride time and GPS is ruled
    // out by its status, so the result is the computer time when it is not later than now, else
    // 1000.
    f->rideTime = 1000;
    f->localTime = 900;
    f->gpsStatus = 0;
    f->ortex5Time = 6000;
    movingClockNow = 5000;
    SetFrameClock(&MovingClock);
    EXPECT_EQ(GetFrameTime()(f), 1000u);
    // At 5000 the computer time 6000 was still to come and the ride time was given. The clock
    // moves without a new SetFrameClock, so the getter has to ask it again to find that 6000 now
    // fits.
    movingClockNow = 7000;
    EXPECT_EQ(GetFrameTime()(f), 6000u);
    // Still before the last reading of 7000, so it is accepted, this time through a point.
    f->ortex5Time = 6500;
    EXPECT_EQ(GetFrameLevel()(f).time, 6500.0);
    {
        // For a clock at 3000 the time 6500 lies ahead. An answer based on the reading of 7000
        // would accept it, so the change of clock must discard that reading.
        rtkit::FrameClockGuard earlier(3000);
        EXPECT_EQ(GetFrameTime()(f), 1000u);
    }
    movingClockNow = 7000;
    // Set again rather than relying on which clock the guard leaves behind at the end of its
    // block.
    SetFrameClock(&MovingClock);
    EXPECT_EQ(GetFrameTime()(f), 6500u);
    // Takes the test's clock out of the process-wide setting, so that later tests do not run on
    // movingClockNow.
    SetFrameClock(nullptr);
}

// --- Bad input

TEST(RtGettersBadInput, TheSituationNotSetRaisesItsErrorThroughTheGettersAndTheKmRecord)
{
    Detect();
    Calc();
    VSituation& current = VSingleton<VSituation>::Instance();
    // The RtGetters fixture sets the situation, and it stays set for the process. After those
    // tests this one is skipped, so it has to run in a process of its own, for example through a
    // test filter, to check anything.
    if (current.IsInitialized())
        GTEST_SKIP() << "the situation of this process was set by an earlier test";
    VRtParameterPtr f = Frame(500);
    // ADD_FAILURE records a failure and does not throw, so the handler cannot swallow it. An
    // exception of another type is not caught here and fails the test. The text is matched letter
    // by letter, so its spelling must stay the same as in the library.
    const auto expectError = [](const std::function<void()>& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("Object class VSituation is not initialaized."),
                      std::string::npos)
                << e.what();
        }
    };
    expectError([&] { GetFrameZeroLineLevel()(f); });
    expectError([&] { GetFrameLevelFromZeroLine()(f); });
    expectError([&] { GetFramePassportLevelDiff()(f); });
    expectError([&] { GetFrameRichFromZeroLine(-1)(f); });
    // With the curvature on, the side comes from the frame and the situation is not asked, so the
    // error would not appear.
    Detect({{L"USE_CURV", L"Нет"}});
    expectError([&] { GetFrameCurveSide()(f); });
    expectError([&] { VRTKmData(4, 500, current); });
    // Getters that only use the situation when it is there.
    Detect({{L"DATE_TIME_SOURCE", L"время GPS"}});
    // Without a start clock the GPS time cannot be related to the ride, so the ride time is given
    // instead of an error. In the same way the wear below stays 3, without the P50 correction,
    // which depends on the place.
    f->rideTime = 77;
    EXPECT_EQ(GetFrameTime()(f), 77u);
    f->ppr.pprWearIntLeft.value = 3;
    EXPECT_EQ(GetFrameWear(-1)(f).value, 3);
}

TEST(RtGettersBadInput, OptionGroupsNotLoadedRaiseTheirSingletonsError)
{
    // There is no fixture here, so the test sets everything up itself. It leaves both option
    // groups marked as not loaded; a test that runs later must call Detect and Calc before it uses
    // a getter.
    Detect();
    Calc();
    Situation();
    VRtParameterPtr f = Frame(500);
    // The groups are taken away one after the other to show which getter needs which. The width
    // difference reads DIFF_WIDTH_USE_PPR from the calculation options and fails at once, while
    // the level, which reads the detection options, still works until that group goes too.
    VSingleton<VCalcOptions>::Instance().SetInitialized(false);
    try
    {
        GetFrameDiffWidth()(f);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Object class VCalcOptions is not initialaized."),
                  std::string::npos);
    }
    EXPECT_NO_THROW(GetFrameLevel()(f));
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
    try
    {
        GetFrameLevel()(f);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Object class VDetectOptions is not initialaized."),
                  std::string::npos);
    }
    // Time and width text both read their source from the detection options, so they fail as well
    // and do not fall back on a default.
    EXPECT_THROW(GetFrameTime()(f), std::runtime_error);
    EXPECT_THROW(GetWidthSourceText()(0), std::runtime_error);
}
