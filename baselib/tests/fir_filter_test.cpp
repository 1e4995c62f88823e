/*
 * Checks the filter kernels and their spectra against formulas worked out by hand and a plain
 * Fourier sum. LowPassSinc makes order + 1 taps, VBandPassSinc subtracts two such kernels, and
 * VFIRFilter, the base of the band-pass, pads taps with zeros and gives their spectrum. Inputs
 * that allow no usable kernel must raise a runtime_error.
 */
#include "baselib/fir_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(LowPassSinc, OddOrderIsRejected)
{
    // The order has to be even, so that the order + 1 taps have one in the middle; 3 is refused.
    try
    {
        LowPassSinc(3, 0.1);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), StartsWith("Odd value expected fir_filter.cpp:"));
    }
}

TEST(LowPassSinc, SymmetricUnitGainKernel)
{
    const auto taps = LowPassSinc(4, 0.5);
    ASSERT_EQ(taps.size(), 5u);
    // A sum of 1 is unit gain at zero frequency.
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-15);
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_DOUBLE_EQ(taps[i], taps[4 - i]) << i;
    // Centre pi/2 and neighbours sin(pi/2) weighted 0.34 by the window; the
    // outer taps have window weight 0.
    EXPECT_NEAR(taps[2], (std::numbers::pi / 2) / (std::numbers::pi / 2 + 0.68), 1e-12);
    // The divisor is the sum of the raw taps, pi/2 + 2 * 0.34 = 2.2508, so each neighbour is about
    // 0.151 and the centre about 0.698.
    EXPECT_NEAR(taps[1], 0.34 / (std::numbers::pi / 2 + 0.68), 1e-12);
    EXPECT_NEAR(taps[0], 0.0, 1e-15);
}

TEST(LowPassSinc, OrderZeroIsOneFiniteTap)
{
    // The window of a single sample would divide by zero.
    const auto taps = LowPassSinc(0, 0.5);
    // A lone tap divided by its own sum is exactly 1, so no tolerance is needed.
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], 1.0);
}

TEST(VBandPassSinc, OrderAndSizes)
{
    // The order is 4 divided by the smaller cut-off, taken to the nearest even number: 4 / 0.6 =
    // 6.67 gives 6. The spectrum has order + order / 4 points in whole numbers, 14 + 3 = 17, but
    // never fewer than there are taps, so order 0 still has one.
    struct Case
    {
        double f1, f2;
        int order;
        size_t spectrum;
    } cases[] = {
        {0.1, 0.05, 80, 100},                   // 4 / 0.05
        {0.3, 0.5, 14, 17},                     // 4 / 0.3 = 13.33
        {0.5, 0.3, 14, 17},   {0.6, 0.9, 6, 7}, // fewer than 9 taps: no zeros appended
        {0.5, 1.0, 8, 10},    {5, 6, 0, 1},     // rounds to order 0
    };
    for (const auto& c : cases)
    {
        VBandPassSinc filter(c.f1, c.f2);
        EXPECT_EQ(VBandPassSinc::Order(c.f1, c.f2), c.order) << c.f1 << " " << c.f2;
        EXPECT_EQ(filter.GetCount(), size_t(c.order) + 1) << c.f1 << " " << c.f2;
        EXPECT_EQ(filter.GetSpectrumSize(), c.spectrum) << c.f1 << " " << c.f2;
        for (double tap : filter.GetCoefficients())
            EXPECT_TRUE(std::isfinite(tap)) << c.f1 << " " << c.f2;
    }
}

TEST(VBandPassSinc, TapsAreTheDifferenceOfTwoLowPasses)
{
    // Both kernels use order 80, set by the smaller cut-off 0.05, so they can be subtracted tap by
    // tap; the first cut-off's kernel is the one subtracted from.
    VBandPassSinc filter(0.1, 0.05);
    const auto low1 = LowPassSinc(80, 0.1), low2 = LowPassSinc(80, 0.05);
    const auto& taps = filter.GetCoefficients();
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_DOUBLE_EQ(taps[i], low1[i] - low2[i]) << i;
    // A band-pass passes nothing at zero frequency.
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 0.0, 1e-14);
}

TEST(VFIRFilter, SpectrumIsThePlainDftOfTheZeroPaddedTaps)
{
    VBandPassSinc band(0.1, 0.05);
    // The band-pass taps are symmetric and would hide a reversed tap order; these ten uneven ones
    // show it.
    VFIRFilter skewed({0.5, -1.0, 2.0, 0.25, 3.0, -0.75, 1.5, 0.125, -2.0, 1.0});
    for (const VFIRFilter* filter : std::vector<const VFIRFilter*>{&band, &skewed})
    {
        const auto& taps = filter->GetCoefficients();
        const size_t size = filter->GetSpectrumSize();
        for (size_t k = 0; k < size; ++k)
        {
            std::complex<double> sum = 0;
            // The padded zeros add nothing to the sum, but the angle is divided by the padded
            // size, not by the number of taps.
            for (size_t n = 0; n < taps.size(); ++n)
                sum += taps[n] * std::polar(1.0, -2 * std::numbers::pi * double(k * n) / size);
            EXPECT_NEAR(std::abs(filter->GetSpectrum(k) - sum), 0.0, 1e-9) << k;
        }
        EXPECT_THROW(filter->GetSpectrum(size), std::out_of_range);
    }
    EXPECT_EQ(skewed.GetSpectrumSize(), 11u); // 9 + 9 / 4
}

TEST(VBandPassSinc, UnusableCutOffsAreRejected)
{
    const double nan = std::nan("");
    // The cut-off 1e-9 is positive but would need an order of 4 / 1e-9 = 4e9, beyond a 32-bit int.
    const double cases[][2] = {{0.1, 0},   {-0.1, 0.2}, {nan, 0.1},
                               {0.1, nan}, {1e-9, 0.1}, {INFINITY, INFINITY}};
    for (const auto& c : cases)
    {
        try
        {
            VBandPassSinc(c[0], c[1]);
            // ADD_FAILURE lets the loop go on to the next pair, where FAIL would leave the test.
            ADD_FAILURE() << c[0] << " " << c[1];
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT(e.what(), HasSubstr("Filter cut-off out of range")) << c[0] << " " << c[1];
        }
    }
    EXPECT_THROW(LowPassSinc(4, 0), std::runtime_error);
    EXPECT_THROW(LowPassSinc(-2, 0.1), std::runtime_error);
    EXPECT_THROW(VFIRFilter(std::deque<double>()), std::runtime_error);
}
