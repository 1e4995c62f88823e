// Km and picket statistics of a ride: every field against a plain
// frame-by-frame computation written here, the window and class bounds, the
// log lines, and the statistics through the data set.
#include "calclib/dataset/ride_statistics.h"

#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double StatTestPi = std::numbers::pi;

// Which parts of the synthetic ride exist.
struct RideShape
{
    // By default 2000 m at 0.25 m, which makes 8001 frames. A shorter ride keeps the same a-priori
    // kms, so some pickets or a whole km may lie outside the frames.
    double from = 0;
    double to = 2000;
    double step = 0.25;
    // When false, the four cant and tilt channels are left without data and so not loaded; ballast
    // does the same for its two.
    bool cant = true;
    bool ballast = true;
    bool allCorrupt = false;
};

// Deterministic noise in [-0.5, 0.5).
double Noise(uint64_t i, uint64_t salt)
{
    // The value depends on frame and salt alone, so each run sees the same ride, and the salt
    // gives each channel its own sequence. The unsigned products may wrap, which is well defined.
    // The last step maps 0..9999 to -0.5..0.4999.
    uint64_t x = i * 6364136223846793005ull + salt * 1442695040888963407ull + 1;
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 32;
    return static_cast<double>(x % 10000) / 10000.0 - 0.5;
}

// Lays the pickets end to end from base and numbers them from 1; the km ends where its last picket
// does. Base -50 with lengths 50, 100, 5 and 845 gives [-50, 0], [0, 100], [100, 105] and [105,
// 950].
VAprinfoKmRecord MakeKm(int32_t number, double base, std::vector<double> pickets)
{
    VAprinfoKmRecord km;
    km.km = number;
    km.base = base;
    double at = base;
    int32_t pk = 1;
    for (double len : pickets)
    {
        VAprinfoPkRecord p;
        p.km = number;
        p.pk = pk++;
        p.len = static_cast<float>(len);
        p.base = at;
        p.end = at + len;
        km.pk.push_back(p);
        at += len;
    }
    km.end = at;
    km.len = static_cast<float>(at - base);
    return km;
}

// Two kms of ten 100 m pickets over [0, 2000], one switch at [300, 340),
// a sideway over [1500, 1550], plan elements of kinds 4, 5 and 3, and
// every channel with its own waves, noise and corrupt frames.
struct Ride
{
    VAprinfo aprinfo;
    VAbsCoordData coord;
    VParameter level, zline, pitLeft, pitRight, width, richLeft, richRight;
    VParameter cantLeft, cantRight, tiltLeft, tiltRight, ballastLeft, ballastRight;
    VPlanElemList plan;
    VSidewayList sideways;

    explicit Ride(const RideShape& shape = {})
    {
        // Nothing is read from a file here, so the loaded flag is set by hand; without it the
        // statistics refuse the ride.
        aprinfo.isLoaded = true;
        aprinfo.absCoordBase = 0;
        aprinfo.absCoordEnd = 2000;
        aprinfo.kmList.Add(MakeKm(1, 0, std::vector<double>(10, 100.0)));
        aprinfo.kmList.Add(MakeKm(2, 1000, std::vector<double>(10, 100.0)));
        VAprinfoSwitchRecord sw;
        sw.base = 300;
        sw.end = 340;
        sw.isThere = true;
        aprinfo.switchList.Add(sw);

        // Both ends are frames, hence the + 1: 2000 / 0.25 = 8000 steps make 8001 frames. Rounding
        // keeps a quotient that falls just below a whole number from losing a frame.
        const uint64_t n = static_cast<uint64_t>(std::llround((shape.to - shape.from) / shape.step)) + 1;
        coord.Create(n, 0, 0.0);
        for (uint64_t i = 0; i < n; ++i)
            coord.GetItem(i) = shape.from + shape.step * static_cast<double>(i);
        auto fill = [&](VParameter& p, auto f, uint64_t corruptEvery)
        {
            p.Create(n, 0, 0.0f);
            for (uint64_t i = 0; i < n; ++i)
            {
                p.GetItem(i) = static_cast<float>(f(coord.GetItem(i), i));
                // A corruptEvery of 0 marks nothing and is tested before the division by it. With
                // 41 the corrupt frames are 3, 44, 85 and so on, and allCorrupt marks each frame
                // whatever the number.
                if (shape.allCorrupt || (corruptEvery && i % corruptEvery == 3))
                    p.GetCorrupt()->Set(i);
            }
        };
        auto wave = [](double x, double period) { return std::sin(2 * StatTestPi * x / period); };
        fill(level, [&](double x, uint64_t i) { return 12 * wave(x, 170) + 3 * Noise(i, 1); }, 41);
        fill(zline, [](double x, uint64_t) { return 0.004 * x - 2; }, 0);
        fill(pitLeft, [&](double x, uint64_t i) { return 3 * wave(x, 23) + Noise(i, 2); }, 13);
        fill(pitRight, [&](double x, uint64_t i) { return 2 * wave(x, 31) + Noise(i, 3); }, 0);
        fill(width, [&](double x, uint64_t i) { return 1520 + 4 * wave(x, 400) + Noise(i, 4); }, 0);
        fill(richLeft, [&](double x, uint64_t i) { return 5 * wave(x, 57) + Noise(i, 5); }, 29);
        fill(richRight, [&](double x, uint64_t i) { return 4 * wave(x, 61) + Noise(i, 6); }, 0);
        // These stretches lie in one piece, unlike the scattered corrupt frames above: 21 frames
        // of the zero line and 81 of the width at the default step. The values stay in place, so
        // code that ignores the marks gives other results.
        for (uint64_t i = 0; i < n; ++i)
        {
            const double x = coord.GetItem(i);
            // The zero line has a faulty stretch, the width a longer one.
            if (x >= 1300 && x <= 1305)
                zline.GetCorrupt()->Set(i);
            if (x >= 700 && x <= 720)
                width.GetCorrupt()->Set(i);
        }
        if (shape.cant)
        {
            // The left cant runs from about -0.5 to 12.5 and the right from 0 to 10, so both pass
            // through all five classes, whose bounds lie near 1.64, 3.23, 6.67 and 9.09.
            fill(cantLeft, [&](double x, uint64_t i) { return 6 + 6 * wave(x, 90) + Noise(i, 7); },
                 17);
            fill(cantRight, [&](double x, uint64_t) { return 5 + 5 * wave(x, 75); }, 0);
            fill(tiltLeft, [&](double x, uint64_t i) { return 2 + wave(x, 40) + Noise(i, 8); }, 0);
            fill(tiltRight, [&](double x, uint64_t) { return 2 + wave(x, 45); }, 23);
        }
        if (shape.ballast)
        {
            // The wave reaches beyond 400 on both sides, so valid and invalid stretches alternate.
            // The right side stays between 150 and 450 and crosses the upper bound alone.
            auto ballast = [&](double x, uint64_t i)
            {
                // Exactly 400 and -400 now and then: not valid values.
                if (i % 97 == 5)
                    return 400.0;
                if (i % 101 == 7)
                    return -400.0;
                return 450 * wave(x, 130) + 20 * Noise(i, 9);
            };
            fill(ballastLeft, ballast, 19);
            fill(ballastRight, [&](double x, uint64_t) { return 300 + 150 * wave(x, 210); },
                 0);
        }

        auto element = [&](double a, double b, int32_t kind)
        {
            VPlanElement e;
            e.absFirst = a;
            e.absLast = b;
            e.kind = kind;
            plan.AddItem(e);
        };
        // Kinds 4 and 5 count as curves, one in each km. The element of kind 3 lies in the first
        // km and must not add to its curve samples.
        element(600, 700, 4);
        element(800, 900, 3);
        element(1200, 1260, 5);
        plan.SetLoaded(true);
        VSideway s;
        // A sideway is given in frames, so the coordinates must be filled first: 1500 m is frame
        // 6000 and 1550 m frame 6200. In a ride that ends before 1500 m both fall on the last
        // frame, and the sideway then covers that one frame.
        s.first = FrameAt(1500);
        s.last = FrameAt(1550);
        s.kind = 1;
        sideways.AddItem(s);
        sideways.SetLoaded(true);
    }

    // The frame at x: the first or last frame beyond the ends, else the
    // frame at x or the one before.
    uint64_t FrameAt(double x) const
    {
        // Walks the ascending coordinates one by one. With frames 0.25 m apart 10.3 gives frame 41
        // at 10.25 m, a coordinate that a frame hits exactly gives that frame, and -50 gives frame
        // 0.
        const uint64_t n = coord.GetCount();
        if (x <= coord.GetItem(0))
            return 0;
        if (x >= coord.GetItem(n - 1))
            return n - 1;
        uint64_t k = 0;
        while (k + 1 < n && coord.GetItem(k + 1) <= x)
            ++k;
        return k;
    }

    bool Load(VStatistics& s) const
    {
        // Most of the arguments share one type, so the compiler does not notice two channels that
        // change places; the order has to follow the declaration of VStatistics::Load.
        return s.Load(aprinfo, coord, level, zline, pitLeft, pitRight, width, richLeft, richRight,
                      cantLeft, cantRight, tiltLeft, tiltRight, ballastLeft, ballastRight, plan,
                      sideways);
    }
};

// The range is half-open: with the switch at [300, 340) a frame at 300 m is on it and one at 340 m
// is not. Switches not marked as there are passed over.
bool OnSwitch(const Ride& r, double x)
{
    for (const VAprinfoSwitchRecord& s : r.aprinfo.switchList)
        if (s.isThere && s.base <= x && x < s.end)
            return true;
    return false;
}

// Compares frame numbers, not metres, and counts both ends as inside. Sideways of a kind other
// than 1 are passed over.
bool OnSideway(const Ride& r, uint64_t i)
{
    for (const VSideway& s : r.sideways.GetItems())
        if (s.kind == 1 && s.first <= i && i <= s.last)
            return true;
    return false;
}

// The statistics written out plainly: every window and range walked frame by
// frame.
struct Expected
{
    // Holds the pickets with at least one valid window, while kms takes each km that meets the
    // ride, even one without any window.
    std::vector<VStatData> pickets;
    std::vector<VStatData> kms;
};

struct MeanSd
{
    // With a count of 0 the mean and deviation stay 0, and callers look at the count to tell this
    // from a real zero.
    uint64_t count = 0;
    double mean = 0;
    double sd = 0;
};

// Takes the frames a to b, both included, that ok accepts: one pass for the mean, a second for the
// squares. The deviation divides by the count, not by one less: values 1 and 3 give mean 2 and
// deviation 1.
template <class Usable, class Value> MeanSd PlainMeanSd(uint64_t a, uint64_t b, Usable ok, Value v)
{
    MeanSd m;
    double sum = 0;
    for (uint64_t i = a; i <= b; ++i)
        if (ok(i))
        {
            sum += v(i);
            ++m.count;
        }
    if (m.count == 0)
        return m;
    m.mean = sum / m.count;
    double sq = 0;
    for (uint64_t i = a; i <= b; ++i)
        if (ok(i))
            sq += (v(i) - m.mean) * (v(i) - m.mean);
    m.sd = std::sqrt(sq / m.count);
    return m;
}

// Gives the share of each cant class in per cent of the frames counted. A channel that is not
// loaded, or a range of a single frame, leaves all five at 0.
void PlainClasses(const Ride& r, const VParameter& p, uint64_t a, uint64_t b, bool km,
                  float (&out)[5])
{
    for (float& v : out)
        v = 0;
    if (!p.IsLoaded() || a >= b)
        return;
    // About 1.639, 3.226, 6.667 and 9.091.
    const double bounds[] = {100.0 / 61, 100.0 / 31, 100.0 / 15, 100.0 / 11};
    uint64_t used = 0;
    uint64_t in[5] = {};
    for (uint64_t i = a; i <= b; ++i)
    {
        // Switch frames are left out for pickets and kms alike, sideway frames for kms alone.
        if (p.IsCorrupt(i) || OnSwitch(r, r.coord.GetItem(i)) || (km && OnSideway(r, i)))
            continue;
        // The frame is counted before its class is looked for. NaN fails each comparison below, so
        // it belongs to no class but still enlarges the divisor, and the shares then add up to
        // less than 100.
        ++used;
        const double v = p.GetItem(i);
        // A value equal to one of the first two bounds goes to the class above, one equal to
        // either of the last two stays in the class below. For example 2.0 falls in the second
        // class and 5.0 in the third.
        if (v < bounds[0])
            ++in[0];
        else if (v < bounds[1])
            ++in[1];
        else if (v <= bounds[2])
            ++in[2];
        else if (v <= bounds[3])
            ++in[3];
        else if (v > bounds[3])
            ++in[4];
    }
    for (int c = 0; c < 5 && used > 0; ++c)
        out[c] = static_cast<float>(100.0 * in[c] / used);
}

// Computes the same records as VStatistics from the definitions, without running sums. With
// experiment set, the level smoothed over its surroundings takes the place of the plain level in
// the level-to-zero terms, and the quality index weighs them differently.
Expected Plain(const Ride& r, bool experiment)
{
    const uint64_t n = r.coord.GetCount();
    auto c = [&](uint64_t i) { return r.coord.GetItem(i); };
    // m is the mean level within 24 m to each side of a frame, and hasM tells whether any usable
    // frame was there. At 0.25 m the full range is 96 frames each way plus the frame itself, 193
    // in all.
    std::vector<double> m(n, 0);
    std::vector<bool> hasM(n, false);
    for (uint64_t k = 0; k < n; ++k)
    {
        double sum = 0;
        uint64_t count = 0;
        // The fixtures' frames lie at least 0.1 m apart: 24 m is within 240.
        const uint64_t from = k > 240 ? k - 240 : 0;
        for (uint64_t j = from; j < n && j <= k + 240; ++j)
            if (std::fabs(c(j) - c(k)) <= 24 && !r.level.IsCorrupt(j))
            {
                sum += r.level.GetItem(j);
                ++count;
            }
        // The range may have no usable level; m is then 0, and hasM keeps this 0 out of the
        // deviations below.
        hasM[k] = count > 0;
        m[k] = count ? sum / count : 0;
    }
    auto L = [&](uint64_t i) { return static_cast<double>(r.level.GetItem(i)); };
    auto Z = [&](uint64_t i) { return static_cast<double>(r.zline.GetItem(i)); };
    // Three deviations are used: d1 is the level against the zero line, d2 the level against its
    // own mean, d3 that mean against the zero line. Each has a partner that tells which frames are
    // usable.
    auto d1 = [&](uint64_t i) { return (experiment ? m[i] : L(i)) - Z(i); };
    // In the experiment a frame whose own level is corrupt still counts as long as its
    // surroundings gave a mean; d1 is then the same as d3.
    auto d1ok = [&](uint64_t i)
    { return (experiment ? hasM[i] : !r.level.IsCorrupt(i)) && !r.zline.IsCorrupt(i); };
    auto d2 = [&](uint64_t i) { return L(i) - m[i]; };
    auto d2ok = [&](uint64_t i) { return !r.level.IsCorrupt(i) && hasM[i]; };
    auto d3 = [&](uint64_t i) { return m[i] - Z(i); };
    auto d3ok = [&](uint64_t i) { return hasM[i] && !r.zline.IsCorrupt(i); };
    // Wraps a channel as the pair that PlainMeanSd takes, first the test for usable frames, then
    // the value. Both refer to the channel and do not copy it.
    auto of = [](const VParameter& p)
    {
        return std::make_pair([&p](uint64_t i) { return !p.IsCorrupt(i); },
                              [&p](uint64_t i) { return static_cast<double>(p.GetItem(i)); });
    };
    // One missing channel of the four turns off all cant and tilt means, while the cant classes
    // further down ask each channel for itself.
    const bool hasCant = r.cantLeft.IsLoaded() && r.cantRight.IsLoaded() &&
                         r.tiltLeft.IsLoaded() && r.tiltRight.IsLoaded();

    Expected e;
    for (const VAprinfoKmRecord& km : r.aprinfo.kmList)
    {
        // A km wholly before or after the ride gives no record. One that just touches the first or
        // last frame is kept.
        if (km.end < c(0) || km.base > c(n - 1))
            continue;
        VStatData kr;
        kr.start = km.base;
        kr.end = km.end;
        kr.startCoord = r.aprinfo.GetRealCoord(km.base);
        kr.endCoord = r.aprinfo.GetRealCoord(km.end);
        kr.km = static_cast<int16_t>(km.km);
        kr.hasCant = hasCant;
        // Slots 0 to 13 hold mean and deviation in turn for the seven windows, 14 to 21 the same
        // for cant and tilt, 22 the quality index and 23 the speed. The pointer tables below must
        // keep this order.
        std::vector<double> kmSums(24, 0);
        std::vector<VStatData> valid;
        for (const VAprinfoPkRecord& pk : km.pk)
        {
            VStatData pr;
            pr.start = pk.base;
            pr.end = pk.end;
            pr.startCoord = r.aprinfo.GetRealCoord(pk.base);
            pr.endCoord = r.aprinfo.GetRealCoord(pk.end);
            pr.km = static_cast<int16_t>(km.km);
            pr.picket = static_cast<int16_t>(pk.pk);
            pr.hasCant = hasCant;
            std::vector<double> sums(24, 0);
            // Samples stand every 20 m from 10 m into the picket: 10, 30, 50, 70 and 90 for 100 m,
            // and none for a picket shorter than 10 m.
            for (double q = pk.base + 10; q <= pk.end; q += 20)
            {
                ++pr.sampleCount;
                // The window starts one frame after the frame at or before q - 50, so at q = 50 in
                // a ride from 0 with a 0.25 m step it covers 0.25 to 100 m. The end takes no such
                // step.
                uint64_t a = r.FrameAt(q - 50);
                if (a + 1 < n)
                    ++a;
                const uint64_t b = r.FrameAt(q + 50);
                const double s = c(a), u = c(b);
                // Counted before the window is checked, so samples near the ends of the ride count
                // too. The break keeps a sample that meets two curves from counting twice.
                for (const VPlanElement& el : r.plan.GetItems())
                    if ((el.kind == 4 || el.kind == 5) && el.absFirst < u && el.absLast > s)
                    {
                        ++pr.curveSampleCount;
                        break;
                    }
                // A window cut short by the end of the ride is dropped when it reaches 49 m or
                // less to either side; the sample itself has already been counted.
                if (!(q - s > 49 && u - q > 49))
                    continue;
                // The order gives the slots of the sums, and the quality index takes its terms by
                // number: 1 is level to zero line, 2 level to mean, 3 and 4 the pits.
                MeanSd w[7] = {PlainMeanSd(a, b, of(r.width).first, of(r.width).second),
                               PlainMeanSd(a, b, d1ok, d1),
                               PlainMeanSd(a, b, d2ok, d2),
                               PlainMeanSd(a, b, of(r.pitLeft).first, of(r.pitLeft).second),
                               PlainMeanSd(a, b, of(r.pitRight).first, of(r.pitRight).second),
                               PlainMeanSd(a, b, of(r.richLeft).first, of(r.richLeft).second),
                               PlainMeanSd(a, b, of(r.richRight).first, of(r.richRight).second)};
                // One usable frame in any of the seven channels makes the window count. A channel
                // without one adds 0 to its sums but is still divided by the full number of
                // windows.
                bool any = false;
                for (const MeanSd& x : w)
                    any = any || x.count > 0;
                if (!any)
                    continue;
                ++pr.windowCount;
                for (int k = 0; k < 7; ++k)
                {
                    sums[2 * k] += w[k].mean;
                    sums[2 * k + 1] += w[k].sd;
                }
                if (hasCant)
                {
                    // The four channels go to slots 14/15, 16/17, 18/19 and 20/21. Switch frames
                    // are left out here, unlike in the seven windows above.
                    const VParameter* ch[] = {&r.cantLeft, &r.cantRight, &r.tiltLeft,
                                              &r.tiltRight};
                    for (int k = 0; k < 4; ++k)
                    {
                        const VParameter& p = *ch[k];
                        MeanSd x = PlainMeanSd(
                            a, b,
                            [&](uint64_t i)
                            { return !p.IsCorrupt(i) && !OnSwitch(r, c(i)); },
                            of(p).second);
                        if (x.count == 0)
                            continue;
                        sums[14 + 2 * k] += x.mean;
                        sums[15 + 2 * k] += x.sd;
                    }
                }
                // With deviations of 3 to the zero line, 2 to the mean level and 2.1 for each pit,
                // the four terms are 1 each and the index is 1, a speed of 120. The experiment
                // turns the first into 1.5 and the index into 1.125.
                const double q1 = (0.5 * w[2].sd + (experiment ? w[1].sd * 0.5 : w[1].sd / 3) +
                                   w[3].sd / 2.1 + w[4].sd / 2.1) /
                                  4;
                sums[22] += q1;
                // The speed is looked up for each window and averaged afterwards. The table is not
                // one straight line, so the speed of the mean index would be another number.
                sums[23] += QualitySpeed(q1);
            }
            auto store = [](VStatData& rec, const std::vector<double>& s, uint64_t windows)
            {
                float* f[] = {&rec.widthMean,       &rec.widthSd,       &rec.levelToZeroMean,
                              &rec.levelToZeroSd,   &rec.levelToMeanMean, &rec.levelToMeanSd,
                              &rec.pitLeftMean,     &rec.pitLeftSd,     &rec.pitRightMean,
                              &rec.pitRightSd,      &rec.richLeftMean,  &rec.richLeftSd,
                              &rec.richRightMean,   &rec.richRightSd,   &rec.cantLeftMean,
                              &rec.cantLeftSd,      &rec.cantRightMean, &rec.cantRightSd,
                              &rec.tiltLeftMean,    &rec.tiltLeftSd,    &rec.tiltRightMean,
                              &rec.tiltRightSd,     &rec.qualityIndex,  &rec.qualitySpeed};
                // Without windows all 24 fields become 0, which avoids a division by zero.
                for (int k = 0; k < 24; ++k)
                    *f[k] = windows ? static_cast<float>(s[k] / windows) : 0.0f;
                rec.qualityIndex2 = rec.qualityIndex;
                rec.qualitySpeed2 = rec.qualitySpeed;
            };
            store(pr, sums, pr.windowCount);

            // The range includes both ends, so neighbouring pickets share the frame on their
            // common border. A 100 m picket at 0.25 m has 401 frames.
            const uint64_t a = r.FrameAt(pk.base), b = r.FrameAt(pk.end);
            const double len = pk.end - pk.base;
            const double frames = static_cast<double>(b - a + 1);
            bool any = false;
            // The extremes leave out the last frame b, while the lengths further down include it.
            // The first usable value sets both, so a picket with all deviations below 0 gets a
            // negative maximum and not 0.
            for (uint64_t i = a; i < b; ++i)
                if (d3ok(i))
                {
                    if (!any || d3(i) > pr.zeroDevMax)
                        pr.zeroDevMax = static_cast<float>(d3(i));
                    if (!any || d3(i) < pr.zeroDevMin)
                        pr.zeroDevMin = static_cast<float>(d3(i));
                    any = true;
                }
            double over4 = 0, over6 = 0;
            for (uint64_t i = a; i <= b; ++i)
                if (d3ok(i))
                {
                    // The comparison adds 1 or 0, so the sums are frame counts.
                    over4 += std::fabs(d3(i)) > 4;
                    over6 += std::fabs(d3(i)) > 6;
                }
            // Turns the share of frames into metres: 40 of 401 frames in a 100 m picket give about
            // 9.98 m.
            pr.zeroDevOver4 = static_cast<float>(over4 * len / frames);
            pr.zeroDevOver6 = static_cast<float>(over6 * len / frames);
            auto ballast = [&](const VParameter& p, float& min, float& length)
            {
                if (!p.IsLoaded())
                    return;
                // The minimum also takes corrupt frames and values beyond 400, and leaves out
                // frame b; the length counts valid frames alone, with b. Adding 0.5 before floor
                // rounds halves up, so -399.5 becomes -399.
                double low = p.GetItem(a);
                for (uint64_t i = a; i < b; ++i)
                    low = std::min<double>(low, p.GetItem(i));
                min = static_cast<float>(std::floor(low + 0.5));
                double count = 0;
                // Both bounds are strict, so a value of exactly 400 or -400 adds no length.
                for (uint64_t i = a; i <= b; ++i)
                    count += !p.IsCorrupt(i) && p.GetItem(i) > -400 && p.GetItem(i) < 400;
                length = static_cast<float>(std::floor(count * len / frames + 0.5));
            };
            ballast(r.ballastLeft, pr.ballastLeftMin, pr.ballastLeftLength);
            ballast(r.ballastRight, pr.ballastRightMin, pr.ballastRightLength);
            PlainClasses(r, r.cantLeft, a, b, false, pr.cantLeftClasses);
            PlainClasses(r, r.cantRight, a, b, false, pr.cantRightClasses);

            // Counts and sums of all pickets go into the km, also of those without a window. The
            // km's means are thus taken over windows and not over picket means.
            kr.sampleCount += pr.sampleCount;
            kr.windowCount += pr.windowCount;
            kr.curveSampleCount += pr.curveSampleCount;
            for (int k = 0; k < 24; ++k)
                kmSums[k] += sums[k];
            // A picket without a window is left out of the result, and its extremes and lengths do
            // not reach the km either.
            if (pr.windowCount > 0)
                valid.push_back(pr);
        }
        {
            // The same slot order as in the picket table above; a field moved in one has to move
            // in the other.
            float* f[] = {&kr.widthMean,       &kr.widthSd,       &kr.levelToZeroMean,
                          &kr.levelToZeroSd,   &kr.levelToMeanMean, &kr.levelToMeanSd,
                          &kr.pitLeftMean,     &kr.pitLeftSd,     &kr.pitRightMean,
                          &kr.pitRightSd,      &kr.richLeftMean,  &kr.richLeftSd,
                          &kr.richRightMean,   &kr.richRightSd,   &kr.cantLeftMean,
                          &kr.cantLeftSd,      &kr.cantRightMean, &kr.cantRightSd,
                          &kr.tiltLeftMean,    &kr.tiltLeftSd,    &kr.tiltRightMean,
                          &kr.tiltRightSd,     &kr.qualityIndex,  &kr.qualitySpeed};
            for (int k = 0; k < 24; ++k)
                *f[k] = kr.windowCount ? static_cast<float>(kmSums[k] / kr.windowCount) : 0.0f;
        }
        for (size_t i = 0; i < valid.size(); ++i)
        {
            const VStatData& p = valid[i];
            const bool first = i == 0;
            // The first valid picket sets the extremes. Starting from the zeros of a new record
            // would give a minimum of 0 for a km whose values all lie above it.
            kr.zeroDevMax = first ? p.zeroDevMax : std::max(kr.zeroDevMax, p.zeroDevMax);
            kr.zeroDevMin = first ? p.zeroDevMin : std::min(kr.zeroDevMin, p.zeroDevMin);
            kr.ballastLeftMin = first ? p.ballastLeftMin : std::min(kr.ballastLeftMin, p.ballastLeftMin);
            kr.ballastRightMin =
                first ? p.ballastRightMin : std::min(kr.ballastRightMin, p.ballastRightMin);
            kr.zeroDevOver4 += p.zeroDevOver4;
            kr.zeroDevOver6 += p.zeroDevOver6;
            kr.ballastLeftLength += p.ballastLeftLength;
            kr.ballastRightLength += p.ballastRightLength;
        }
        // The km's classes are counted afresh over all its frames, not averaged from the pickets,
        // because sideway frames are left out here and stay in for pickets.
        PlainClasses(r, r.cantLeft, r.FrameAt(km.base), r.FrameAt(km.end), true,
                     kr.cantLeftClasses);
        PlainClasses(r, r.cantRight, r.FrameAt(km.base), r.FrameAt(km.end), true,
                     kr.cantRightClasses);
        // With several valid pickets half the spread of their speeds is taken off the mean,
        // dividing by one less than their number. Two pickets of one window each with 100 and 120
        // have mean 110 and spread 14.14, which gives 102.93. A single picket keeps its mean.
        if (valid.size() > 1)
        {
            const double mean = kmSums[23] / kr.windowCount;
            double sq = 0;
            for (const VStatData& p : valid)
                sq += (p.qualitySpeed - mean) * (p.qualitySpeed - mean);
            kr.qualitySpeed = static_cast<float>(mean - std::sqrt(sq / (valid.size() - 1)) / 2);
        }
        // Copied after the deduction, so the second speed carries it as well.
        kr.qualityIndex2 = kr.qualityIndex;
        kr.qualitySpeed2 = kr.qualitySpeed;
        e.kms.push_back(kr);
        for (const VStatData& p : valid)
            e.pickets.push_back(p);
    }
    return e;
}

void ExpectSame(const VStatData& a, const VStatData& b, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_DOUBLE_EQ(a.start, b.start);
    EXPECT_DOUBLE_EQ(a.end, b.end);
    // The plain computation does not fill the step, so the record is held against the constant 20.
    EXPECT_EQ(a.step, 20);
    EXPECT_EQ(a.startCoord, b.startCoord);
    EXPECT_EQ(a.endCoord, b.endCoord);
    EXPECT_EQ(a.km, b.km);
    EXPECT_EQ(a.picket, b.picket);
    EXPECT_EQ(a.sampleCount, b.sampleCount);
    EXPECT_EQ(a.windowCount, b.windowCount);
    EXPECT_EQ(a.curveSampleCount, b.curveSampleCount);
    EXPECT_EQ(a.hasCant, b.hasCant);
// The measured values are floats reached by different ways of summing, hence the tolerance. The
// field name goes into the message, as otherwise all failures of the list would look alike.
#define STAT_FIELD(f) EXPECT_NEAR(a.f, b.f, 1e-4) << #f
    STAT_FIELD(widthMean);
    STAT_FIELD(widthSd);
    STAT_FIELD(levelToZeroMean);
    STAT_FIELD(levelToZeroSd);
    STAT_FIELD(levelToMeanMean);
    STAT_FIELD(levelToMeanSd);
    STAT_FIELD(pitLeftMean);
    STAT_FIELD(pitLeftSd);
    STAT_FIELD(pitRightMean);
    STAT_FIELD(pitRightSd);
    STAT_FIELD(richLeftMean);
    STAT_FIELD(richLeftSd);
    STAT_FIELD(richRightMean);
    STAT_FIELD(richRightSd);
    STAT_FIELD(cantLeftMean);
    STAT_FIELD(cantLeftSd);
    STAT_FIELD(cantRightMean);
    STAT_FIELD(cantRightSd);
    STAT_FIELD(tiltLeftMean);
    STAT_FIELD(tiltLeftSd);
    STAT_FIELD(tiltRightMean);
    STAT_FIELD(tiltRightSd);
    STAT_FIELD(qualityIndex);
    STAT_FIELD(qualitySpeed);
    STAT_FIELD(qualityIndex2);
    STAT_FIELD(qualitySpeed2);
    STAT_FIELD(zeroDevMax);
    STAT_FIELD(zeroDevMin);
    STAT_FIELD(zeroDevOver4);
    STAT_FIELD(zeroDevOver6);
    STAT_FIELD(ballastLeftMin);
    STAT_FIELD(ballastLeftLength);
    STAT_FIELD(ballastRightMin);
    STAT_FIELD(ballastRightLength);
    for (int k = 0; k < 5; ++k)
    {
        STAT_FIELD(cantLeftClasses[k]);
        STAT_FIELD(cantRightClasses[k]);
    }
#undef STAT_FIELD
}

void ExpectAsPlain(const Ride& ride, bool experiment)
{
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    EXPECT_EQ(s.message, L"");
    EXPECT_TRUE(s.picketStats.IsLoaded());
    EXPECT_TRUE(s.kmStats.IsLoaded());
    const Expected e = Plain(ride, experiment);
    // Both sizes are asserted before any record is read, so a missing record ends the comparison
    // and is not read past the end of a list. The ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(s.kmStats.GetCount(), e.kms.size());
    ASSERT_EQ(s.picketStats.GetCount(), e.pickets.size());
    for (size_t i = 0; i < e.kms.size(); ++i)
        ExpectSame(s.kmStats.GetItem(i), e.kms[i], "km record " + std::to_string(i));
    for (size_t i = 0; i < e.pickets.size(); ++i)
        ExpectSame(s.picketStats.GetItem(i), e.pickets[i], "picket record " + std::to_string(i));
}
} // namespace

TEST(RideStatistics, EveryFieldAsWalkedFrameByFrame)
{
    const Ride ride;
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    // The fixture reaches what it is meant to: both kms, an edge picket
    // dropped for want of windows, curve samples, cant classes in use.
    ASSERT_EQ(s.kmStats.GetCount(), 2u);
    EXPECT_GT(s.kmStats.GetItem(0).curveSampleCount, 0u);
    EXPECT_GT(s.kmStats.GetItem(1).curveSampleCount, 0u);
    // Ten pickets of five samples. The samples at 10 and 30 m have too little ride behind them,
    // which leaves 48 windows.
    EXPECT_EQ(s.kmStats.GetItem(0).sampleCount, 50u);
    EXPECT_LT(s.kmStats.GetItem(0).windowCount, 50u);
    EXPECT_GT(s.kmStats.GetItem(0).zeroDevOver4, 0.0f);
    ExpectAsPlain(ride, false);
}

// Rides cut short, without optional channels or without any usable frame:
// still what the plain walk gives.
TEST(RideStatistics, PartialRidesAsWalkedFrameByFrame)
{
    struct Case
    {
        const char* name;
        RideShape shape;
    };
    // In the 30 m ride the second km lies outside the frames and gives no record, while the first
    // still gets one with its samples counted and no window.
    const Case cases[] = {
        {"no cant or tilt", {.cant = false}},
        {"no ballast", {.ballast = false}},
        // Picket 1 has no valid window: the km starts from picket 2.
        {"starts at 45 m", {.from = 45}},
        {"shorter than a window", {.from = 0, .to = 30}},
        {"every frame corrupt", {.allCorrupt = true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectAsPlain(Ride(c.shape), false);
    }
}

TEST(RideStatistics, FirstInvalidPicketGivesNoZeroStart)
{
    // Fails when the km's minima start from a zero-filled record: picket 1
    // has no window, and every ballast value of the km is above 0.
    Ride ride(RideShape{.from = 45});
    // The values run from 250 to 256 over the whole ride, so a minimum of 0 can come from nowhere
    // but an unfilled record.
    for (uint64_t i = 0; i < ride.coord.GetCount(); ++i)
        ride.ballastRight.GetItem(i) = 250.0f + static_cast<float>(i % 7);
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    EXPECT_EQ(s.picketStats.GetItem(0).picket, 2);
    EXPECT_EQ(s.kmStats.GetItem(0).ballastRightMin, 250.0f);
}

TEST(RideStatistics, EverythingCorruptLeavesZeroMeansAndNoPickets)
{
    const Ride ride(RideShape{.allCorrupt = true});
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    EXPECT_EQ(s.picketStats.GetCount(), 0u);
    ASSERT_EQ(s.kmStats.GetCount(), 2u);
    const VStatData& km = s.kmStats.GetItem(0);
    EXPECT_EQ(km.windowCount, 0u);
    // The samples follow from the length of the pickets alone, so they are counted even though no
    // frame is usable.
    EXPECT_EQ(km.sampleCount, 50u);
    EXPECT_EQ(km.widthMean, 0.0f);
    EXPECT_EQ(km.qualitySpeed, 0.0f);
}

TEST(RideStatistics, ExperimentalLevelAsWalkedFrameByFrame)
{
    // The flag is set through a file in the profile, so the check runs in a process of its own
    // with a profile made for it, and the other tests here keep the plain level.
    const auto profile = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(profile / "Kolvet3" / "config" / ".debug", "SSSP_LEVEL_EXPERIMENT=1\n");
    EXPECT_EQ(testprofile::RunChildTest("RideStatisticsChild.DISABLED_Experiment", profile), 0);
    std::filesystem::remove_all(profile);
}

// The DISABLED_ prefix keeps this test out of ordinary runs; the test above starts it by name. The
// first line makes sure the flag really arrived from the profile.
TEST(RideStatisticsChild, DISABLED_Experiment)
{
    ASSERT_TRUE(SSSP_LEVEL_EXPERIMENT::Instance().value);
    const Ride ride;
    ExpectAsPlain(ride, true);
    // The flag changes the level terms, so the results differ from the
    // plain level's.
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    const Expected plain = Plain(ride, false);
    // Agreement with the plain walk alone would not show that the flag had any effect, so the
    // index must also lie clearly away from the one computed without it.
    EXPECT_GT(std::fabs(s.kmStats.GetItem(0).qualityIndex - plain.kms[0].qualityIndex), 1e-3);
    // An ASSERT that fails in this body returns before this line is reached.
    testprofile::MarkChildRan();
}

TEST(RideStatistics, QualitySpeedTable)
{
    // The table has the corner points and some values between them: 0.42 lies midway between 0.4
    // and 0.44 and gives 235, midway between 250 and 220. Below 0.4 the speed stays at 250, and
    // from 2.75 on at 15.
    const std::pair<double, double> cases[] = {
        {0.0, 250},  {0.4, 250},  {0.42, 235}, {0.44, 220},  {0.51, 200}, {0.55, 190},
        {0.59, 180}, {0.68, 160}, {0.8, 140},  {0.9, 130},   {1.0, 120},  {1.28, 100},
        {1.55, 80},  {1.85, 60},  {2.25, 40},  {2.5, 27.5},  {2.75, 15},  {3.5, 15}};
    for (const auto& [q, v] : cases)
        EXPECT_NEAR(QualitySpeed(q), v, 1e-9) << q;
}

TEST(RideStatistics, WindowMustReachMoreThan49MetresToEachSide)
{
    // One picket [0, 100]: the sample at 50 m sees frames 0.25 m apart from
    // 'from' to 'to'.
    struct Case
    {
        double from, to;
        uint64_t windows;
    };
    // The window begins one frame after the ride does, which takes off another 0.25 m: from 0.5
    // the first frame used is at 0.75 m, 49.25 m back, and still passes; from 1 it is at 1.25 m,
    // 48.75 m back, and fails.
    const Case cases[] = {
        {0, 100, 1},    // 50 m each way (the first frame is taken one further)
        {1, 100, 0},    // 49 m back
        {0, 99, 0},     // 49 m ahead
        {0.5, 100, 1},  // 49.5 m back
    };
    for (const Case& c : cases)
    {
        Ride ride(RideShape{.from = c.from, .to = c.to});
        ride.aprinfo.kmList.Clear();
        // The pickets are [-50, 0], [0, 100], [100, 105] and [105, 950]. Their samples near the
        // ends or outside the ride cannot reach 49 m both ways, so just the one at 50 m decides.
        ride.aprinfo.kmList.Add(MakeKm(1, -50, {50, 100, 5, 845}));
        // Only the sample at 50 m of the second picket matters.
        VStatistics s;
        ASSERT_TRUE(ride.Load(s));
        const VStatData& km = s.kmStats.GetItem(0);
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.to);
        // 3 + 5 samples in the first pickets, none in the 5 m one, 42 in the
        // last (outside the ride).
        EXPECT_EQ(km.sampleCount, 3u + 5u + 0u + 42u);
        EXPECT_EQ(km.windowCount, c.windows);
        // One picket at most can have a window here, so the number of picket records equals the
        // number of windows.
        ASSERT_EQ(s.picketStats.GetCount(), c.windows);
        if (c.windows)
        {
            EXPECT_EQ(s.picketStats.GetItem(0).picket, 2);
        }
    }
}

namespace
{
// One km of one picket [0, 99.9], frames 0.1 m apart (1000 frames), no
// switch: every frame counts for the cant classes and the ballast.
Ride OnePicketRide()
{
    Ride ride(RideShape{.from = 0, .to = 99.9, .step = 0.1});
    ride.aprinfo.kmList.Clear();
    ride.aprinfo.kmList.Add(MakeKm(1, 0, {99.9}));
    ride.aprinfo.switchList.Clear();
    // In so short a ride the sideway falls on the last frame and would take it out of the km's
    // cant classes.
    ride.sideways.GetItems().clear();
    // The left cant and the left ballast come with scattered corrupt frames; with the marks
    // cleared all 1000 frames count and the expected shares come out as round numbers.
    for (VParameter* p : {&ride.cantLeft, &ride.cantRight, &ride.ballastLeft, &ride.ballastRight})
        p->GetCorrupt()->Reset(p->GetCount());
    return ride;
}

std::vector<std::wstring> CantLinesOf(const std::function<void()>& run)
{
    VLog& log = VLog::Instance();
    log.SetLevel(4);
    // The log is shared by the whole process and keeps its earlier records, so just those added
    // while run was at work are searched.
    const size_t before = log.GetRecordCount();
    run();
    std::vector<std::wstring> lines;
    for (size_t i = before; i < log.GetRecordCount(); ++i)
    {
        const std::wstring text = log.GetRecord(i).GetText();
        if (text.find(L"Потеря точности") != std::wstring::npos)
            lines.push_back(text);
    }
    return lines;
}
} // namespace

TEST(RideStatistics, CantClassesOnBothSidesOfEachBound)
{
    // Picket 2k of the ride holds one value for all its frames; the odd
    // pickets (with the switch) hold 0.
    const double bounds[] = {100.0 / 61, 100.0 / 31, 100.0 / 15, 100.0 / 11};
    std::vector<std::pair<double, int>> cases;
    for (int b = 0; b < 4; ++b)
    {
        // A value just below bound b belongs to class b, one just above it to class b + 1, counted
        // from 0. The distance of 0.001 survives the conversion to float and avoids the bounds
        // themselves.
        cases.emplace_back(bounds[b] - 1e-3, b);
        cases.emplace_back(bounds[b] + 1e-3, b + 1);
    }
    Ride ride;
    for (uint64_t i = 0; i < ride.coord.GetCount(); ++i)
    {
        const double x = ride.coord.GetItem(i);
        // Each case takes 200 m: its value fills the first 100 m and 0 the rest. Case 1 covers 200
        // to 300 m, and the switch from 300 m on falls into a stretch of zeros.
        const size_t k = static_cast<size_t>(x / 200);
        // The frame at exactly 100 m belongs to the picket as well, so it has to hold the same
        // value or the share would fall below 100.
        const bool even = x - 200.0 * static_cast<double>(k) <= 100;
        ride.cantLeft.GetItem(i) =
            even && k < cases.size() ? static_cast<float>(cases[k].first) : 0.0f;
    }
    ride.cantLeft.GetCorrupt()->Reset(ride.coord.GetCount());
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        // Cases 0 to 4 lie in pickets 1, 3, 5, 7 and 9 of the first km, cases 5 to 7 in pickets 1,
        // 3 and 5 of the second; case 6 gives 12 % 10 + 1 = 3.
        const int16_t km = k < 5 ? 1 : 2;
        const int16_t picket = static_cast<int16_t>(2 * k % 10 + 1);
        const VStatData* found = nullptr;
        for (const VStatData& p : s.picketStats.GetItems())
            if (p.km == km && p.picket == picket)
                found = &p;
        ASSERT_NE(found, nullptr) << k;
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(found->cantLeftClasses[c], c == cases[k].second ? 100.0f : 0.0f)
                << "value " << cases[k].first << " class " << c + 1;
    }
}

TEST(RideStatistics, CantClassSumOtherThan100IsLogged)
{
    Ride ride = OnePicketRide();
    // Half in class 2, half in class 3: exactly 100, nothing logged.
    for (uint64_t i = 0; i < 1000; ++i)
    {
        // 2.0 lies between 1.639 and 3.226 and 5.0 between 3.226 and 6.667, so 500 of 1000 frames
        // in each give exactly 50 per cent.
        ride.cantLeft.GetItem(i) = i < 500 ? 2.0f : 5.0f;
        ride.cantRight.GetItem(i) = 2.0f;
    }
    std::vector<std::wstring> lines = CantLinesOf(
        [&]
        {
            VStatistics s;
            ASSERT_TRUE(ride.Load(s));
            EXPECT_EQ(s.picketStats.GetItem(0).cantLeftClasses[1], 50.0f);
            EXPECT_EQ(s.picketStats.GetItem(0).cantLeftClasses[2], 50.0f);
        });
    EXPECT_TRUE(lines.empty());

    // A value in no class leaves 99.9 per cent: one line for the picket, one
    // for the km.
    ride.cantLeft.GetItem(10) = std::numeric_limits<float>::quiet_NaN();
    lines = CantLinesOf(
        [&]
        {
            VStatistics s;
            ASSERT_TRUE(ride.Load(s));
        });
    // The NaN frame is counted but has no class, so 999 of 1000 frames give 99.90. The right side
    // is untouched and logs nothing.
    EXPECT_EQ(lines,
              (std::vector<std::wstring>{
                  L"Потеря точности при расчете статистики подуклонки (левая): 1 км1 пк [99.90]",
                  L"Потеря точности при расчете статистики подуклонки (левая): 1 км [99.90]"}));
}

TEST(RideStatistics, BallastBoundsAndOneValidPicketSpeed)
{
    Ride ride = OnePicketRide();
    for (uint64_t i = 0; i < 1000; ++i)
    {
        // Alternating between the two bounds gives no valid length at all, yet the minimum is
        // still -400, since it does not ask whether a value is valid. The right side stays just
        // inside the bounds, and all its frames count.
        ride.ballastLeft.GetItem(i) = i % 2 ? 400.0f : -400.0f;
        ride.ballastRight.GetItem(i) = i % 2 ? 399.5f : -399.5f;
    }
    VStatistics s;
    ASSERT_TRUE(ride.Load(s));
    ASSERT_EQ(s.picketStats.GetCount(), 1u);
    const VStatData& p = s.picketStats.GetItem(0);
    const VStatData& km = s.kmStats.GetItem(0);
    EXPECT_EQ(p.ballastLeftLength, 0.0f);
    EXPECT_EQ(p.ballastLeftMin, -400.0f);
    EXPECT_EQ(p.ballastRightLength, 100.0f); // 99.9 m rounded
    EXPECT_EQ(p.ballastRightMin, -399.0f);   // -399.5 rounded up
    // A single valid picket leaves the km's speed as its mean.
    EXPECT_EQ(p.windowCount, 1u);
    EXPECT_EQ(km.qualitySpeed, p.qualitySpeed);
    EXPECT_EQ(km.qualitySpeed2, p.qualitySpeed);
}

TEST(RideStatistics, MissingRequiredInputLeavesListsAsTheyAre)
{
    struct Case
    {
        const char* name;
        std::function<void(Ride&)> spoil;
    };
    // Each case spoils one required input. Cant, tilt and ballast are absent because a ride
    // without them is accepted. In the last case the width counts as loaded but has fewer values
    // than the ride has frames, and is refused with the same text.
    const Case cases[] = {
        {"a-priori information", [](Ride& r) { r.aprinfo.isLoaded = false; }},
        {"coordinates", [](Ride& r) { r.coord.SetLoaded(false); }},
        {"level", [](Ride& r) { r.level.Unload(); }},
        {"zero line", [](Ride& r) { r.zline.Unload(); }},
        {"left pit", [](Ride& r) { r.pitLeft.Unload(); }},
        {"right pit", [](Ride& r) { r.pitRight.Unload(); }},
        {"width", [](Ride& r) { r.width.Unload(); }},
        {"left alignment", [](Ride& r) { r.richLeft.Unload(); }},
        {"right alignment", [](Ride& r) { r.richRight.Unload(); }},
        {"plan elements", [](Ride& r) { r.plan.SetLoaded(false); }},
        {"width shorter than the ride", [](Ride& r) { r.width.GetValues().resize(10); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ride ride(RideShape{.from = 0, .to = 300});
        c.spoil(ride);
        VStatistics s;
        VStatData kept;
        // A record with a number no ride here uses shows whether the refused load cleared or
        // replaced the list.
        kept.km = 77;
        s.picketStats.AddItem(kept);
        EXPECT_FALSE(ride.Load(s));
        EXPECT_EQ(s.message, L"Необходимый параметр не загружен");
        ASSERT_EQ(s.picketStats.GetCount(), 1u);
        EXPECT_EQ(s.picketStats.GetItem(0).km, 77);
        EXPECT_EQ(s.kmStats.GetCount(), 0u);
    }
}

namespace
{
class StatisticsDataSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsfix::ProgramOptions();
        // The file holds no a-priori information, so the open reports false;
        // the file stays open and the test fills the information itself.
        ds.OpenFile(file.Name(), 1);
        ASSERT_NE(ds.GetOpenMode(), 0);
        // The inputs are copied straight into the data set, since the file does not hold them.
        // Each type code must also be entered as loaded below, so that loading the statistics
        // takes these values.
        ds.aprinfo = ride.aprinfo;
        ds.absCoord = ride.coord;
        ds.planElemList = ride.plan;
        ds.sideways = ride.sideways;
        // Assigns through the base class, so just the channel part of the zero line is replaced.
        static_cast<VParameter&>(ds.levelZLine) = ride.zline;
        // The width's code is asked from the data set and not written as a number, unlike the
        // others.
        const std::pair<int32_t, const VParameter*> channels[] = {
            {29, &ride.level},     {34, &ride.pitLeft},   {35, &ride.pitRight},
            {38, &ride.richLeft},  {39, &ride.richRight}, {68, &ride.cantLeft},
            {69, &ride.cantRight}, {66, &ride.tiltLeft},  {67, &ride.tiltRight},
            {228, &ride.ballastLeft}, {229, &ride.ballastRight},
            {ds.GetWidthType(), &ride.width}};
        for (const auto& [code, p] : channels)
        {
            ds.GetParameter(code) = *p;
            ds.loadedTypes.emplace(code, false);
        }
        // These codes are not in the channel table, so they are entered as loaded on their own.
        for (int32_t code : {1, 20, 93, 103})
            ds.loadedTypes.emplace(code, false);
    }

    // Members are destroyed in reverse order, so the data set goes before the ride file it has
    // open.
    dsfix::RideFile file;
    Ride ride;
    VDataSet ds;
};
} // namespace

TEST_F(StatisticsDataSet, LoadsOnceAndUnloads)
{
    ASSERT_TRUE(ds.Load(90)) << ds.message;
    EXPECT_TRUE(ds.statistics.picketStats.IsLoaded());
    EXPECT_TRUE(ds.statistics.kmStats.IsLoaded());
    VStatistics direct;
    // The same inputs given to VStatistics directly must yield the same records as the route
    // through the data set.
    ASSERT_TRUE(ride.Load(direct));
    ASSERT_EQ(ds.statistics.kmStats.GetCount(), 2u);
    ASSERT_EQ(ds.statistics.picketStats.GetCount(), direct.picketStats.GetCount());
    for (size_t i = 0; i < 2; ++i)
        ExpectSame(ds.statistics.kmStats.GetItem(i), direct.kmStats.GetItem(i), "km");
    const float before = ds.statistics.kmStats.GetItem(0).levelToZeroMean;

    // The second load answers from the lists: a changed level shows only
    // after the type was unloaded.
    for (float& v : ds.GetParameter(29).GetValues())
        v += 10.0f;
    // The level has been raised by 10 in place, yet type 90 still counts as loaded, so the old
    // records are returned and nothing is computed again.
    ASSERT_TRUE(ds.Load(90));
    EXPECT_EQ(ds.statistics.kmStats.GetItem(0).levelToZeroMean, before);

    ds.Unload(90);
    for (const VStatList* list : {&ds.statistics.picketStats, &ds.statistics.kmStats})
    {
        EXPECT_FALSE(list->IsLoaded());
        EXPECT_EQ(list->GetCount(), 0u);
        EXPECT_EQ(list->GetStatus(), L"Загрузка не производилась");
    }
    ASSERT_TRUE(ds.Load(90));
    // The zero line did not change, so raising each level by 10 raises the mean distance to it by
    // exactly 10, apart from float rounding.
    EXPECT_NEAR(ds.statistics.kmStats.GetItem(0).levelToZeroMean, before + 10.0f, 1e-3);
}

TEST_F(StatisticsDataSet, MissingInputFailsTheLoadWithItsText)
{
    ds.GetParameter(39).Unload();
    // Unloading the channel is not enough: its code must also leave the loaded types, or the data
    // set would still count it as present.
    ds.loadedTypes.erase(39);
    EXPECT_FALSE(ds.Load(90));
    EXPECT_NE(ds.message.find(L"Необходимый параметр не загружен"), std::wstring::npos)
        << ds.message;
    EXPECT_FALSE(ds.statistics.kmStats.IsLoaded());
}
