// The gauge detectors replayed over the kit's way at 0.25 m: widening and
// narrowing run by run and by episodes with their merge passes, the tapers
// and the express estimates.
//
// The norm rows the expectations are worked out from (deviation from the
// 1520 mm norm, mm, on straight track):
//   "ЦП-617", 140/90 km/h: widening 2 (8, 14], 3 (14, 16], 4 above 16;
//                          narrowing 2 (4, 6], 3 (6, 8], 4 above 8.
//   "ЦДИ-436/р", 121-140 km/h: widening 1 (9, 14], 2 (14, 16], 3 (16, 20],
//                          4 above 20; narrowing 1 [4, 6], 2 (6, 7], 3 (7, 8],
//                          4 above 8.
//   "ЦДИ-436/р", 61-100 km/h: widening 1 (9, 18], 2 (18, 20], 3 (20, 24],
//                          4 above 24.
//   Taper, "ЦП-617": 2.5 mm/m from 121 km/h, 3 from 101, 3.5 from 81, 4 from
//   61, 4.5 from 26; "ЦДИ-436/р": 2 mm/m from 141 km/h, 2.5 from 121.
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/situation/fixture.h"

#include "calclib/detection/gauge_detectors.h"
#include "calclib/live/coord_correction.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/gauge_oversteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{
using replaykit::VExpectedRecord;
using replaykit::VFrameSynth;

// The width that GetFrameWidth reads with the default source ("авто") on a
// car moving forward.
constexpr replaykit::VFrameChannel GAUGE_WIDTH = &VRtParameter::widthBack;

// The set speeds at most of the places used here. A record expected with them as its restriction
// is one that restricts nothing.
const VSpeeds GAUGE_SPEEDS_140(140, 90, 90);

// Start and end are given in travel order, so on a descending ride the start is the larger one.
// Degree-4 rows pass no restriction; where it matters, the test looks at the record itself.
VExpectedRecord GaugeRecord(uint32_t type, uint64_t degree, double start, double end, double value,
                            std::optional<VSpeeds> restriction,
                            std::vector<std::wstring> comments = {}, std::wstring exclusion = {})
{
    VExpectedRecord r;
    r.type = type;
    r.degree = degree;
    r.start = start;
    r.end = end;
    r.value = value;
    r.restriction = restriction;
    r.comments = std::move(comments);
    r.exclusion = std::move(exclusion);
    return r;
}

VFrameSynth GaugeFrames(double first, double last)
{
    // Every run and ramp is a deviation added to this base, so Run with 15 gives 1535. Overlapping
    // runs add up, which the episode tests use to put a piece of a higher degree inside a wider
    // run.
    return VFrameSynth(first, last).Base(GAUGE_WIDTH, 1520);
}

// The frames, the width of those at the coordinates marked corrupt by hand
// (the mark the width is read with).
std::vector<VRtParameterPtr> WithCorruptWidth(const VFrameSynth& synth, std::vector<double> at)
{
    // The coordinates are compared exactly. This works because steps of 0.25 m have exact binary
    // values; a coordinate off that grid would match no frame and mark nothing, without any error.
    std::vector<VRtParameterPtr> frames = synth.Frames();
    for (auto& f : frames)
        for (double x : at)
            if (f->absCoord == x)
                f->widthBack.corrupt = f->widthBack.handCorrupt = true;
    return frames;
}

// A taper of 3 mm/m over [a, a + 10] from frames over [a - 10, last].
VFrameSynth TaperFrames(double a, double last)
{
    // The ramp rises 30 mm over 10 m. The run after it starts one frame later and holds the 30 mm,
    // so the width does not fall back and make a second slope. If the last coordinate lies before
    // a + 10, the data ends inside the ramp.
    return GaugeFrames(a - 10, last)
        .Ramp(GAUGE_WIDTH, a, a + 10, 0, 30)
        .Run(GAUGE_WIDTH, a + 10.25, last, 30);
}

class GaugeDetectorsTest : public setkit::DetectorSetTest
{
protected:
    void TearDown() override
    {
        // One test turns this global value off, so it is put back for all others. The correction
        // is cleared in its own block, which releases the mutex before the base class cleans up.
        SHOW_EXCLUDED_WIDENS::Instance().value = true;
        {
            std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
            VCoordCorrection::Instance().Clear();
        }
        DetectorSetTest::TearDown();
    }

    static std::vector<VBasicOverstepPtr> Replay(replaykit::VFrameDetector& detector,
                                                 const VFrameSynth& synth)
    {
        return replaykit::Replay(detector, synth.Frames());
    }

    // The first coordinate from a to b (0.25 m steps) inside a frog zone.
    static double FirstFrogZonePoint(double a, double b)
    {
        // Finding the zone by asking the situation keeps the tests free of its exact bounds. If
        // there is none, the failure is recorded but the test goes on with b, so later failures
        // may only follow from this one.
        for (double x = a; x <= b; x += 0.25)
            if (!Situation().IsOutsideFrogZone(x))
                return x;
        ADD_FAILURE() << "no frog zone in [" << a << ", " << b << "]";
        return b;
    }
};
} // namespace

// --- Run by run ("ЦП-617" detectors)

TEST_F(GaugeDetectorsTest, WideningRunsAndTheMergeOnceTheInstructionChanges)
{
    UseOptions("ЦП-617");
    VWidenOverstepDetector widen;
    // The deviations go from degree to degree: 15 is degree 3 under "ЦП-617", 18 is degree 3 under
    // "ЦДИ-436/р" and 22 is degree 4 under both. The single point at 705 is too short and gives no
    // record.
    const auto synth = GaugeFrames(700, 745)
                           // One degree-4 point.
                           .Run(GAUGE_WIDTH, 705, 705, 20)
                           // Two degree-3 runs 0.75 m apart (0.5 m of base between).
                           .Run(GAUGE_WIDTH, 710, 712, 15)
                           .Run(GAUGE_WIDTH, 712.75, 715, 15)
                           // Under "ЦДИ-436/р" (from 720 on) 18 mm is degree 3.
                           .Run(GAUGE_WIDTH, 725, 727, 18)
                           .Run(GAUGE_WIDTH, 727.75, 730, 18)
                           // A degree-4 piece between two degree-3 runs.
                           .Run(GAUGE_WIDTH, 733, 735, 18)
                           .Run(GAUGE_WIDTH, 735.25, 735.75, 22)
                           .Run(GAUGE_WIDTH, 736, 738, 18);
    replaykit::VReplayDriver driver(widen);
    for (size_t i = 0; i < synth.GetCount(); ++i)
    {
        // The instruction changes in the middle of the ride, on plain track between two runs and
        // before the frame at 720 is put in. The same 0.75 m gap keeps 712 and 712.75 apart but
        // joins 727 and 727.75, so the merge follows the instruction in force and not the one the
        // detector started with.
        if (synth.GetCoord(i) == 720)
            UseOptions("ЦДИ-436/р");
        driver.Put(synth.Frame(i));
    }
    driver.Finish();
    const auto& records = driver.GetRecords();
    EXPECT_EQ(
        replaykit::CompareRecords(records, {GaugeRecord(1, 3, 710, 712, 1535, GAUGE_SPEEDS_140),
                                            GaugeRecord(1, 3, 712.75, 715, 1535, GAUGE_SPEEDS_140),
                                            GaugeRecord(1, 3, 725, 730, 1538, GAUGE_SPEEDS_140),
                                            GaugeRecord(1, 3, 733, 735, 1538, GAUGE_SPEEDS_140),
                                            GaugeRecord(1, 4, 735.25, 735.75, 1542, std::nullopt),
                                            GaugeRecord(1, 3, 736, 738, 1538, GAUGE_SPEEDS_140)}),
        "");
    // A wrong count must end the test here, because the lines below index into the records.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2]->length, 5) << "the merged record spans both runs";
    // The comparison above leaves the degree-4 restriction open, so it is checked here that it is
    // lower than the set speeds.
    EXPECT_TRUE(records[4]->spdRestriction.HasLowerSpeed(GAUGE_SPEEDS_140));
}

TEST_F(GaugeDetectorsTest, ARunMergesInTravelOrderOnADescendingRide)
{
    // 18 mm is degree 3 under "ЦДИ-436/р"; the runs come from 730 down.
    VWidenOverstepDetector widen;
    // The runs are written with ascending ends but are met from 730 down to 725. The merged record
    // starts at 730, and its length is still a positive 5.
    const auto synth = VFrameSynth(740, 720)
                           .Base(GAUGE_WIDTH, 1520)
                           .Run(GAUGE_WIDTH, 727.75, 730, 18)
                           .Run(GAUGE_WIDTH, 725, 727, 18);
    const auto records = Replay(widen, synth);
    EXPECT_EQ(
        replaykit::CompareRecords(records, {GaugeRecord(1, 3, 730, 725, 1538, GAUGE_SPEEDS_140)}),
        "");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->length, 5);
}

TEST_F(GaugeDetectorsTest, InvalidPointsCloseEveryRun)
{
    UseOptions("ЦП-617");
    VWidenOverstepDetector widen;
    // Four kinds of bad point follow. Each good run is split around one frame, so 752 to 758
    // becomes 752 to 754.25 and 754.75 to 758, and the pieces are not merged across it.
    const auto synth = GaugeFrames(750, 790)
                           .Run(GAUGE_WIDTH, 752, 758, 15)
                           // Closed by a corrupt point after 0.5 m: too short.
                           .Run(GAUGE_WIDTH, 762, 763, 15)
                           .Run(GAUGE_WIDTH, 770, 775, 15)
                           // Not a number, unflagged.
                           .Run(GAUGE_WIDTH, 780, 785, 15);
    // The mark at 762.75 leaves 762 to 762.5 and a single point at 763, and neither is long enough
    // for a record. The mark at 754.5 leaves two pieces that are.
    std::vector<VRtParameterPtr> frames = WithCorruptWidth(synth, {754.5, 762.75});
    for (auto& f : frames)
    {
        if (f->absCoord == 772.5)
            f->sideway = true;
        // Here the value itself is bad and no flag says so. The detector has to notice it, or the
        // maximum of the run would no longer be a number; the loop at the end checks that it is
        // finite.
        if (f->absCoord == 782.5)
            f->widthBack.value = std::numeric_limits<float>::quiet_NaN();
    }
    const auto records = replaykit::Replay(widen, frames);
    EXPECT_EQ(replaykit::CompareRecords(records,
                                        {GaugeRecord(1, 3, 752, 754.25, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 754.75, 758, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 770, 772.25, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 772.75, 775, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 780, 782.25, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 782.75, 785, 1535, GAUGE_SPEEDS_140)}),
              "");
    for (const auto& r : records)
        EXPECT_TRUE(std::isfinite(r->maxValue));
}

TEST_F(GaugeDetectorsTest, TheNewestRecordWaitsForTheFlush)
{
    UseOptions("ЦП-617");
    VWidenOverstepDetector widen;
    const auto synth = GaugeFrames(700, 720).Run(GAUGE_WIDTH, 705, 707, 15);
    for (const auto& f : synth.Frames())
        widen.Put(f);
    // The record exists but is held back, because a following run could still be merged into it. A
    // reader that waits for Ready does not see it until a flush says that nothing more will come.
    EXPECT_FALSE(widen.Ready());
    EXPECT_FALSE(widen.Empty());
    widen.Flush();
    ASSERT_FALSE(widen.Empty());
    EXPECT_EQ(widen.Front()->start, 705);
    widen.Pop();
    EXPECT_TRUE(widen.Empty());
}

TEST_F(GaugeDetectorsTest, NarrowingRunsUnder617)
{
    UseOptions("ЦП-617");
    VNarrowOverstepDetector narrow;
    // A degree-4 narrowing of 0.25 m is dropped and one of 0.5 m is kept. The single width of 1521
    // at 812.25 ends the run, and the two halves stay separate records although only 0.5 m lies
    // between their ends.
    const auto synth = GaugeFrames(800, 830)
                           // Degree 4 over 0.25 m, then over 0.5 m.
                           .Run(GAUGE_WIDTH, 802, 802.25, -10)
                           .Run(GAUGE_WIDTH, 805, 805.5, -10)
                           // One width above the norm splits a degree-3 run.
                           .Run(GAUGE_WIDTH, 810, 812, -7)
                           .Run(GAUGE_WIDTH, 812.25, 812.25, 1)
                           .Run(GAUGE_WIDTH, 812.5, 814.5, -7);
    EXPECT_EQ(replaykit::CompareRecords(Replay(narrow, synth),
                                        {GaugeRecord(2, 4, 805, 805.5, 1510, std::nullopt),
                                         GaugeRecord(2, 3, 810, 812, 1513, GAUGE_SPEEDS_140),
                                         GaugeRecord(2, 3, 812.5, 814.5, 1513, GAUGE_SPEEDS_140)}),
              "");
}

TEST_F(GaugeDetectorsTest, NoMainSpeedNoRecord)
{
    // Km 5 [3600, 4600) has no set speeds.
    const auto synth =
        GaugeFrames(4200, 4230).Run(GAUGE_WIDTH, 4205, 4215, 35).Run(GAUGE_WIDTH, 4220, 4225, -15);
    // The widths, 1555 and 1505, would be oversteps with any set speed. All four detectors run
    // under both instructions, so neither the detector nor the option may replace the missing
    // speed.
    for (const char* instruction : {"ЦП-617", "ЦДИ-436/р"})
    {
        UseOptions(instruction);
        VWidenOverstepDetector widen;
        VNarrowOverstepDetector narrow;
        VWidenOverstepDetector436 widen436;
        VNarrowOverstepDetector436 narrow436;
        EXPECT_TRUE(Replay(widen, synth).empty()) << instruction;
        EXPECT_TRUE(Replay(narrow, synth).empty()) << instruction;
        EXPECT_TRUE(Replay(widen436, synth).empty()) << instruction;
        EXPECT_TRUE(Replay(narrow436, synth).empty()) << instruction;
    }
}

// --- By episodes ("ЦДИ-436/р" detectors)

TEST_F(GaugeDetectorsTest, EpisodeRecordsLeaveTogetherAtItsEnd)
{
    VWidenOverstepDetector436 widen;
    // The second run adds 3 mm to the first, so the width is 1535, then 1538 from 905 to 908, then
    // 1535 again: degrees 2, 3 and 2 within one episode.
    const auto synth =
        GaugeFrames(900, 915).Run(GAUGE_WIDTH, 902, 910, 15).Run(GAUGE_WIDTH, 905, 908, 3);
    for (size_t i = 0; i < synth.GetCount(); ++i)
    {
        widen.Put(synth.Frame(i));
        // The first degree-2 piece is complete at 904.75 but must not leave yet, since later
        // passes over the episode may still merge or remove it. The episode ends with the first
        // frame after 910.
        if (synth.GetCoord(i) <= 910)
        {
            EXPECT_TRUE(widen.Empty()) << synth.GetCoord(i);
        }
    }
    std::vector<VBasicOverstepPtr> records;
    // There is no flush here: the end of the episode alone makes the records ready.
    while (widen.Ready())
    {
        records.push_back(widen.Front());
        widen.Pop();
    }
    EXPECT_EQ(replaykit::CompareRecords(records,
                                        {GaugeRecord(1, 2, 902, 904.75, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 3, 905, 908, 1538, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 2, 908.25, 910, 1535, GAUGE_SPEEDS_140)}),
              "")
        << "sorted by coordinate; a degree-3 piece of 3 m keeps the degree-2 ones apart";
}

TEST_F(GaugeDetectorsTest, MergePassesOfAnEpisode)
{
    VWidenOverstepDetector436 widen;
    // The 1 m piece of 1538 is absorbed, so the degree-2 record runs from 925 to 935 unbroken. The
    // single point of 1542 is degree 4 and is kept, splitting the widening around it. A deviation
    // of 9 lies on the lower bound of degree 1, which is open.
    const auto synth = GaugeFrames(920, 965)
                           // A 1 m degree-3 piece inside a degree-2 widening.
                           .Run(GAUGE_WIDTH, 925, 935, 15)
                           .Run(GAUGE_WIDTH, 929, 930, 3)
                           // A single degree-4 point.
                           .Run(GAUGE_WIDTH, 945, 950, 15)
                           .Run(GAUGE_WIDTH, 947, 947, 7)
                           // Deviation 9 mm: no episode.
                           .Run(GAUGE_WIDTH, 955, 960, 9);
    const auto records = Replay(widen, synth);
    EXPECT_EQ(replaykit::CompareRecords(records,
                                        {GaugeRecord(1, 2, 925, 935, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 2, 945, 946.75, 1535, GAUGE_SPEEDS_140),
                                         GaugeRecord(1, 4, 947, 947, 1542, std::nullopt),
                                         GaugeRecord(1, 2, 947.25, 950, 1535, GAUGE_SPEEDS_140)}),
              "");
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0]->length, 10);
    // The absorbed piece was wider, 1538, but its points are left out of the merged run, so the
    // record still shows 1535.
    EXPECT_EQ(records[0]->maxValue, 1535) << "the removed piece's points are not in the merged run";

    VNarrowOverstepDetector436 narrow;
    // -5 gives degree 1. At -4 the width lies within the row [4, 6], but an episode opens only
    // beyond the threshold, so nothing is reported.
    const auto narrowing = GaugeFrames(920, 950)
                               .Run(GAUGE_WIDTH, 925, 930, -5)
                               // 4 mm lies on the degree-1 threshold: no episode.
                               .Run(GAUGE_WIDTH, 935, 940, -4);
    EXPECT_EQ(replaykit::CompareRecords(Replay(narrow, narrowing),
                                        {GaugeRecord(2, 1, 925, 930, 1515, GAUGE_SPEEDS_140)}),
              "");
}

TEST_F(GaugeDetectorsTest, AFrogZoneEndsTheEpisode)
{
    // The switch "1/11" at 300.
    const double zone = FirstFrogZonePoint(290, 340);
    VWidenOverstepDetector436 widen;
    // The widening goes on into the zone up to the last frame. The record ends one frame before
    // the zone, at zone - 0.25, which shows that the zone ended it and not the width or the end of
    // the data.
    const auto synth = GaugeFrames(zone - 10, zone + 1).Run(GAUGE_WIDTH, zone - 5, zone + 1, 15);
    EXPECT_EQ(replaykit::CompareRecords(
                  Replay(widen, synth),
                  {GaugeRecord(1, 2, zone - 5, zone - 0.25, 1535, GAUGE_SPEEDS_140)}),
              "");
}

TEST_F(GaugeDetectorsTest, ExcusedWideningsNeed1543AndMoreThanTwoMetres)
{
    // 100/80 km/h on a curve of 800 m whose wear allowance is 6 mm: degree 3
    // (20, 24] without it, nothing of degree 2 and 3 with it, degree 1 up to
    // 24 mm.
    replaykit::VWayBuilder builder;
    // The usual way has no curve prepared for this case, so a small one is built: 1 km with a
    // curve of radius 800 and a width record that carries the norm and the wear over the curve.
    builder.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(100, 80, 80));
    builder.Curve(100, 200, 800, 900, 800, 0);
    VAprinfo way = builder.Build();
    auto wear = sitfix::Range<VAprinfoWidthRecord>(100, 900);
    wear.width_begin = 1520;
    wear.width_end = 1520;
    wear.wear_begin = 6;
    wear.wear_end = 6;
    way.crvPassport.widthList.Add(wear);
    VSituation& situation = replaykit::UseReplayWay(way);
    // The rest of the test depends on these three values. If the way were built otherwise, it
    // would stop here instead of failing on the records.
    ASSERT_EQ(situation.GetWearNorm(401), 6);
    ASSERT_LE(situation.GetPassportRadius(401), 1200);
    ASSERT_EQ(situation.GetMaxNormWidth(401), 1520);

    // 23 mm is degree 3 without the allowance, in (20, 24]. With 6 mm added, degree 1 reaches from
    // 18 up to 24 and takes it. The second run stays 1 mm below 1543 and the third covers only
    // 2.25 m, so these two get no degree-0 record.
    const auto synth = GaugeFrames(390, 520)
                           .Run(GAUGE_WIDTH, 400, 403, 23)
                           .Run(GAUGE_WIDTH, 450, 453, 22)
                           .Run(GAUGE_WIDTH, 500, 502.25, 23);
    const VSpeeds speeds(100, 80, 80);
    VWidenOverstepDetector436 widen;
    // The first run gives two records over the same metres: the excused one of degree 0, excluded,
    // and the ordinary one of degree 1. The other two runs give only the latter.
    EXPECT_EQ(
        replaykit::CompareRecords(
            Replay(widen, synth),
            {GaugeRecord(1, 0, 400, 403, 1543, speeds, {L"?"}, L"Близкое к предельному"),
             GaugeRecord(1, 1, 400, 403, 1543, speeds), GaugeRecord(1, 1, 450, 453, 1542, speeds),
             GaugeRecord(1, 1, 500, 502.25, 1543, speeds)}),
        "");

    // Turning the value off removes just the degree-0 record; the three of degree 1 stay the same.
    SHOW_EXCLUDED_WIDENS::Instance().value = false;
    VWidenOverstepDetector436 hidden;
    EXPECT_EQ(replaykit::CompareRecords(Replay(hidden, synth),
                                        {GaugeRecord(1, 1, 400, 403, 1543, speeds),
                                         GaugeRecord(1, 1, 450, 453, 1542, speeds),
                                         GaugeRecord(1, 1, 500, 502.25, 1543, speeds)}),
              "");

    // Under "ЦП-617" the wear allowance plays no part: nothing is excused.
    UseOptions("ЦП-617");
    VWidenOverstepDetector widen617;
    for (const auto& r : Replay(widen617, synth))
        EXPECT_NE(r->degree, 0u) << r->start;
}

// --- Tapers

TEST_F(GaugeDetectorsTest, TaperOfAStepNeedsMoreThanTwoMetresUnder436)
{
    // A step of 10 mm: the eight windows of 2 m that hold it slope 5 mm/m,
    // their middle points over 1.75 m. A single spike slopes only the two
    // windows that end at it: runs of one point. At 140 km/h under
    // "ЦП-617" 5 mm/m stays over the norm down to 25 km/h.
    UseOptions("ЦП-617");
    VOtvodWidthOverstepDetector taper;
    // The step up lies between 709.75 and 710. A window of 2 m holds both points when its middle
    // is between 709 and 710.75, and 10 mm over 2 m is 5 mm/m. The step down after 725 gives
    // 724.25 to 726 in the same way, with the sign ignored.
    const auto synth = GaugeFrames(700, 760)
                           .Run(GAUGE_WIDTH, 705, 705, 10)
                           .Run(GAUGE_WIDTH, 710, 725, 10)
                           .Run(GAUGE_WIDTH, 740, 760, 10);
    replaykit::VReplayDriver driver(taper);
    for (size_t i = 0; i < synth.GetCount(); ++i)
    {
        // The change falls between the second step and the third. The third has the same shape and
        // the same 1.75 m extent, but under "ЦДИ-436/р" that is too short and gives no record.
        if (synth.GetCoord(i) == 730)
            UseOptions("ЦДИ-436/р");
        driver.Put(synth.Frame(i));
    }
    driver.Finish();
    EXPECT_EQ(replaykit::CompareRecords(driver.GetRecords(),
                                        {GaugeRecord(3, 0, 709, 710.75, 5, VSpeeds(25, 25, 25)),
                                         GaugeRecord(3, 0, 724.25, 726, 5, VSpeeds(25, 25, 25))}),
              "")
        << "the step at 740 comes under \"ЦДИ-436/р\"";
}

TEST_F(GaugeDetectorsTest, TaperOverTwoMetresAgainstTheNormWithHalfAMillimetre)
{
    // 160 km/h on km 4: the norm is 2 mm/m, tested from 1.5 with the half
    // millimetre; 1.496 rounds to 1.50 and 1.494 to 1.49, whatever the sign.
    struct Case
    {
        double slope;
        size_t records;
    };
    for (const Case& c : {Case{1.496, 1}, Case{-1.496, 1}, Case{1.494, 0}})
    {
        VOtvodWidthOverstepDetector436 taper;
        EXPECT_EQ(taper.GetAbsMinBase(), 2);
        // The ramp is 10 m long, so the slope times 10 is the total rise.
        const float rise = static_cast<float>(c.slope * 10);
        const auto synth = GaugeFrames(3140, 3180)
                               .Ramp(GAUGE_WIDTH, 3150, 3160, 0, rise)
                               .Run(GAUGE_WIDTH, 3160.25, 3180, rise);
        const auto records = Replay(taper, synth);
        // The count must hold before the first record is read, and the case without records skips
        // those checks.
        ASSERT_EQ(records.size(), c.records) << c.slope;
        if (c.records)
        {
            // The slope holds over the whole 2 m for the middles [3152, 3158].
            EXPECT_NEAR(records[0]->start, 3152, 0.25) << c.slope;
            EXPECT_NEAR(records[0]->end, 3158, 0.25) << c.slope;
            // Both signs give the same positive value, since the record keeps the rounded
            // magnitude.
            EXPECT_DOUBLE_EQ(records[0]->value, 1.5);
        }
    }
}

TEST_F(GaugeDetectorsTest, TaperRunsThatAreDropped)
{
    // The switch "1/22" at 2800 on km 4 (160 km/h).
    const double zone = FirstFrogZonePoint(2750, 2950);

    // Touching a frog zone: only the second detector drops it.
    VOtvodWidthOverstepDetector436 second;
    // The ramp runs from 5 m before the first point of the zone to 5 m after it. The detector
    // built right after this one finds the same ramp on km 4 away from the zone, so the place is
    // the reason for the drop.
    EXPECT_TRUE(Replay(second, TaperFrames(zone - 5, zone + 20)).empty());
    VOtvodWidthOverstepDetector436 secondAway;
    EXPECT_EQ(Replay(secondAway, TaperFrames(3150, 3175)).size(), 1u);
    UseOptions("ЦП-617");
    VOtvodWidthOverstepDetector first;
    EXPECT_EQ(Replay(first, TaperFrames(zone - 5, zone + 20)).size(), 1u);

    // A corrupt width spreads over every window holding it.
    VOtvodWidthOverstepDetector flagged;
    // One bad width in the middle of the ramp costs the whole taper in both detectors, although
    // the ramp continues on either side of it.
    EXPECT_TRUE(
        replaykit::Replay(flagged, WithCorruptWidth(TaperFrames(3150, 3175), {3155})).empty());
    VOtvodWidthOverstepDetector436 flagged436;
    EXPECT_TRUE(
        replaykit::Replay(flagged436, WithCorruptWidth(TaperFrames(3150, 3175), {3155})).empty());
    // Open at the end of the data: lost.
    VOtvodWidthOverstepDetector open;
    // The data ends at 3158, inside the ramp that goes on to 3160. A taper is recorded only once
    // it has closed, and the end of the data does not close it; the same ramp with data up to 3175
    // gives one record.
    EXPECT_TRUE(Replay(open, TaperFrames(3150, 3158)).empty());
    VOtvodWidthOverstepDetector openToo;
    EXPECT_EQ(Replay(openToo, TaperFrames(3150, 3175)).size(), 1u);
}

// --- Express estimates

TEST_F(GaugeDetectorsTest, ExpressRunsBeyondTheThresholds)
{
    VWidenExpressDetector widen(MakeWidenExpressCondition());
    VNarrowExpressDetector narrow(MakeNarrowExpressCondition());
    // The bounds are inclusive: 1548 and 1510 count, 1510.5 does not. The single point at 710 is
    // too short, and the corrupt point at 716 leaves pieces of 0.75 m and 1.75 m, of which neither
    // gives a record. A run still open at the end is lost.
    const auto synth = GaugeFrames(700, 760)
                           .Run(GAUGE_WIDTH, 705, 707, 28)
                           .Run(GAUGE_WIDTH, 710, 710, 30)
                           // Corrupt at 716.
                           .Run(GAUGE_WIDTH, 715, 718, 30)
                           .Run(GAUGE_WIDTH, 720, 723, 30.4f)
                           .Run(GAUGE_WIDTH, 730, 732, -10)
                           .Run(GAUGE_WIDTH, 735, 737, -9.5f)
                           // Open at the end.
                           .Run(GAUGE_WIDTH, 755, 760, 30);
    std::vector<VRtParameterPtr> frames = WithCorruptWidth(synth, {716});
    // Sets the flag at 721 and clears it everywhere else. Unlike the widening detectors by degree,
    // the express one does not break at it: 720 to 723 stays one record.
    for (auto& f : frames)
        f->sideway = f->absCoord == 721;
    const VSpeeds closed(0, 0, 0);
    const std::vector<std::wstring> loose = {L"неточная координата"};
    EXPECT_EQ(replaykit::CompareRecords(replaykit::Replay(widen, frames),
                                        {GaugeRecord(1, 0, 705, 707, 1548, closed, loose),
                                         GaugeRecord(1, 0, 720, 723, 1550, closed, loose)}),
              "");
    EXPECT_EQ(replaykit::CompareRecords(replaykit::Replay(narrow, frames),
                                        {GaugeRecord(2, 0, 730, 732, 1510, closed, loose)}),
              "");
}

TEST_F(GaugeDetectorsTest, ExpressEndsFollowTheMarkerBinding)
{
    VAprinfo known(1);
    for (int n = 1; n <= 4; ++n)
        known.markers_passport.Append(
            VCoordMarker(-1, n * 1000.0, n, 1, 0, 0, VDateTime(), L"паспорт"));
    SetDetectOption(L"NO_CORRECTION_DELAY", L"Да");
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        // The known markers have to be in place before a measured one can be bound to them. The
        // binding is finished, and the mutex released, before the first frame is put in.
        VCoordCorrection::Instance().Reset(known, 18, 30);
        VCoordCorrection::Instance().Bind(
            VCoordMarker(-1, 1003, 1, 1, 0, 0, VDateTime(), L"измерения"));
    }
    VWidenExpressDetector widen(MakeWidenExpressCondition());
    const auto records = Replay(widen, GaugeFrames(2805, 2825).Run(GAUGE_WIDTH, 2810, 2814, 30));
    double start = 0;
    double end = 0;
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        // The expected ends come from the correction itself, so the test does not repeat its
        // arithmetic. What it checks is that the detector's record uses the correction.
        start = VCoordCorrection::Instance().Correct(2810);
        end = VCoordCorrection::Instance().Correct(2814);
    }
    // If the correction left 2810 where it is, the comparison below would also pass without any
    // correction, so this case is ruled out first.
    ASSERT_NE(start, 2810) << "the binding moves the ends";
    EXPECT_EQ(
        replaykit::CompareRecords(records, {GaugeRecord(1, 0, start, end, 1550, VSpeeds(0, 0, 0))}),
        "");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->absCoord, 2812) << "the place itself stays as measured";
}

TEST_F(GaugeDetectorsTest, UnloadedOptionsRaiseTheSingletonsError)
{
    // These are built while the options are still loaded, so that the error is seen in Put and not
    // earlier. The second taper detector and the narrowing express condition already fail when
    // they are made, which is why they are missing from the list and are checked last.
    VWidenOverstepDetector widen;
    VNarrowOverstepDetector narrow;
    VWidenOverstepDetector436 widen436;
    VNarrowOverstepDetector436 narrow436;
    VOtvodWidthOverstepDetector taper;
    VWidenExpressDetector express(MakeWidenExpressCondition());
    UnloadOptions();
    const auto frame = GaugeFrames(700, 700).Frame(0);
    for (replaykit::VFrameDetector* d : std::initializer_list<replaykit::VFrameDetector*>{
             &widen, &narrow, &widen436, &narrow436, &taper, &express})
        EXPECT_THROW(d->Put(frame), std::exception);
    EXPECT_THROW(VOtvodWidthOverstepDetector436(), std::exception);
    EXPECT_THROW(MakeNarrowExpressCondition(), std::exception);
}
