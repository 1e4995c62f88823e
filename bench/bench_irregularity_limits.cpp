// The least work any implementation of the irregularity computations must do,
// over the same 400,000 / 800,000 frames 0.25 m apart as the data-set
// benchmarks, against the same two-float pass:
// - window means: the running sums of the series, the two window ends found
//   by walking the coordinates, the mean and the output per frame (the plan
//   and profile irregularities, in their usual case of one speed record and
//   no plan element in the window);
// - second difference: the frames D behind and ahead found by walking the
//   coordinates and the scaled second difference per frame (the horizontal
//   and vertical accelerations, in their usual case of no faulty frame);
// - unbalanced acceleration: the acceleration of one speed from the smoothed
//   curvature and level per frame (ANP_REAL within one speed record and no
//   side element);
// - level weight: the window of LEVEL_WEIGHT_BASE either side walked along
//   the coordinates with an integer count of its curve frames, the weight
//   (a division only where it lies strictly between 0 and 1) and the
//   wrong-side check per frame (LEVEL_WEIGHT).
// - the profile irregularities whole: the profile integrated from the
//   gradient, then its window means.
// Each writes a freshly zeroed output, as a computed parameter is created.
// This program shows what the machine allows; it is not part of any
// computation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
struct LimitRide
{
    std::vector<double> x;
    std::vector<float> g;
    std::vector<float> h;
    // Curves 400 m long every 750 m from 100 m, sides alternating: curve
    // marks (0, ±1), curvature and level.
    std::vector<float> marks;
    std::vector<float> curv;
    std::vector<float> level;
    explicit LimitRide(uint64_t n) : x(n), g(n), h(n), marks(n), curv(n), level(n)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (uint64_t i = 0; i < n; ++i)
        {
            x[i] = static_cast<double>(i) * 0.25;
            g[i] = static_cast<float>(3 * std::sin(x[i] / 37) + 2 * std::sin(x[i] / 11)) + noise(rng);
            h[i] = noise(rng);
            const double from = x[i] - 100.0;
            const int64_t k = from < 0 ? -1 : static_cast<int64_t>(from / 750.0);
            const bool inCurve = k >= 0 && from - static_cast<double>(k) * 750.0 < 400.0;
            const float side = k % 2 == 0 ? 1.0f : -1.0f;
            marks[i] = inCurve ? side : 0.0f;
            curv[i] = (inCurve ? side * 83.3f : 0.0f) + noise(rng);
            level[i] = (inCurve ? side * 100.0f : 0.0f) + noise(rng);
        }
    }
};

const LimitRide& RideOf(uint64_t n)
{
    static LimitRide r400(400000);
    static LimitRide r800(800000);
    return n == 400000 ? r400 : r800;
}

void Finish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_LimitTwoFloatPass(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    std::vector<float> out(r.g.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < r.g.size(); ++i)
            out[i] = r.g[i] * 0.5f - r.h[i];
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

// Advances a frame index to the last frame at or before c.
inline uint64_t Walk(const std::vector<double>& x, uint64_t at, double c)
{
    while (at + 1 < x.size() && x[at + 1] <= c)
        ++at;
    return at;
}

// The window means of a series over windows of 'base' centred on each
// frame: its running sums, the two window ends walked along the frames, the
// scaled difference from the mean per frame.
inline void WindowMeans(const std::vector<double>& x, const std::vector<float>& series,
                        double base, std::vector<double>& sums, std::vector<float>& out)
{
    const uint64_t n = series.size();
    sums[0] = 0;
    for (uint64_t i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + series[i];
    uint64_t j = 0;
    uint64_t k = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double a = x[i] - base / 2;
        const double e = x[i] + base / 2;
        if (a < x[0] || e > x[n - 1])
            continue;
        j = Walk(x, j, a);
        k = Walk(x, k, e);
        const double mean = (sums[k + 1] - sums[j]) / static_cast<double>(k - j + 1);
        out[i] = static_cast<float>(10.0 * (series[i] - mean));
    }
}

void BM_LimitWindowMeans(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    const uint64_t n = r.g.size();
    const double base = 60;
    std::vector<double> sums(n + 1);
    for (auto _ : state)
    {
        std::vector<float> out(n, 0.0f);
        WindowMeans(r.x, r.g, base, sums, out);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

void BM_LimitSecondDifference(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    const uint64_t n = r.g.size();
    const double d = 20;
    const double v = 160 / 3.6;
    for (auto _ : state)
    {
        std::vector<float> out(n, 0.0f);
        uint64_t j = 0;
        uint64_t k = 0;
        for (uint64_t i = 0; i < n; ++i)
        {
            if (r.x[i] - d < r.x[0] || r.x[i] + d > r.x[n - 1])
                continue;
            j = Walk(r.x, j, r.x[i] - d);
            k = Walk(r.x, k, r.x[i] + d);
            const double second =
                (static_cast<double>(r.g[j]) - 2.0 * r.g[i] + r.g[k]) / (d * d);
            out[i] = static_cast<float>(second * v * v / 1000.0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

void BM_LimitUnbalancedAcceleration(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    const uint64_t n = r.g.size();
    const double v = 120;
    for (auto _ : state)
    {
        std::vector<float> out(n, 0.0f);
        for (uint64_t i = 1; i < n; ++i)
            out[i] = static_cast<float>(v * v * static_cast<double>(r.curv[i]) / 650000 -
                                        0.0061 * static_cast<double>(r.level[i]));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

void BM_LimitLevelWeight(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    const uint64_t n = r.g.size();
    const double base = 50;
    const double scale = 3;
    const double threshold = 10;
    for (auto _ : state)
    {
        std::vector<float> out(n, 0.0f);
        uint64_t c = 0;
        uint64_t d = 0;
        uint64_t curveFrames = 0;
        for (uint64_t i = 0; i < n; ++i)
        {
            for (; d < n && r.x[d] < r.x[i] + base; ++d)
                curveFrames += r.marks[d] != 0 ? 1 : 0;
            for (; c < d && r.x[c] < r.x[i] - base; ++c)
                curveFrames -= r.marks[c] != 0 ? 1 : 0;
            const double scaled = static_cast<double>(curveFrames) * scale;
            const double frames = static_cast<double>(d - c);
            double weight = curveFrames == 0     ? 0.0
                            : scaled >= frames ? 1.0
                                               : std::min(1.0, scaled / frames);
            const bool up = r.level[i] >= 0;
            const double k = r.curv[i];
            if ((up & (k < -threshold)) | (!up & (-k < -threshold)))
                weight /= std::fabs(r.curv[i]);
            out[i] = static_cast<float>(weight);
        }
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

// The profile irregularities: the profile integrated from the gradient (a
// trapezoid, written as floats into a fresh series), then the window means
// over it as above.
void BM_LimitJaggyProfile(benchmark::State& state)
{
    const LimitRide& r = RideOf(static_cast<uint64_t>(state.range(0)));
    const uint64_t n = r.g.size();
    const double base = 60;
    std::vector<double> sums(n + 1);
    for (auto _ : state)
    {
        std::vector<float> p(n, 0.0f);
        double s = 0;
        for (uint64_t i = 1; i < n; ++i)
        {
            s += ((static_cast<double>(r.g[i - 1]) + r.g[i]) * (r.x[i] - r.x[i - 1]) / 2.0) / 10.0;
            p[i] = static_cast<float>(s);
        }
        std::vector<float> out(n, 0.0f);
        WindowMeans(r.x, p, base, sums, out);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}

#define LIMIT_SIZES ->Arg(400000)->Arg(800000)->Repetitions(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LimitTwoFloatPass) LIMIT_SIZES;
BENCHMARK(BM_LimitWindowMeans) LIMIT_SIZES;
BENCHMARK(BM_LimitSecondDifference) LIMIT_SIZES;
BENCHMARK(BM_LimitUnbalancedAcceleration) LIMIT_SIZES;
BENCHMARK(BM_LimitLevelWeight) LIMIT_SIZES;
BENCHMARK(BM_LimitJaggyProfile) LIMIT_SIZES;
} // namespace

BENCHMARK_MAIN();
