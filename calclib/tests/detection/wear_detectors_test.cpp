// The wear detectors: the norm detector under "ЦП-617" with its display
// runs, and the express wear of one rail.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "calclib/detection/wear_detectors.h"
#include "calclib/live/coord_correction.h"
#include "calclib/oversteps/rail_oversteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Feeds made-up wear readings to the norm and express wear detectors and checks which runs become
// records, and of which kind. For the norm detector a test selects the instruction, installs a way
// with one curve and then passes a run of points; this order matters, as the same wear gives
// different outcomes at other speeds or on another rail type. The express tests feed frames
// instead and expect a fall to 0 km/h rather than a restriction by norm. The helpers that make a
// run end it with a reading of 0, which gives the detector a place to close it.
class WearDetectorTest : public setkit::DetectorSetTest
{
protected:
    // A way of one curve of the radius over [100, 900] (circular [150,
    // 850]) on km 1 at the speeds, of the rail type, a switch of side -1 at
    // 600 when asked.
    static void UseWearWay(const VSpeeds& speeds, double radius, int32_t railType,
                           bool withSwitch = false)
    {
        auto builder = railkit::TwoKmWay(speeds, speeds);
        // The runs of the norm tests lie between 300 and 610, inside the circular part, so one
        // radius holds along each of them.
        builder.Curve(100, 150, 850, 900, radius, 100);
        if (withSwitch)
            builder.Switch(600, L"1/11", 1, -1);
        VAprinfo way = builder.Build();
        // Works on the built way, so it follows Build, and it precedes the installation so that
        // the detectors see the type.
        railkit::AddRailType(way, 0, 2000, railType);
        replaykit::UseReplayWay(way);
    }

    // A wear run of the value from a to b (points 1 m apart), closed by a
    // point of 0.
    static std::vector<VBasicOverstepPtr> WearRun(double a, double b, double value)
    {
        VWearOverstepDetector detector;
        // Both ends belong to the run: 300 to 320 gives 21 points, and the closing point at 321
        // must not move the reported end past 320.
        for (double x = a; x <= b; x += 1)
            detector.Put(VPoint(x, value, false));
        detector.Put(VPoint(b + 1, 0, false));
        return railkit::Records(detector, true);
    }
};
} // namespace

TEST_F(WearDetectorTest, NormsOfTheKazInstructionThroughTheDetector)
{
    UseOptions("ЦП-617");
    enum Outcome
    {
        None,      // no record
        Overstep,  // a record that restricts the speeds
        CloseOnly, // a display record: excluded, close to the limit
    };
    struct Case
    {
        const char* name;
        int32_t railType;
        double radius;
        VSpeeds speeds;
        double wear;
        Outcome outcome;
    };
    // Neighbouring rows differ in little, to show what decides. For type 4 at 14 mm, 70/60 passes
    // while 65/65 restricts, so the second speed, the freight one, makes the difference. A wear
    // that does not restrict gives a display record only above 15 mm: 14 mm at 70/60 gives
    // nothing, 19 mm at 40 does.
    const Case cases[] = {
        {"type 4, 13 mm", 4, 300, VSpeeds(140, 90), 13, None},
        {"type 4, 14 mm at 70/60", 4, 300, VSpeeds(70, 60), 14, None},
        {"type 4, 14 mm at 80/60", 4, 300, VSpeeds(80, 60), 14, Overstep},
        {"type 4, 14 mm, freight 65", 4, 300, VSpeeds(65, 65), 14, Overstep},
        {"type 4, 19 mm at 40", 4, 300, VSpeeds(40, 40), 19, CloseOnly},
        {"type 4, 19 mm at 60", 4, 300, VSpeeds(60, 60), 19, Overstep},
        {"type 1, 15 mm", 1, 300, VSpeeds(140, 90), 15, None},
        {"type 1, 16 mm, freight 61", 1, 350, VSpeeds(61, 61), 16, Overstep},
        {"type 1, 16 mm, freight 60", 1, 350, VSpeeds(60, 60), 16, CloseOnly},
    };
    for (const Case& c : cases)
    {
        UseWearWay(c.speeds, c.radius, c.railType);
        const auto records = WearRun(300, 320, c.wear);
        if (c.outcome == None)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        // Ends the whole test on a wrong count, since the lines below read the first record.
        ASSERT_EQ(records.size(), 1u) << c.name;
        const VBasicOverstep& r = *records[0];
        EXPECT_EQ(r.type, 4u) << c.name;
        EXPECT_EQ(r.value, c.wear) << c.name;
        EXPECT_EQ(r.start, 300) << c.name;
        EXPECT_EQ(r.end, 320) << c.name;
        // The cast drops the decimals that std::to_wstring would write for a double, so 300.0 is
        // looked for as "R=300 ".
        EXPECT_TRUE(r.HasComment(L"R=" + std::to_wstring(static_cast<int>(c.radius)) + L" "))
            << c.name;
        if (c.outcome == Overstep)
        {
            EXPECT_FALSE(r.IsExcluded()) << c.name;
            EXPECT_TRUE(r.spdRestriction.HasLowerSpeed(r.spdPrk)) << c.name;
        }
        else
        {
            EXPECT_TRUE(r.IsExcluded()) << c.name;
            EXPECT_EQ(r.exclReason, L"Близкое к предельному") << c.name;
            EXPECT_TRUE(r.HasComment(L"?")) << c.name;
        }
    }
}

TEST_F(WearDetectorTest, OnASwitchNoRestrictionIsSearched)
{
    UseOptions("ЦП-617");
    UseWearWay(VSpeeds(140, 90), 300, 4, true);
    // The switch at 600 lies in the middle of this run. Type 4 with 19 mm already restricts at
    // 60/60 in the table above, so at 140/90 only the switch explains the missing restriction.
    const auto records = WearRun(590, 610, 19);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]->IsExcluded());
    // Equal speeds mean that nothing was lowered.
    EXPECT_EQ(records[0]->spdRestriction, records[0]->spdPrk);
    EXPECT_TRUE(records[0]->HasComment(L"?"));
    EXPECT_TRUE(records[0]->HasComment(L"стр."));
}

TEST_F(WearDetectorTest, DisplayRunsStartAboveTheRangeOnly)
{
    UseOptions("ЦП-617");
    // Other rail types: never an overstep up to 15 mm, at 40 km/h up to 20.
    UseWearWay(VSpeeds(40, 40), 300, 1);
    // The range is compared strictly: 15 mm itself starts no run.
    EXPECT_TRUE(WearRun(300, 320, 15).empty()) << "exactly DISPLAY_WEAR_RANGE";

    VWearOverstepDetector detector;
    for (double x = 300; x <= 310; x += 1)
        detector.Put(VPoint(x, 15.5, false));
    // Closes the run with exactly 15 rather than 0, so the same strict comparison is checked at
    // the end of a run; the last point above the range, 310, stays the end.
    detector.Put(VPoint(311, 15, false));
    const auto records = railkit::Records(detector);
    ASSERT_EQ(records.size(), 1u) << "a run closes at the first point not above the range";
    EXPECT_EQ(records[0]->end, 310);
    // The wear of 15.5 mm is reported in whole millimetres, here 16.
    EXPECT_EQ(records[0]->value, 16);
    EXPECT_TRUE(records[0]->IsExcluded());

    // A run with a side-track point is dropped.
    VWearOverstepDetector sideway;
    for (double x = 300; x <= 310; x += 1)
    {
        VPoint p(x, 19, false);
        // One point of eleven is marked, and the run is dropped whole rather than cut in two at
        // 305.
        p.sideway = x == 305;
        sideway.Put(p);
    }
    EXPECT_TRUE(railkit::Records(sideway, true).empty());
}

namespace
{
// Builds runs for the express detector from whole frames, as it reads the wear channel of its own
// rail instead of ready points.
class WearExpressTest : public setkit::DetectorSetTest
{
protected:
    // A frame at x with the left rail's wear (from the rail-profile
    // working-face channel, the default source).
    static VRtParameterPtr LeftWearFrame(double x, double wear, bool corrupt = false)
    {
        auto f = setkit::FrameAt(x);
        railkit::SetValid(f->ppr.pprWearIntLeft, wear, corrupt);
        return f;
    }

    // The default of corruptAt matches no coordinate used here, so no frame is corrupt unless
    // asked. The coordinates must not be empty, because the closing frame is placed 1 m past the
    // last one.
    static std::vector<VBasicOverstepPtr> ExpressRun(const std::vector<double>& coords, double wear,
                                                     double corruptAt = -1)
    {
        VWearExpressDetector detector(-1);
        for (double x : coords)
            detector.Put(LeftWearFrame(x, wear, x == corruptAt));
        detector.Put(LeftWearFrame(coords.back() + 1, 0));
        return railkit::Records(detector);
    }
};
} // namespace

TEST_F(WearExpressTest, RunsFromTheThresholdAtLeastFiveMetresLong)
{
    {
        // The expected coordinates hold only without correction bindings. The braces release the
        // lock before the detectors run.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        ASSERT_FALSE(VCoordCorrection::Instance().HasBindings());
    }
    // Under "ЦДИ-436/р" (the fixture's instruction).
    const auto reported = ExpressRun({100, 101, 102, 103, 104, 105}, 18);
    ASSERT_EQ(reported.size(), 1u) << "exactly EXPRESS_WEAR_THRESHOLD joins; 5.0 m is enough";
    const VBasicOverstep& r = *reported[0];
    EXPECT_EQ(r.type, 33u);
    EXPECT_EQ(r.side, -1);
    EXPECT_EQ(r.value, 18);
    EXPECT_EQ(r.start, 100);
    EXPECT_EQ(r.end, 105);
    // The middle of the run is 102.5, and the points 102 and 103 are both 0.5 m from it.
    EXPECT_EQ(r.absCoord, 102) << "the middle point, the first of equally near";
    EXPECT_EQ(r.length, 5);
    EXPECT_TRUE(r.HasComment(L"неточная координата"));
    EXPECT_EQ(r.spdPrk, VSpeeds(140, 90, 90));
    // All three train categories must drop to 0, not just the highest speed.
    for (int category = 0; category < 3; ++category)
        EXPECT_EQ(
            static_cast<int32_t>(r.spdRestriction.GetSpeed(static_cast<VTrainCategory>(category))),
            0)
            << category;

    EXPECT_TRUE(ExpressRun({100, 101, 102, 103, 104, 104.9}, 25).empty()) << "4.9 m";
    // The run is 6 m long and well above the threshold, so without the corrupt frame at 103 it
    // would be reported.
    EXPECT_TRUE(ExpressRun({100, 101, 102, 103, 104, 105, 106}, 25, 103).empty())
        << "one corrupt point drops the run";
    EXPECT_TRUE(ExpressRun({100, 101, 102, 103, 104, 105}, 17.9).empty());

    // An open run is lost at the end.
    VWearExpressDetector open(1);
    // Long and worn enough to be reported, but no low reading follows to close it.
    for (double x = 100; x <= 120; x += 1)
    {
        auto f = setkit::FrameAt(x);
        railkit::SetValid(f->ppr.pprWearIntRight, 30);
        open.Put(f);
    }
    EXPECT_TRUE(railkit::Records(open, true).empty());
}

TEST_F(WearExpressTest, OtherInstructionsTakeEveryLength)
{
    UseOptions("ЦП-617");
    // Only 0.5 m long, which the 5 m minimum of the test above would reject; the reported length
    // is then raised to 1.
    const auto records = ExpressRun({100, 100.5}, 20);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->length, 1) << "at least 1 m";
}
