/*
 * Feeds hand-made frames and oversteps to three elements and checks what comes out: gap records
 * from the extractor, notices from the sideway handler, and the queue order and leftover warning
 * of the overstep aggregator. Options and the situation are shared between tests, so each test
 * first sets up what it needs through rtkit.
 */
#include "calclib/live/collectors.h"
#include "calclib/live/sideway_handler.h"
#include "calclib/live/zazor_extractor.h"

#include "baselib/tests/log_capture.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace
{
// Every notice raised, in order.
class VRecordedCollectorNotices : public VNoticeInterface
{
public:
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        notices.emplace_back(kind, caption, text);
    }
    std::vector<std::tuple<VNoticeKind, std::wstring, std::wstring>> notices;
};

// The corrected coordinate lies half a metre from the raw one and the two dpp sources differ (100
// and 200), so a check can tell which value the extractor took.
VRtParameterPtr ZazorGapFrame(double x, float left, float right)
{
    auto f = rtkit::Bare(x);
    f->correctedCoord = x + 0.5;
    f->zazorLeft.value = left;
    f->zazorRight.value = right;
    f->dpp = 100;
    f->pprDPP.value = 200;
    return f;
}
} // namespace

TEST(VRtZazorExtractor, MeasuredGapsBecomeRecordsLeftFirst)
{
    rtkit::Detect();
    rtkit::Calc();
    VSituation& situation = rtkit::Situation();
    situation.SetMoveDirection(-1);
    situation.SetCarOrientation(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float left, right;
        std::vector<int32_t> sides;
    };
    // A zero gap counts as measured; a negative value or NaN means nothing was measured on that
    // side. So {12, 0} gives both sides, with -1 for the left, while {-1, 0} gives only the right.
    const std::vector<Case> cases = {
        {12, 0, {-1, 1}}, {-1, 0, {1}}, {0, -1, {-1}}, {nan, 3, {1}}, {nan, nan, {}}, {-1, -1, {}},
    };
    for (const Case& c : cases)
    {
        // A fresh extractor per case, because Records() accumulates over every frame put in.
        VRtZazorExtractor extractor;
        extractor.Put(ZazorGapFrame(1200, c.left, c.right));
        std::vector<int32_t> sides;
        for (const VRtZazorInfo& info : extractor.Records())
            sides.push_back(info.side);
        EXPECT_EQ(sides, c.sides) << c.left << " " << c.right;
    }

    VRtZazorExtractor extractor;
    extractor.Put(ZazorGapFrame(1200, 12, 7));
    ASSERT_EQ(extractor.Records().size(), 2u);
    const VRtZazorInfo& left = extractor.Records()[0];
    EXPECT_EQ(left.zazor, 12.0f);
    EXPECT_EQ(extractor.Records()[1].zazor, 7.0f);
    // The corrected coordinate, not absCoord.
    EXPECT_EQ(left.coord, 1200.5);
    // In the test situation km 5 begins at coordinate 1000, so 1200.5 becomes 5 km 200.5 m.
    EXPECT_EQ(left.wayCoord.km, 5);
    EXPECT_NEAR(left.wayCoord.m, 200.5, 1e-3);
    EXPECT_EQ(left.dpp, 100);
    EXPECT_EQ(left.moveDirection, -1);
    EXPECT_EQ(left.carOrientation, 1);
}

TEST(VRtZazorExtractor, DppSourceFollowsTheOptionBetweenFrames)
{
    rtkit::Detect();
    rtkit::Calc();
    rtkit::Situation();
    VRtZazorExtractor extractor;
    extractor.Put(ZazorGapFrame(100, 5, -1));
    // The option changes while the same extractor is in use. A value cached at construction or at
    // the first frame would give 100 for the second record; one latched on would give 200 for the
    // third.
    VSingleton<VCalcOptions>::Instance().SetValue(L"USE_DPP_PPR", L"Да");
    extractor.Put(ZazorGapFrame(101, 5, -1));
    VSingleton<VCalcOptions>::Instance().SetValue(L"USE_DPP_PPR", L"Нет");
    extractor.Put(ZazorGapFrame(102, 5, -1));
    ASSERT_EQ(extractor.Records().size(), 3u);
    EXPECT_EQ(extractor.Records()[0].dpp, 100);
    EXPECT_EQ(extractor.Records()[1].dpp, 200);
    EXPECT_EQ(extractor.Records()[2].dpp, 100);
}

TEST(VSidewayHandler, NoticesAtEachChangeOfTheFlag)
{
    rtkit::Detect();
    rtkit::Situation();
    // Declared before the handler, which keeps a pointer to it, so it outlives the handler.
    VRecordedCollectorNotices notices;
    VSidewayHandler<VDefaultSidewayHandler> handler{VDefaultSidewayHandler(&notices)};
    const bool flags[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
    {
        // The extra 0.6 shows the rounding of metres in the text: the frame at 1100.6 is reported
        // as 5 km 101 m, where truncation would give 100.
        auto f = rtkit::Bare(1000.0 + 100.0 * i + 0.6);
        f->sideway = flags[i];
        handler.Put(f);
        // The notice comes with the frame that changes the flag.
        EXPECT_EQ(notices.notices.size(), i < 1 ? 0u : (i < 3 ? 1u : 2u)) << i;
    }
    ASSERT_EQ(notices.notices.size(), 2u);
    EXPECT_EQ(notices.notices[0], std::make_tuple(VNoticeKind::Information, std::wstring(L"Съезд"),
                                                  std::wstring(L"Съезд с пути на переводную кривую "
                                                               L"5 км 101 м")));
    EXPECT_EQ(std::get<2>(notices.notices[1]), L"Съезд с переводной кривой на путь 5 км 301 м");
    // The handler passes on all four frames, including the two that raised a notice.
    EXPECT_EQ(rtkit::Drain(handler).size(), 4u);
}

TEST(VSidewayHandler, FirstFrameOnACurveRaisesTheNotice)
{
    rtkit::Detect();
    rtkit::Situation();
    VRecordedCollectorNotices notices;
    VSidewayHandler<VDefaultSidewayHandler> handler{VDefaultSidewayHandler(&notices)};
    // With no earlier frame to compare, the flag counts as having been off, so a single frame is
    // enough for a notice.
    auto f = rtkit::Bare(10);
    f->sideway = true;
    handler.Put(f);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(std::get<2>(notices.notices[0]), L"Съезд с пути на переводную кривую 4 км 10 м");
}

TEST(VOverstepAggregator, QueuesInArrivalOrderAndLogsWhatIsLeft)
{
    rtkit::Detect();
    rtkit::Situation();
    // Opened outside the block because the warning is written when the aggregator is destroyed
    // with b still queued.
    VLogCapture log;
    {
        VOverstepAggregator aggregator;
        auto a = rtkit::Overstep(5, 100);
        auto b = rtkit::Overstep(6, 50);
        aggregator.Put(a);
        aggregator.Put(b);
        aggregator.Flush();
        aggregator.Finish();
        ASSERT_TRUE(aggregator.Ready());
        EXPECT_EQ(aggregator.Front(), a);
        aggregator.Pop();
        EXPECT_EQ(aggregator.Front(), b);
    }
    EXPECT_EQ(log.At(1), std::vector<std::wstring>{L"VOverstepAggregator: Необработанные данные..."});

    VLogCapture quiet;
    {
        VOverstepAggregator aggregator;
        aggregator.Put(rtkit::Overstep(5, 100));
        // Emptying the queue before destruction is what keeps the log quiet.
        aggregator.Pop();
    }
    EXPECT_TRUE(quiet.At(1).empty());
}
