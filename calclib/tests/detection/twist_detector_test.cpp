// The twist checker on hand-made half-waves and the twist detector on frames
// of the replay kit's way (140/90/90 below 2000 m, the curve's level zero
// line over [1100, 1700]). Twist rows at 140 km/h: outside "ЦП-617" degree 1
// [7, 9], 2 (9, 12], 3 (12, 16], 4 above 16; under "ЦП-617" 2 (8, 12], 3
// (12, 16], 4 above 16.
#include "calclib/detection/twist_detectors.h"

#include "calclib/detection/overstep_rounding.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/wave_check_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/replay/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace
{
class TwistChecker : public setkit::DetectorSetTest
{
protected:
    // Severity comparisons read the penalty tables.
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        LoadDetectTables();
    }
    static std::vector<VBasicOverstepPtr> Check(const VWavePtr& wave)
    {
        VCheckDistortion checker;
        return wavekit::CheckOne(checker, wave);
    }
    // The level zero-line points of the way's curve, to a quarter metre.
    static std::vector<double> TwistZeroLinePoints()
    {
        std::vector<double> points;
        size_t seen = 0;
        for (double x = 1000; x <= 1800; x += 0.25)
        {
            const size_t n = Situation().CountZeroLineLevelPoints(VInterval(1000, x));
            if (n > seen)
                points.push_back(x);
            seen = n;
        }
        return points;
    }
};
} // namespace

TEST_F(TwistChecker, WavesAreGradedWholeOrCutByTheirLength)
{
    struct Case
    {
        const char* name;
        const char* instruction;
        VWavePtr wave;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    // Cut at 20 m: the head from 800 to 820 (18, degree 4), the tail from
    // 805 to 825 (25 - 12 = 13, degree 3).
    const std::vector<std::pair<double, double>> steepHead = {{820, -18}, {805, -12}};
    const Case cases[] = {
        {"20 m whole outside 436",
         "ЦП-617",
         wavekit::LineWave(800, 820.4, 14),
         {wavekit::Expected(11, 3, 800, 820.4, 14)}},
        {"21 m dropped outside 436", "ЦП-617", wavekit::LineWave(800, 820.6, 14), {}},
        {"25 m cut under 436",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 825, 25, true, steepHead),
         {wavekit::Expected(11, 4, 800, 820, 18, {L"*"})}},
        {"30.4 m cut under 436, the tail worse",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 830.4, 20, true, {{820, -8}, {810.5, -9}}),
         {wavekit::Expected(11, 2, 810.5, 830.4, 11, {L"*"})}},
        {"31 m dropped under 436", "ЦДИ-436/р", wavekit::LineWave(800, 831, 40), {}},
        {"without points graded by its ends",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 825, 10, false),
         {}},
        {"without points, 10 m",
         "ЦП-617",
         wavekit::LineWave(800, 810, 10, false),
         {wavekit::Expected(11, 2, 800, 810, 10)}},
        {"degree 1 outside 617",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 806, 8),
         {wavekit::Expected(11, 1, 800, 806, 8)}},
        {"16.6 rounds into degree 4",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 806, 16.6),
         {wavekit::Expected(11, 4, 800, 806, 17)}},
        {"below every norm", "ЦДИ-436/р", wavekit::LineWave(800, 806, 6), {}},
        {"one corrupt point", "ЦДИ-436/р", nullptr, {}},
    };
    for (const Case& c : cases)
    {
        UseOptions(c.instruction);
        VWavePtr wave = c.wave;
        if (!wave)
        {
            wave = wavekit::LineWave(800, 806, 30);
            std::deque<VPoint> points(wave->GetPoints().begin(), wave->GetPoints().end());
            points[4].corrupt = true;
            wave = VWavePtr(new VWave(wave->GetStart(), wave->GetEnd(), points));
        }
        EXPECT_EQ(replaykit::CompareRecords(Check(wave), c.expected, {0.01, 1e-9}), "") << c.name;
    }
}

TEST_F(TwistChecker, TheLevelZeroLineDecidesTheMeasuredHeight)
{
    UseOptions("ЦДИ-436/р");
    const std::vector<double> points = TwistZeroLinePoints();
    ASSERT_GE(points.size(), 2u);
    const VSituation& situation = Situation();
    const auto heights = [&](const VWavePtr& w)
    {
        const VLine zs = situation.GetZeroLineLevelSegment(w->GetStart().coordinate);
        const VLine ze = situation.GetZeroLineLevelSegment(w->GetEnd().coordinate);
        return std::vector<double>{RoundOverstepValue(w->GetHeightOverLine(zs)),
                                   RoundOverstepValue(w->GetHeightOverLine(ze)),
                                   RoundOverstepValue(w->GetHeightOverLines(zs, ze)),
                                   RoundOverstepValue(w->GetHeight())};
    };
    const double p = points[0];

    // One point inside: the smallest of the three heights against the lines.
    const VWavePtr across = wavekit::LineWave(p - 8, p + 8, 30);
    const auto a = heights(across);
    const double smallest = std::min({a[0], a[1], a[2]});
    ASSERT_FALSE(a[0] == a[1] && a[1] == a[2]) << "the three heights must differ";
    auto records = Check(across);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->value, std::floor(smallest + 0.5));

    // None inside, one within 5 m of an end: the smaller of the raw height
    // and the height against both lines.
    const VWavePtr near = wavekit::LineWave(p + 1, p + 15, 30);
    const auto b = heights(near);
    ASSERT_NE(b[2], b[3]);
    records = Check(near);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->value, std::floor(std::min(b[2], b[3]) + 0.5));

    // Further away: against both lines alone.
    const VWavePtr away = wavekit::LineWave(p + 6, p + 20, 30);
    records = Check(away);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->value, std::floor(heights(away)[2] + 0.5));
}

TEST_F(TwistChecker, NoMainSpeedGivesNothing)
{
    UseOptions("ЦДИ-436/р");
    // km 5 [3600, 4600) has no set speeds.
    EXPECT_TRUE(Check(wavekit::LineWave(4000, 4006, 30)).empty());
}

// --- The detector on frames

namespace
{
class TwistDetector : public TwistChecker
{
protected:
    // Level 0 with a half-wave of the amplitude over each [a, b] given and,
    // when asked, 2 mm ripples every 10 m from a coordinate on (too low for
    // a twist, they let the stages move on); the level channel marked
    // corrupt over [corrupt.begin, corrupt.end] when given.
    static std::vector<VRtParameterPtr>
    LevelFrames(double first, double last, const std::vector<VInterval>& waves, float amplitude,
                const VInterval* corrupt = nullptr, double ripplesFrom = -1)
    {
        replaykit::VFrameSynth synth(first, last);
        synth.Base(&VRtParameter::level, 0);
        for (const VInterval& w : waves)
            synth.HalfWave(&VRtParameter::level, w.begin, w.end, amplitude);
        if (ripplesFrom >= 0)
            for (double x = ripplesFrom, sign = 1; x + 10 <= last; x += 10, sign = -sign)
                synth.HalfWave(&VRtParameter::level, x, x + 10, static_cast<float>(2 * sign));
        auto frames = synth.Frames();
        for (const auto& f : frames)
            if (corrupt && corrupt->Contains(f->absCoord))
                f->level.handCorrupt = true;
        return frames;
    }
};
} // namespace

TEST_F(TwistDetector, ASineTwistGivesOneRecordAndACorruptPointNone)
{
    UseOptions("ЦП-617");
    VDistortionOverstepDetector detector;
    // 12 m of sine, 14 mm high: two half-waves of 6 m and 14 mm, degree 3;
    // the selector keeps one of them.
    auto records = replaykit::Replay(detector, LevelFrames(700, 900, {VInterval(800, 812)}, -14));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetType(), 11u);
    EXPECT_EQ(records[0]->degree, 3u);
    EXPECT_EQ(records[0]->value, 14);
    EXPECT_EQ(records[0]->length, 6);
    EXPECT_EQ(records[0]->spdPrk, VSpeeds(140, 90, 90));

    // A corrupt level point in each half-wave: nothing.
    VDistortionOverstepDetector corrupted;
    const VInterval flags(803, 809);
    EXPECT_TRUE(
        replaykit::Replay(corrupted, LevelFrames(700, 900, {VInterval(800, 812)}, -14, &flags))
            .empty());
}

TEST_F(TwistDetector, TheSelectorIsReleasedOnlyBeyond300MetresAndFinishDrains)
{
    UseOptions("ЦП-617");
    VDistortionOverstepDetector detector;
    const auto frames = LevelFrames(700, 1200, {VInterval(800, 812)}, -14, nullptr, 830);
    size_t i = 0;
    while (i < frames.size() && detector.GetSelector().GetQueuedRange().begin == 0)
        detector.Put(frames[i++]);
    ASSERT_LT(i, frames.size()) << "the ripples move the twist into the selector";
    bool flushed = false;
    for (; i < frames.size() && detector.Empty(); ++i)
    {
        const VInterval held = detector.GetSelector().GetQueuedRange();
        const double x = frames[i]->absCoord;
        detector.Put(frames[i]);
        EXPECT_EQ(!detector.Empty(), x > held.end + 300) << x << " " << held.end;
        if (x == held.end + 300)
            detector.Flush();
        flushed = flushed || x == held.end + 300;
    }
    EXPECT_TRUE(flushed) << "a flush at exactly 300 m lets nothing go";
    ASSERT_FALSE(detector.Empty()) << "beyond 300 m it leaves";
    EXPECT_EQ(detector.Front()->GetType(), 11u);
    EXPECT_EQ(detector.Front()->degree, 3u);
    detector.Pop();

    // Finish drains the stages: without anything after it, a twist leaves
    // only there.
    VDistortionOverstepDetector ending;
    for (const auto& f : LevelFrames(700, 830, {VInterval(800, 812)}, -14))
        ending.Put(f);
    EXPECT_TRUE(ending.Empty());
    ending.Finish();
    ASSERT_FALSE(ending.Empty());
    EXPECT_EQ(ending.Front()->GetType(), 11u);
    ending.Pop();
    EXPECT_TRUE(ending.Empty());
}
