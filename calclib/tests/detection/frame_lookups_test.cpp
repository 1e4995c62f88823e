// The per-frame store of the zero-line level and the alignment rail answers
// as the situation itself would: for one frame asked again, for a new frame,
// for another place and for another situation.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "calclib/detection/frame_lookups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
class FrameLookupsTest : public setkit::DetectorSetTest
{
protected:
    // A right-hand curve on km 1 whose level rises to the given value.
    static VSituation& UseCurveWay(float level)
    {
        auto builder = railkit::TwoKmWay(VSpeeds(120, 80), VSpeeds(120, 80));
        builder.Curve(100, 150, 850, 900, 600, level);
        VSituation& situation = replaykit::UseReplayWay(builder.Build());
        replaykit::FitCurveZeroLines(situation, 100, 150, 850, 900, 600, level);
        return situation;
    }
};

// Straight, ramp, circular part, ramp down, straight again.
const std::vector<double> FRAME_LOOKUP_PLACES = {20, 110, 125.5, 400, 870, 895, 1500};

void ExpectAnswersOf(const VSituation& situation, const VRtParameterPtr& frame, double x)
{
    EXPECT_EQ(FrameZeroLineLevel(frame, situation, x), situation.GetZeroLineLevel(x)) << x;
    EXPECT_EQ(FrameRichSide(frame, situation, x), situation.GetRichSide(x)) << x;
}
} // namespace

TEST_F(FrameLookupsTest, EveryFrameAndPlaceAnswersAsTheSituation)
{
    const VSituation& situation = UseCurveWay(90);
    for (double x : FRAME_LOOKUP_PLACES)
    {
        const VRtParameterPtr frame = setkit::FrameAt(x);
        // Asked twice in both orders: the second answers come from the store.
        ExpectAnswersOf(situation, frame, x);
        ExpectAnswersOf(situation, frame, x);
        EXPECT_EQ(FrameRichSide(setkit::FrameAt(x), situation, x), situation.GetRichSide(x));
    }
    // The way's answers differ between these places, so a stale answer shows.
    EXPECT_NE(situation.GetZeroLineLevel(20), situation.GetZeroLineLevel(400));
    EXPECT_NE(situation.GetRichSide(20), situation.GetRichSide(400));
}

TEST_F(FrameLookupsTest, AnotherPlaceOrSituationIsComputedAfresh)
{
    VSituation& situation = UseCurveWay(90);
    const VRtParameterPtr frame = setkit::FrameAt(400);
    ExpectAnswersOf(situation, frame, 400);
    // The same frame at another coordinate.
    ExpectAnswersOf(situation, frame, 20);
    ExpectAnswersOf(situation, frame, 400);

    // The same frame and coordinate in another situation: a copy whose zero
    // lines are fitted to a curve over the frame's straight place.
    const VRtParameterPtr straight = setkit::FrameAt(1500);
    ExpectAnswersOf(situation, straight, 1500);
    VSituation other(situation);
    replaykit::FitCurveZeroLines(other, 1100, 1200, 1800, 1900, 600, 40);
    ASSERT_NE(other.GetZeroLineLevel(1500), situation.GetZeroLineLevel(1500));
    ASSERT_NE(other.GetRichSide(1500), situation.GetRichSide(1500));
    ExpectAnswersOf(other, straight, 1500);
    ExpectAnswersOf(situation, straight, 1500);
}
