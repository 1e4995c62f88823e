// Frame-by-frame arithmetic with which a loaded ride derives one float
// parameter from others: sliding regression slope and mean, the mean over a
// window that follows the line speed, FFT filtering, magnitudes of two or
// three components and curvature from the versine of the car's chord.
//
// Every routine writes into an output that the caller created with the
// input's number of frames; frames that a routine does not reach keep what
// the caller put there. Fault bits are copied or derived as each routine
// says; an output without fault bits ignores them. The window routines need
// at least as many coordinates as the input has frames.
//
// Errors are std::runtime_error "<message> <file>:<line>", raised before
// anything is written:
//   "Не удалось выполнить расчет параметра. Исходные данные не загружены."
//   "Не удалось выполнить расчет параметра. Не совпадают размеры входного и
//    выходного массивов."
#pragma once

#include "baselib/fir_filter.h"

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

class VAbsCoordData;
class VAprinfo;
class VParameter;

// The least-squares slope of values against coordinates over a window that
// frames enter and leave one at a time. The products and squares are summed
// with compensation, coordinates relative to an origin (the first frame's).
class VSlidingRegression
{
public:
    // Defined here: the window routine calls them twice per frame, and out
    // of line they would keep the sums in memory.
    void Add(double t, double u)
    {
        t -= origin;
        ++n;
        sumT += t;
        sumU += u;
        sumTT.Add(t * t);
        sumUU.Add(u * u);
        sumTU.Add(t * u);
    }
    void Remove(double t, double u)
    {
        t -= origin;
        --n;
        sumT -= t;
        sumU -= u;
        sumTT.Add(-(t * t));
        sumUU.Add(-(u * u));
        sumTU.Add(-(t * u));
    }
    // Forgets every frame; the next frames are taken relative to origin.
    void Reset(double newOrigin)
    {
        *this = VSlidingRegression();
        origin = newOrigin;
    }
    uint64_t GetCount() const { return n; }
    // (n Σtu - Σt Σu) / (n Σt² - (Σt)²), the double epsilon in place of a
    // denominator of 0 (a window of one frame gives 0).
    double GetSlope() const
    {
        const double count = static_cast<double>(n);
        double d = count * (sumTT.sum + sumTT.carry) - sumT * sumT;
        if (d == 0)
            d = std::numeric_limits<double>::epsilon();
        return (count * (sumTU.sum + sumTU.carry) - sumT * sumU) / d;
    }

private:
    struct Compensated
    {
        double sum = 0;
        double carry = 0;
        void Add(double x)
        {
            const double t = sum + x;
            if (std::fabs(sum) >= std::fabs(x))
                carry += (sum - t) + x;
            else
                carry += (x - t) + sum;
            sum = t;
        }
    };

    double origin = 0;
    uint64_t n = 0;
    double sumT = 0;
    double sumU = 0;
    Compensated sumTT, sumUU, sumTU;
};

// Least-squares slope of the input against the coordinate over a window of
// base metres around each frame of the input's non-zero span: a frame half
// the base ahead is not in the window, one half the base behind is. A frame
// is faulty when its window holds a faulty frame.
void SlidingRegressionSlope(VParameter& input, VParameter& output, const VAbsCoordData& coords,
                            double base);

// The input through the FFT filter of the kernel; output frame k + T/2 gets
// the filter's k-th point (T taps), as far as the output reaches. Nothing is
// checked but the lengths.
void ApplyFilter(const VParameter& input, VParameter& output, const VAbsCoordData& coords,
                 const boost::shared_ptr<VFIRFilter>& filter);

// sqrt(a² + b² + c²) and sqrt(a² + b²) per frame, faulty when any input is;
// nothing at all when an input is not loaded.
void Magnitude3(const VParameter& a, const VParameter& b, const VParameter& c,
                VParameter& output);
void Magnitude2(const VParameter& a, const VParameter& b, VParameter& output);

// Mean of the input over [x - base/2, x + base/2) around each frame's
// coordinate x. Fault bits are neither read nor written. True once computed.
bool CalcMovingMean(const VParameter& source, VParameter& target, const VAbsCoordData& coords,
                    double base);

// Mean of the input over a window whose length is the ANP base of the highest
// line speed at the frame (between two bases where the speed changes within
// 10 m), for the frames of the non-zero span but its last one. A window that
// reaches beyond the data gives 0. allCategories clear leaves the high-speed
// trains out of the highest speed. True once computed.
bool CalcAwma(VParameter& source, VParameter& target, const VAbsCoordData& coords,
              const VAprinfo& aprinfo, bool allCategories);

// 1 / the radius of the circle through the car's 17.4 m + 4.1 m chord for the
// versine in millimetres (1 / 50000 within ±1 mm), over the input's non-zero
// span, fault bits copied. True once computed.
bool InverseRadiusFromVersine(VParameter& input, VParameter& output);
