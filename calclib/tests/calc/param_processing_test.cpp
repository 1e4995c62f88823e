// The frame routines against brute-force computations written here.
#include "calclib/calc/param_processing.h"

#include "baselib/fir_filter.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// A loaded parameter without faults. It also serves for outputs, where the given values show
// afterwards which frames were written.
VParameter PpParam(const std::vector<float>& values)
{
    VParameter p;
    p.Create(values.size(), 0, 0.0f);
    p.GetValues() = values;
    p.SetLoaded(true);
    return p;
}

VAbsCoordData PpCoords(const std::vector<double>& values)
{
    VAbsCoordData c;
    c.Create(values.size(), 0, 0.0);
    c.GetValues() = values;
    c.SetLoaded(true);
    return c;
}

// Coordinates from start with random steps in [lo, hi].
std::vector<double> PpUnevenCoords(size_t n, double start, double lo, double hi, unsigned seed)
{
    // A fixed seed keeps the coordinates the same from run to run. Equal bounds lo and hi give
    // even steps.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(lo, hi);
    std::vector<double> c(n);
    c[0] = start;
    for (size_t i = 1; i < n; ++i)
        c[i] = c[i - 1] + step(rng);
    return c;
}

std::vector<float> PpRandomValues(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-50, 50);
    std::vector<float> v(n);
    for (float& x : v)
        x = value(rng);
    return v;
}

// Least-squares slope of the frames m with lo <= m <= hi accepted by the
// predicate, about the window's own mean (no cancellation).
double PpDirectSlope(const std::vector<double>& t, const std::vector<float>& u,
                     const std::vector<size_t>& frames)
{
    // One frame has no spread in t, and the quotient below would be 0 / 0.
    if (frames.size() < 2)
        return 0;
    // Two passes: the means first, then the products of the differences from them. The differences
    // stay small even when t is around a million.
    long double mt = 0, mu = 0;
    for (size_t m : frames)
    {
        mt += t[m];
        mu += u[m];
    }
    mt /= frames.size();
    mu /= frames.size();
    long double stu = 0, stt = 0;
    for (size_t m : frames)
    {
        stu += (t[m] - mt) * (u[m] - mu);
        stt += (t[m] - mt) * (t[m] - mt);
    }
    return static_cast<double>(stu / stt);
}

// The float next to x away from zero, as a tolerance of one rounding.
double PpFloatUlp(double x)
{
    // The target 2 * f + 1, or 2 * f - 1 for negative f, lies beyond f on the side away from zero,
    // also for f = 0, where it is 1.
    const float f = static_cast<float>(x);
    return std::fabs(std::nextafter(f, 2 * f + (f >= 0 ? 1 : -1)) - f);
}

// Runs the call and expects a runtime_error whose text is the message followed by the place in the
// source. The line number may change, so it is only checked for being a number.
void PpExpectFault(const std::function<void()>& call, const std::string& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no error for " << message;
    }
    catch (const std::runtime_error& e)
    {
        // "<message> param_processing.cpp:<line>"
        const std::string text = e.what();
        const std::string head = message + " param_processing.cpp:";
        EXPECT_EQ(text.substr(0, head.size()), head);
        // Needed as well as the digit check, which an empty rest would also pass.
        EXPECT_GT(text.size(), head.size());
        EXPECT_EQ(text.find_first_not_of("0123456789", head.size()), std::string::npos) << text;
    }
}
} // namespace

TEST(SlidingRegressionSlope, MatchesDirectLeastSquaresAtUnevenSpacingFarAlongTheLine)
{
    // 1000 km along the line: the sums about 0 would lose the slope there.
    for (double start : {12.0, 1e6})
    {
        const size_t n = 600;
        const std::vector<double> t = PpUnevenCoords(n, start, 0.15, 0.4, 7);
        std::vector<float> u = PpRandomValues(n, 11);
        // Five zeros at either end shorten the non-zero span to frames 5 to 594.
        for (size_t i = 0; i < 5; ++i)
            u[i] = u[n - 1 - i] = 0;
        VParameter in = PpParam(u);
        in.GetCorrupt()->Set(300);
        VParameter out = PpParam(std::vector<float>(n, 7.0f));
        // All output frames start out faulty, so the calculation must clear the bit where the
        // window is free of faults and leave it alone outside the span.
        for (size_t i = 0; i < n; ++i)
            out.GetCorrupt()->Set(i);
        const double base = 20;

        SlidingRegressionSlope(in, out, PpCoords(t), base);

        for (size_t j = 0; j < n; ++j)
        {
            if (j < 5 || j >= n - 5)
            {
                EXPECT_EQ(out.GetValues()[j], 7.0f) << "outside the non-zero span " << j;
                EXPECT_TRUE(out.IsCorrupt(j)) << j;
                continue;
            }
            std::vector<size_t> window;
            bool faulty = false;
            // The window includes a frame exactly base / 2 behind and excludes one exactly base /
            // 2 ahead. It is cut off at the ends of the non-zero span, so the zeros never enter
            // the fit.
            for (size_t m = 5; m < n - 5; ++m)
                if (t[j] - t[m] <= base / 2 && t[m] - t[j] < base / 2)
                {
                    window.push_back(m);
                    // One faulty input frame makes every frame faulty whose window holds it.
                    faulty = faulty || m == 300;
                }
            const double ref = PpDirectSlope(t, u, window);
            // Allows one float rounding of the result plus a relative 1e-9 for the sums in double.
            EXPECT_NEAR(out.GetValues()[j], ref, 1e-9 * std::fabs(ref) + PpFloatUlp(ref))
                << start << " frame " << j;
            EXPECT_EQ(out.IsCorrupt(j), faulty) << start << " frame " << j;
        }
    }
}

TEST(SlidingRegressionSlope, LinearDataAndWindowsOfOneFrame)
{
    const size_t n = 200;
    std::vector<double> t(n);
    std::vector<float> u(n);
    for (size_t i = 0; i < n; ++i)
    {
        t[i] = 500 + 0.25 * static_cast<double>(i);
        // The values are 3 + 0.125 * i, which float holds exactly, so each window, even a cut one
        // at the ends, must give the slope 0.5.
        u[i] = static_cast<float>(3 + 0.5 * (t[i] - 500));
    }
    VParameter in = PpParam(u);
    VParameter out = PpParam(std::vector<float>(n, 0.0f));
    SlidingRegressionSlope(in, out, PpCoords(t), 10);
    for (size_t j = 0; j < n; ++j)
        EXPECT_FLOAT_EQ(out.GetValues()[j], 0.5f) << j;

    // A window narrower than the spacing holds the frame alone.
    VParameter single = PpParam(std::vector<float>(n, 9.0f));
    // Half the base is 0.1 and the spacing 0.25, so no neighbour falls into the window. The slope
    // must then be written as 0, not left at 9.
    SlidingRegressionSlope(in, single, PpCoords(t), 0.2);
    for (size_t j = 0; j < n; ++j)
        EXPECT_EQ(single.GetValues()[j], 0.0f) << j;
}

TEST(CalcMovingMean, MatchesTheHalfOpenWindowAroundEachFrame)
{
    for (const bool even : {true, false})
    {
        const size_t n = 300;
        std::vector<double> t(n);
        for (size_t i = 0; i < n; ++i)
            t[i] = 40 + static_cast<double>(i);
        // Uneven steps make the number of frames vary from window to window, which a fixed count
        // would get wrong.
        if (!even)
            t = PpUnevenCoords(n, 40, 0.2, 1.7, 3);
        const std::vector<float> u = PpRandomValues(n, 5);
        VParameter out = PpParam(std::vector<float>(n, 0.0f));
        const double base = 8;

        EXPECT_TRUE(CalcMovingMean(PpParam(u), out, PpCoords(t), base));

        for (size_t k = 0; k < n; ++k)
        {
            double sum = 0;
            int count = 0;
            // With even steps the frame at 100 averages the eight frames from 96 to 103. Near the
            // ends of the data the window holds fewer frames, and the sum is divided by that
            // smaller count.
            for (size_t m = 0; m < n; ++m)
                if (t[m] >= t[k] - base / 2 && t[m] < t[k] + base / 2)
                {
                    sum += u[m];
                    ++count;
                }
            EXPECT_NEAR(out.GetValues()[k], sum / count, 1e-5) << even << " frame " << k;
        }
    }
}

TEST(CalcAwma, MeanOverTheSpeedBaseWithBlendedLengthsWhereTheSpeedChanges)
{
    // 50 km/h (base 30) before 200 m, 100 km/h (base 50) after, a high-speed
    // 200 km/h after 300 m that only the all-categories flag sees.
    VAprinfo aprinfo;
    auto add = [&](double base, double end, const VSpeeds& spd)
    {
        VAprinfoSpeedRecord r;
        r.base = base;
        r.end = end;
        r.spd = spd;
        aprinfo.speedList.Add(r);
    };
    // Both changes of speed lie well inside the ride and 100 m apart, so a stretch of 20 m around
    // a frame never meets two of them.
    add(0, 200, VSpeeds(50, 50));
    add(200, 300, VSpeeds(100, 100));
    add(300, 1000, VSpeeds(100, 100, 100, 200));
    // The expected window length: 70 above a speed of 140, 50 above 60 and otherwise 30. Without
    // the flag the speed 200 after 300 m is not seen, and 100 continues to apply.
    auto refBase = [&](double x, bool all)
    {
        const int v = x < 200 ? 50 : (x < 300 || !all ? 100 : 200);
        return v > 140 ? 70.0 : (v > 60 ? 50.0 : 30.0);
    };

    const size_t n = 400;
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = static_cast<double>(i);
    std::vector<float> u = PpRandomValues(n, 9);
    // Zeros at both ends limit the non-zero span to frames 1 to n - 2.
    u[0] = u[n - 1] = 0;
    const size_t faultAt = 120;

    for (const bool all : {false, true})
    {
        VParameter in = PpParam(u);
        in.GetCorrupt()->Set(faultAt);
        VParameter out = PpParam(std::vector<float>(n, 7.0f));

        EXPECT_TRUE(CalcAwma(in, out, PpCoords(t), aprinfo, all));

        EXPECT_EQ(out.GetValues()[n - 2], 7.0f) << "the last non-zero frame is not computed";
        EXPECT_EQ(out.GetValues()[0], 7.0f);
        bool sawBlend = false;
        for (size_t f = 1; f + 2 < n; ++f)
        {
            const double d = t[f];
            double length = refBase(d, all);
            // Where the length differs 10 m before and after the frame, it is replaced by the mean
            // over 21 places 1 m apart. At 200 m ten of them give 30 and eleven give 50, so the
            // length is 850 / 21, about 40.5.
            if (refBase(d - 10, all) != refBase(d + 10, all))
            {
                double sum = 0;
                int count = 0;
                for (int s = -10; s <= 10; ++s, ++count)
                    sum += refBase(d + s, all);
                length = sum / count;
                sawBlend = sawBlend || std::fabs(length - 40) < 1;
            }
            // Window ends between two frames may take either.
            const double lo = d - length / 2;
            const double hi = d + length / 2;
            // A window reaching past the data is not shortened but gives 0: at 10 m the length 30
            // would begin at -5.
            if (lo < t.front() || hi > t.back())
            {
                EXPECT_EQ(out.GetValues()[f], 0.0f) << "beyond the data " << f;
                continue;
            }
            bool matched = false;
            bool faultyMatch = false;
            // At 200 m the window runs from about 179.8 to 220.2, so it may begin at frame 179 or
            // 180 and end at 220 or 221. The result has to match one of these four ranges.
            for (double a : {std::floor(lo), std::ceil(lo)})
                for (double b : {std::floor(hi), std::ceil(hi)})
                {
                    const size_t ma = static_cast<size_t>(a);
                    const size_t mb = static_cast<size_t>(b);
                    // A range leaving the non-zero span (frames 1 to n - 2) means 0.
                    double mean = 0;
                    if (ma >= 1 && mb <= n - 2)
                    {
                        double sum = 0;
                        for (size_t m = ma; m <= mb; ++m)
                            sum += u[m];
                        mean = sum / static_cast<double>(mb - ma + 1);
                    }
                    if (std::fabs(out.GetValues()[f] - mean) < 1e-4)
                    {
                        matched = true;
                        // The fault bit must agree for a range that also gives the value, not for
                        // just any of the four.
                        faultyMatch = faultyMatch || (ma <= faultAt && faultAt <= mb) ==
                                                         out.IsCorrupt(f);
                    }
                }
            EXPECT_TRUE(matched) << all << " frame " << f << " length " << length;
            EXPECT_TRUE(faultyMatch) << all << " frame " << f;
        }
        // Without a blended length near 40 the loop would have tested the plain lengths only.
        EXPECT_TRUE(sawBlend);
    }
}

// The window ends are exactly the frames the coordinate series' own search
// answers, also where a window end falls between two frames or onto
// repeated coordinates. The input is the ramp 1, 2, 3, ..., so each mean is
// (a + b + 2) / 2, exact in float, and shows a window end one frame off.
TEST(CalcAwma, WindowEndsAreTheFramesTheCoordinateSearchFinds)
{
    const size_t n = 3000;
    std::vector<double> standing = PpUnevenCoords(n, 500, 0.2, 0.3, 4);
    // Every seventh frame loses its distance to the one before, and all later frames move up by
    // the same amount, so the other spacings stay as they were.
    for (size_t i = 7; i < n; i += 7)
    {
        const double step = standing[i] - standing[i - 1];
        for (size_t k = i; k < n; ++k)
            standing[k] -= step; // frame i stands where frame i - 1 does
    }
    struct Ride
    {
        const char* what;
        std::vector<double> coords;
    };
    const Ride rides[] = {
        {"even quarter metres", PpUnevenCoords(n, 1000, 0.25, 0.25, 1)},
        {"even tenths", PpUnevenCoords(n, 3.3, 0.1, 0.1, 1)},
        {"uneven", PpUnevenCoords(n, 0, 0.05, 0.5, 2)},
        {"slowing down", [&] {
             // The spacing shrinks from 30 m at the start to about 0.27 m at the end, so the
             // number of frames per window grows along the ride.
             std::vector<double> c(n);
             for (size_t i = 0; i < n; ++i)
                 c[i] = 30 * std::sqrt(static_cast<double>(i));
             return c;
         }()},
        {"standing frames", standing},
    };
    // 50 km/h everywhere (a window of 30 m), in records of 37 m.
    VAprinfo aprinfo;
    // The records run from -37 m to 3700 m and so cover every ride, including windows that begin
    // before 0. All have the same speed, so passing from one record to the next must not change
    // the window.
    for (int k = -1; k < 100; ++k)
    {
        VAprinfoSpeedRecord r;
        r.base = 37.0 * k;
        r.end = r.base + 37;
        r.spd = VSpeeds(50, 50);
        aprinfo.speedList.Add(r);
    }
    std::vector<float> ramp(n);
    for (size_t i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(i + 1);

    for (const Ride& ride : rides)
    {
        const VAbsCoordData coords = PpCoords(ride.coords);
        VParameter in = PpParam(ramp);
        VParameter out = PpParam(std::vector<float>(n, -1.0f));
        ASSERT_TRUE(CalcAwma(in, out, coords, aprinfo, true)) << ride.what;
        int64_t inside = 0;
        // The last frame is left out, as it is not computed.
        for (size_t f = 0; f + 1 < n; ++f)
        {
            const double d = ride.coords[f];
            const int64_t a = coords.FindIndex(d - 15, false);
            const int64_t b = coords.FindIndex(d + 15, false);
            float expected = 0;
            // A search that finds no frame gives a negative index. Such a window, or one of a
            // single frame, is expected to be 0.
            if (a >= 0 && b > a)
            {
                // For a = 10 and b = 12 the ramp holds 11, 12 and 13, and the mean is 24 / 2 = 12.
                expected = static_cast<float>(a + b + 2) / 2;
                ++inside;
            }
            ASSERT_EQ(out.GetValues()[f], expected) << ride.what << " frame " << f;
        }
        // Ensures that real means were compared and not mostly zeros.
        EXPECT_GT(inside, 1000) << ride.what;
    }
}

TEST(ApplyFilter, MatchesDirectConvolutionAlignedByHalfTheKernel)
{
    const size_t n = 2000;
    const std::vector<double> t = PpUnevenCoords(n, 0, 0.25, 0.25, 1);
    const std::vector<float> u = PpRandomValues(n, 13);
    auto filter = boost::make_shared<VBandPassSinc>(0.25 / 9, 0.25 / 6);
    const std::deque<double>& h = filter->GetCoefficients();
    const size_t taps = h.size();
    // Far outside the input range of -50 to 50, so it marks the frames that the filter did not
    // write.
    const float unwritten = 12345.0f;
    VParameter out = PpParam(std::vector<float>(n, unwritten));

    ApplyFilter(PpParam(u), out, PpCoords(t), filter);

    size_t written = 0;
    for (size_t o = 0; o < n; ++o)
    {
        if (out.GetValues()[o] == unwritten)
        {
            // Unwritten frames may only come in the first half kernel or after the written block.
            // Any other one means a hole or a late start.
            EXPECT_TRUE(o < taps / 2 || written > 0) << "a gap at " << o;
            continue;
        }
        ASSERT_GE(o, taps / 2);
        // The first coefficient applies to the frame half a kernel before the output frame. With
        // 101 coefficients, say, output frame 50 would combine input frames 0 to 100.
        const size_t k = o - taps / 2;
        // A value is written only where the whole kernel fits into the input; nothing is padded.
        ASSERT_LE(k + taps, n);
        double ref = 0;
        for (size_t i = 0; i < taps; ++i)
            ref += h[i] * u[k + i];
        EXPECT_NEAR(out.GetValues()[o], ref, 1e-6 + 1e-6 * std::fabs(ref)) << o;
        ++written;
    }
    // The loop would also pass if almost nothing had been written.
    EXPECT_GT(written, n / 2);

    // An output shorter than the filter's delivery is not written past.
    VParameter shortOut = PpParam(std::vector<float>(taps / 2 + 3, unwritten));
    // Only three frames remain after the first half kernel. The last one must be filled, and the
    // size must stay as it was.
    ApplyFilter(PpParam(u), shortOut, PpCoords(t), filter);
    EXPECT_EQ(shortOut.GetCount(), taps / 2 + 3);
    EXPECT_NE(shortOut.GetValues().back(), unwritten);
}

TEST(InverseRadiusFromVersine, MatchesTheCircleThroughTheChord)
{
    // The zeros at both ends are outside the non-zero span and keep the 3 in the output. The next
    // three values lie just below 1 in size, the others well above it.
    const std::vector<float> versines = {0, 0.5f, -0.999f, 0.999f, 12, -35, 80, 250, 0};
    VParameter in = PpParam(versines);
    in.GetCorrupt()->Set(5);
    VParameter out = PpParam(std::vector<float>(versines.size(), 3.0f));

    EXPECT_TRUE(InverseRadiusFromVersine(in, out));

    EXPECT_EQ(out.GetValues().front(), 3.0f);
    EXPECT_EQ(out.GetValues().back(), 3.0f);
    for (size_t i = 1; i + 1 < versines.size(); ++i)
    {
        const double v = versines[i] / 1000.0;
        // Values smaller than 1 in size stand for a radius of 50000, positive even for -0.999.
        double ref = 1.0 / 50000;
        if (std::fabs(versines[i]) >= 1)
        {
            // Circumcircle of (0, 0), (17.4, v), (21.5, 0).
            const double ax = 0, ay = 0, bx = 17.4, by = v, cx = 21.5, cy = 0;
            // The reference computes the centre of the circle through the three points and its
            // distance from the first one, independently of any formula for versines. A value of
            // 12 gives a radius of about 2972; the inverse takes the sign of the versine.
            const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
            const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                               (cx * cx + cy * cy) * (ay - by)) /
                              d;
            const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                               (cx * cx + cy * cy) * (bx - ax)) /
                              d;
            ref = (v < 0 ? -1 : 1) / std::hypot(ux - ax, uy - ay);
        }
        // The tolerance is relative, because the results range from 0.00002 upwards.
        EXPECT_NEAR(out.GetValues()[i], ref, 1e-6 * std::fabs(ref)) << versines[i];
        // The fault stays on its own frame, as no window is involved.
        EXPECT_EQ(out.IsCorrupt(i), i == 5) << i;
    }
}

TEST(Magnitudes, CombineComponentsAndFaults)
{
    // Frames with whole-number results: 3, 4, 12 give 5 and 13, and -2, 3, 6 give 7, which also
    // shows that signs drop out.
    VParameter a = PpParam({3, 0, -2, 1});
    VParameter b = PpParam({4, 0, 3, 2});
    VParameter c = PpParam({12, 5, 6, 2});
    // The fault in b must reach both results, the one in c only the magnitude of three components.
    b.GetCorrupt()->Set(1);
    c.GetCorrupt()->Set(2);
    VParameter two = PpParam(std::vector<float>(4, 0));
    VParameter three = PpParam(std::vector<float>(4, 0));

    Magnitude2(a, b, two);
    Magnitude3(a, b, c, three);

    const std::vector<float> expect2 = {5, 0, std::sqrt(13.0f), std::sqrt(5.0f)};
    const std::vector<float> expect3 = {13, 5, 7, 3};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(two.GetValues()[i], expect2[i]) << i;
        EXPECT_FLOAT_EQ(three.GetValues()[i], expect3[i]) << i;
        EXPECT_EQ(two.IsCorrupt(i), i == 1) << i;
        EXPECT_EQ(three.IsCorrupt(i), i == 1 || i == 2) << i;
    }

    // An input not loaded: nothing done, nothing raised, even with a size
    // that would not fit.
    VParameter unloaded;
    // One frame against four would raise the size error if the sizes were checked before the
    // loaded state. These two functions return quietly here, while the others raise an error for
    // an input that is not loaded.
    VParameter untouched = PpParam({8});
    Magnitude2(a, unloaded, untouched);
    Magnitude3(unloaded, b, c, untouched);
    EXPECT_EQ(untouched.GetValues()[0], 8.0f);
}

TEST(ParamProcessing, MissingInputsAndSizeMismatchesRaiseBeforeWriting)
{
    const std::string notLoaded =
        "Не удалось выполнить расчет параметра. Исходные данные не загружены.";
    const std::string sizes = "Не удалось выполнить расчет параметра. Не совпадают размеры "
                              "входного и выходного массивов.";
    VParameter unloaded;
    // Three frames, the same as the output, so only the missing loaded state can raise the error.
    unloaded.Create(3, 0, 1.0f);
    unloaded.SetLoaded(false);
    VParameter in = PpParam({1, 2, 3});
    VParameter out = PpParam({7, 7, 7});
    VParameter outShort = PpParam({7, 7});
    VAbsCoordData coords = PpCoords({0, 1, 2});
    VAbsCoordData noCoords;
    VAprinfo aprinfo;

    // Each call refers to the shared parameters, not to copies, so a write in any case would be
    // seen in the checks below.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const std::string& message;
    };
    const Case cases[] = {
        {"slope, input", [&] { SlidingRegressionSlope(unloaded, out, coords, 10); }, notLoaded},
        {"slope, size", [&] { SlidingRegressionSlope(in, outShort, coords, 10); }, sizes},
        {"mean, input", [&] { CalcMovingMean(unloaded, out, coords, 10); }, notLoaded},
        {"mean, coordinates", [&] { CalcMovingMean(in, out, noCoords, 10); }, notLoaded},
        {"mean, size", [&] { CalcMovingMean(in, outShort, coords, 10); }, sizes},
        {"awma, input", [&] { CalcAwma(unloaded, out, coords, aprinfo, true); }, notLoaded},
        {"awma, size", [&] { CalcAwma(in, outShort, coords, aprinfo, true); }, sizes},
        {"radius, input", [&] { InverseRadiusFromVersine(unloaded, out); }, notLoaded},
        {"radius, size", [&] { InverseRadiusFromVersine(in, outShort); }, sizes},
        {"magnitude, size", [&] { Magnitude2(in, in, outShort); }, sizes},
        {"magnitude3, size", [&] { Magnitude3(in, in, in, outShort); }, sizes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PpExpectFault(c.call, c.message);
        // The outputs must still hold their 7s: the checks come before the first write, also where
        // the output is shorter than the input.
        EXPECT_EQ(out.GetValues(), (std::vector<float>{7, 7, 7}));
        EXPECT_EQ(outShort.GetValues(), (std::vector<float>{7, 7}));
    }
}

TEST(ParamProcessing, MeanRowsOfTheDataSetUseTheMovingMean)
{
    // The options have to exist before the data set reads the ride and the base is looked up.
    dsfix::ProgramOptions();
    // LEVEL is 1, 2, 3, ... on frames 1 m apart.
    dsfix::RideFile ride(120);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);

    // The mean level comes out of the data set's own loading, so this also covers the choice of
    // input and base for parameter 78.
    ASSERT_TRUE(ds.Load(78)) << ds.message;

    // Taken from the option, so the test holds for whatever base is set.
    const double half = MEAN_PARAMETER_BASE::Instance().value / 2;
    const std::vector<float>& mean = ds.GetParameter(78).GetValues();
    ASSERT_EQ(mean.size(), 120u);
    for (size_t k = 0; k < mean.size(); ++k)
    {
        double sum = 0;
        int count = 0;
        for (size_t m = 0; m < mean.size(); ++m)
            if (double(m) >= double(k) - half && double(m) < double(k) + half)
            {
                // The level at frame m is m + 1. With a half base of 4, for example, frame 0 would
                // average the frames 0 to 3 and expect 2.5.
                sum += 1.0 + double(m);
                ++count;
            }
        EXPECT_NEAR(mean[k], sum / count, 1e-4) << k;
    }
}
