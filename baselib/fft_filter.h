// Block-wise FIR filtering of a point stream in the frequency domain
// (overlap-save).
//
// With T taps and spectrum length L, every time the input holds L points the
// block is transformed, multiplied by the conjugate kernel spectrum and
// transformed back; L - T output points follow, output k carrying the
// coordinate of input k + T/2 and the correlation of the kernel with inputs
// k .. k + T - 1 (for a symmetric kernel, the convolution centred on the
// middle tap). The last T inputs stay and start the next block, so blocks
// join without gap or overlap and the first T/2 inputs get no output.
//
// Output points carry coordinate, value and the block's corrupt flag (set
// when any input of the block is corrupt); every other field is zero. A NaN
// value spreads to every output of its block without marking it corrupt.
//
// A kernel of fewer than 9 taps has L = T: no block is ever filtered and the
// input only grows until Flush.
//
// Flush passes every input still held on unchanged, all fields kept, in
// order. Finish does nothing. Destruction reports nothing.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/fir_filter.h"
#include "baselib/points.h"

#include <boost/shared_ptr.hpp>
#include <fftw3.h>

#include <deque>

class VFFTFilter : public VQueuedProcessor<VPoint, VPoint>
{
public:
    explicit VFFTFilter(boost::shared_ptr<VFIRFilter> filter);
    ~VFFTFilter() override;

    VFFTFilter(const VFFTFilter&) = delete;
    VFFTFilter& operator=(const VFFTFilter&) = delete;

    void Put(const VPoint& point) override;
    void Flush() override;

private:
    void FilterBlock();
    void Release();

    boost::shared_ptr<VFIRFilter> filter;
    std::size_t taps;
    std::size_t size;
    std::deque<VPoint> input;
    // FFTW buffers and plans, made once and reused for every block.
    double* realIn = nullptr;
    fftw_complex* complexBuffer = nullptr; // size / 2 + 1 values
    double* realOut = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
};
