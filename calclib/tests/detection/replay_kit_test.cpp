/*
 * Checks the replay tools that detector tests rely on: the synthetic way, the frame generator, the
 * replay driver and the record comparison. Frames are generated over the way, fed to a small
 * pass-through detector whose output is easy to predict, and its records are compared with
 * hand-written ones. The way, the calculation options and the situation are shared singletons, so
 * the fixture sets them up before each test and marks the options uninitialized afterwards. The
 * comparison returns an empty string on a match and otherwise a message, which is itself tested.
 */
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace
{
// Turns every run of gauge frames more than 2 mm above 1520 into a record of
// type 7, degree 1, from its first to its last frame, valued by its largest
// excess; a corrupt frame ends a run. Holds the open run until it closes or
// a flush.
class VRunPassThrough : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    void Put(const VRtParameterPtr& frame) override
    {
        // The limit is strict: a width of 1522 gives an excess of 2 and ends a run, while 1523
        // gives 3 and belongs to one.
        const float excess = frame->width.value - 1520;
        if (!frame->width.corrupt && excess > 2)
        {
            if (!open)
            {
                open = std::make_shared<VBasicOverstep>(7, frame->absCoord);
                open->start = frame->absCoord;
                open->degree = 1;
            }
            // The end moves with every frame of the run, so when a frame without excess arrives
            // the record already ends at the last good one.
            open->end = frame->absCoord;
            open->value = std::max(open->value, static_cast<double>(excess));
        }
        else
            Flush();
    }
    void Flush() override
    {
        // The record is handed over before the pointer is reset. With no open run this does
        // nothing, so repeated flushes, or one on every ordinary frame, add no records.
        if (open)
            output.push_back(open);
        open.reset();
    }

private:
    std::shared_ptr<VBasicOverstep> open;
};

// Fields not set here keep the defaults of VExpectedRecord; a test that needs a restriction,
// comments or an exclusion fills them in itself.
replaykit::VExpectedRecord RunRecord(double start, double end, double value)
{
    replaykit::VExpectedRecord r;
    r.type = 7;
    r.degree = 1;
    r.start = start;
    r.end = end;
    r.value = value;
    return r;
}

class ReplayKitTest : public normfix::NormOptionsTest
{
protected:
    void SetUp() override
    {
        // The options are reset to defaults before they are marked initialized, so settings from
        // an earlier test do not carry over.
        NormOptionsTest::SetUp();
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
        replaykit::UseReplayWay();
    }
    void TearDown() override
    {
        VSingleton<VCalcOptions>::Instance().SetInitialized(false);
        NormOptionsTest::TearDown();
    }
};
} // namespace

TEST_F(ReplayKitTest, WayHoldsWhatItsLayoutNames)
{
    const VSituation& s = VSingleton<VSituation>::Instance();
    EXPECT_EQ(s.GetKmNum(2300), 3);
    EXPECT_EQ(s.GetKmNum(2650), 4);
    // The two places share a km but not a division, so a division change inside a km is available
    // to tests.
    EXPECT_EQ(s.GetKmIndex(1400), s.GetKmIndex(1600));
    EXPECT_NE(s.GetDivisionIndex(1400), s.GetDivisionIndex(1600));
    EXPECT_EQ(s.GetSpeeds(100), VSpeeds(140, 90, 90));
    EXPECT_EQ(s.GetSpeeds(2300), VSpeeds(60, 60, 60));
    EXPECT_EQ(s.GetSpeeds(3000), VSpeeds(160, 90, 90));
    EXPECT_EQ(s.GetZeroLineCurveSide(1400), 1);
    EXPECT_EQ(s.GetZeroLineCurveSide(500), 0);
    EXPECT_NEAR(s.GetZeroLineLevelValue(1400), 100, 3);
    EXPECT_TRUE(s.IsOnLongBridgeOrTunnel(2730));
    EXPECT_TRUE(s.GetCheckSectionFlag(1, 3250) && s.GetCheckSectionFlag(0, 3250));
    EXPECT_FALSE(s.GetCheckSectionFlag(1, 3350));
    EXPECT_TRUE(s.IsOnWob(3450, -1) && s.IsOnWob(4050, 1));
    EXPECT_FALSE(s.IsOnWob(3450, 1));
    EXPECT_TRUE(s.IsInsideDirection(5599));
    EXPECT_FALSE(s.IsInsideDirection(5700));
}

TEST_F(ReplayKitTest, FramesCarryBaseAndInjectedShapesInEitherDirection)
{
    replaykit::VFrameSynth up(100, 120);
    up.Base(&VRtParameter::width, 1520)
        .Run(&VRtParameter::width, 101, 102, 5)
        .HalfWave(&VRtParameter::level, 104, 108, 10)
        .Ramp(&VRtParameter::level, 110, 114, 0, 8)
        .Flag(&VRtParameter::width, 116, 116.5);
    // 20 m at 0.25 m steps is 80 intervals, and both ends have a frame, hence 81.
    ASSERT_EQ(up.GetCount(), 81u);
    const auto frames = up.Frames();
    // Works for coordinates on the 0.25 m grid: 101 gives (101 - 100) / 0.25 = 4, exact in binary,
    // so the cast does not cut off a fraction.
    const auto at = [&](double x) { return frames[static_cast<size_t>((x - 100) / 0.25)]; };
    EXPECT_EQ(at(100.75)->width.value, 1520);
    EXPECT_EQ(at(101)->width.value, 1525);
    EXPECT_EQ(at(102)->width.value, 1525);
    EXPECT_EQ(at(102.25)->width.value, 1520);
    EXPECT_FALSE(at(101)->width.corrupt);
    EXPECT_NEAR(at(106)->level.value, 10, 1e-5);
    // The half-wave is a sine over [104, 108]: its top of 10 is at 106, and a quarter of the way
    // along, at 105, it has 10 * sin(45°), about 7.07. The ramp checked next is linear, so its
    // middle at 112 is halfway from 0 to 8.
    EXPECT_NEAR(at(105)->level.value, 10 * std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(at(112)->level.value, 4, 1e-5);
    EXPECT_TRUE(at(116.5)->width.corrupt && !at(116.75)->width.corrupt);
    EXPECT_EQ(at(101)->speeds, VSpeeds(140, 90, 90));

    // A start above the end makes the coordinates descend, so the second frame is at 119.75 and
    // the direction is -1.
    replaykit::VFrameSynth down(120, 100);
    const auto back = down.Frames();
    ASSERT_EQ(back.size(), 81u);
    EXPECT_EQ(back[1]->absCoord, 119.75);
    EXPECT_EQ(back[1]->kmDirection, -1);
}

TEST_F(ReplayKitTest, PassThroughDetectorReturnsTheInjectedRuns)
{
    replaykit::VFrameSynth synth(900, 1100);
    synth.Base(&VRtParameter::width, 1520)
        .Run(&VRtParameter::width, 910, 920, 5)
        .Run(&VRtParameter::width, 950, 952, 8)
        .Run(&VRtParameter::width, 995, 1005, 3)
        .Run(&VRtParameter::width, 1090, 1100, 4);
    // The run over [995, 1005] comes back in two parts, because its last frame before the boundary
    // is at 999.75 and the next one, at 1000, opens a new record. The run up to 1100 has no lower
    // frame after it and depends on the flush at the end.
    VRunPassThrough detector;
    const auto records = replaykit::Replay(detector, synth.Frames());
    // The km boundary at 1000 flushes the open run; the last one closes at
    // the end of the data.
    const std::vector<replaykit::VExpectedRecord> expected{
        RunRecord(910, 920, 5), RunRecord(950, 952, 8), RunRecord(995, 999.75, 3),
        RunRecord(1000, 1005, 3), RunRecord(1090, 1100, 4)};
    EXPECT_EQ(replaykit::CompareRecords(records, expected), "");

    // Descending, the same runs come in the other order.
    replaykit::VFrameSynth back(1100, 900);
    // The shape is still given with its lower bound first, but the frames meet 920 before 910, so
    // the record starts at the higher coordinate.
    back.Base(&VRtParameter::width, 1520).Run(&VRtParameter::width, 910, 920, 5);
    VRunPassThrough reverse;
    EXPECT_EQ(replaykit::CompareRecords(replaykit::Replay(reverse, back.Frames()),
                                        {RunRecord(920, 910, 5)}),
              "");
}

TEST_F(ReplayKitTest, WrongExpectationNamesIndexAndField)
{
    auto record = std::make_shared<VBasicOverstep>(7, 10);
    record->start = 9;
    record->end = 11;
    record->degree = 1;
    record->value = 4;
    record->spdRestriction = VSpeeds(120, 80);
    record->AddComment(L"о");
    const std::vector<VBasicOverstepPtr> one{record};

    auto expect = RunRecord(9, 11, 4);
    expect.restriction = VSpeeds(120, 80);
    expect.comments = {L"о"};
    EXPECT_EQ(replaykit::CompareRecords(one, {expect}), "");
    // A missing record is named by the first index without a partner, here 1, along with both
    // counts.
    EXPECT_EQ(replaykit::CompareRecords(one, {expect, expect}), "record 1: count 1, expected 2");

    struct Case
    {
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*change)(replaykit::VExpectedRecord&);
        const char* message;
    };
    // An end off by 0.25, one frame step, is accepted with an empty message, while a start off by
    // 0.3 is reported. Category 1 is the second speed, 80 against 70.
    const Case cases[] = {
        {[](replaykit::VExpectedRecord& e) { e.type = 8; }, "record 0: type 7, expected 8"},
        {[](replaykit::VExpectedRecord& e) { e.degree = 2; }, "record 0: degree 1, expected 2"},
        {[](replaykit::VExpectedRecord& e) { e.start = 8.7; }, "record 0: start 9, expected 8.7"},
        {[](replaykit::VExpectedRecord& e) { e.end = 11.25; }, ""},
        {[](replaykit::VExpectedRecord& e) { e.value = 5; }, "record 0: value 4, expected 5"},
        {[](replaykit::VExpectedRecord& e) { e.restriction = VSpeeds(120, 70); },
         "record 0: category 1 restriction 80, expected 70"},
        {[](replaykit::VExpectedRecord& e) { e.comments = {L"м"}; }, "record 0: comments [о], expected [м]"},
        {[](replaykit::VExpectedRecord& e) { e.exclusion = L"Сбой аппаратуры"; },
         "record 0: exclusion \"\", expected \"Сбой аппаратуры\""},
    };
    for (const Case& c : cases)
    {
        // Each case changes its own copy of the matching expectation, so exactly one field is
        // wrong and the message can be tied to it.
        auto wrong = expect;
        c.change(wrong);
        EXPECT_EQ(replaykit::CompareRecords(one, {wrong}), c.message);
    }
}
