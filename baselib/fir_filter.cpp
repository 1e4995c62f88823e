/*
 * Computes filter taps and their spectrum once, at construction; afterwards the objects are only
 * read. A band-pass first derives its order from the lower cut-off, then subtracts two normalised
 * low-pass kernels of that order and hands the taps to the base class, which pads and transforms
 * them. FFTW plans are made and destroyed under one process-wide lock, while the transform itself
 * runs outside it.
 */
#include "baselib/fir_filter.h"

#include "baselib/exception.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

double VBlackmanWindowFunction::operator()(std::size_t i, std::size_t n) const
{
    if (n <= 1)
        return 1.0;
    const double x = static_cast<double>(i) / static_cast<double>(n - 1);
    // The weight is 0 at both ends (0.42 - 0.5 + 0.08) and 1 in the middle (0.42 + 0.5 + 0.08),
    // apart from rounding.
    return 0.42 - 0.5 * std::cos(2 * std::numbers::pi * x) +
           0.08 * std::cos(4 * std::numbers::pi * x);
}

std::deque<double> LowPassSinc(int n, double fc)
{
    // Compares with 0 because the remainder of a negative odd number is -1. Both checks must come
    // before the size conversion below, which would turn a negative order into a huge count.
    if (n % 2 != 0)
        V_FAULT("Odd value expected");
    if (n < 0)
        V_FAULT("Negative filter order");

    const VBlackmanWindowFunction window;
    std::deque<double> taps(static_cast<std::size_t>(n) + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i)
    {
        // An even n puts a tap exactly at the centre: n = 4 gives t from -2 to 2. At t = 0 the
        // quotient would be 0/0, so its limit pi * fc is used.
        const double t = i - n / 2;
        double tap = t == 0 ? std::numbers::pi * fc : std::sin(std::numbers::pi * fc * t) / t;
        tap *= window(static_cast<std::size_t>(i), taps.size());
        taps[static_cast<std::size_t>(i)] = tap;
        sum += tap;
    }
    // A cut-off of zero or not a number leaves nothing to normalise by.
    if (!std::isfinite(sum) || sum == 0)
        V_FAULT("Filter cut-off out of range");
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

VFIRFilter::VFIRFilter(std::deque<double> taps) : coefficients(std::move(taps))
{
    if (coefficients.empty())
        V_FAULT("Filter without taps");

    const std::size_t count = coefficients.size();
    // 41 taps give 40 + 10 = 50 values. With 8 taps, 7 + 1 = 8 is not above the count, so the
    // length stays 8.
    const std::size_t padded = (count - 1) + (count - 1) / 4;
    const std::size_t size = padded > count ? padded : count;

    fftw_complex* in = fftw_alloc_complex(size);
    fftw_complex* out = fftw_alloc_complex(size);
    if (!in || !out)
    {
        fftw_free(in);
        fftw_free(out);
        ThrowBadAllocation(__FILE__, __LINE__);
    }
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        // FFTW_ESTIMATE plans without running trial transforms.
        plan = fftw_plan_dft_1d(static_cast<int>(size), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    for (std::size_t i = 0; i < size; ++i)
    {
        in[i][0] = i < count ? coefficients[i] : 0.0;
        in[i][1] = 0.0;
    }
    fftw_execute(plan);
    spectrum.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        spectrum[i] = {out[i][0], out[i][1]};
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);
}

std::size_t VFIRFilter::GetCount() const
{
    return coefficients.size();
}

std::size_t VFIRFilter::GetSpectrumSize() const
{
    return spectrum.size();
}

std::complex<double> VFIRFilter::GetSpectrum(std::size_t i) const
{
    if (i >= spectrum.size())
        throw std::out_of_range("Spectrum index " + std::to_string(i) + " out of range (" +
                                std::to_string(spectrum.size()) + " values)");
    return spectrum[i];
}

namespace
{
std::deque<double> BandPassTaps(double f1, double f2)
{
    // Both kernels need the same order, so that their taps pair up around one centre. Each sums to
    // 1, so the difference sums to 0 and blocks a constant signal.
    const int order = VBandPassSinc::Order(f1, f2);
    std::deque<double> taps = LowPassSinc(order, f1);
    const std::deque<double> upper = LowPassSinc(order, f2);
    for (std::size_t i = 0; i < taps.size(); ++i)
        taps[i] -= upper[i];
    return taps;
}
} // namespace

int VBandPassSinc::Order(double f1, double f2)
{
    const double lowest = std::min(f1, f2);
    // A cut-off of zero, below zero or not a number has no kernel; a tiny one
    // would ask for more taps than memory holds.
    if (!std::isfinite(f1) || !std::isfinite(f2) || !(lowest > 0) || 4 / lowest > 1e6)
        V_FAULT("Filter cut-off out of range");
    // Rounds half the order and doubles it, which keeps it even: a lowest cut-off of 0.3 gives
    // 13.33, half of it 6.67, rounded 7, order 14.
    return static_cast<int>(std::floor(4 / lowest / 2 + 0.5)) * 2;
}

VBandPassSinc::VBandPassSinc(double f1, double f2) : VFIRFilter(BandPassTaps(f1, f2)) {}

std::mutex& FftwPlannerMutex()
{
    // Created at the first call, so filters built during static initialisation can lock it too. It
    // protects only if other FFTW planning in the program takes this same lock.
    static std::mutex mutex;
    return mutex;
}
