// Steps of speed sets along the speed-category and rail-wear ladders.
#include "calclib/norms/speed_ladders.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// "140/90/90": the speeds of categories 0, 1 and 2, "-" where unset.
std::string Main(const VSpeeds& s)
{
    // An unset category is shown as "-", which keeps it apart from a speed of 0: Three(130, 80)
    // reads "130/80/-", while Three(0, 0, 0) reads "0/0/0".
    std::string text;
    for (VTrainCategory c = 0; c < 3; ++c)
        text += (c ? "/" : "") + (s.HasSpeed(c) ? std::to_string(s.GetSpeed(c)) : "-");
    return text;
}

// Leaving out the third argument passes -1, which leaves category 2 unset.
VSpeeds Three(int passenger, int freight, int empty = -1)
{
    return VSpeeds(passenger, freight, empty);
}

class SpeedLadders : public normfix::NormOptionsTest
{
};
} // namespace

TEST_F(SpeedLadders, CategoryLadderUnderEitherInstruction)
{
    // A rung is taken as soon as it lowers one of the speeds, and speeds already under it stay.
    // For 130/95/90 the 140/90/90 rung lowers only the freight speed, giving 130/90/90; for 130/80
    // that rung lowers nothing, so the 120/80/80 rung is used. A set of zeros and an empty set
    // come back unchanged.
    struct
    {
        VSpeeds speeds;
        std::string lowered;
    } cases[] = {
        {Three(140, 90, 90), "120/80/80"}, {Three(150, 90, 90), "140/90/90"},
        {Three(130, 95, 90), "130/90/90"}, {Three(130, 80), "120/80/-"},
        {Three(120, 90, 90), "120/80/80"}, {Three(100, 80, 80), "60/60/60"},
        {Three(60, 60, 60), "40/40/40"},   {Three(50, 45), "40/40/-"},
        {Three(0, 0, 0), "0/0/0"},         {VSpeeds(), "-/-/-"},
    };
    // For these three categories both instructions must give the same steps; they part only in the
    // high-speed categories, tested further down.
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        UseOptions(instruction);
        for (const auto& c : cases)
            EXPECT_EQ(Main(RoundSpeedsToCategory(c.speeds)), c.lowered)
                << instruction << " " << Main(c.speeds);
        EXPECT_TRUE(RoundSpeedsToCategory(VSpeeds()).IsEmpty()) << instruction;

        // High-speed categories at 180: the general ladder has no 180 rung,
        // so both step to 160; 250 steps to 200.
        const VSpeeds fast = RoundSpeedsToCategory(VSpeeds(140, 90, 90, 180));
        for (VTrainCategory c : HighSpeedCategories)
            EXPECT_EQ(fast.GetSpeed(c), 160) << instruction << " category " << c;
        // The step was taken by the high-speed categories alone, so the three main speeds must not
        // move along with them.
        EXPECT_EQ(Main(fast), "140/90/90") << instruction;
        EXPECT_EQ(RoundSpeedsToCategory(VSpeeds(140, 90, 90, 250)).GetSpeed(4), 200) << instruction;
    }
}

TEST_F(SpeedLadders, InstructionChoosesTheLadder)
{
    // From 200 the "ЦП-617" ladder stops at its 180 rung, the other goes on
    // to 160.
    UseOptions("ЦП-617");
    // Loading the options comes before the call, since the function takes its ladder from the
    // instruction loaded at that moment.
    EXPECT_EQ(RoundSpeedsToCategory(VSpeeds(140, 90, 90, 200)).GetSpeed(5), 180);
    UseOptions("ЦДИ-436/р");
    EXPECT_EQ(RoundSpeedsToCategory(VSpeeds(140, 90, 90, 200)).GetSpeed(5), 160);
    // Without loaded options there is no instruction to choose a ladder by, and both functions
    // must throw instead of falling back to one of the ladders.
    UnloadOptions();
    EXPECT_THROW(RoundSpeedsToCategory(Three(140, 90, 90)), std::exception);
    EXPECT_THROW(RoundSpeedsToCategory2(Three(140, 90, 90)), std::exception);
}

TEST_F(SpeedLadders, WearLadders)
{
    // Here the two instructions differ from the first row on: 140/90/90 steps to 100/90/80 under
    // one and to 80/70/70 under the other. Sets that no rung can lower, such as 50/45 under
    // "ЦДИ-436/р" or 40/40/40 under "ЦП-617", stay as they are.
    struct
    {
        const char* instruction;
        VSpeeds speeds;
        std::string lowered;
    } cases[] = {
        {"ЦДИ-436/р", Three(140, 90, 90), "100/90/80"},
        {"ЦДИ-436/р", Three(100, 80, 80), "80/80/60"},
        {"ЦДИ-436/р", Three(60, 60, 60), "50/50/50"},
        {"ЦДИ-436/р", Three(50, 45), "50/45/-"},
        {"ЦДИ-436/р", VSpeeds(), "-/-/-"},
        {"ЦП-617", Three(140, 90, 90), "80/70/70"},
        {"ЦП-617", Three(100, 80, 80), "80/70/70"},
        {"ЦП-617", Three(60, 60, 60), "40/40/40"},
        {"ЦП-617", Three(40, 40, 40), "40/40/40"},
        {"ЦП-617", VSpeeds(), "-/-/-"},
    };
    for (const auto& c : cases)
    {
        UseOptions(c.instruction);
        EXPECT_EQ(Main(RoundSpeedsToCategory2(c.speeds)), c.lowered)
            << c.instruction << " " << Main(c.speeds);
    }
    // The three-speed ladder sets no other category, so none is lowered.
    const VSpeeds lowered = RoundSpeedsToCategory2(VSpeeds(140, 90, 90, 200));
    // The last row of the table above left "ЦП-617" loaded, and this step relies on it; a row of
    // the other instruction added at the end would change the expected result.
    EXPECT_EQ(Main(lowered), "80/70/70");
    EXPECT_EQ(lowered.GetSpeed(4), 200);
    // Categories 11 and 12 have speeds although only four were passed in, and the wear step must
    // leave these alone too.
    EXPECT_EQ(lowered.GetSpeed(11), 120);
    EXPECT_EQ(lowered.GetSpeed(12), 140);
}

TEST(SpeedLadder, UpwardAndUnmatchedSets)
{
    // RoundSpeedsToLadder gets its ladder as an argument, so these tests need no options and do
    // without the fixture.
    const auto general = SpeedCategoryLadder(false);
    // Going up, only the passenger speed changes, because the next rung, 120/80/80, has the same
    // freight and empty speeds.
    EXPECT_EQ(Main(RoundSpeedsToLadder(Three(100, 80, 80), general, 1)), "120/80/80");
    // Direction 0 also steps up here: the freight speed goes from 70 to 80 while the other two
    // already match the rung.
    EXPECT_EQ(Main(RoundSpeedsToLadder(Three(100, 70, 80), general, 0)), "100/80/80")
        << "the 100/80/80 rung is higher in the freight speed";
    EXPECT_EQ(Main(RoundSpeedsToLadder(Three(150, 95, 95), general, 1)), "150/95/95")
        << "no rung above: unchanged";

    // Category 3 is set by no rung: the set comes back as it was, so a
    // lowering loop on it ends.
    VSpeeds average;
    average.SetSpeed(3, 200);
    // Both directions are tried, as neither may loop, clear the speed or fill in other categories.
    for (int direction : {-1, 1})
    {
        const VSpeeds stepped = RoundSpeedsToLadder(average, general, direction);
        EXPECT_EQ(stepped, average) << direction;
        EXPECT_EQ(stepped.GetMaxSpeed(), 200);
    }
}

// Over random sets and every ladder: a step down never raises a speed, never
// sets a category the set leaves unset, and reaches a fixed point within as
// many steps as the longest ladder has rungs.
TEST(SpeedLadder, StepDownProperties)
{
    const std::span<const VSpeeds> ladders[] = {SpeedCategoryLadder(false),
                                                SpeedCategoryLadder(true), WearSpeedLadder(false),
                                                WearSpeedLadder(true)};
    // The seed is fixed, so a run can be repeated and the set number in a failure message leads
    // back to the same set.
    std::mt19937 random(110);
    // The range takes in -1, the value Three passes for an unset category, as well as 0 and speeds
    // above 250.
    std::uniform_int_distribution<int> speed(-1, 260);
    // About four categories in ten keep their default, so sets with gaps are common.
    std::bernoulli_distribution present(0.6);
    for (int n = 0; n < 10000; ++n)
    {
        VSpeeds start;
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
            if (present(random))
                start[c] = speed(random);
        for (const auto& ladder : ladders)
        {
            VSpeeds current = start;
            bool fixed = false;
            // Up to thirteen calls: twelve that may still move the set and one more to show that
            // it has come to rest.
            for (int step = 0; step <= 12 && !fixed; ++step)
            {
                const VSpeeds next = RoundSpeedsToLadder(current, ladder, -1);
                for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
                {
                    // The assertions are fatal, so the first broken set ends the test instead of
                    // repeating its failure through the remaining sets.
                    if (!current.HasSpeed(c))
                        ASSERT_FALSE(next.HasSpeed(c)) << "set " << n << " category " << c;
                    else
                        ASSERT_TRUE(next.HasSpeed(c) && next.GetSpeed(c) <= current.GetSpeed(c))
                            << "set " << n << " category " << c << ": " << current.GetSpeed(c)
                            << " -> " << next.GetSpeed(c);
                }
                // Compared before current is overwritten; the other way round the loop would end
                // after one step whatever the ladder did.
                fixed = next == current;
                current = next;
            }
            ASSERT_TRUE(fixed) << "set " << n << " still moving after 12 steps";
        }
    }
}
