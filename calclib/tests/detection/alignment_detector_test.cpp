// The alignment checker on hand-made half-waves and the alignment detector on
// frames, over the way of kind_construction_kit.h made the process-wide
// situation, with the right rail the alignment rail of the straight track
// below 3000 m (the left one on km 4), 160/90/90 over [3400, 3600) and the
// plan zero line fitted to the curve [1400, 1750].
#include "calclib/detection/alignment_detectors.h"
#include "calclib/detection/check_rich.h"

#include "baselib/singleton.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"
#include "calclib/tests/detection/wave_check_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace
{
const std::filesystem::path& alignmentDetectorProfile = testprofile::Profile();

class AlignmentChecker : public normfix::NormOptionsTest
{
protected:
    void SetUp() override { UseWay("ЦДИ-436/р"); }
    void TearDown() override
    {
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(false);
        NormOptionsTest::TearDown();
    }

    void UseWay(const std::string& instruction)
    {
        UseOptions(instruction);
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
        VAprinfo a = kindfix::MakeKindAprinfo();
        // Lookups need the records in coordinate order.
        VAprinfoParameter<VAprinfoIndexRecord> thread;
        thread.Add(constructfix::IndexSpan(0, 3000, 1));
        for (size_t i = 0; i < a.threadStraightList.GetCount(); ++i)
            thread.Add(a.threadStraightList.GetItem(i));
        a.threadStraightList = thread;
        a.speedList.Add(constructfix::SpeedSpan(3400, 3600, VSpeeds(160, 90, 90)));
        VSituation& situation = replaykit::UseReplayWay(a);
        replaykit::FitCurveZeroLines(situation, 1400, 1500, 1650, 1750, 600, 85);
        // Severity comparisons read the penalty tables.
        LoadDetectTables();
    }

    static std::vector<VBasicOverstepPtr> Check(const VWavePtr& wave, int32_t side)
    {
        VCheckRich checker(side);
        return wavekit::CheckOne(checker, wave);
    }

    static const VSituation& Situation() { return VSingleton<VSituation>::Instance(); }
};
} // namespace

TEST_F(AlignmentChecker, WavesAreMeasuredCorrectedAndGraded)
{
    struct Case
    {
        const char* name;
        const char* instruction;
        VWavePtr wave;
        int32_t side;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    // Under "ЦП-617" the palette at 30 m (its third piece, halfway from 20
    // to 40 m): 13.7 for degree 2, 17.2 for 3, 23.8 for 4, against the
    // lower bounds 15, 25 and 35 of the full waves over 20 m at 140/90:
    // 16 gives 23.5 -> 24 (no 4), 23.3 -> 23 (no 3), 17.5 -> 18 (2).
    // Under "ЦДИ-436/р" the length table divides by 0.7 from 30 m: 16 gives
    // 22.9 -> 23, degree 2 over (20, 25].
    // A flat middle (the values within 4 m of it span less than 3 mm) drops
    // a wave under "ЦДИ-436/р" only; 20 over 10 m at 140/90 is degree 4
    // either way: 27.5 -> 27 by the palette at 20 m (18.2 against 25), 26.7
    // -> 27 by the table (1 / 0.75).
    const std::vector<std::pair<double, double>> flatMiddle = {
        {801, -10}, {801.5, -10}, {802, -10}, {802.5, -10}, {803, -10}, {803.5, -10},
        {804, -10}, {804.5, -10}, {805, -10}, {805.5, -10}, {806, -10}, {806.5, -10},
        {807, -10}, {807.5, -10}, {808, -10}, {808.5, -10}, {809, -10}};
    const Case cases[] = {
        {"15.2 m by the palette",
         "ЦП-617",
         wavekit::LineWave(800, 815.2, 16),
         1,
         {wavekit::Expected(13, 2, 800, 815.2, 18)}},
        {"15.2 m by the table",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 815.2, 16),
         1,
         {wavekit::Expected(13, 2, 800, 815.2, 23)}},
        {"20.3 m outside 436", "ЦП-617", wavekit::LineWave(3410, 3430.3, 30), -1, {}},
        // 141-160 km/h, 41 m: degree 2 over (20, 25]; 16 / 0.7 -> 23.
        {"20.3 m under 436",
         "ЦДИ-436/р",
         wavekit::LineWave(3410, 3430.3, 16),
         -1,
         {wavekit::Expected(13, 2, 3410, 3430.3, 23)}},
        {"flat middle under 436",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 810, 20, true, flatMiddle),
         1,
         {}},
        {"flat middle under 617",
         "ЦП-617",
         wavekit::LineWave(800, 810, 20, true, flatMiddle),
         1,
         {wavekit::Expected(13, 4, 800, 810, 27)}},
        {"no points, no flatness",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 810, 20, false),
         1,
         {wavekit::Expected(13, 4, 800, 810, 27)}},
        // Off the alignment rail, on straight track, a record must restrict.
        {"degree 2 off the rail", "ЦДИ-436/р", wavekit::LineWave(800, 815.2, 16), -1, {}},
        // 251 km/h: no palette row, no correction, no degree.
        {"above 250 km/h", "ЦП-617", wavekit::LineWave(3350, 3360, 60), -1, {}},
        {"below every norm", "ЦДИ-436/р", wavekit::LineWave(800, 810, 5), 1, {}},
    };
    for (const Case& c : cases)
    {
        UseWay(c.instruction);
        const auto records = Check(c.wave, c.side);
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-9}), "") << c.name;
        for (const auto& r : records)
            EXPECT_TRUE(std::isfinite(r->value)) << c.name;
    }
}

TEST_F(AlignmentChecker, LongWavesAreCutIntoTwo20MetreParts)
{
    // 20.6 m at 160 km/h under "ЦДИ-436/р": a head to 3430 (19.4 mm, 19 /
    // 0.7 -> 27) and a tail from 3410.5 (19.5 -> 20, / 0.7 -> 29), both
    // degree 3 over (23, 30] at 40 m; the tail is the more severe.
    const auto records = Check(wavekit::LineWave(3410, 3430.6, 20), -1);
    EXPECT_EQ(replaykit::CompareRecords(
                  records, {wavekit::Expected(13, 3, 3410.5, 3430.6, 29, {L"*"})}, {0.01, 1e-9}),
              "");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->length, 40);

    // A corrupt point, or ends outside its points, keeps it whole: 41 m.
    const VWavePtr line = wavekit::LineWave(3410, 3430.6, 20);
    std::deque<VPoint> points(line->GetPoints().begin(), line->GetPoints().end());
    points[5].corrupt = true;
    EXPECT_TRUE(Check(VWavePtr(new VWave(constructfix::FindingPoint(3410, 0),
                                         constructfix::FindingPoint(3430.6, -20), points)),
                      -1)
                    .empty());
    // Whole: 20 / 0.7 -> 29 at 41 m, degree 3 over (25, 35].
    const auto whole = Check(wavekit::LineWave(3410, 3430.6, 20, false), -1);
    EXPECT_EQ(replaykit::CompareRecords(whole, {wavekit::Expected(13, 3, 3410, 3430.6, 29)},
                                        {0.01, 1e-9}),
              "");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0]->length, 41);
}

TEST_F(AlignmentChecker, OnePlanZeroLinePointInsideTheWave)
{
    const VSituation& situation = Situation();
    // A wave of the length riding on the plan zero line, falling by the
    // height below it.
    auto onZeroLine = [&](double a, double length, double height)
    {
        const double b = a + length;
        std::deque<VPoint> points;
        for (double x = a; x <= b + 1e-9; x += 0.5)
            points.push_back(constructfix::FindingPoint(x, situation.GetZeroLinePlan(x) -
                                                               height * (x - a) / length));
        return VWavePtr(new VWave(points.front(), points.back(), points));
    };
    // The first stretch of 10 m with one zero-line point inside and none
    // other within 5 m. (The fitted zero line puts its points about 100 m
    // apart, so no half-wave of at most 30 m spans two of them here.)
    double oneAt = -1;
    for (double x = 1380; x < 1760 && oneAt < 0; x += 0.5)
        if (situation.CountZeroLinePlanPoints(VInterval(x, x + 10)) == 1 &&
            situation.CountZeroLinePlanPoints(VInterval(x - 5, x + 15)) == 1)
            oneAt = x;
    ASSERT_GE(oneAt, 0);

    // One point inside: the smallest of the heights against the zero line
    // of the start, of the end, and of both.
    const VWavePtr wave = onZeroLine(oneAt, 10, 30);
    const VLine zs = situation.GetZeroLinePlanSegment(oneAt);
    const VLine ze = situation.GetZeroLinePlanSegment(oneAt + 10);
    const double heights[] = {std::floor(wave->GetHeightOverLine(zs) + 0.5),
                              std::floor(wave->GetHeightOverLine(ze) + 0.5),
                              std::floor(wave->GetHeightOverLines(zs, ze) + 0.5)};
    const double smallest = *std::min_element(std::begin(heights), std::end(heights));
    // The zero line bends at the point, so the three differ.
    EXPECT_LT(smallest, *std::max_element(std::begin(heights), std::end(heights)));
    const auto records = Check(wave, situation.GetRichSide(oneAt + 5));
    ASSERT_EQ(records.size(), 1u) << oneAt;
    // The length table at 20 m: 1 / 0.75.
    EXPECT_EQ(records[0]->value, std::floor(smallest / 0.75 + 0.5));
}

TEST_F(AlignmentChecker, NothingFromValuesThatAreNoNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        UseWay(instruction);
        EXPECT_TRUE(Check(wavekit::LineWave(800, 810, nan), 1).empty()) << instruction;
        EXPECT_TRUE(Check(wavekit::LineWave(800, 810, nan, false), 1).empty()) << instruction;
    }
}

TEST_F(AlignmentChecker, OneCheckerGradesEachWaveByTheSpeedsOfItsPlace)
{
    // Waves of one base (20 m) at 140/90 (degree 4) and at 251 km/h (no
    // palette row, nothing), in turn through one checker: what it keeps of a
    // base and degree must follow the speeds.
    UseWay("ЦП-617");
    VCheckRich checker(1);
    for (int round = 0; round < 2; ++round)
    {
        const auto slow = wavekit::CheckOne(checker, wavekit::LineWave(800, 810, 20, false));
        EXPECT_EQ(
            replaykit::CompareRecords(slow, {wavekit::Expected(13, 4, 800, 810, 27)}, {0.01, 1e-9}),
            "")
            << "round " << round;
        const auto fast = wavekit::CheckOne(checker, wavekit::LineWave(3350, 3360, 60, false));
        EXPECT_TRUE(fast.empty()) << "round " << round;
    }
}

TEST_F(AlignmentChecker, TheCorrectorIsChosenOnceByTheInstruction)
{
    VCheckRich general(1);
    EXPECT_NE(dynamic_cast<const VRichCorrectionTable*>(&general.GetCorrector()), nullptr);
    UseWay("ЦП-617");
    VCheckRich palette(1);
    EXPECT_NE(dynamic_cast<const VRichPalet*>(&palette.GetCorrector()), nullptr);
    EXPECT_NE(dynamic_cast<const VRichCorrectionTable*>(&general.GetCorrector()), nullptr)
        << "kept for the ride";
}

TEST_F(AlignmentChecker, ThePaletteRowOfHighSpeedsAtDegree2)
{
    // 121-250 km/h, degree 2: the "ЦП-617" band at 140/90 starts at 10 for
    // full waves up to 20 m; the palette divides by 15.6 up to 10 m and by
    // 11.8 at 20 m.
    UseWay("ЦП-617");
    const VRichPalet palette;
    EXPECT_EQ(palette.Correct(2, VSpeeds(140, 90, 90), 100, 10), 64);
    EXPECT_EQ(palette.Correct(2, VSpeeds(140, 90, 90), 100, 5), 64);
    EXPECT_EQ(palette.Correct(2, VSpeeds(140, 90, 90), 100, 20), 85);
}

TEST_F(AlignmentChecker, OptionsNotLoadedRaiseTheSingletonsError)
{
    UnloadOptions();
    EXPECT_THROW(VCheckRich(1), std::exception);
    EXPECT_THROW(VRichOverstepDetector(-1), std::exception);
}

TEST(AlignmentCheckerChild, DISABLED_SymmetricRichChoosesThePlainCorrector)
{
    TempFolder folder;
    const std::string path = folder.File(".detectoptions");
    WriteFile(path, "// Инструкция\r\nINSTRUCTION=ЦП-617\r\n");
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.Load(folder.WFile(".detectoptions"));
    options.SetInitialized(true);
    ASSERT_TRUE(options.IsInstruction617());
    VCheckRich checker(1);
    EXPECT_NE(dynamic_cast<const VRichCorrectorDefault*>(&checker.GetCorrector()), nullptr);
    options.SetInitialized(false);
    if (!::testing::Test::HasFailure())
        testprofile::MarkChildRan();
}

TEST(AlignmentCheckerSymmetric, TheTuningFlagWinsOverThePalette)
{
    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "SYMMETRIC_RICH=1\n");
    EXPECT_EQ(testprofile::RunChildTest(
                  "AlignmentCheckerChild.DISABLED_SymmetricRichChoosesThePlainCorrector", root),
              0);
    std::filesystem::remove_all(root);
}

// --- The detector on frames

TEST_F(AlignmentChecker, ASineOfTheRightRailGivesOneRecord)
{
    VRichOverstepDetector detector(1);
    // 30 m of sine, 18 mm: two half-waves of 15 m, full waves of 30 m; 18
    // by the table at 30 m gives 25.7 -> 26, degree 3 at 140 km/h over
    // (25, 35]. The selector keeps one of the two.
    replaykit::VFrameSynth synth(700, 1000);
    synth.Base(&VRtParameter::richRight, 0)
        .Base(&VRtParameter::richLeft, 0)
        .HalfWave(&VRtParameter::richRight, 800, 830, 18);
    const auto records = replaykit::Replay(detector, synth.Frames());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetType(), 13u);
    EXPECT_EQ(records[0]->degree, 3u);
    EXPECT_EQ(records[0]->value, 26);
    EXPECT_EQ(records[0]->length, 30);
    EXPECT_EQ(records[0]->side, 1);
    EXPECT_EQ(detector.GetSelector().GetJoinDistance(), 30);
}
