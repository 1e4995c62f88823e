/*
 * Filters points block by block through their spectrum. Put collects points until a block is full;
 * FilterBlock then transforms it, applies the kernel, transforms back and queues the results,
 * keeping the overlap for the next block. The buffers and plans from the constructor are shared by
 * all blocks of one filter.
 */
#include "baselib/fft_filter.h"

#include "baselib/exception.h"

#include <fftw3.h>

#include <mutex>

VFFTFilter::VFFTFilter(boost::shared_ptr<VFIRFilter> filter) : filter(std::move(filter))
{
    if (!this->filter)
        ThrowNullPointer(__FILE__, __LINE__);
    taps = this->filter->GetCount();
    size = this->filter->GetSpectrumSize();

    // A real transform of length L keeps the L/2 + 1 values that the
    // conjugate-symmetric spectrum of real data does not repeat.
    const std::size_t half = size / 2 + 1;
    realIn = fftw_alloc_real(size);
    complexBuffer = fftw_alloc_complex(half);
    realOut = fftw_alloc_real(size);
    if (realIn && complexBuffer && realOut)
    {
        // FFTW lets threads execute plans at the same time but not create or destroy them, so
        // planning here and in Release takes the common mutex.
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        forward =
            fftw_plan_dft_r2c_1d(static_cast<int>(size), realIn, complexBuffer, FFTW_ESTIMATE);
        backward =
            fftw_plan_dft_c2r_1d(static_cast<int>(size), complexBuffer, realOut, FFTW_ESTIMATE);
    }
    if (!forward || !backward)
    {
        // The destructor does not run when a constructor throws, so what was already allocated is
        // freed by hand.
        Release();
        ThrowBadAllocation(__FILE__, __LINE__);
    }
}

VFFTFilter::~VFFTFilter()
{
    Release();
}

void VFFTFilter::Release()
{
    {
        std::lock_guard<std::mutex> lock(FftwPlannerMutex());
        if (forward)
            fftw_destroy_plan(forward);
        if (backward)
            fftw_destroy_plan(backward);
    }
    forward = backward = nullptr;
    fftw_free(realIn);
    fftw_free(complexBuffer);
    fftw_free(realOut);
    realIn = realOut = nullptr;
    complexBuffer = nullptr;
}

void VFFTFilter::Put(const VPoint& point)
{
    input.push_back(point);
    if (input.size() == size)
        FilterBlock();
}

void VFFTFilter::FilterBlock()
{
    bool corrupt = false;
    for (std::size_t i = 0; i < size; ++i)
    {
        realIn[i] = input[i].value;
        corrupt = corrupt || input[i].corrupt;
    }
    fftw_execute(forward);

    fftw_complex* c = complexBuffer;
    const std::size_t half = size / 2 + 1;
    for (std::size_t k = 0; k < half; ++k)
    {
        const std::complex<double> h = filter->GetSpectrum(k);
        const double x = c[k][0], y = c[k][1];
        // Multiplies by the conjugate of h, which gives a correlation and not a convolution: (1 +
        // 2i) with h = 3 + 4i gives 11 + 2i.
        c[k][0] = x * h.real() + y * h.imag();
        c[k][1] = y * h.real() - x * h.imag();
    }
    fftw_execute(backward);

    if (size > taps)
    {
        // FFTW does not normalize: forward and backward together multiply the values by size.
        const double scale = static_cast<double>(size);
        // With 16 taps and size 64, outputs 0..47 take the coordinates of inputs 8..55. Inputs
        // 48..63 stay, so the next block goes on at the old input 56.
        for (std::size_t k = 0; k < size - taps; ++k)
            output.push_back(VPoint(input[k + taps / 2].coordinate, realOut[k] / scale, corrupt));
    }
    while (input.size() > taps)
        input.pop_front();
}

void VFFTFilter::Flush()
{
    for (const VPoint& point : input)
        output.push_back(point);
    input.clear();
}
