// The ring queue against a standard deque driven by the same
// steps: the order of the frames must survive the ring wrapping round, its
// growing while wrapped, an erase from the middle and emptying.
#include "baselib/ring_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// A value that owns heap storage, so that a frame lost, doubled or read
// after it was destroyed shows under the sanitizers as well as in the
// comparison.
std::string Item(int i)
{
    return "frame " + std::to_string(i) + std::string(40, 'x');
}

enum class Step
{
    Push,
    PopFront,
    PopBack,
    EraseAt,
    Clear,
    // A copy of the oldest frame, pushed when the storage is full.
    PushOldest
};

struct Action
{
    Step step;
    // Push: how many frames; PopFront, PopBack: how many; EraseAt: the
    // position.
    int n;
};

void ExpectSame(const VRingQueue<std::string>& queue, const std::deque<std::string>& model,
                size_t action)
{
    ASSERT_EQ(queue.size(), model.size()) << "after action " << action;
    ASSERT_EQ(queue.empty(), model.empty()) << "after action " << action;
    std::vector<std::string> walked(queue.begin(), queue.end());
    EXPECT_EQ(walked, std::vector<std::string>(model.begin(), model.end()))
        << "after action " << action;
    if (!model.empty())
    {
        EXPECT_EQ(queue.front(), model.front()) << "after action " << action;
        EXPECT_EQ(queue.back(), model.back()) << "after action " << action;
    }
}
} // namespace

TEST(RingQueue, KeepsTheOrderOfADequeThroughWrapGrowthEraseAndEmptying)
{
    const std::vector<Action> actions = {
        {Step::Push, 10},    // within the first storage
        {Step::PopFront, 7}, // the head moves on
        {Step::Push, 12},    // wraps round the end of the storage
        {Step::Push, 5},     // grows while wrapped
        {Step::EraseAt, 3},  // from the middle
        {Step::EraseAt, 0},  // the oldest
        {Step::PopBack, 2},
        {Step::PopFront, 6},
        {Step::Push, 40},    // wraps again and grows twice
        {Step::EraseAt, 30}, // past the wrap
        {Step::PopFront, 45},
        {Step::PopFront, 2}, // empty
        {Step::Push, 3},
        {Step::Clear, 0},
        {Step::Push, 1100},  // beyond the storage an emptied queue keeps
        {Step::PopFront, 1099},
        {Step::Push, 20},
        {Step::PopFront, 21}, // empty: the large storage goes
        {Step::Push, 16},
        {Step::PushOldest, 0}, // grows from 16 frames with its source inside
    };
    VRingQueue<std::string> queue;
    std::deque<std::string> model;
    int next = 0;
    for (size_t a = 0; a < actions.size(); ++a)
    {
        const Action& action = actions[a];
        switch (action.step)
        {
        case Step::Push:
            for (int i = 0; i < action.n; ++i, ++next)
            {
                // Both ways in: a copy and a frame built in place.
                if (next % 2 == 0)
                    queue.push_back(Item(next));
                else
                    EXPECT_EQ(queue.emplace_back(Item(next)), Item(next));
                model.push_back(Item(next));
            }
            break;
        case Step::PopFront:
            for (int i = 0; i < action.n; ++i)
            {
                queue.pop_front();
                model.pop_front();
            }
            break;
        case Step::PopBack:
            for (int i = 0; i < action.n; ++i)
            {
                queue.pop_back();
                model.pop_back();
            }
            break;
        case Step::EraseAt:
        {
            const auto at = queue.erase(queue.begin() + action.n);
            model.erase(model.begin() + action.n);
            if (static_cast<size_t>(action.n) < model.size())
                EXPECT_EQ(*at, model[static_cast<size_t>(action.n)]) << "after action " << a;
            break;
        }
        case Step::Clear:
            queue.clear();
            model.clear();
            break;
        case Step::PushOldest:
            ASSERT_EQ(queue.size(), queue.capacity()) << "the step is meant to grow the storage";
            queue.push_back(queue.front());
            model.push_back(model.front());
            break;
        }
        ExpectSame(queue, model, a);
        if (a == 17)
            EXPECT_EQ(queue.capacity(), 0u) << "a long hold's storage is kept once emptied";
    }
}
