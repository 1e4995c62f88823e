#include "baselib/wave.h"
#include "chain_kit.h"

#include "baselib/tests/wave_kit.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using wavekit::Ext;
using wavekit::Span;
using wavekit::Wave;

namespace
{
std::vector<Span> Spans(const std::vector<VWavePtr>& waves)
{
    std::vector<Span> out;
    for (const auto& w : waves)
        out.push_back({w->GetStart().coordinate, w->GetEnd().coordinate});
    return out;
}

// Feeds extrema one by one and records the waves each one releases.
std::vector<std::vector<Span>> WavesPerExtremum(VFindWave& finder,
                                                const std::vector<VExtremumPtr>& extrema)
{
    std::vector<std::vector<Span>> out;
    for (const auto& e : extrema)
    {
        finder.Put(e);
        std::vector<VWavePtr> waves;
        Drain(finder, waves);
        out.push_back(Spans(waves));
    }
    return out;
}

} // namespace

TEST(VFindWave, PairsOppositeExtremaNearestFirst)
{
    using W = std::vector<std::vector<Span>>;
    VFindWave finder(30, 0, VFindWave::CheckInRange);
    EXPECT_EQ(WavesPerExtremum(finder, {Ext(0, 10, 1), Ext(5, 2, -1), Ext(9, 8, 1)}),
              (W{{}, {{0, 5}}, {{5, 9}}}));

    auto zigzag = [] {
        return std::vector{Ext(0, 10, 1), Ext(5, 2, -1), Ext(9, 12, 1), Ext(12, 4, -1)};
    };
    VFindWave checked(30, 0, VFindWave::CheckInRange);
    EXPECT_EQ(WavesPerExtremum(checked, zigzag()), (W{{}, {{0, 5}}, {{5, 9}}, {{9, 12}}}));
    VFindWave unchecked(30, 0, 0);
    EXPECT_EQ(WavesPerExtremum(unchecked, zigzag()),
              (W{{}, {{0, 5}}, {{5, 9}}, {{9, 12}, {0, 12}}}));

    // Too low, then high enough, then too low against both maxima.
    VFindWave tall(30, 5, 0);
    EXPECT_EQ(WavesPerExtremum(tall, {Ext(0, 10, 1), Ext(1, 7, -1), Ext(2, 13, 1), Ext(3, 9, -1)}),
              (W{{}, {}, {{1, 2}}, {}}));
    // A maximum below the minimum before it is no wave.
    VFindWave inverted(30, 0, 0);
    EXPECT_EQ(WavesPerExtremum(inverted, {Ext(0, 5, -1), Ext(1, 3, 1)}), (W{{}, {}}));

    // A NaN between the ends fails the range check; one before the nearer
    // partner plays no part.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VFindWave nanInside(30, 0, VFindWave::CheckInRange);
    EXPECT_EQ(WavesPerExtremum(nanInside, {Ext(0, 10, 1), Ext(2, nan, -1), Ext(4, 3, -1)}),
              (W{{}, {}, {}}));
    VFindWave nanUnchecked(30, 0, 0);
    EXPECT_EQ(WavesPerExtremum(nanUnchecked, {Ext(0, 10, 1), Ext(2, nan, -1), Ext(4, 3, -1)}),
              (W{{}, {}, {{0, 4}}}));
    VFindWave nanBefore(30, 0, VFindWave::CheckInRange);
    EXPECT_EQ(WavesPerExtremum(nanBefore, {Ext(0, nan, -1), Ext(2, 10, 1), Ext(4, 3, -1),
                                           Ext(6, 8, 1), Ext(8, 1, -1)}),
              (W{{}, {}, {{2, 4}}, {{4, 6}}, {{6, 8}, {2, 8}}}));
}

TEST(VFindWave, TooLongPairsAndSkippedExtrema)
{
    using W = std::vector<std::vector<Span>>;
    VFindWave finder(30, 0, 0);
    // 31 m apart: no wave, and the maximum at 0 leaves the queue, so the
    // minimum at 1 finds no partner.
    EXPECT_EQ(WavesPerExtremum(finder, {Ext(0, 10, 1), Ext(31, 2, -1), Ext(1, 3, -1)}),
              (W{{}, {}, {}}));

    VFindWave skipping(30, 0, 0);
    auto skipped = Ext(5, 2, -1);
    skipped->skip = true;
    EXPECT_EQ(WavesPerExtremum(skipping, {Ext(0, 10, 1), skipped, Ext(6, 1, -1)}),
              (W{{}, {}, {{0, 6}}}));
}

TEST(VWaveFilter, ModeZeroPassesEverything)
{
    VWaveFilter filter(0, 1, 1);
    std::vector<VWavePtr> in = {Wave(0, 0, 20, 10), Wave(5, 10, 15, 0)};
    EXPECT_EQ(Spans(RunToEnd<VWavePtr>(filter, in)), (std::vector<Span>{{0, 20}, {5, 15}}));
}

TEST(VWaveFilter, DropsAWaveFramingAStrongerOppositeOne)
{
    struct Case
    {
        const char* name;
        std::vector<VWavePtr> in;
        std::vector<Span> expected;
    } cases[] = {
        {"strong falling inside rising", {Wave(0, 0, 20, 10), Wave(5, 10, 15, 0)}, {{5, 15}}},
        {"weak falling inside rising", {Wave(0, 0, 20, 10), Wave(8, 3, 12, 0)}, {{0, 20}, {8, 12}}},
        {"long but low falling inside", {Wave(0, 0, 20, 10), Wave(1, 1, 19, 0)}, {{1, 19}}},
        {"same direction inside", {Wave(0, 0, 20, 10), Wave(5, 0, 15, 10)}, {{0, 20}, {5, 15}}},
        {"touching end is not inside",
         {Wave(0, 0, 20, 10), Wave(5, 10, 20, 0)},
         {{0, 20}, {5, 20}}},
        {"separate groups", {Wave(0, 0, 5, 10), Wave(5, 10, 10, 0)}, {{0, 5}, {5, 10}}},
        // Received later, in its own group, the inner wave still drops the
        // outer one that is still open.
        {"inner wave first", {Wave(5, 10, 15, 0), Wave(0, 0, 20, 10)}, {{5, 15}}},
    };
    for (const auto& c : cases)
    {
        VWaveFilter filter(1, 6, 6);
        EXPECT_EQ(Spans(RunToEnd<VWavePtr>(filter, c.in)), c.expected) << c.name;
    }
}

TEST(VWaveFilter, HistoryReachesBackOneHundredMetres)
{
    VWaveFilter filter(1, 6, 6);
    std::vector<VWavePtr> in = {Wave(40, 10, 50, 0), // strong, falling
                                Wave(100, 0, 101, 1), Wave(35, 0, 55, 10)};
    // The falling wave's middle (45) lies within 100 m of the wave at 100.5, so
    // it is still known when the rising wave around it arrives.
    EXPECT_EQ(Spans(RunToEnd<VWavePtr>(filter, in)), (std::vector<Span>{{40, 50}, {100, 101}}));

    VWaveFilter forgetful(1, 6, 6);
    std::vector<VWavePtr> far = {Wave(40, 10, 50, 0), Wave(150, 0, 151, 1), Wave(35, 0, 55, 10)};
    EXPECT_EQ(Spans(RunToEnd<VWavePtr>(forgetful, far)),
              (std::vector<Span>{{40, 50}, {150, 151}, {35, 55}}));
}

TEST(VWaveFilter, FindsTheOneInnerWaveAmongManyRecentOnes)
{
    // Forty strong falling waves, all ending inside the rising wave 100..120
    // that arrives last, but beginning at its lower end, so none lies inside
    // it; one of them may be moved to begin within it. The rising wave must
    // be dropped exactly when that one is there, wherever it stands among the
    // others and whichever order the others came in.
    struct Case
    {
        const char* name;
        int inner; // index of the falling wave that lies inside; -1 none
        int pastEnd; // index of one beginning inside but ending past 120; -1 none
        bool reversed;
        // Strong falling waves more than 100 m before, forgotten by the time
        // the rising wave is judged, so that the recent ones no longer start
        // the filter's memory.
        int forgotten = 0;
    } cases[] = {
        {"none", -1, -1, false},         {"first", 0, -1, false},
        {"sixteenth", 15, -1, false},     {"seventeenth", 16, -1, false},
        {"last", 39, -1, false},         {"one ending past the end", -1, 39, false},
        {"none, ends falling", -1, -1, true}, {"middle, ends falling", 20, -1, true},
        {"none, after forgotten ones", -1, -1, false, 20},
        {"first, after forgotten ones", 0, -1, false, 20},
        {"seventeenth, after forgotten ones", 16, -1, false, 20},
        {"last, after forgotten ones", 39, -1, false, 20},
    };
    for (const auto& c : cases)
    {
        std::vector<VWavePtr> in;
        for (int i = 0; i < c.forgotten; ++i)
            in.push_back(Wave(-10 + 0.1 * i, 10, -5 + 0.1 * i, 0));
        // A low wave of its own between: the group after it closes once
        // the forgotten ones lie more than 100 m behind.
        if (c.forgotten > 0)
            in.push_back(Wave(95, 0, 95.5, 1));
        for (int i = 0; i < 40; ++i)
        {
            const double begin = i == c.inner || i == c.pastEnd ? 100.25 : 100;
            const double end = i == c.pastEnd ? 121 : 100.5 + 0.2 * i;
            in.push_back(Wave(begin, 10, end, 0));
        }
        if (c.reversed)
            std::reverse(in.begin(), in.end());
        in.push_back(Wave(100, 0, 120, 10));
        VWaveFilter filter(1, 6, 6);
        const std::vector<Span> out = Spans(RunToEnd<VWavePtr>(filter, in));
        const bool kept = !out.empty() && out.back() == Span{100, 120};
        EXPECT_EQ(kept, c.inner < 0) << c.name;
        const size_t before = c.forgotten > 0 ? static_cast<size_t>(c.forgotten) + 1 : 0;
        EXPECT_EQ(out.size(), before + (c.inner < 0 ? 41u : 40u)) << c.name;
    }
}

// The search reuses the blocks of dropped waves per thread. Waves handed to
// another thread and freed there, or freed after the thread that made them
// has ended, must stay whole and be released exactly once (the sanitizers
// watch the releases).
TEST(VFindWave, WavesOutliveAndLeaveTheThreadThatMadeThem)
{
    const auto search = [](double offset)
    {
        VFindWave finder(30, 0, 0);
        std::vector<VWavePtr> waves;
        for (int i = 0; i < 200; ++i)
        {
            finder.Put(Ext(offset + i, i % 2 ? 0 : 10, i % 2 ? -1 : 1));
            for (; finder.Ready(); finder.Pop())
                waves.push_back(finder.Front());
        }
        finder.Finish();
        return waves;
    };
    std::vector<VWavePtr> made;
    std::thread maker([&] { made = search(0); });
    maker.join();
    ASSERT_FALSE(made.empty());
    // Freed here, then made again here from the freed blocks.
    const Span first{made.front()->GetStart().coordinate, made.front()->GetEnd().coordinate};
    EXPECT_EQ(first, (Span{0, 1}));
    std::vector<VWavePtr> handed(made.begin(), made.begin() + made.size() / 2);
    made.erase(made.begin(), made.begin() + made.size() / 2);
    std::thread dropper([moved = std::move(handed)]() mutable { moved.clear(); });
    dropper.join();
    made.clear();
    const std::vector<VWavePtr> again = search(1000);
    ASSERT_FALSE(again.empty());
    for (const VWavePtr& w : again)
    {
        EXPECT_GE(w->GetStart().coordinate, 1000);
        EXPECT_LE(w->GetEnd().coordinate - w->GetStart().coordinate, 30);
        EXPECT_DOUBLE_EQ(w->GetHeight(), 10);
    }
}
