// The control-section detector: a channel's records when the car leaves a
// section with enough usable points, nothing otherwise.
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/framework_kit.h"

#include "calclib/detection/frame_detectors.h"
#include "calclib/live/getters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Feeds synthetic frames to the control-section detector and compares its records with those the
// helper makes from the same points. Points gather per channel while the car is inside a section,
// and the records appear with the first frame beyond it. SectionFrames decides how many of the
// inside frames are usable, and Expected repeats the work of one channel. Both ask the shared
// situation where the section lies, so the way built in SetUp has to be in place first.
class ControlSectionDetectorTest : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        SetDetectOption(L"WIDTH_SOURCE", L"стандарт");
        // Gauge and level sections over [100, 110] of a one-km way.
        replaykit::UseReplayWay(replaykit::VWayBuilder()
                                    .Km(1, 1000)
                                    .Division(0, 1000, L"12", L"3")
                                    .ControlSection(1, 100, 110)
                                    .ControlSection(0, 100, 110)
                                    .Build());
    }

    // Frames from 95 to `last`; inside the sections only the first `usable`
    // frames carry a clean gauge (main channel) and level, the other gauge
    // channels are marked throughout.
    static std::vector<VRtParameterPtr> SectionFrames(int usable, double last = 115)
    {
        replaykit::VFrameSynth synth(95, last);
        synth.Base(&VRtParameter::width, 1521).Base(&VRtParameter::level, 10);
        auto frames = synth.Frames();
        int inside = 0;
        for (auto& f : frames)
        {
            // With the other gauge channels marked on every frame, only the main gauge and the
            // level can yield records.
            f->widthFront.handCorrupt = f->widthBack.handCorrupt = f->ppr.pprWidth.handCorrupt = true;
            // The counter moves only inside the section, because && skips it elsewhere. With 10
            // usable, frames 0 to 9 stay clean and the eleventh is the first one marked.
            if (Situation().GetCheckSectionFlag(1, f->absCoord) && inside++ >= usable)
                f->width.handCorrupt = f->level.handCorrupt = true;
        }
        return frames;
    }

    // What the helper makes of the section's points of one getter.
    template <class Getter>
    static std::deque<VBasicOverstepPtr> Expected(const std::vector<VRtParameterPtr>& frames,
                                                  Getter getter, int32_t parameter, int32_t mean,
                                                  int32_t deviation)
    {
        VControlSectionChannel channel(parameter, mean, deviation);
        for (const auto& f : frames)
            if (Situation().GetCheckSectionFlag(1, f->absCoord))
                channel.Put(getter(*f));
        // The same threshold as in the detector: with too few usable points the channel gives no
        // record at all.
        if (!IsMostlyValid(channel))
            return {};
        return ControlSectionHelper(channel, Situation());
    }
};
} // namespace

TEST_F(ControlSectionDetectorTest, ElevenUsablePointsGiveTheRecordsWhenTheSectionIsLeft)
{
    {
        VControlSectionDetector detector;
        for (const auto& f : SectionFrames(10))
            detector.Put(f);
        EXPECT_TRUE(detector.Empty()) << "10 usable points are too few";
    }

    const auto frames = SectionFrames(11);
    VControlSectionDetector detector;
    // Kept outside the loop, because the frame it stops at is the one that closes the section.
    size_t i = 0;
    for (; i < frames.size() &&
           (frames[i]->absCoord < 100 || Situation().GetCheckSectionFlag(1, frames[i]->absCoord));
         ++i)
        detector.Put(frames[i]);
    EXPECT_TRUE(detector.Empty()) << "nothing while the section is open";
    // The channel stores marked points as well: only 11 are usable, yet at least 40 are held.
    EXPECT_GE(detector.GetChannel(0).values.size(), 40u);
    // The frames run to 115 and the section ends at 110, so there is a frame left at this index.
    detector.Put(frames[i]);
    ASSERT_TRUE(detector.Ready());
    // The channel is emptied on leaving, so the points cannot leak into the next section.
    EXPECT_TRUE(detector.GetChannel(0).values.empty());
    for (++i; i < frames.size(); ++i)
        detector.Put(frames[i]);

    std::vector<VBasicOverstepPtr> expected;
    // The order of the parts has to match the detector's order of output, since the records are
    // compared by position.
    for (const auto& part : {Expected(frames, GetFrameWidth(), 31, 29, 44),
                             Expected(frames, GetFrameWidthMain(), 31, 10036, 10037),
                             Expected(frames, GetFrameLevel(), 29, 30, 45)})
        expected.insert(expected.end(), part.begin(), part.end());
    const auto records = framekit::DrainAll<VBasicOverstepPtr>(detector);
    // The typed tags guard against both sides being wrong alike, for example both empty, and the
    // equal sizes make the indexing below valid.
    ASSERT_EQ(framekit::Tags(records), (std::vector<uint32_t>{29, 10036, 30}));
    ASSERT_EQ(framekit::Tags(records), framekit::Tags(expected));
    for (size_t k = 0; k < records.size(); ++k)
    {
        EXPECT_EQ(records[k]->GetValue(), expected[k]->GetValue()) << k;
        EXPECT_EQ(records[k]->start, expected[k]->start) << k;
        EXPECT_EQ(records[k]->end, expected[k]->end) << k;
    }
    // The usable frames all carry the same base value, so the mean equals it exactly.
    EXPECT_EQ(records[0]->GetValue(), 1521);
    EXPECT_EQ(records[2]->GetValue(), 10);
}

TEST_F(ControlSectionDetectorTest, ASectionOpenAtTheEndGivesNothing)
{
    VControlSectionDetector detector;
    // The frames stop at 108, inside the section, with all of them usable. Only the exit is
    // missing, and neither Flush nor Finish may stand in for it.
    for (const auto& f : SectionFrames(40, 108))
        detector.Put(f);
    detector.Flush();
    detector.Finish();
    EXPECT_TRUE(detector.Empty());
}
