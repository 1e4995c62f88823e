#include "calclib/detection/worst_overstep_selector.h"

#include "baselib/tests/log_capture.h"
#include "calclib/live/collectors.h"
#include "calclib/tests/detection/framework_kit.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
// Whether the range is the unset one: nothing pending.
bool SelectorRangeUnset(const VInterval& range)
{
    return !range.beginClosed && !range.endClosed && !range.Contains(range.begin);
}

bool SelectorRangeIs(const VInterval& range, double a, double b)
{
    return range.begin == a && range.end == b && range.beginClosed && range.endClosed;
}

// D = 30 as the alignment and twist detectors use it; WAVE_SELECTOR_DISTANCE
// stays at its 4 m default.
class SelectorTest : public normfix::NormOptionsTest
{
protected:
    VBasicOverstepPtr Candidate(double start, double end, uint64_t degree, double value,
                                uint32_t tag)
    {
        auto o = framekit::Span(start, end, tag);
        o->degree = degree;
        o->value = value;
        return o;
    }

    std::vector<uint32_t> TakeAll() { return framekit::Tags(framekit::DrainAll(selector)); }

    VWorstOverstepSelector selector{30, true};
};
} // namespace

TEST_F(SelectorTest, FarCandidateClosesTheClusterAndDropsNearOnes)
{
    UseOptions("ЦП-617");
    selector.SetDirection(-1);
    selector.Put(Candidate(100, 102, 2, 50, 1));
    selector.Put(Candidate(105, 107, 3, 20, 2)); // gap 3: joins
    EXPECT_TRUE(selector.Empty());
    EXPECT_TRUE(SelectorRangeIs(selector.GetQueuedRange(), 101, 106));
    selector.Put(Candidate(152, 154, 2, 10, 3)); // gap 45: closes
    // The degree-3 record is selected, the other within 4 m of it dropped;
    // one selected record stays back.
    EXPECT_FALSE(selector.Ready());
    EXPECT_FALSE(selector.Empty());
    EXPECT_TRUE(SelectorRangeIs(selector.GetQueuedRange(), 153, 153));
    selector.Flush();
    EXPECT_TRUE(selector.Ready());
    EXPECT_TRUE(SelectorRangeUnset(selector.GetQueuedRange()));
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(SelectorTest, ClusterCanGiveSeveralRecordsInTheOrderOfTravel)
{
    UseOptions("ЦП-617");
    // Two 10 m apart: both kept, in the order of selection while the
    // direction is unset.
    selector.Put(Candidate(100, 102, 2, 10, 1));
    selector.Put(Candidate(112, 114, 2, 12, 2));
    selector.Finish();
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{2, 1}));

    // The worst (tag 5) is near tag 4 only: tag 4 goes, tag 6 is selected
    // next; with the coordinate falling (+1) the larger one leaves first.
    selector.SetDirection(1);
    selector.Put(Candidate(100, 102, 2, 10, 4));
    selector.Put(Candidate(104, 106, 3, 10, 5));
    selector.Put(Candidate(115, 117, 2, 10, 6));
    selector.Flush();
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{6, 5}));
}

TEST_F(SelectorTest, SeverityByInstruction)
{
    // "ЦДИ-436/р", everything equal: the larger coordinate wins.
    selector.Put(Candidate(100, 104, 2, 10, 1));
    selector.Put(Candidate(103, 107, 2, 10, 2));
    selector.Flush();
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{2}));

    // "ЦП-617": degree 3 beats degree 2 of any value.
    UseOptions("ЦП-617");
    selector.Put(Candidate(100, 104, 2, 1000, 3));
    selector.Put(Candidate(103, 107, 3, 1, 4));
    selector.Flush();
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{4}));
}

TEST_F(SelectorTest, OutputSortedByDirectionOnEveryResolution)
{
    struct Case
    {
        int32_t direction;
        std::vector<uint32_t> tags;
    };
    // Tags 1 at 500, 2 at 300, 3 at 400, each a cluster of its own.
    for (const Case& c : {Case{1, {1, 3, 2}}, Case{-1, {2, 3, 1}}, Case{0, {1, 2, 3}}})
    {
        VWorstOverstepSelector s(30, true);
        s.SetDirection(c.direction);
        s.Put(framekit::At(500, 1));
        s.Put(framekit::At(300, 2));
        EXPECT_FALSE(s.Ready()) << "one selected record stays back";
        s.Put(framekit::At(400, 3));
        EXPECT_TRUE(s.Ready());
        s.Flush();
        EXPECT_EQ(framekit::Tags(framekit::DrainAll(s)), c.tags) << "direction " << c.direction;
    }
}

TEST_F(SelectorTest, DisabledPassesThroughAndBadInputIsDefined)
{
    VWorstOverstepSelector off(30, false);
    off.Put(framekit::Span(100, 102, 1));
    off.Put(framekit::Span(101, 103, 2));
    EXPECT_TRUE(SelectorRangeUnset(off.GetQueuedRange()));
    EXPECT_EQ(framekit::Tags(framekit::DrainAll(off)), (std::vector<uint32_t>{1, 2}));
    EXPECT_THROW(off.Put(nullptr), std::runtime_error);

    // A NaN place joins no cluster, and its cluster resolves: the worst
    // record with a NaN gap to itself once stayed pending for ever.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    selector.SetDirection(-1);
    selector.Put(Candidate(100, 102, 2, 10, 1));
    selector.Put(Candidate(nan, nan, 3, 10, 2));
    selector.Put(Candidate(103, 105, 2, 10, 3));
    selector.Finish();
    EXPECT_EQ(TakeAll(), (std::vector<uint32_t>{1, 3, 2}));

    // Nothing pending, nothing held: the end-of-data passes give nothing.
    selector.Flush();
    selector.Finish();
    EXPECT_TRUE(selector.Empty());
    selector.Pop();
    EXPECT_TRUE(selector.Empty());
}

TEST_F(SelectorTest, DestroyedHoldingRecordsLogsItsLines)
{
    VLogCapture log;
    {
        VWorstOverstepSelector pending(30, true);
        pending.Put(framekit::At(10));
        VWorstOverstepSelector both(30, true);
        both.Put(framekit::At(10));
        both.Put(framekit::At(100));
        VWorstOverstepSelector drained(30, true);
        drained.Put(framekit::At(10));
        drained.Finish();
        drained.Pop();
        VOverstepAggregator aggregator;
        aggregator.Put(framekit::At(10));
    }
    // Locals go in reverse order of declaration.
    EXPECT_EQ(log.At(1), (std::vector<std::wstring>{L"VOverstepAggregator: Необработанные данные...",
                                                     L"VWorstOverstepSelector: input buffer is not empty",
                                                     L"VWorstOverstepSelector: output buffer is not empty",
                                                     L"VWorstOverstepSelector: input buffer is not empty"}));
}

TEST_F(SelectorTest, HeldRangeCoversTheClusterInProgressAndTheRecordKeptBack)
{
    UseOptions("ЦП-617");
    selector.SetDirection(-1);
    EXPECT_FALSE(selector.GetHeldRange().any);
    // The whole of the cluster in progress is held, not just its first and
    // last records.
    for (double x = 1000; x <= 1900; x += 8)
        selector.Put(Candidate(x, x + 1, 2, 15, 1));
    selector.Put(Candidate(500, 501, 2, 15, 2)); // joins nothing: closes it
    VHeldRange held = selector.GetHeldRange();
    ASSERT_TRUE(held.any);
    // The new cluster, and the last record selected, which stays back in
    // the output (coordinates rounded half up).
    EXPECT_EQ(held.min, 501);
    EXPECT_EQ(held.max, 1897);
    framekit::DrainAll(selector);
    held = selector.GetHeldRange();
    EXPECT_EQ(held.min, 501);
    EXPECT_EQ(held.max, 501);
    selector.Finish();
    framekit::DrainAll(selector);
    EXPECT_FALSE(selector.GetHeldRange().any);
}

TEST_F(SelectorTest, AClusterClosesAtItsBound)
{
    UseOptions("ЦП-617");
    selector.SetDirection(-1);
    // A chain 3 m apart, each near the next only, each more severe than the
    // one before: one cluster keeps every second record counted back from
    // its worst, so where a cluster closes shows in which ones are kept.
    // 0 to 999 and then 1000: the cluster spans the bound exactly and
    // stays one; 1000 drops 999 and 996 and the rest follow from there.
    for (uint32_t k = 0; k <= 333; ++k)
        selector.Put(Candidate(3.0 * k - 0.5, 3.0 * k + 0.5, 2, 10 + k, k));
    selector.Put(Candidate(999.5, 1000.5, 2, 400, 1000));
    // 1003 would stretch it past the bound: it opens the next cluster
    // rather than drop 1000 and turn the choice of every record before it.
    selector.Put(Candidate(1002.5, 1003.5, 2, 401, 1003));
    selector.Finish();
    std::vector<uint32_t> kept;
    for (uint32_t k = 1; k <= 331; k += 2)
        kept.push_back(k);
    kept.push_back(1000);
    kept.push_back(1003);
    EXPECT_EQ(TakeAll(), kept);

    // A run of twists every 8 m for 10 km: what the selector holds never
    // spans much more than the bound, and the selected records flow out.
    size_t given = 0;
    for (double x = 0; x <= 10000; x += 8)
    {
        selector.Put(Candidate(x, x + 2, 2, 10 + std::fmod(x, 24), 1));
        const VHeldRange held = selector.GetHeldRange();
        ASSERT_LE(held.max - held.min,
                  VWorstOverstepSelector::CLUSTER_BOUND + selector.GetJoinDistance())
            << "at " << x;
        while (selector.Ready())
        {
            selector.Pop();
            ++given;
        }
    }
    EXPECT_GT(given, 500u);
    selector.Finish();
    framekit::DrainAll(selector);
}
