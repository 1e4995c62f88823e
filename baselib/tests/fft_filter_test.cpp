/*
 * Compares a block-wise FFT filter with a correlation computed directly from the kernel
 * coefficients. Points are put in one at a time, and nothing comes out until a block is full; then
 * a whole stride of filtered points appears at once. Flush passes on the inputs that were not used
 * up, unfiltered, so that the number of outputs equals the number of inputs. The tests check this
 * timing, how bad points spread, a kernel whose block never fills, and the filter as a stage of a
 * chain.
 */
#include "baselib/fft_filter.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Goes by Empty and not by Ready, so it also takes what a flush leaves behind.
std::vector<VPoint> Drain(VFFTFilter& filter)
{
    std::vector<VPoint> out;
    while (!filter.Empty())
    {
        out.push_back(filter.Front());
        filter.Pop();
    }
    return out;
}

// A fixed seed makes the signal repeatable. The extra fields differ from point to point, which
// shows whether a point was passed on whole or made anew; steps of 0.25 are exact in binary, so
// coordinates can be compared for equality.
std::vector<VPoint> RandomSignal(size_t count, double scale, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-scale, scale);
    std::vector<VPoint> points;
    for (size_t i = 0; i < count; ++i)
        points.emplace_back(1000 + 0.25 * double(i), value(random), false, i % 7 == 0, int32_t(i),
                            int32_t(i + 1), int32_t(i + 2), 55.5, 37.5, 150.0, 1.7e9 + double(i));
    return points;
}

// Compares every field exactly. A NaN value makes a point differ even from itself, so this does
// not suit points with such values.
bool SamePoint(const VPoint& a, const VPoint& b)
{
    return a.coordinate == b.coordinate && a.value == b.value && a.corrupt == b.corrupt &&
           a.sideway == b.sideway && a.dpp == b.dpp && a.pprKadrCode == b.pprKadrCode &&
           a.pprFileCode == b.pprFileCode && a.latitude == b.latitude &&
           a.longitude == b.longitude && a.altitude == b.altitude && a.time == b.time;
}
} // namespace

TEST(VFFTFilter, EqualsDirectCorrelationAndFlushesTheRest)
{
    // The band-pass kernel is symmetric; the skewed one tells a correlation
    // from a convolution.
    std::vector<boost::shared_ptr<VFIRFilter>> kernels = {
        boost::make_shared<VBandPassSinc>(0.1, 0.05),
        boost::make_shared<VFIRFilter>(
            std::deque<double>{0.5, -1.0, 2.0, 0.25, 3.0, -0.75, 1.5, 0.125, -2.0, 1.0, 0.3})};
    const double scale = 1000;
    const auto input = RandomSignal(20000, scale, 42);
    for (const auto& kernel : kernels)
    {
        const auto& h = kernel->GetCoefficients();
        const size_t taps = kernel->GetCount(), size = kernel->GetSpectrumSize();
        // Consecutive blocks overlap by as many points as the kernel has taps. With 81 taps and
        // blocks of 100, each block gives 19 outputs.
        const size_t stride = size - taps;
        SCOPED_TRACE(testing::Message() << taps << " taps");

        VFFTFilter filter(kernel);
        std::vector<VPoint> out;
        for (size_t i = 0; i < input.size(); ++i)
        {
            filter.Put(input[i]);
            // Output appears exactly when a block fills.
            const bool blockDone = i + 1 >= size && (i + 1 - size) % stride == 0;
            EXPECT_EQ(filter.Ready(), blockDone) << i;
            for (const auto& p : Drain(filter))
                out.push_back(p);
        }
        // The first taps inputs are overlap and give no output of their own: (20000 - 81) / 19 =
        // 1048 blocks, hence 19912 outputs and 88 points left for the flush.
        const size_t blocks = (input.size() - taps) / stride;
        ASSERT_EQ(out.size(), blocks * stride);
        for (size_t k = 0; k < out.size(); ++k)
        {
            double expected = 0;
            // The kernel runs forward along the input; a convolution would reverse it, and the
            // skewed kernel would then give other sums.
            for (size_t j = 0; j < taps; ++j)
                expected += h[j] * input[k + j].value;
            ASSERT_NEAR(out[k].value, expected, 1e-9 * scale) << k;
            // An output sits at the middle of the inputs it was made from, taps / 2 = 40 points on
            // for 81 taps.
            ASSERT_EQ(out[k].coordinate, input[k + taps / 2].coordinate) << k;
            // Filtered points carry only a coordinate and a value; every other field must be at
            // its default.
            ASSERT_TRUE(SamePoint(out[k], VPoint(out[k].coordinate, out[k].value))) << k;
        }

        filter.Flush();
        const auto rest = Drain(filter);
        ASSERT_EQ(out.size() + rest.size(), input.size());
        // The flush continues at the input whose index equals the number of outputs so far, with
        // all fields unchanged.
        for (size_t i = 0; i < rest.size(); ++i)
            ASSERT_TRUE(SamePoint(rest[i], input[out.size() + i])) << i;
    }
}

TEST(VFFTFilter, BadInputTaintsExactlyItsBlocks)
{
    // A corrupt point marks every output of each block that holds it; a NaN
    // spreads through the same blocks without marking them corrupt.
    auto kernel = boost::make_shared<VBandPassSinc>(0.1, 0.05);
    const size_t taps = 81, size = 100, stride = 19;
    auto input = RandomSignal(1000, 1, 7);
    const size_t corruptAt = 250, nanAt = 700;
    input[corruptAt].corrupt = true;
    input[nanAt].value = std::nan("");

    VFFTFilter filter(kernel);
    for (const auto& p : input)
        filter.Put(p);
    const auto out = Drain(filter);
    ASSERT_EQ(out.size(), (input.size() - taps) / stride * stride);
    auto inBlock = [&](size_t at, size_t k)
    {
        // Integer division finds the block that made output k: for k = 160 it starts at 152 and
        // covers inputs 152 to 251, so it holds point 250.
        const size_t first = k / stride * stride;
        return at >= first && at < first + size;
    };
    size_t corruptCount = 0;
    for (size_t k = 0; k < out.size(); ++k)
    {
        EXPECT_EQ(out[k].corrupt, inBlock(corruptAt, k)) << k;
        // Point 700 lies in the five blocks starting at 608 to 684. The check above also proves
        // that none of their outputs is marked corrupt.
        EXPECT_EQ(std::isnan(out[k].value), inBlock(nanAt, k)) << k;
        corruptCount += out[k].corrupt;
    }
    EXPECT_EQ(corruptCount, 6 * stride); // 250 lies in the blocks starting at 152 ... 247
}

TEST(VFFTFilter, ShortKernelHoldsEverythingUntilFlush)
{
    // These parameters give 7 taps with a block of more than 50 points, so no block fills and the
    // flush has to return the whole input untouched.
    auto kernel = boost::make_shared<VBandPassSinc>(0.6, 0.9);
    ASSERT_EQ(kernel->GetCount(), 7u);
    const auto input = RandomSignal(50, 1, 3);
    VFFTFilter filter(kernel);
    for (const auto& p : input)
    {
        filter.Put(p);
        EXPECT_TRUE(filter.Empty());
    }
    filter.Flush();
    const auto out = Drain(filter);
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(SamePoint(out[i], input[i])) << i;
}

TEST(VFFTFilter, WorksAsAChainStage)
{
    auto kernel = boost::make_shared<VBandPassSinc>(0.1, 0.05);
    VDataChain<VPoint> chain;
    chain.Add(boost::make_shared<VFFTFilter>(kernel));
    chain.Add(boost::make_shared<VDummyProcessor<VPoint>>());
    const auto input = RandomSignal(300, 1, 9);
    for (const auto& p : input)
        chain.Put(p);
    chain.Flush();
    // Filtered points start at input T/2; the flush passes the held inputs
    // on, so every input accounts for one output.
    std::vector<double> coordinates;
    while (!chain.Empty())
    {
        coordinates.push_back(chain.Front().coordinate);
        chain.Pop();
    }
    ASSERT_EQ(coordinates.size(), input.size());
    // The first output is centred on the 81-tap kernel, so it has the coordinate of input 40.
    EXPECT_EQ(coordinates.front(), input[40].coordinate);
    // (300 - 81) / 19 = 11 blocks give 209 filtered points. The last has the coordinate of input
    // 248, while the first flushed point is input 209, so coordinates step back at the seam.
    const size_t filtered = (input.size() - 81) / 19 * 19;
    EXPECT_EQ(coordinates[filtered - 1], input[filtered - 1 + 40].coordinate);
    EXPECT_EQ(coordinates[filtered], input[filtered].coordinate);
}

TEST(VFFTFilter, NullKernelIsRejected)
{
    // The kernel is checked at construction, before any point is put.
    EXPECT_THROW(VFFTFilter(boost::shared_ptr<VFIRFilter>()), std::runtime_error);
}
