// Finite-impulse-response kernels: the Blackman window, the windowed-sinc
// low-pass kernel and the band-pass kernel built from two of them, each with
// the spectrum that the block-wise FFT filter multiplies by.
#pragma once

#include <complex>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class VWindowFunction
{
public:
    virtual ~VWindowFunction() = default;
    // Weight of sample i of n samples.
    virtual double operator()(std::size_t i, std::size_t n) const = 0;
};

// 0.42 - 0.5 cos(2 pi i / (n - 1)) + 0.08 cos(4 pi i / (n - 1)). A window of
// a single sample weighs it 1 (the formula would divide by zero).
class VBlackmanWindowFunction : public VWindowFunction
{
public:
    double operator()(std::size_t i, std::size_t n) const override;
};

// Windowed-sinc low-pass kernel of n + 1 taps for the cut-off fc, a fraction
// of half the sampling rate; the taps sum to 1 (unit gain at zero frequency).
// The order n must be even and not negative.
std::deque<double> LowPassSinc(int n, double fc);

// A kernel and the spectrum of its zero-padded taps.
//
// The spectrum length L is (T - 1) + (T - 1) / 4 for T taps, or T when that
// is not above T (kernels of fewer than 9 taps). The spectrum is the forward
// complex DFT of length L, unscaled.
class VFIRFilter
{
public:
    // Any non-empty tap queue.
    explicit VFIRFilter(std::deque<double> taps);
    virtual ~VFIRFilter() = default;

    // Number of taps T.
    virtual std::size_t GetCount() const;
    // Number of spectrum values L.
    virtual std::size_t GetSpectrumSize() const;
    // Spectrum value i; std::out_of_range at or past L.
    virtual std::complex<double> GetSpectrum(std::size_t i) const;

    const std::deque<double>& GetCoefficients() const { return coefficients; }

private:
    std::deque<double> coefficients;
    std::vector<std::complex<double>> spectrum;
};

// Band-pass kernel: LowPassSinc(n, f1) - LowPassSinc(n, f2), tap by tap, of
// the even order n nearest to 4 / min(f1, f2). With f1 above f2 it passes the
// band between f2 and f1; with f1 below f2 the same band with opposite sign.
class VBandPassSinc : public VFIRFilter
{
public:
    VBandPassSinc(double f1, double f2);

    // The order that the constructor uses for these cut-offs.
    static int Order(double f1, double f2);
};

// FFTW's planner is not thread-safe: plans are made and destroyed under this
// lock (executing a plan needs none).
std::mutex& FftwPlannerMutex();
