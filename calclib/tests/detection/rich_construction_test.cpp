// The alignment record built from a hand-made half-wave on the synthetic way
// of kind_construction_kit.h, with a ride date, a road code, listed side
// rails and a bridge over the first switch added: type, restriction loops,
// the summer rules, closeness, switches and the slope, under "ЦП-617" and
// "ЦДИ-436/р".
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <tuple>

namespace
{
const std::filesystem::path& richConstructionProfile = testprofile::Profile();

using constructfix::MakeWave;

// Side rails listed: left [1840, 1860], [2490, 2510] and [480, 560], right
// [480, 560];
// a 70 m bridge over the first switch [490, 560].
class RichConstruction : public kindfix::KindConstructionTest
{
protected:
    void SetUp() override { UseRich("ЦДИ-436/р"); }

    void UseRich(const std::string& instruction, uint16_t month = 5, int32_t roadCode = 17)
    {
        UseKinds(instruction);
        VAprinfo a = kindfix::MakeKindAprinfo();
        a.dateRide.year = 2026;
        a.dateRide.month = month;
        a.dateRide.day = 10;
        for (auto [list, base, end] :
             {std::tuple{&a.wobLeftList, 1840.0, 1860.0},
              std::tuple{&a.wobLeftList, 2490.0, 2510.0}, std::tuple{&a.wobLeftList, 480.0, 560.0},
              std::tuple{&a.wobRightList, 480.0, 560.0}})
        {
            auto r = constructfix::Span<VAprinfoWobRecord>(base, end);
            r.isThere = true;
            list->Add(r);
        }
        a.bridgeList.Add(constructfix::IndexSpan(490, 560, 1));
        for (size_t i = 0; i < a.pchList.GetCount(); ++i)
            a.pchList.GetItem(i).roadCode = roadCode;
        situation = std::make_unique<VSituation>(a);
        VSwitchCorrection correction;
        correction.point = 1;
        correction.coord = 500.765 + 3;
        correction.foundSide = -1;
        situation->CorrectSwitch(correction);
    }

    // A wave from x - half/2 to x + half/2 falling by the value; the record
    // has the full-wave length given.
    std::shared_ptr<VRichOverstep> Rich(double x, double value, uint64_t degree, int32_t side = 1,
                                        double length = 12)
    {
        return std::make_shared<VRichOverstep>(MakeWave(x - length / 4, 0, x + length / 4, -value),
                                               value, length, side, degree, Situation());
    }
};
} // namespace

TEST_F(RichConstruction, TypeSideAndSlope)
{
    // The right rail is the alignment rail off km 4, the left one on it.
    auto rich = Rich(850, 12, 2, 1);
    EXPECT_EQ(rich->GetType(), 13u);
    EXPECT_TRUE(rich->onRichRail);
    EXPECT_EQ(rich->value, 12);
    EXPECT_EQ(rich->length, 12);
    EXPECT_EQ(rich->start, 847);
    EXPECT_EQ(rich->end, 853);
    EXPECT_EQ(rich->spdPrk, VSpeeds(140, 90, 90));
    // 12 mm over 6 m against a zero line at 0.
    EXPECT_DOUBLE_EQ(rich->slope, -2);
    EXPECT_EQ(Rich(850, 12, 2, -1)->GetType(), 14u);
    EXPECT_EQ(Rich(3550, 12, 2, -1)->GetType(), 13u);
    EXPECT_EQ(Rich(3550, 12, 2, 1)->GetType(), 14u);

    auto flat = std::make_shared<VRichOverstep>(MakeWave(850, 0, 850, -12, false), 12, 1, 1, 2,
                                                Situation());
    EXPECT_EQ(flat->slope, 0);
    EXPECT_EQ(flat->absCoord, 850);
}

TEST_F(RichConstruction, Degree4StepsDownWhileStillDegree4)
{
    // 61-120 km/h: degree 4 above 35 (full waves up to 20 m); 41-60 above 40.
    EXPECT_EQ(Rich(3250, 38, 4)->spdRestriction, VSpeeds(60, 60, 60));
    EXPECT_EQ(Rich(3250, 45, 4)->spdRestriction.GetMaxSpeed(), 40);
    EXPECT_EQ(Rich(3250, 500, 4)->spdRestriction, VSpeeds(0, 0, 0));
    EXPECT_EQ(Rich(3250, 38, 3)->spdRestriction, VSpeeds(120, 80, 80));
}

TEST_F(RichConstruction, SummerCutTo60Under617)
{
    struct Case
    {
        const char* name;
        const wchar_t* tplus;
        uint16_t month;
        double x;
        double value;
        double length;
        VSpeeds restriction;
        bool comment;
    };
    // 617 at 140/90/90: degree 3 over (15, 25]; at 60/60/60 over (35, 40].
    const Case cases[] = {
        {"May", L"авто", 5, 1850, 20, 12, VSpeeds(60, 60, 60), true},
        {"September", L"авто", 9, 1850, 20, 12, VSpeeds(140, 90, 90), false},
        {"April", L"авто", 4, 1850, 20, 12, VSpeeds(60, 60, 60), true},
        {"always", L"Да", 12, 1850, 20, 12, VSpeeds(60, 60, 60), true},
        {"never", L"Нет", 5, 1850, 20, 12, VSpeeds(140, 90, 90), false},
        {"longer than 15 m", L"авто", 5, 1850, 20, 16, VSpeeds(140, 90, 90), false},
        {"not listed", L"авто", 5, 850, 20, 12, VSpeeds(140, 90, 90), false},
        {"already at 60", L"авто", 5, 2500, 38, 12, VSpeeds(60, 60, 60), false},
    };
    for (const Case& c : cases)
    {
        UseRich("ЦП-617", c.month);
        SetDetectOption(L"ENABLE_TPLUS", c.tplus);
        auto rich = Rich(c.x, c.value, 3, -1, c.length);
        EXPECT_EQ(rich->spdRestriction, c.restriction) << c.name;
        EXPECT_EQ(rich->HasComment(L"656-ЦЗ"), c.comment) << c.name;
    }
}

TEST_F(RichConstruction, Rules617)
{
    UseRich("ЦП-617");
    // Degree 2 at 140/90/90 over (10, 15]: close above ceil(13.25) = 14.
    auto onBridge = Rich(115, 15, 2);
    EXPECT_TRUE(onBridge->closeToUpper);
    EXPECT_TRUE(onBridge->close_to_unsafe);
    EXPECT_TRUE(onBridge->HasComment(L"м"));
    EXPECT_EQ(onBridge->GetType(), 13u) << "no modifier under 617";
    auto plain = Rich(850, 15, 2);
    EXPECT_TRUE(plain->closeToUpper);
    EXPECT_FALSE(plain->close_to_unsafe);
    EXPECT_FALSE(Rich(850, 14, 2)->closeToUpper);

    // Degree 3 with a value whose next unit is degree 4 (above 25).
    EXPECT_TRUE(Rich(850, 25, 3)->closeToUpper);
    EXPECT_FALSE(Rich(850, 24, 3)->closeToUpper);

    // Degree 3 on a long structure: down while degree 3 or 4 holds.
    EXPECT_EQ(Rich(115, 20, 3)->spdRestriction, VSpeeds(120, 80, 80));
    EXPECT_EQ(Rich(115, 20, 2)->spdRestriction, VSpeeds(140, 90, 90));

    auto prj = Rich(1600, 20, 3);
    EXPECT_TRUE(prj->HasComment(L"прж"));
    EXPECT_EQ(prj->spdRestriction, VSpeeds(140, 90, 60));
    EXPECT_FALSE(Rich(1600, 20, 3, 1, 24)->HasComment(L"прж")) << "longer than 20 m";

    for (double x : {515.0, 1305.0})
    {
        auto atSwitch = Rich(x, 20, 3);
        EXPECT_TRUE(atSwitch->HasComment(L"стр.")) << x;
        EXPECT_TRUE(atSwitch->IsExcluded()) << x;
        EXPECT_EQ(atSwitch->GetExclusionReason(), L"Стрелка или уравнительный прибор") << x;
    }
    EXPECT_FALSE(Rich(850, 20, 3)->IsExcluded());
}

TEST_F(RichConstruction, SwitchesOutside617)
{
    // The first switch (501 to 534.4, on the left, towards rising
    // coordinates) corrects the side of the left rail: a left record on it
    // is an alignment-at-switch record and stays. On the 70 m bridge, on a
    // listed rail in May, it takes none of "м", its modifier or "t+".
    auto corrected = Rich(515, 20, 3, -1);
    EXPECT_TRUE(corrected->switchSideCorrection);
    EXPECT_FALSE(corrected->IsExcluded());
    EXPECT_EQ(corrected->GetType(), 92u);
    EXPECT_FALSE(corrected->HasComment(L"м"));
    EXPECT_FALSE(corrected->HasComment(L"t+"));

    // Its rear end lies within 10 m of a right record: excluded, or kept as
    // an alignment-at-switch record where both sides are judged.
    auto excluded = Rich(530, 20, 3, 1);
    EXPECT_FALSE(excluded->switchSideCorrection);
    EXPECT_TRUE(excluded->IsExcluded());
    EXPECT_EQ(excluded->GetExclusionReason(), L"Стрелка или уравнительный прибор");
    EXPECT_TRUE(excluded->HasComment(L"стр."));
    EXPECT_EQ(excluded->GetType(), 13u | OVERSTEP_MODIFIER_BRIDGE);
    SetDetectOption(L"ENABLE_RST_BOTH_SIDES_DETECTION", L"Да");
    auto kept = Rich(530, 20, 3, 1);
    EXPECT_FALSE(kept->IsExcluded());
    EXPECT_EQ(kept->GetType(), 92u);
    EXPECT_FALSE(kept->HasComment(L"стр."));
    EXPECT_FALSE(kept->HasComment(L"м"));
    EXPECT_FALSE(kept->HasComment(L"t+"));

    // On the bridge beyond the switch's reach.
    auto bridge = Rich(552, 20, 3, 1);
    EXPECT_FALSE(bridge->IsExcluded());
    EXPECT_EQ(bridge->GetType(), 13u | OVERSTEP_MODIFIER_BRIDGE);
    EXPECT_TRUE(bridge->HasComment(L"м"));
    EXPECT_TRUE(bridge->HasComment(L"t+"));
}

TEST_F(RichConstruction, SummerMarkByRoad)
{
    struct Case
    {
        uint16_t month;
        int32_t road;
        bool mark;
    };
    const Case cases[] = {{5, 17, true}, {8, 17, true},   {9, 17, false}, {4, 17, false},
                          {9, 51, true}, {10, 51, false}, {5, 51, true}};
    for (const Case& c : cases)
    {
        UseRich("ЦДИ-436/р", c.month, c.road);
        EXPECT_EQ(Rich(1850, 20, 3, -1)->HasComment(L"t+"), c.mark) << c.month << " " << c.road;
    }
    UseRich("ЦДИ-436/р", 6);
    // Degree 2 only when close to the upper bound (15 at 121-140, waves up
    // to 20 m; 24-25 beyond).
    EXPECT_TRUE(Rich(1850, 15, 2, -1)->HasComment(L"t+"));
    EXPECT_FALSE(Rich(1850, 14, 2, -1)->HasComment(L"t+"));
    EXPECT_TRUE(Rich(1850, 24, 2, -1, 24)->closeToUpper);
    EXPECT_FALSE(Rich(1850, 15, 2, -1, 24)->closeToUpper);
    EXPECT_FALSE(Rich(850, 20, 3, -1)->HasComment(L"t+")) << "not listed";
}

TEST_F(RichConstruction, LongStructureLimitOutside617)
{
    // 70 m bridge, 436: the value's speed limit from the short or long
    // alignment limit table, "м" and the modifier bit.
    auto shortWave = Rich(552, 30, 4, 1);
    EXPECT_TRUE(shortWave->HasComment(L"м"));
    EXPECT_EQ(shortWave->GetType(), 13u | OVERSTEP_MODIFIER_BRIDGE);
    EXPECT_LE(shortWave->spdRestriction.GetMaxSpeed(), std::max(FindRichShortLimitNorm(30), 0));
}

TEST_F(RichConstruction, TestRunConditionAndRestriction)
{
    struct Case
    {
        const char* instruction;
        int32_t kind;
        int32_t speed;
        double value;
        bool holds;
    };
    // "ЦДИ-436/р", whatever the class: at least 26 above 60 km/h, above 35
    // above 40, 40 above 25, 50 above 15, else above 65. Elsewhere by class
    // (TEST_RUN_TOTAL_RESTRICT off): 1 and 3 above 35 above 40 km/h, 50
    // above 25, else 65; 2 above 35 above 25, 50 above 15; 4 above 35 above
    // 50, 50 above 25; no other class.
    const Case cases[] = {
        {"ЦДИ-436/р", 0, 61, 26, true},   {"ЦДИ-436/р", 0, 61, 25.4, false},
        {"ЦДИ-436/р", 3, 61, 25.5, true}, {"ЦДИ-436/р", 3, 60, 26, false},
        {"ЦДИ-436/р", 3, 41, 36, true},   {"ЦДИ-436/р", 1, 26, 41, true},
        {"ЦДИ-436/р", 1, 25, 41, false},  {"ЦДИ-436/р", 1, 16, 51, true},
        {"ЦДИ-436/р", 1, 15, 51, false},  {"ЦДИ-436/р", 1, 15, 66, true},
        {"ЦП-617", 1, 41, 36, true},      {"ЦП-617", 1, 40, 36, false},
        {"ЦП-617", 1, 61, 35, false},     {"ЦП-617", 3, 26, 51, true},
        {"ЦП-617", 3, 25, 51, false},     {"ЦП-617", 2, 26, 36, true},
        {"ЦП-617", 2, 25, 36, false},     {"ЦП-617", 2, 16, 51, true},
        {"ЦП-617", 4, 51, 36, true},      {"ЦП-617", 4, 50, 36, false},
        {"ЦП-617", 4, 26, 51, true},      {"ЦП-617", 1, 10, 66, true},
        {"ЦП-617", 1, 10, 65, false},     {"ЦП-617", 0, 100, 90, false},
        {"ЦП-617", 7, 100, 90, false},
    };
    for (const Case& c : cases)
    {
        UseRich(c.instruction);
        const VSpeeds speeds(c.speed, c.speed, c.speed);
        EXPECT_EQ(VRichConditionTestRun(speeds, c.kind).Check(c.value, 0), c.holds)
            << c.instruction << " class " << c.kind << " at " << c.speed << ": " << c.value;
        EXPECT_FALSE(VRichConditionTestRun(VSpeeds(), c.kind).Check(100, 0)) << "no main speed";
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(VRichConditionTestRun(VSpeeds(10, 10, 10), 1).Check(nan, 0));

    // "ЦДИ-436/р" on the test-run section [700, 800] (reason 9) at 140/90/90:
    // down by 5 while the value is above 35 at more than 40 km/h, then "о".
    UseRich("ЦДИ-436/р");
    auto testRun = Rich(750, 38, 4);
    EXPECT_TRUE(testRun->HasComment(L"о"));
    EXPECT_EQ(testRun->spdRestriction.GetMaxSpeed(), 40);
}
