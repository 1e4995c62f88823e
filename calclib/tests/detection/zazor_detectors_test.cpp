// The rail-gap detectors: the gap norm with its restriction, the express
// gap and the series of fused joints.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "calclib/detection/wear_detectors.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/oversteps/rail_oversteps.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Feeds frames with chosen gaps and temperatures to three rail-gap detectors and checks their
// records against values worked out by hand. The gap norm depends on the place as well as on the
// gap, so a way with two speed zones, a switch and a stretch of larger joints is installed before
// each test. The norm and express detectors judge a frame by itself, while the series detector
// gathers zero gaps over several frames and reports once something closes the series. Options are
// read while detectors are built or fed, so a test changes them before the step they should
// affect.
class ZazorDetectorTest : public setkit::DetectorSetTest
{
protected:
    // 120/80/80 on km 1 with a switch at 500 whose frog lies on the left
    // rail; 80/60/60 on km 2 with joints of 40 mm over [1500, 1600].
    void SetUp() override
    {
        // The base fixture is set up first, so that the way installed at the end of this method is
        // the one the tests run on.
        DetectorSetTest::SetUp();
        auto builder = railkit::TwoKmWay(VSpeeds(120, 80, 80), VSpeeds(80, 60, 60));
        builder.Switch(500, L"1/11", 1, 1);
        VAprinfo way = builder.Build();
        railkit::AddGapSize(way, 1500, 1600, 40);
        replaykit::UseReplayWay(way);
    }

    // A frame at x with the left gap and rail temperature.
    static VRtParameterPtr GapFrame(double x, double gap, double temperature = 20,
                                    bool corrupt = false)
    {
        // Only the left rail is filled in, and the corrupt flag touches the gap alone: the
        // temperature stays valid. A test of the right rail has to build its own frame.
        auto f = setkit::FrameAt(x);
        railkit::SetValid(f->zazorLeft, gap, corrupt);
        railkit::SetValid(f->tempLeft, temperature);
        return f;
    }

    // One frame is enough, as a gap is judged on the spot and needs no later frame to close it.
    static std::vector<VBasicOverstepPtr> Gaps(double x, double gap)
    {
        VZazorOverstepDetector detector(-1);
        detector.Put(GapFrame(x, gap));
        return railkit::Records(detector);
    }
};
} // namespace

TEST_F(ZazorDetectorTest, ConditionBandsByPlaceSpeedAndGapSize)
{
    // The rule between 30 and 35 mm reads ENABLE_1291 (on by default).
    struct Case
    {
        double gap;
        int top;
        double size;
        bool restriction;
        bool atSwitch;
        bool result;
    };
    // The columns follow the fields of Case, and neighbouring rows step over one limit. Away from
    // switches 26 mm breaks the norm at 120 km/h but not at 100, and 27 mm does at 61 but not at
    // 60. With the restriction flag set, 28 mm no longer counts, while 33 mm breaks above 40 km/h,
    // or above 15 at a switch.
    const Case cases[] = {
        {26, 120, 36, false, false, true},  {24, 120, 36, false, false, false},
        {26, 100, 36, false, false, false}, {27, 61, 36, false, false, true},
        {27, 60, 36, false, false, false},  {21, 101, 36, false, true, true},
        {21, 100, 36, false, true, false},  {25, 61, 36, false, true, true},
        {28, 120, 40, false, false, true},  {26, 120, 40, false, false, false},
        {28, 80, 36, false, false, true},   {28, 80, 36, true, false, false},
        {33, 41, 36, true, false, true},    {33, 40, 36, true, false, false},
        {33, 16, 36, true, true, true},     {33, 15, 36, true, true, false},
        {36, 5, 36, true, false, true},     {35, 15, 36, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VZazorCondition(VSpeeds(c.top, c.top), c.size, c.restriction, c.atSwitch)
                      .Check(c.gap, 0),
                  c.result)
            << c.gap << " at " << c.top << " size " << c.size << " restriction " << c.restriction
            << " switch " << c.atSwitch;
    EXPECT_FALSE(VZazorCondition(VSpeeds(), 36, false, false).Check(40, 0)) << "no main speed";

    // With the rule off, 33 mm breaks above 25 km/h wherever it lies: 26 is now enough away from a
    // switch, where the table needed more than 40, and 25 passes at a switch, where 16 was already
    // too fast.
    SetDetectOption(L"ENABLE_1291", L"Нет");
    EXPECT_TRUE(VZazorCondition(VSpeeds(26, 26), 36, true, false).Check(33, 0));
    EXPECT_FALSE(VZazorCondition(VSpeeds(25, 25), 36, true, true).Check(33, 0));
}

TEST_F(ZazorDetectorTest, GapsBreakingTheNormWithTheirRestriction)
{
    const auto away = Gaps(200.4, 26);
    ASSERT_EQ(away.size(), 1u) << "26 mm away from switches at 120 km/h";
    // A cast to a reference throws std::bad_cast on a record of another type, so the test fails
    // here instead of reading through a null pointer.
    const VZazorOverstep& r = dynamic_cast<const VZazorOverstep&>(*away[0]);
    EXPECT_EQ(r.type, 21u);
    EXPECT_EQ(r.side, -1);
    EXPECT_EQ(r.start, 200.4);
    EXPECT_EQ(r.absCoord, 200.4);
    EXPECT_EQ(r.value, 26);
    EXPECT_EQ(r.length, 0);
    // No joint size is set on km 1, so 36 is what the detector takes by default.
    EXPECT_EQ(r.zazorSize, 36);
    EXPECT_EQ(r.temperature, 20);
    EXPECT_EQ(r.norma, 25) << "above 100 km/h";
    EXPECT_EQ(r.spdRestriction, r.spdPrk) << "only gaps above 30 mm restrict";
    EXPECT_TRUE(r.close_to_unsafe);
    EXPECT_FALSE(r.IsExcluded());
    EXPECT_EQ(r.comments, (std::vector<std::wstring>{L"?", L"20°C"}));
    EXPECT_EQ(r.GetListComment(), L" ?") << "the temperature is stripped in lists";

    EXPECT_TRUE(Gaps(200, 24).empty());
    EXPECT_TRUE(Gaps(200, std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_TRUE(Gaps(200, -1).empty()) << "no joint";

    const std::vector<VSituationSwitch> switches = Situation().GetSwitches(VInterval(0, 1000));
    ASSERT_EQ(switches.size(), 1u);
    // The distances below are measured from the frog's coordinate as the situation gives it, not
    // from the 500 m of the switch.
    const double frog = switches[0].GetCorrectedCoord(2);
    // At 120 km/h a gap of 21 mm is within the norm of 25 away from switches, so a record here can
    // come only from the switch band.
    const auto atSwitch = Gaps(frog + 4.5, 21);
    ASSERT_EQ(atSwitch.size(), 1u) << "at a switch the bands move down";
    EXPECT_TRUE(atSwitch[0]->HasComment(L"стр.к"));
    EXPECT_TRUE(dynamic_cast<const VZazorOverstep&>(*atSwitch[0]).atSwitch);
    EXPECT_TRUE(Gaps(frog + 6, 21).empty()) << "beyond SWITCH_X_TOLERANCE";
    VZazorOverstepDetector right(1);
    auto rightFrame = setkit::FrameAt(frog);
    railkit::SetValid(rightFrame->zazorRight, 21);
    // Uses the same 21 mm right at the frog: silence shows that the switch band was not applied to
    // the right rail.
    right.Put(rightFrame);
    EXPECT_TRUE(railkit::Records(right).empty()) << "the frog lies on the left rail";

    const auto slow = Gaps(1200, 28);
    ASSERT_EQ(slow.size(), 1u) << "28 mm at 80 km/h";
    // These are the permitted speeds of km 2, so 28 mm is recorded without lowering them.
    EXPECT_EQ(slow[0]->spdRestriction, VSpeeds(80, 60, 60));
    EXPECT_TRUE(slow[0]->HasComment(L"?"));
    EXPECT_FALSE(slow[0]->IsExcluded());

    const auto wide = Gaps(1200, 37);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0]->spdRestriction.GetMaxSpeed(), 0) << "above 35 mm down to 0";
    EXPECT_FALSE(wide[0]->HasComment(L"?"));

    // At 80 km/h the limit for a 36 mm joint is 26 mm, so for 40 mm it is 28: a gap of 28 does not
    // exceed it, one of 29 does.
    EXPECT_TRUE(Gaps(1550, 28).empty()) << "a 40 mm joint takes the thresholds 2 mm up";
    const auto sized = Gaps(1550, 29);
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_TRUE(sized[0]->HasComment(L"[40мм]"));

    // The option stays off for the rest of this test. Only the temperature comment goes; the
    // record and its "?" remain.
    SetDetectOption(L"USE_TEMP_LEFT", L"Нет");
    const auto noTemperature = Gaps(200, 27);
    ASSERT_EQ(noTemperature.size(), 1u);
    EXPECT_EQ(noTemperature[0]->comments, (std::vector<std::wstring>{L"?"}));

    // A corrupt gap is not judged.
    VZazorOverstepDetector corrupt(-1);
    // A valid gap of 40 mm would bring the speed down to 0, so only the flag can explain the
    // missing record.
    corrupt.Put(GapFrame(200, 40, 20, true));
    EXPECT_TRUE(railkit::Records(corrupt).empty());
}

TEST_F(ZazorDetectorTest, ExpressGapsAboveTheThreshold)
{
    VZazorExpressDetector detector(-1);
    detector.Put(GapFrame(200, 26));
    // Marked corrupt on purpose: unlike the norm detector, this one still reports the gap.
    detector.Put(GapFrame(300, 26.5, 20, true));
    const auto records = railkit::Records(detector);
    ASSERT_EQ(records.size(), 1u) << "exactly EXPRESS_ZAZOR_THRESHOLD is not reported";
    const VBasicOverstep& r = *records[0];
    EXPECT_EQ(r.absCoord, 300) << "the flags are not looked at";
    // The half is rounded up, 26.5 to 27; rounding halves to even would give 26.
    EXPECT_EQ(r.value, 27);
    EXPECT_EQ(r.type, 21u);
    EXPECT_TRUE(r.HasComment(L"неточная координата"));
    EXPECT_EQ(r.spdPrk, VSpeeds(120, 80, 80));
    EXPECT_EQ(r.spdRestriction.GetMaxSpeed(), 0);
}

TEST_F(ZazorDetectorTest, SeriesOfFusedJoints)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Joint
    {
        double x;
        double gap;
        // Rows that give only a place and a gap mean a valid reading at 20 °C.
        double temperature = 20;
        bool corrupt = false;
    };
    struct Case
    {
        const char* name;
        std::vector<Joint> joints;
        // Value (count), start and end of each series.
        std::vector<std::vector<double>> series;
    };
    // With 12.5 m steps three joints are too few and four suffice; a 25 m step lets two or three
    // pass, and 27 m breaks the series. In "a wide series closed leaves the next one short" the
    // wide step from 100 to 125 must not count for the joints at 140, 150 and 160, which therefore
    // give nothing. Its closing gap at 130 is set to 12 °C because the record carries the
    // temperature of the frame that closes it.
    const Case cases[] = {
        {"two 25 m apart", {{100, 0}, {125, 0}}, {{2, 100, 125}}},
        {"three 12.5 m apart", {{100, 0}, {112.5, 0}, {125, 0}}, {}},
        {"four 12.5 m apart", {{100, 0}, {112.5, 0}, {125, 0}, {137.5, 0}}, {{4, 100, 137.5}}},
        {"the second at 50 °C", {{100, 0}, {125, 0, 50}}, {}},
        {"a temperature not a number", {{100, 0}, {125, 0, nan}}, {}},
        {"a corrupt zero", {{100, 0}, {112.5, 0}, {125, 0}, {137.5, 0, 20, true}}, {}},
        {"a gap closes the series", {{100, 0}, {112.5, 0}, {120, 5}, {125, 0}, {137.5, 0}}, {}},
        {"a gap below 0 and NaN close nothing",
         {{100, 0}, {110, -1}, {112.5, 0}, {120, nan}, {125, 0}, {137.5, 0}},
         {{4, 100, 137.5}}},
        {"27 m apart", {{100, 0}, {127, 0}}, {}},
        {"a wide series closed leaves the next one short",
         {{100, 0}, {125, 0}, {130, 5, 12}, {140, 0}, {150, 0}, {160, 0}},
         {{2, 100, 125}}},
        {"three with the wide step last", {{100, 0}, {110, 0}, {135, 0}}, {{3, 100, 135}}},
    };
    for (const Case& c : cases)
    {
        VZeroZazorOverstepDetector detector(-1);
        for (const Joint& j : c.joints)
            detector.Put(GapFrame(j.x, j.gap, j.temperature, j.corrupt));
        // The car moves on: the series closes 26 m past its last joint.
        detector.Put(GapFrame(200, -1, 12));
        // The last joint of the table lies at 160, so the frame at 200 is far enough to close
        // every series. Its gap of -1 is no joint, and its 12 °C differs from the joints' 20,
        // which tells whose temperature was written.
        std::vector<std::vector<double>> series;
        for (const auto& r : railkit::Records(detector))
        {
            series.push_back({r->value, r->start, r->end});
            EXPECT_EQ(r->type, 39u) << c.name;
            EXPECT_TRUE(r->HasComment(L"12°C")) << c.name << ": the closing frame's temperature";
        }
        // Comparing whole lists also catches a surplus series and covers the rows that expect
        // none.
        EXPECT_EQ(series, c.series) << c.name;
    }
}

TEST_F(ZazorDetectorTest, UnloadedOptionsRaiseTheSingletonsError)
{
    // Made while the options are still loaded, so that the errors below come from the detectors
    // and not from building the frame.
    const auto frame = GapFrame(200, 40);
    UnloadOptions();
    // This detector needs the options in its constructor already.
    EXPECT_THROW(VWearExpressDetector(1), std::runtime_error);
    for (bool express : {false, true})
    {
        // Construction stays outside EXPECT_THROW: the two gap detectors must be built without
        // options and fail only when a frame is put.
        std::unique_ptr<VRailSideDetector> detector;
        if (express)
            detector = std::make_unique<VZazorExpressDetector>(1);
        else
            detector = std::make_unique<VZazorOverstepDetector>(1);
        EXPECT_THROW(detector->Put(frame), std::runtime_error) << express;
    }
}
