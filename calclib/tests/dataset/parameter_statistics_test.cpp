/*
 * Checks the statistics of a parameter series over frame ranges, over windows given in metres or
 * seconds, and over frames chosen by a predicate. Small series are built from vectors, some frames
 * are marked faulty, and the results are compared with hand-worked numbers or with a direct
 * computation. The methods differ in whether they count the last frame, skip faulty frames, clamp
 * a window or throw past the end, and the tests fix these differences. One series carries a
 * running sum from call to call, so the order of its windows matters.
 */
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

namespace
{
VParameter Values(std::vector<float> v)
{
    VParameter p;
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = std::move(v);
    return p;
}

// Each coordinate is a product and not a growing sum, so rounding doesn't build up along the ride.
VAbsCoordData EvenCoords(size_t n, double step)
{
    VAbsCoordData c;
    c.Create(n, 0, 0.0);
    for (size_t i = 0; i < n; ++i)
        c.GetValues()[i] = static_cast<double>(i) * step;
    return c;
}
} // namespace

TEST(ParameterStatistics, RangeTable)
{
    // The zeros at both ends leave a non-zero span of frames 1 to 3. GetMean answers 0 for a range
    // that reaches outside it, and without arguments it covers just the span: (2 + 4 + 6) / 3 = 4.
    VParameter p = Values({0, 2, 4, 6, 0});
    VParameter m = Values({1, 5, 9});
    // The fault has to be set before the table is built, because the table's initialisers already
    // call the methods. It shows in the rms around 5: frames 0 and 2 give sqrt((16 + 16) / 2) = 4,
    // while frame 1 would add a zero and lower it.
    m.GetCorrupt()->Set(1);
    struct Case
    {
        const char* what;
        double got;
        double expected;
    };
    // Whether frame b counts depends on the method. Over frames 0 to 2 of m, GetMax sees 1 and 5
    // and gives 5, GetRange gives 5 - 1 = 4, but GetDifference uses the 9 of frame 2 and gives 8.
    // GetMax and GetMin also count the faulty frame, which only the NoCorrupt forms leave out.
    const std::vector<Case> cases = {
        {"a single frame is not a range", p.GetMean(2, 2), 0},
        {"inside the non-zero span", p.GetMean(1, 3), 4},
        {"starting before the non-zero span", p.GetMean(0, 2), 0},
        {"ending after the non-zero span", p.GetMean(2, 4), 0},
        {"past the end", p.GetMean(1, 5), 0},
        {"over the non-zero span", p.GetMean(), 4},
        {"max leaves frame b out", m.GetMax(0, 2), 5},
        {"min leaves frame b out", m.GetMin(1, 3), 5},
        {"max of no frames", m.GetMax(1, 1), 0},
        {"max without faults takes frame b", m.GetMaxNoCorrupt(0, 2), 9},
        {"max without faults skips the faulty frame", m.GetMaxNoCorrupt(0, 1), 1},
        {"mean without faults", m.GetMeanNoCorrupt(0, 2), 5},
        {"mean of valid frames", m.GetMeanValid(0, 2), 5},
        {"mean of valid frames, single frame", m.GetMeanValid(1, 1), 0},
        {"rms without faults", m.GetRms(0, 2, 5), 4},
        {"range", m.GetRange(0, 2), 4},
        {"range past the end", m.GetRange(0, 3), 0},
        {"difference", m.GetDifference(0, 2), 8},
        {"corrupt count", static_cast<double>(m.GetCorruptCount(0, 2)), 1},
        {"corrupt count, b before a", static_cast<double>(m.GetCorruptCount(2, 0)), 0},
        {"corrupt percent, a = b", m.GetCorruptPercent(1, 1), 0},
        {"corrupt percent, one of three", m.GetCorruptPercent(0, 2), 100.0 / 3},
        {"corrupt percent, none", m.GetCorruptPercent(1, 0), 0},
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(k.got, k.expected) << k.what;

    // With all three frames faulty the percentage is full, and the mean without faults has nothing
    // to divide by and must answer 0.
    VParameter all = Values({1, 1, 1});
    all.GetCorrupt()->Reset(3);
    for (uint64_t i = 0; i < 3; ++i)
        all.GetCorrupt()->Set(i);
    EXPECT_DOUBLE_EQ(all.GetCorruptPercent(0, 2), 100);
    EXPECT_EQ(all.GetMeanNoCorrupt(0, 2), 0) << "no frame accepted";
}

TEST(ParameterStatistics, RangesPastTheLastFrameThrowWhereTheyReadEveryFrame)
{
    // Frames 0 to 2 exist, so 3 is the first one past the end. These two methods throw there,
    // where GetMean and GetRange answer 0. A range with b before a holds no frame and gives 0
    // without throwing.
    VParameter p = Values({1, 2, 3});
    EXPECT_THROW(p.GetMeanNoCorrupt(1, 3), std::out_of_range);
    EXPECT_THROW(p.GetMaxNoCorrupt(0, 5), std::out_of_range);
    EXPECT_EQ(p.GetMeanNoCorrupt(2, 1), 0);
    EXPECT_EQ(p.GetMaxNoCorrupt(2, 1), 0);
}

TEST(ParameterStatistics, RunningSumEqualsDirectMeans)
{
    std::mt19937 gen(3);
    // All values are at least 1, so no zero shortens the non-zero span and every window yields a
    // real mean.
    std::uniform_real_distribution<float> value(1, 100);
    std::vector<float> v(20);
    for (auto& x : v)
        x = value(gen);
    VParameter direct = Values(v);
    VParameter running = Values(v);
    running.SetRunningSum(true);
    // The windows slide by one frame, repeat, jump back and grow. The same object serves them all
    // in this order, so a sum carried over wrongly from one window would show in the next.
    const std::vector<std::pair<uint64_t, uint64_t>> windows = {{0, 9},  {1, 10}, {2, 11},
                                                                {2, 11}, {0, 5},  {3, 19}};
    for (auto [a, b] : windows)
        EXPECT_NEAR(running.GetMean(a, b), direct.GetMean(a, b), 1e-9) << a << ".." << b;
}

TEST(ParameterStatistics, SignSamplesEveryTenthOfTheSeries)
{
    // 25 values: frames 0, 2, ..., 24 are sampled.
    std::vector<float> v(25);
    // The odd frames hold large negative values, so reading even one of them would turn the sign.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % 2 == 0 ? 1.0f : -100.0f;
    EXPECT_EQ(Values(v).GetSign(), 1);
    // The sign is that of the sum of the samples and not of a majority: twelve ones and -13 add up
    // to -1, although only one sample is negative. With -12 the sum is 0.
    v[24] = -13;
    EXPECT_EQ(Values(v).GetSign(), -1) << "the last frame is sampled";
    v[24] = -12;
    EXPECT_EQ(Values(v).GetSign(), 0);
    EXPECT_EQ(VParameter().GetSign(), 0);
}

TEST(ParameterStatistics, PredicateOperations)
{
    VParameter p = Values({4, -1, 7, 2, 9, 3});
    p.GetCorrupt()->Set(4);
    // The predicate gets the frame number and not the value, so it picks frames 0, 2 and 4 with
    // the values 4, 7 and 9.
    auto even = [](uint64_t i) { return i % 2 == 0; };
    // Faulty frame 4 counts in these operations, as its 9 is the maximum and part of the mean.
    // Frame b is included as well: PercentIf takes 3 of 6 frames, or 50 %.
    EXPECT_EQ(p.CountIf(0, 5, even), 3);
    EXPECT_DOUBLE_EQ(p.MeanIf(0, 5, even), (4 + 7 + 9) / 3.0);
    EXPECT_EQ(p.MaxIf(0, 5, even), 9);
    EXPECT_EQ(p.MinIf(1, 5, even), 7);
    EXPECT_EQ(p.MinIf(1, 1, even), 0) << "a = b";
    EXPECT_EQ(p.MinIf(1, 6, even), 0) << "b past the end";
    EXPECT_DOUBLE_EQ(p.PercentIf(0, 5, even), 50);
    // Faulty frame 4 is not used: of 4, 7 only 4 lies in [2, 5).
    EXPECT_DOUBLE_EQ(p.PercentInInterval(0, 5, VInterval(2, 5, true, false), even), 50);
    // The two flags say whether the lower and the upper end belong to the interval. In (4, 7] the
    // 4 drops out and the 7 stays, so again one of two frames counts.
    EXPECT_DOUBLE_EQ(p.PercentInInterval(0, 5, VInterval(4, 7, false, true), even), 50);

    // An exception from the predicate must reach the caller unchanged. An empty predicate fails on
    // its first call with the exception of std::function.
    auto throwing = [](uint64_t) -> bool { throw std::runtime_error("predicate"); };
    EXPECT_THROW(p.CountIf(0, 5, throwing), std::runtime_error);
    EXPECT_THROW(p.GetStatistics(0, 5, throwing), std::runtime_error);
    EXPECT_THROW(p.GetStatistics(0, 5, VFramePredicate()), std::bad_function_call);
    EXPECT_THROW(p.MeanIf(0, 5, VFramePredicate()), std::bad_function_call);
}

TEST(ParameterStatistics, StatisticsAgreeWithATwoPassComputation)
{
    VParameter none = Values({1, 2, 3});
    // When no frame is accepted, every field is 0, so count is what tells this from a series of
    // real zeros.
    const VParameterStatistics zero = none.GetStatistics(0, 2, [](uint64_t) { return false; });
    EXPECT_EQ(zero.count, 0u);
    EXPECT_EQ(zero.mean, 0);
    EXPECT_EQ(zero.median, 0);
    EXPECT_EQ(zero.max, 0);
    EXPECT_EQ(zero.min, 0);
    EXPECT_EQ(zero.variance, 0);

    std::mt19937 gen(17);
    std::uniform_real_distribution<float> value(-50, 150);
    std::vector<float> v(10000);
    for (auto& x : v)
        x = value(gen);
    VParameter p = Values(v);
    // Every frame but the first and the faulty ones (fault bits are not consulted).
    p.GetCorrupt()->Set(5);
    // Frame 5 is accepted because 5 % 7 is 5, so its faulty value enters both computations. Frames
    // 3, 10, 17 and so on are left out.
    auto accept = [](uint64_t i) { return i % 7 != 3; };
    const VParameterStatistics s = p.GetStatistics(1, v.size() - 1, accept);

    std::vector<double> taken;
    for (size_t i = 1; i < v.size(); ++i)
        if (accept(i))
            taken.push_back(v[i]);
    double mean = 0;
    for (double x : taken)
        mean += x;
    mean /= static_cast<double>(taken.size());
    double variance = 0;
    for (double x : taken)
        variance += (x - mean) * (x - mean);
    // The sum is divided by the full count, not by the count less one.
    variance /= static_cast<double>(taken.size());
    std::sort(taken.begin(), taken.end());
    // 8570 values are taken, an even number, so this is the upper of the two middle ones,
    // taken[4285].
    const double median = taken[taken.size() / 2];

    EXPECT_EQ(s.count, taken.size());
    EXPECT_NEAR(s.mean, mean, 1e-9);
    EXPECT_EQ(s.min, taken.front());
    EXPECT_EQ(s.max, taken.back());
    EXPECT_NEAR(s.variance, variance, 1e-6 * variance);
    // The median is held only to a tolerance, whereas the minimum and maximum must match exactly.
    EXPECT_NEAR(s.median, median, 2.0) << "within 1 % of the spread";
}

TEST(ParameterStatistics, WindowsNearTheEndsOfTheRide)
{
    // With a step of 1 m the frame number is also the coordinate, and frame i holds i + 1, which
    // makes the expected results easy to read off.
    const VAbsCoordData c = EvenCoords(100, 1.0);
    std::vector<float> v(100);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i + 1);
    VParameter p = Values(v);
    p.GetCorrupt()->Set(0);
    // Frames 6 and 7 are the last two of the clamped window around frame 2. A count of 3 shows
    // that the fault count includes the last frame, which GetMax leaves out.
    p.GetCorrupt()->Set(6);
    p.GetCorrupt()->Set(7);

    EXPECT_DOUBLE_EQ(p.GetMean(50, 10, c), 51) << "frames 45..55";
    EXPECT_EQ(p.GetMean(2, 10, c), 0) << "the unclamped window reaches before the ride";
    EXPECT_EQ(p.GetMean(97, 10, c), 0) << "and past its end";
    EXPECT_EQ(p.GetMax(2, 10, c), 7) << "frames 0..6, frame 7 left out";
    EXPECT_EQ(p.GetMax(97, 10, c), 99) << "frames 92..98 of the clamped window";
    EXPECT_EQ(p.GetCorruptCount(2, 10, c), 3u) << "frames 0..7";
    EXPECT_EQ(p.GetCorruptCount(97, 10, c), 0u);
    // On a straight ramp the mean of a centred window equals the value in its middle, 51, the
    // slope is 1 per metre and the second derivative is 0.
    EXPECT_DOUBLE_EQ(p.GetDeviationFromMean(50, 10, c), 0);
    EXPECT_DOUBLE_EQ(p.GetDerivative(50, 10, c), 1);
    EXPECT_EQ(p.GetDerivative(2, 10, c), 0);
    EXPECT_DOUBLE_EQ(p.GetSecondDerivative(50, 10, c), 0);

    // 36 km/h for 1 s is 10 m.
    VParameter speed = Values(std::vector<float>(100, 36));
    // The window is given in seconds and turned into metres by the speed: 1 s makes 10 m, the same
    // frames 45 to 55 as above. Over 2 s the range is 60 - 41 = 19. Around frame 3 the window
    // would begin at -7 m, and the result is 0.
    EXPECT_DOUBLE_EQ(p.GetMeanBySpeed(50, 1, c, speed), 51);
    EXPECT_DOUBLE_EQ(p.GetRangeBySpeed(50, 2, c, speed), 19) << "frames 40..60, 60 left out";
    EXPECT_EQ(p.GetRangeBySpeed(3, 2, c, speed), 0);
}

TEST(ParameterStatistics, LargestWavePicksTheHighestOfThreeBumps)
{
    // Frames every 0.25 m over 15 m; three triangular bumps of heights 2, 5
    // and 3 on a flat line, 3 m wide, peaking at 3, 7.5 and 12 m.
    const VAbsCoordData c = EvenCoords(61, 0.25);
    std::vector<float> v(61, 0);
    const std::vector<std::pair<double, double>> bumps = {{3, 2}, {7.5, 5}, {12, 3}};
    // Each bump reaches 1.5 m to either side of its peak, so they cover 1.5 to 4.5, 6 to 9 and
    // 10.5 to 13.5 m and never overlap. The sum therefore keeps each height unchanged.
    for (size_t i = 0; i < v.size(); ++i)
        for (auto [peak, height] : bumps)
            v[i] += static_cast<float>(
                std::max(0.0, height * (1 - std::abs(c.GetValues()[i] - peak) / 1.5)));
    VParameter p = Values(v);

    // Frame 30 lies at 7.5 m, so a 15 m window covers the whole ride. The middle bump climbs from
    // 0 at 6 m to 5 at 7.5 m and falls back by 9 m. Both flanks are 5 high, and the wave returned
    // is the rising one, which ends at the peak.
    VWavePtr wave = p.FindLargestWave(30, 15, c, 1, 10);
    ASSERT_TRUE(wave);
    EXPECT_DOUBLE_EQ(wave->GetHeight(), 5);
    EXPECT_DOUBLE_EQ(wave->GetEnd().coordinate, 7.5) << "the first wave of the greatest height";
    EXPECT_DOUBLE_EQ(wave->GetEnd().value, 5);

    // A flat line has no wave, and the result is a null pointer. The next call asks for frame 61
    // where the last one is 60.
    EXPECT_FALSE(Values(std::vector<float>(61, 1)).FindLargestWave(30, 15, c, 1, 10));
    EXPECT_FALSE(p.FindLargestWave(61, 15, c, 1, 10)) << "a frame past the ride";
}
