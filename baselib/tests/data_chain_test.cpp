/*
 * Exercises a chain of processors that items are put into at one end and taken from at the other,
 * and a fan-out that hands one item to several inputs. The stages defined here are probes: one
 * holds items until flushed, one never reports itself ready, one adds a constant and can throw.
 * Each test builds its own chain, keeps a shared pointer to a probe where it must look inside, and
 * checks which items have moved at that moment. Items move on Put as far as the stages are ready,
 * and Flush moves the rest. The later tests cover errors in mid-transfer and flushing in pieces.
 */
#include "baselib/data_chain.h"
#include "chain_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <stdexcept>
#include <vector>

namespace
{
// Holds every item back until Flush releases them.
class VHoldAll : public VDataProcessor<int, int>
{
public:
    // Put never changes released, so items pile up until the first Flush; after it, Ready stays
    // true for good, even when held is empty.
    void Put(const int& x) override { held.push_back(x); }
    bool Ready() const override { return released; }
    bool Empty() const override { return held.empty(); }
    const int& Front() override { return held.front(); }
    void Pop() override { held.pop_front(); }
    void Flush() override
    {
        ++flushes;
        released = true;
    }
    void Finish() override { ++finishes; }

    std::deque<int> held;
    bool released = false;
    int flushes = 0;
    int finishes = 0;
};

// Queues items but keeps Ready false: only a drain on Empty moves them.
class VNeverReady : public VHoldAll
{
public:
    // Hides the released flag that Flush sets, so code that asks only Ready after a flush would
    // leave the items here. A caller has to go by Empty to get them.
    bool Ready() const override { return false; }
};

// Adds a fixed amount; throws on a chosen value.
class VAdd : public VQueuedProcessor<int, int>
{
public:
    // The default throwOn lies outside the values the tests put in, so a stage made with one
    // argument does not throw.
    explicit VAdd(int amount, int throwOn = -1000) : amount(amount), throwOn(throwOn) {}
    void Put(const int& x) override
    {
        // Throws before output is touched, so a refused item leaves no trace in this stage and can
        // be offered again.
        if (x == throwOn)
            throw std::runtime_error("bad item");
        output.push_back(x + amount);
    }

private:
    int amount, throwOn;
};

// Takes everything the source still has, including items of a stage that never reports Ready; the
// piecewise flush test relies on that for its last stage.
std::vector<int> PopAll(VDataOut<int>& p)
{
    std::vector<int> out;
    Drain(p, out);
    return out;
}
} // namespace

TEST(VDataChain, WithoutStagesPassesItemsThrough)
{
    // With no stages the chain itself has to store the items, so Ready and Empty follow that store
    // directly.
    VDataChain<int> chain;
    EXPECT_TRUE(chain.Empty());
    EXPECT_FALSE(chain.Ready());
    chain.Put(1);
    chain.Put(2);
    EXPECT_TRUE(chain.Ready());
    EXPECT_EQ(PopAll(chain), (std::vector<int>{1, 2}));
    chain.Flush();
    EXPECT_TRUE(chain.Empty());
}

TEST(VDataChain, PutCascadesThroughStages)
{
    VDataChain<int> chain;
    chain.Add(boost::make_shared<VAdd>(1));
    chain.Add(boost::make_shared<VAdd>(10));
    // Each item passes both stages in the order they were added: 0 becomes 1 and then 11, 5
    // becomes 6 and then 16.
    EXPECT_EQ(RunToEnd<int>(chain, std::vector<int>{0, 5}), (std::vector<int>{11, 16}));
}

TEST(VDataChain, HeldBackItemsMoveOnlyOnFlush)
{
    // Runs the same checks with the holder first and in the middle, since the flush has to push
    // items on from either position. The sums do not depend on the order: 1 + 1 + 100 = 102 both
    // ways.
    for (size_t holder : {0u, 1u})
    {
        SCOPED_TRACE(holder == 0 ? "first stage holds" : "middle stage holds");
        VDataChain<int> chain;
        auto first = boost::make_shared<VAdd>(1);
        auto hold = boost::make_shared<VNeverReady>();
        auto last = boost::make_shared<VAdd>(100);
        if (holder == 0)
        {
            chain.Add(hold);
            chain.Add(first);
        }
        else
        {
            chain.Add(first);
            chain.Add(hold);
        }
        chain.Add(last);

        for (int x : {1, 2, 3})
            chain.Put(x);
        // Empty tells only whether the last stage has something to give; three items are waiting
        // further up in the holder.
        EXPECT_TRUE(chain.Empty());
        EXPECT_EQ(hold->held.size(), 3u);

        chain.Flush();
        // The holder must be flushed once, and its items must then move although it still reports
        // Ready as false.
        EXPECT_EQ(hold->flushes, 1);
        EXPECT_TRUE(hold->held.empty());
        EXPECT_EQ(PopAll(chain), (std::vector<int>{102, 103, 104}));
    }
}

// When the only stage is also the last one, its state is the chain's state: an item held in it
// makes Empty false while Ready stays false until the flush.
TEST(VDataChain, FlushOfOneStageFlushesOnlyIt)
{
    VDataChain<int> chain;
    auto hold = boost::make_shared<VHoldAll>();
    chain.Add(hold);
    chain.Put(7);
    EXPECT_FALSE(chain.Ready());
    EXPECT_FALSE(chain.Empty());
    chain.Flush();
    EXPECT_EQ(hold->flushes, 1);
    EXPECT_EQ(PopAll(chain), (std::vector<int>{7}));
}

// Finish on the chain reaches no stage and does not act as a flush either, so the item put before
// it stays held.
TEST(VDataChain, FinishIsNotForwarded)
{
    VDataChain<int> chain;
    auto hold = boost::make_shared<VHoldAll>();
    chain.Add(hold);
    chain.Put(1);
    chain.Finish();
    EXPECT_EQ(hold->finishes, 0);
    EXPECT_EQ(hold->flushes, 0);
    EXPECT_EQ(hold->held.size(), 1u);
}

// The first stage passes items at once and the second refuses 3. The error has to reach the caller
// of Put unchanged, with the earlier results still there to be taken.
TEST(VDataChain, StageExceptionPassesThroughAndMovedItemsStay)
{
    VDataChain<int> chain;
    auto first = boost::make_shared<VDummyProcessor<int>>();
    auto second = boost::make_shared<VAdd>(0, 3);
    chain.Add(first);
    chain.Add(second);
    chain.Put(1);
    chain.Put(2);
    // The inner handler checks the text and rethrows, so that EXPECT_THROW can check the type of
    // the same exception.
    EXPECT_THROW(
        {
            try
            {
                chain.Put(3);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "bad item");
                throw;
            }
        },
        std::runtime_error);
    // 1 and 2 went through; 3 was not popped from the stage that released it.
    EXPECT_EQ(PopAll(chain), (std::vector<int>{1, 2}));
    // Item 3 is still at the front of the first stage: it is popped only after the next stage has
    // accepted it, so an error loses nothing.
    ASSERT_FALSE(first->Empty());
    EXPECT_EQ(first->Front(), 3);
}

TEST(VMultipleIn, HandsItemToEveryInputInOrder)
{
    VRecordingSink<int> a, b;
    VMultipleIn<int> fan({&a, &b});
    fan.Put(4);
    fan.Put(5);
    EXPECT_EQ(a.items, (std::vector<int>{4, 5}));
    EXPECT_EQ(b.items, (std::vector<int>{4, 5}));

    // A fan-out without inputs accepts an item and drops it quietly.
    VMultipleIn<int> none({});
    EXPECT_NO_THROW(none.Put(1));
}

// Inputs are served in list order and the null is met only when its turn comes: a has 9 by then, c
// never gets it.
TEST(VMultipleIn, NullPointerStopsAfterEarlierInputs)
{
    VRecordingSink<int> a, c;
    VMultipleIn<int> fan({&a, nullptr, &c});
    try
    {
        fan.Put(9);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // The number is matched by a pattern, so edits that shift code in the header do not break
        // the test.
        EXPECT_THAT(e.what(), testing::MatchesRegex("Null pointer data_chain\\.h:[0-9]+"));
    }
    EXPECT_EQ(a.items, (std::vector<int>{9}));
    EXPECT_TRUE(c.items.empty());
}

// An input that raises on its first item: the source keeps the item and
// offers it again; with the fan-out's progress kept, the inputs that took it
// do not take it a second time, and an item offered anew starts at the first
// input.
TEST(VMultipleIn, ItemOfferedAgainAfterAnErrorGoesOnlyToTheInputsThatMissedIt)
{
    struct VFailOnce : VRecordingSink<boost::shared_ptr<int>>
    {
        int failures = 1;
        void Put(const boost::shared_ptr<int>& item) override
        {
            // The count is read before it drops: with failures at 1 the first Put throws and
            // leaves 0, and the next one records the item. Setting it to 1 again arms one more
            // failure.
            if (failures-- > 0)
                throw std::runtime_error("сбой");
            VRecordingSink<boost::shared_ptr<int>>::Put(item);
        }
    };
    VRecordingSink<boost::shared_ptr<int>> a, c;
    VFailOnce b;
    // Lives outside the fan-outs, because the one that failed is gone by the time the item is
    // offered again.
    VFanOutProgress<boost::shared_ptr<int>> progress;
    const auto first = boost::make_shared<int>(1), second = boost::make_shared<int>(2);
    {
        VMultipleIn<boost::shared_ptr<int>> fan({&a, &b, &c}, &progress);
        // Here a has taken the item, b has thrown and c has not been reached; progress remembers
        // that for the next fan-out.
        EXPECT_THROW(fan.Put(first), std::runtime_error);
    }
    // A fan-out made anew, as each drain of the source makes one.
    VMultipleIn<boost::shared_ptr<int>> fan({&a, &b, &c}, &progress);
    // The same pointer is offered again, so a is skipped and b and c receive it. The second item
    // then goes to all three.
    fan.Put(first);
    fan.Put(second);
    using Items = std::vector<boost::shared_ptr<int>>;
    EXPECT_EQ(a.items, (Items{first, second}));
    EXPECT_EQ(b.items, (Items{first, second}));
    EXPECT_EQ(c.items, (Items{first, second}));
    // Nothing is kept once every input has the item.
    EXPECT_FALSE(progress.pending);
    // The kept item is a shared pointer, so leaving it set would keep the object alive after
    // delivery.
    EXPECT_EQ(progress.item, nullptr);

    // Another item than the one that failed is offered to every input.
    b.failures = 1;
    const auto third = boost::make_shared<int>(3), fourth = boost::make_shared<int>(4);
    // Only a takes the third item. The fourth is a different pointer, so the kept progress does
    // not apply and it starts at a again; the third is thus missing from b and c for good.
    EXPECT_THROW(fan.Put(third), std::runtime_error);
    fan.Put(fourth);
    EXPECT_EQ(a.items, (Items{first, second, third, fourth}));
    EXPECT_EQ(b.items, (Items{first, second, fourth}));
    EXPECT_EQ(c.items, (Items{first, second, fourth}));
}

TEST(VDataChain, ClearReleasesStagesAndPassesItemsThroughAgain)
{
    VDataChain<int> chain;
    auto hold = boost::make_shared<VHoldAll>();
    // Watches the stage without owning it, which shows when the chain drops its reference.
    boost::weak_ptr<VHoldAll> watch = hold;
    chain.Add(hold);
    chain.Add(boost::make_shared<VAdd>(10));
    chain.Put(1);
    // The test's own reference has to go first, or the stage would outlive Clear and the check
    // below would fail.
    hold.reset();
    ASSERT_FALSE(watch.expired());
    chain.Clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(chain.Empty());
    // Comes out as 5 and not 15, so the adding stage is gone; item 1, held before Clear, does not
    // come back.
    chain.Put(5);
    EXPECT_EQ(PopAll(chain), (std::vector<int>{5}));
}

TEST(VDataChain, FlushInPiecesHandsTheHeldItemsOnAPieceAtATime)
{
    // A holder of seven items, a stage that passes at once and one that
    // holds until its own flush: the items reach the owner between the
    // pieces as far as the stages release them, and the end is as a plain
    // flush's.
    for (const bool lastHolds : {false, true})
    {
        SCOPED_TRACE(lastHolds ? "last stage holds" : "last stage passes");
        VDataChain<int> chain;
        auto hold = boost::make_shared<VHoldAll>();
        chain.Add(hold);
        chain.Add(boost::make_shared<VAdd>(10));
        // The two branches have different pointer types, so one is converted to the base pointer
        // to give the conditional a common type.
        auto last = lastHolds ? boost::shared_ptr<VDataProcessor<int, int>>(
                                    boost::make_shared<VNeverReady>())
                              : boost::make_shared<VAdd>(100);
        chain.Add(last);
        for (int x = 1; x <= 7; ++x)
            chain.Put(x);
        EXPECT_TRUE(chain.Empty());

        std::vector<std::vector<int>> pieces;
        std::vector<size_t> stillHeld;
        // The callback runs after each piece of up to three items has left the holder: 7 held
        // leaves 4, then 1, then 0.
        chain.Flush(3,
                    [&]
                    {
                        stillHeld.push_back(hold->held.size());
                        std::vector<int> piece;
                        // Goes by Ready and not by Empty, so a last stage that still holds its
                        // items back gives an empty piece.
                        while (chain.Ready())
                        {
                            piece.push_back(chain.Front());
                            chain.Pop();
                        }
                        pieces.push_back(piece);
                    });
        EXPECT_EQ(hold->flushes, 1);
        EXPECT_EQ(stillHeld, (std::vector<size_t>{4, 1, 0}));
        const std::vector<int> rest = PopAll(chain);
        if (lastHolds)
        {
            // The callback still ran three times but found nothing ready. All seven items wait in
            // the last stage, with only the 10 added.
            EXPECT_EQ(pieces, (std::vector<std::vector<int>>{{}, {}, {}}));
            EXPECT_EQ(rest, (std::vector<int>{11, 12, 13, 14, 15, 16, 17}));
        }
        else
        {
            EXPECT_EQ(pieces, (std::vector<std::vector<int>>{
                                  {111, 112, 113}, {114, 115, 116}, {117}}));
            EXPECT_TRUE(rest.empty());
        }
    }
}
