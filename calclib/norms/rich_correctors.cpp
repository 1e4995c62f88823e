/*
 * Computes the factor that scales the amplitude of an alignment wave. Correct is the common path:
 * it asks the virtual Factor, multiplies and rounds. The factor is a constant 1, a linear
 * interpolation over fixed length knots, or a norm divided by a palette curve chosen by degree and
 * speed. The knots are built on first use and the palette in the constructor; both are only read
 * afterwards.
 */
#include "calclib/norms/rich_correctors.h"

#include "baselib/geometry.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/norm_rows.h"

#include <cmath>
#include <limits>

namespace
{
struct VRichKnot
{
    double length;
    double coefficient;
};

const std::vector<VRichKnot>& RichCorrectionKnots()
{
    // Must stay in ascending length, since neighbours form the segments. The outer knots repeat
    // the coefficient beside them, which keeps both ends flat.
    static const std::vector<VRichKnot> knots = {
        {-NORM_MAX, 1 / 1.3}, {8, 1 / 1.3},   {10, 1 / 1.27}, {12, 1 / 1.18},
        {15, 1 / 0.94},       {20, 1 / 0.75}, {25, 1 / 0.71}, {30, 1 / 0.7},
        {35, 1 / 0.7},        {40, 1 / 0.7},  {60, 1 / 0.7},  {NORM_MAX, 1 / 0.7},
    };
    return knots;
}

VRichPaletCurve PaletCurve(double y10, double y20, double y40)
{
    return VRichPaletCurve{y10, y20, y40, false};
}

// The degree-2, 3 and 4 lower curves of each speed band, fastest first.
struct VRichPaletBand
{
    int32_t low, high;
    VRichPaletCurve lower[3];
};
} // namespace

double VRichCorrector::Correct(int64_t degree, const VSpeeds& speeds, double amplitude,
                               double length) const
{
    return RoundOverstepValue(Factor(degree, speeds, length) * amplitude);
}

double VRichCorrectorDefault::Factor(int64_t, const VSpeeds&, double) const
{
    return 1;
}

double VRichCorrectionTable::Coefficient(double length)
{
    const double x = std::fabs(length);
    const auto& knots = RichCorrectionKnots();
    // A length on a knot fits two segments and the first is taken; both give the knot's
    // coefficient. For 11 m the result lies midway between 1/1.27 and 1/1.18, about 0.817.
    for (size_t i = 1; i < knots.size(); ++i)
    {
        const VRichKnot& a = knots[i - 1];
        const VRichKnot& b = knots[i];
        if (a.length <= x && x <= b.length)
            return VLine(point_t{a.length, a.coefficient}, point_t{b.length, b.coefficient})
                .GetY(x);
    }
    return 0;
}

double VRichCorrectionTable::Factor(int64_t, const VSpeeds&, double length) const
{
    return Coefficient(length);
}

// Does not check the range, so callers test Contains first; past 40 m the last line would simply
// be extended. With 15.6, 11.8 and 15.6, both 15 m and 30 m give 13.7.
double VRichPaletCurve::Value(double length) const
{
    if (unbounded)
        return NORM_MAX;
    if (length <= 10)
        return y10;
    if (length <= 20)
        return y10 + (y20 - y10) * (length - 10) / 10;
    return y20 + (y40 - y20) * (length - 20) / 20;
}

VRichPalet::VRichPalet()
{
    const VRichPaletBand bands[] = {
        {121,
         250,
         {PaletCurve(15.6, 11.8, 15.6), PaletCurve(21.4, 13.4, 21), PaletCurve(29, 18.2, 29.4)}},
        {61,
         120,
         {PaletCurve(15.6, 11.8, 15.6), PaletCurve(29, 18.2, 29.4), PaletCurve(40.6, 25.4, 33.6)}},
        {41,
         60,
         {PaletCurve(21.4, 13.6, 21), PaletCurve(40.6, 25.4, 33.6), PaletCurve(46.4, 29, 42)}},
        {16,
         40,
         {PaletCurve(27.2, 15.6, 27.2), PaletCurve(46.4, 28.4, 42), PaletCurve(59.4, 36.4, 54.2)}},
        {0,
         15,
         {PaletCurve(29, 18.2, 29.4), PaletCurve(59.4, 36.4, 54.4), PaletCurve(75.4, 47, 75.2)}},
    };
    const VRichPaletCurve unbounded{0, 0, 0, true};
    // The upper curve of a degree is the lower curve of the next, so degrees meet without a gap;
    // degree 4 has no next and gets the unbounded curve.
    for (const VRichPaletBand& band : bands)
        for (int i = 0; i < 3; ++i)
            palette.push_back({2 + i, SpeedRange(band.low, true, band.high, true),
                               i < 2 ? band.lower[i + 1] : unbounded, band.lower[i]});
}

// The delegated constructor fills the palette first. Setting the optional then makes Factor pass
// the flag on to FindRichNorm.
VRichPalet::VRichPalet(bool instruction617) : VRichPalet()
{
    this->instruction617 = instruction617;
}

double VRichPalet::Factor(int64_t degree, const VSpeeds& speeds, double length) const
{
    const int32_t top = speeds.GetMaxSpeed();
    const double x = std::fabs(length);
    for (const VRichPaletEntry& entry : palette)
    {
        // The palette's bands compare speeds as plain numbers.
        const SpeedRange& s = entry.speeds;
        const bool inBand = ((s.lowIncluded && top == s.low) || s.low < top) &&
                            ((s.highIncluded && top == s.high) || top < s.high);
        if (entry.degree != degree || !inBand)
            continue;
        // Stopping is enough because the speed bands do not overlap, so no later entry can match
        // the same degree and speed.
        if (!entry.upper.Contains(x) || !entry.lower.Contains(x))
            break;
        // The norm only once a band applies: most candidates meet none (the
        // lowest degree has no band at all).
        const VInterval& norm = instruction617
                                    ? FindRichNorm(degree, speeds, length, *instruction617)
                                    : FindRichNorm(degree, speeds, length);
        // An amplitude on the lower curve is mapped to norm.begin: at speed 100, degree 2 and 20 m
        // the divisor is 11.8. The curves stay positive on (0, 40], so the division is never by
        // zero.
        return norm.begin / entry.lower.Value(x);
    }
    // Also reached for degrees other than 2 to 4 and for speeds below 0 or above 250.
    return std::numeric_limits<double>::quiet_NaN();
}
