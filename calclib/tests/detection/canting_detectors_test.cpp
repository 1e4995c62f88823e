// Canting and rail inclination: the band of the condition, the runs of the
// detectors over a way with a 90 mm curve and a switch, the control buffer,
// and the per-km summaries.
#include "calclib/tests/detection/rail_detector_kit.h"
#include "calclib/tests/test_profile.h"

#include "calclib/detection/canting_detectors.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/oversteps/control_section.h"
#include "calclib/oversteps/rail_oversteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// A curve on km 1 with a circular part [150, 850] of the level, a switch at
// 1600 on km 2; the zero lines fitted as a ride over it would.
void UseSlopeWay(float level)
{
    // The builder and the zero-line fit must get the same curve numbers. If they differed, the
    // level read back from the situation would no longer match the curve on the way.
    auto builder = railkit::TwoKmWay(VSpeeds(120, 80), VSpeeds(120, 80));
    builder.Curve(100, 150, 850, 900, 600, level);
    builder.Switch(1600, L"1/11", 1, -1);
    VSituation& situation = replaykit::UseReplayWay(builder.Build());
    replaykit::FitCurveZeroLines(situation, 100, 150, 850, 900, 600, level);
}

// Frames every 0.25 m over [a, b] whose canting (or inclination) of the
// side is the value; corrupt or NaN where asked.
struct VSlopeFrames
{
    // Chooses the channel pair: the Nak channels when true, the Pod channels when false. It has to
    // match the detector being fed, or the detector never sees the run.
    bool npk = false;
    int32_t side = -1;

    VRtParameterPtr At(double x, double value, bool corrupt = false) const
    {
        VRtParameterPtr f = setkit::FrameAt(x);
        VRtFloatChannel& left = npk ? f->ppr.pprNakLeft : f->ppr.pprPodLeft;
        VRtFloatChannel& right = npk ? f->ppr.pprNakRight : f->ppr.pprPodRight;
        // The value goes to the chosen side only. The other side always gets 5, which is inside
        // the band at every level used here, so a detector that read the wrong rail would find no
        // run and the test would fail.
        railkit::SetValid(side == -1 ? left : right, value, corrupt);
        railkit::SetValid(side == -1 ? right : left, 5);
        return f;
    }
    // A run of the value over [a, b] between in-band points (5) at a - 1
    // and b + 1.
    void Run(VRailSlopeDetector& d, double a, double b, double value) const
    {
        // The leading point makes the run begin with a step from in-band to out-of-band, so the
        // start of the record is a and nothing earlier.
        d.Put(At(a - 1, 5));
        for (double x = a; x <= b + 1e-9; x += 0.25)
            d.Put(At(x, value));
        // The closing in-band point ends the run, so a finished record can be read without a
        // flush. Both ends count: a 10 m run is 41 points.
        d.Put(At(b + 1, 5));
    }
};

class CantingDetectorTest : public setkit::DetectorSetTest
{
};
} // namespace

// The limits belong to the band: 100/11 is about 9.09, so 9.1 is an overstep, and 100/61 is about
// 1.64, so 1.6 is one.
TEST(CantingCondition, BothBoundsOfTheBandAreInside)
{
    struct Case
    {
        const char* name;
        double level;
        int32_t alignmentRail;
        double value;
        bool overstep;
    };
    // The lower limit rises to 100/31, about 3.23, only when the level is above 85 mm and the rail
    // is not the alignment rail. So 2.5 is an overstep in just one of its three cases; 85 mm
    // itself still has the lower limit of 1.64. NaN is never an overstep.
    const Case cases[] = {
        {"exactly 100/11", 0, 0, 100.0 / 11, false},
        {"above 100/11", 0, 0, 9.1, true},
        {"exactly 100/61", 85, 0, 100.0 / 61, false},
        {"below 100/61", 85, 0, 1.6, true},
        {"exactly 100/31 at 90 mm", 90, 0, 100.0 / 31, false},
        {"below 100/31 at 90 mm", 90, 0, 3.2, true},
        {"2.5 at 90 mm off the alignment rail", 90, 0, 2.5, true},
        {"2.5 at 90 mm on the alignment rail", 90, 1, 2.5, false},
        {"2.5 at 85 mm", 85, 0, 2.5, false},
        {"NaN", 90, 0, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VCantingCondition(c.level, c.alignmentRail).Check(c.value, 0), c.overstep)
            << c.name;
}

TEST_F(CantingDetectorTest, TheBandFollowsTheZeroLineAndTheAlignmentRail)
{
    struct Case
    {
        const char* name;
        float curveLevel;
        bool alignmentRail;
        uint32_t type; // 0: no record
    };
    const Case cases[] = {
        {"90 mm, off the alignment rail", 90, false, 10041},
        {"90 mm, on the alignment rail", 90, true, 0},
        {"84 mm, off the alignment rail", 84, false, 0},
    };
    for (const Case& c : cases)
    {
        UseSlopeWay(c.curveLevel);
        const double zeroLine = Situation().GetZeroLineLevel(500);
        // The 0.5 mm tolerance keeps 84 and 90 on their own sides of the 85 mm threshold. Without
        // this check a poor fit could make a case pass for the wrong reason.
        ASSERT_NEAR(zeroLine, c.curveLevel, 0.5) << c.name;
        const int32_t rich = Situation().GetRichSide(500);
        // With a zero here, negating it would give no rail at all and the two 90 mm cases would no
        // longer differ.
        ASSERT_NE(rich, 0) << c.name;
        const int32_t side = c.alignmentRail ? rich : -rich;
        VCantingOverstepDetector detector(side);
        // The run is 10 m, well over the 4 m minimum for canting, so a case without a record shows
        // the effect of the band and not of the length.
        VSlopeFrames{false, side}.Run(detector, 500, 510, 2.5);
        const auto records = railkit::Records(detector, true);
        if (c.type == 0)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        // The type for the right rail is the left one plus one, here 10041 and 10042.
        const uint32_t expected = side == -1 ? c.type : c.type + 1;
        EXPECT_EQ(records[0]->GetType(), expected) << c.name;
        EXPECT_EQ(records[0]->GetValue(), 2.5) << c.name;
        EXPECT_EQ(records[0]->GetSide(), side) << c.name;
    }
}

TEST_F(CantingDetectorTest, RunsMustBeLongerThan4MForCantingAnd1MForInclination)
{
    UseSlopeWay(0);
    struct Case
    {
        const char* name;
        bool npk;
        double length;
        size_t records;
    };
    // The minimum is strict: a run of exactly 4 m or 1 m gives nothing, and half a metre more
    // gives one record.
    const Case cases[] = {
        {"canting 4 m", false, 4, 0},
        {"canting 4.5 m", false, 4.5, 1},
        {"inclination 1 m", true, 1, 0},
        {"inclination 1.5 m", true, 1.5, 1},
    };
    for (const Case& c : cases)
        for (int32_t side : {-1, 1})
        {
            std::unique_ptr<VRailSlopeDetector> d;
            if (c.npk)
                d = std::make_unique<VNPKOverstepDetector>(side);
            else
                d = std::make_unique<VCantingOverstepDetector>(side);
            VSlopeFrames{c.npk, side}.Run(*d, 300, 300 + c.length, 12);
            // Read without a flush, so the record must come from the in-band point that closes the
            // run.
            const auto records = railkit::Records(*d);
            ASSERT_EQ(records.size(), c.records) << c.name << " side " << side;
            if (records.empty())
                continue;
            const VBasicOverstep& r = *records[0];
            const uint32_t type = c.npk ? (side == -1 ? 10076 : 10077) : (side == -1 ? 10039 : 10040);
            EXPECT_EQ(r.GetType(), type) << c.name;
            EXPECT_EQ(r.GetValue(), 12) << c.name;
            EXPECT_EQ(r.start, 300) << c.name;
            // The end is the last point out of the band, not the in-band point a metre further on
            // that closed the run.
            EXPECT_EQ(r.end, 300 + c.length) << c.name;
            // Canting records are always marked close to the limit.
            EXPECT_EQ(r.HasComment(L"?"), !c.npk) << c.name;
        }
}

TEST_F(CantingDetectorTest, NanCorruptAndFlushClose)
{
    UseSlopeWay(0);
    const VSlopeFrames frames;
    // A NaN in the middle of a 10 m run cuts it into two runs of 4.75 m.
    {
        VCantingOverstepDetector d(-1);
        // Steps of 0.25 are exact in binary, so x == 305 does hit one point. Both halves are
        // longer than 4 m, so each still gives a record.
        for (double x = 300; x <= 310; x += 0.25)
            d.Put(frames.At(x, x == 305 ? std::nan("") : 12));
        d.Put(frames.At(311, 5));
        const auto records = railkit::Records(d);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->end, 304.75);
        EXPECT_EQ(records[1]->start, 305.25);
    }
    // A corrupt point drops the whole run.
    {
        VCantingOverstepDetector d(-1);
        // The bad point keeps the value 12 and only its validity differs. If it merely split the
        // run as NaN does, the part from 300 to 306.75 would still be long enough for a record.
        for (double x = 300; x <= 310; x += 0.25)
            d.Put(frames.At(x, 12, x == 307));
        d.Put(frames.At(311, 5));
        EXPECT_TRUE(railkit::Records(d).empty());
    }
    // A run still open reaches the output at Flush only.
    {
        VCantingOverstepDetector d(-1);
        for (double x = 300; x <= 310; x += 0.25)
            d.Put(frames.At(x, 12));
        EXPECT_TRUE(d.Empty());
        EXPECT_EQ(railkit::Records(d, true).size(), 1u);
    }
}

TEST_F(CantingDetectorTest, ARunTouchingASwitchGivesNothingWithoutControlCanting)
{
    UseSlopeWay(0);
    for (int32_t side : {-1, 1})
    {
        VCantingOverstepDetector canting(side);
        VNPKOverstepDetector npk(side);
        // Ends exactly at the switch.
        VSlopeFrames{false, side}.Run(canting, 1590, 1600, 12);
        // Here the run starts exactly at the switch, so the pair of runs covers both edges. Each
        // is 10 m, long enough for a record anywhere else.
        VSlopeFrames{true, side}.Run(npk, 1600, 1610, 12);
        EXPECT_TRUE(railkit::Records(canting, true).empty());
        EXPECT_TRUE(railkit::Records(npk, true).empty());
        // With the flag off the points are dropped, not stored for a later control record.
        EXPECT_EQ(canting.GetControlBufferSize(), 0u);
        EXPECT_EQ(npk.GetControlBufferSize(), 0u);
    }
}

// Runs in a process of its own: ENABLE_CONTROL_CANTING is read once.
TEST_F(CantingDetectorTest, DISABLED_ControlBufferChild)
{
    UseSlopeWay(0);
    Situation().SetMoveDirection(1);
    Situation().SetCarOrientation(1);
    for (bool npk : {false, true})
    {
        const int32_t side = npk ? 1 : -1;
        std::unique_ptr<VRailSlopeDetector> d;
        if (npk)
            d = std::make_unique<VNPKOverstepDetector>(side);
        else
            d = std::make_unique<VCantingOverstepDetector>(side);
        const VSlopeFrames frames{npk, side};
        // 41 points a run over the switch: twelve runs hold 492 points, the
        // thirteenth brings the buffer to 533.
        for (int run = 0; run < 12; ++run)
            frames.Run(*d, 1595, 1605, 12);
        // Twelve closed runs still give no record: points over the switch only collect in the
        // buffer until there are enough of them. The amount needed lies above 492 and is at most
        // 533.
        EXPECT_TRUE(railkit::Records(*d).empty());
        EXPECT_EQ(d->GetControlBufferSize(), 492u);
        // A run off the switch is a record of its own and leaves the buffer.
        frames.Run(*d, 1700, 1710, 12);
        EXPECT_EQ(railkit::Records(*d).size(), 1u);
        EXPECT_EQ(d->GetControlBufferSize(), 492u);
        frames.Run(*d, 1595, 1605, 14);
        const auto records = railkit::Records(*d);
        ASSERT_EQ(records.size(), 1u);
        const VBasicOverstep& control = *records[0];
        EXPECT_EQ(control.GetType(), npk ? 10004u : 10001u);
        EXPECT_EQ(control.GetDegree(), 0u);
        // The control record takes its place from the run over the switch, while its value comes
        // from the whole buffer.
        EXPECT_EQ(control.start, 1595);
        EXPECT_EQ(control.end, 1605);
        // The value is the median divided by 100, so 12 becomes 0.12; the 41 points of 14 are too
        // few to move it.
        EXPECT_EQ(control.GetValue(), 0.12); // the median of 533 points, 492 of them 12
        // Giving out the control record empties the buffer, so the next one has to collect its
        // points afresh.
        EXPECT_EQ(d->GetControlBufferSize(), 0u);
    }
    // A failed ASSERT above returns from the test body, so this line is reached only when both
    // detectors went through all the steps.
    testprofile::MarkChildRan();
}

TEST(CantingDetector, ControlBufferOnSwitchesUnderTheTuningFlag)
{
    const auto root = testprofile::MakeTempFolder("control_canting");
    // The flag file must exist before the child starts, because the child reads the flag once.
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "ENABLE_CONTROL_CANTING=1\n");
    // The DISABLED_ prefix keeps the child out of ordinary runs. It is found by this string, so
    // renaming the fixture or the test means changing it here too. EXPECT, unlike ASSERT, lets the
    // folder be removed after a failure.
    EXPECT_EQ(testprofile::RunChildTest("CantingDetectorTest.DISABLED_ControlBufferChild", root), 0);
    std::filesystem::remove_all(root);
}

// --- Summaries

namespace
{
VBasicOverstepPtr SlopeRecord(uint32_t type, int32_t side, double x, double value, double length)
{
    auto o = std::make_shared<VCantingOverstep>();
    o->type = type;
    o->side = side;
    o->start = x;
    o->end = x + length;
    // The midpoint of the record: 105 for a start of 100 and a length of 10.
    o->absCoord = x + length / 2;
    o->value = value;
    o->length = length;
    o->dpp = static_cast<int32_t>(x);
    o->start_dpp = static_cast<int32_t>(x);
    o->end_dpp = static_cast<int32_t>(x + length);
    return o;
}
} // namespace

TEST_F(CantingDetectorTest, SummariesPerSideAndSteepness)
{
    UseSlopeWay(0);
    struct Case
    {
        const char* name;
        bool npk;
        uint32_t plain;   // the member type of the left rail
        uint32_t special; // its type off the alignment rail above 85 mm
        uint32_t summary;
        uint32_t specialSummary;
    };
    for (const Case& c : {Case{"canting", false, 10039, 10041, 79, 1079},
                          Case{"inclination", true, 10076, 10078, 106, 1106}})
        for (bool special : {false, true})
        {
            std::unique_ptr<VSlopeSummaryDetector> d;
            if (c.npk)
                d = std::make_unique<VSummaryNPKOverstepDetector>();
            else
                d = std::make_unique<VSummaryCantingOverstepDetector>();
            d->Put(SlopeRecord(c.plain, -1, 100, 6, 10));
            // In the special pass only this second record has the special type, which shows that
            // one such member is enough to change the type and comment of the whole summary.
            d->Put(SlopeRecord(special ? c.special : c.plain, -1, 300, 7, 12));
            d->Put(SlopeRecord(c.plain, -1, 500, 3, 8));
            // Foreign kinds are ignored.
            d->Put(SlopeRecord(c.npk ? 10039 : 10076, -1, 700, 8, 8));
            d->Put(framekit::At(600, 4));
            const auto records = railkit::Records(*d, true);
            ASSERT_EQ(records.size(), 2u) << c.name;
            const VBasicOverstep& steep = *records[0];
            EXPECT_EQ(steep.GetType(), special ? c.specialSummary : c.summary) << c.name;
            EXPECT_EQ(steep.HasComment(L">85 мм"), special) << c.name;
            // Values above 5 are summed up by their largest, here 7 out of 6 and 7, and the
            // lengths add up: 10 + 12 = 22. The start comes from the first member and the end from
            // the last, 300 + 12.
            EXPECT_EQ(steep.GetValue(), 7) << c.name;
            EXPECT_EQ(steep.GetLength(), 22) << c.name;
            EXPECT_EQ(steep.start, 100) << c.name;
            EXPECT_EQ(steep.end, 312) << c.name;
            // The coordinate is the midpoint of the first member, not the middle of the summary,
            // which would be 206.
            EXPECT_EQ(steep.GetAbsCoord(), 105) << c.name;
            EXPECT_EQ(steep.start_dpp, 100) << c.name;
            EXPECT_EQ(steep.end_dpp, 312) << c.name;
            EXPECT_EQ(steep.GetSide(), -1) << c.name;
            EXPECT_EQ(steep.GetDegree(), 0u) << c.name;
            EXPECT_EQ(steep.GetSetSpeeds(), VSpeeds(120, 80)) << c.name;
            const VBasicOverstep& flat = *records[1];
            // The special member belongs to the steep group, so the flat group of the same rail
            // keeps the plain type.
            EXPECT_EQ(flat.GetType(), c.summary) << c.name;
            EXPECT_FALSE(flat.HasComment(L">85 мм")) << c.name;
            EXPECT_EQ(flat.GetValue(), 3) << c.name;
            EXPECT_EQ(flat.GetLength(), 8) << c.name;
            // One km each: a second flush gives the same again.
            EXPECT_EQ(railkit::Records(*d, true).size(), 2u) << c.name;
        }
}

TEST_F(CantingDetectorTest, SummaryQueuesOfTheRightRailAndTheFlatLeftOne)
{
    UseSlopeWay(0);
    VSummaryCantingOverstepDetector d;
    d.Put(SlopeRecord(10040, 1, 100, 2, 5));
    d.Put(SlopeRecord(10042, 1, 200, 1.5, 5));
    // Exactly 5 falls in the flat group. The left rail has nothing above 5, and that empty group
    // gives no record, so three come out instead of four.
    d.Put(SlopeRecord(10039, -1, 300, 5, 5));
    d.Put(SlopeRecord(10040, 1, 400, 9.5, 5));
    const auto records = railkit::Records(d, true);
    ASSERT_EQ(records.size(), 3u);
    // Left, 5 or less; right above 5; right 5 or less (smallest value).
    EXPECT_EQ(records[0]->GetType(), 79u);
    EXPECT_EQ(records[0]->GetValue(), 5);
    EXPECT_EQ(records[1]->GetType(), 80u);
    EXPECT_EQ(records[1]->GetValue(), 9.5);
    // The members 2 (plain) and 1.5 (special) share one summary, which takes the special type, the
    // smaller value and the length 5 + 5.
    EXPECT_EQ(records[2]->GetType(), 1080u);
    EXPECT_EQ(records[2]->GetValue(), 1.5);
    EXPECT_EQ(records[2]->GetLength(), 10);
    EXPECT_TRUE(records[2]->HasComment(L">85 мм"));
}
