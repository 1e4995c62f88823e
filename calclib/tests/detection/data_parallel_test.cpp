/*
 * Checks how a parallel of detectors hands one stream of frames to several children and gathers
 * their records in a queue of its own. The tests add scripted children, feed frames and drain the
 * parallel; the tag of a record tells which child made it and how many it had made before. Ready
 * records move over at each Put, held ones at the Flush and the last ones at the Finish, each time
 * child by child in the order of Add.
 */
#include "calclib/detection/data_parallel.h"

#include "calclib/live/parameter_ptr.h"
#include "calclib/tests/detection/framework_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
// A frame detector that queues `perItem` records for each frame, tagged
// tag*100 + running number, and `atFinish` more at its finish. With holdBack
// it keeps everything out of Ready until a flush.
class VParallelTestChild : public VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    VParallelTestChild(uint32_t tag, int perItem, int atFinish = 0, bool holdBack = false)
        : tag(tag), perItem(perItem), atFinish(atFinish), holdBack(holdBack)
    {
    }

    void Put(const VRtParameterPtr& frame) override
    {
        // The numbering runs on across frames: child 1 with two records a frame gives 101 and 102
        // for the first, 103 and 104 for the second.
        for (int i = 0; i < perItem; ++i)
            output.push_back(framekit::At(frame->absCoord, tag * 100 + ++made));
    }
    bool Ready() const override { return !holdBack && !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VBasicOverstepPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    // Counts only and leaves holdBack as it is, so a held child is not Ready even after its flush;
    // the parallel has to go by Empty there to get the records.
    void Flush() override { ++flushes; }
    void Finish() override
    {
        for (int i = 0; i < atFinish; ++i)
            output.push_back(framekit::At(0, tag * 100 + ++made));
    }

    int flushes = 0;

private:
    uint32_t tag;
    int perItem;
    int atFinish;
    bool holdBack;
    uint32_t made = 0;
    std::deque<VBasicOverstepPtr> output;
};

VRtParameterPtr ParallelFrame(double x)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    return f;
}

using VFrameParallel = VDataParallel<VRtParameterPtr, VBasicOverstepPtr>;
} // namespace

TEST(VDataParallel, ChildrenInListOrderOnPutFlushAndFinish)
{
    VFrameParallel parallel;
    auto a = boost::make_shared<VParallelTestChild>(1, 2);
    auto b = boost::make_shared<VParallelTestChild>(2, 1);
    parallel.Add(a);
    parallel.Add(b);
    ASSERT_EQ(parallel.GetChildCount(), 2u);

    parallel.Put(ParallelFrame(10));
    parallel.Put(ParallelFrame(11));
    EXPECT_TRUE(parallel.Ready());
    // Records are collected at each Put, hence 201 before 103; collecting once at the end would
    // put 101 to 104 first.
    EXPECT_EQ(framekit::Tags(framekit::DrainAll(parallel)),
              (std::vector<uint32_t>{101, 102, 201, 103, 104, 202}));

    // Children that hold everything back give it up only at the flush,
    // still child by child.
    VFrameParallel held;
    auto c = boost::make_shared<VParallelTestChild>(3, 2, 0, true);
    auto d = boost::make_shared<VParallelTestChild>(4, 1, 0, true);
    held.Add(c);
    held.Add(d);
    held.Put(ParallelFrame(10));
    held.Put(ParallelFrame(11));
    EXPECT_TRUE(held.Empty());
    held.Flush();
    EXPECT_EQ(c->flushes, 1);
    EXPECT_EQ(d->flushes, 1);
    EXPECT_EQ(framekit::Tags(framekit::DrainAll(held)),
              (std::vector<uint32_t>{301, 302, 303, 304, 401, 402}));
}

TEST(VDataParallel, FinishResultsWaitInItsOwnQueue)
{
    VFrameParallel parallel;
    auto a = boost::make_shared<VParallelTestChild>(1, 0, 2);
    auto b = boost::make_shared<VParallelTestChild>(2, 0, 1);
    parallel.Add(a);
    parallel.Add(b);
    parallel.Put(ParallelFrame(5));
    EXPECT_TRUE(parallel.Empty());

    parallel.Finish();
    // The children are empty although nobody flushed them, so the finish records must already sit
    // in the parallel's queue.
    EXPECT_TRUE(a->Empty());
    EXPECT_TRUE(b->Empty());
    EXPECT_EQ(a->flushes, 0);
    ASSERT_FALSE(parallel.Empty());
    // The owner's next flush moves nothing more from the children; the
    // finish results are what it drains.
    parallel.Flush();
    EXPECT_EQ(framekit::Tags(framekit::DrainAll(parallel)), (std::vector<uint32_t>{101, 102, 201}));
}

TEST(VDataParallel, WithoutChildrenStaysEmpty)
{
    VDataParallel<VBasicOverstepPtr, VBasicOverstepPtr> parallel;
    parallel.Put(framekit::At(1));
    parallel.Flush();
    parallel.Finish();
    EXPECT_FALSE(parallel.Ready());
    EXPECT_TRUE(parallel.Empty());
    // A null child is refused with an exception and must not count as a child.
    EXPECT_THROW(parallel.Add(nullptr), std::runtime_error);
    EXPECT_EQ(parallel.GetChildCount(), 0u);
}
