// The norm lookups run for every candidate point and degree of the detectors.
// Each lookup is measured over a realistic mix of speeds, values and degrees,
// its option reads included, against a plain linear scan over a vector copy
// of the same rows that makes the same option reads. Target: each lookup at
// most 1.2 times its scan.
#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/norm_rows.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Questions() is what sets the options up and marks them initialized, so it has to run before the
// first scan. Run() takes care of that by calling it ahead of the loop.
const VDetectOptions& Options()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// One set of arguments serves all six lookups. The rich lookup takes the value times ten as its
// length, and the anp lookup takes a quarter of the radius.
struct VQuestion
{
    VSpeeds speeds;
    int64_t degree;
    double value;
    double gauge;
    double radius;
    VTrainCategory category;
    int32_t speed;
};

// Speeds of real lines: passenger with freight, some with high-speed trains.
const std::vector<VQuestion>& Questions()
{
    // Built on the first call only, so every benchmark asks the same questions under the same
    // default options.
    static const std::vector<VQuestion> questions = []
    {
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        const int passenger[] = {25, 40, 60, 80, 100, 120, 140, 160, 200, 250};
        const int freight[] = {-1, 25, 40, 60, 70, 80, 90};
        const double gauges[] = {1520, 1520, 1520, 1524, 1530, 1535, 1540};
        // The fixed seed repeats the same generator sequence on each run, which keeps a lookup and
        // its scan comparable.
        std::mt19937 random(49);
        std::vector<VQuestion> q;
        for (int i = 0; i < 1024; ++i)
        {
            const int p = passenger[random() % std::size(passenger)];
            // Freight never exceeds passenger: 25 with a drawn 90 gives 25, while a drawn -1 stays
            // -1.
            const int f = std::min(p, freight[random() % std::size(freight)]);
            // Above 140 the first speed stays at 140 and the drawn one goes into the fourth
            // argument: 200 with freight 80 gives (140, 80, 80, 200), but 120 gives (120, 80, 80).
            VSpeeds s = p > 140 ? VSpeeds(140, f, f, p) : VSpeeds(p, f, f);
            // A braced list is evaluated left to right, so the random draws keep a fixed order.
            // Reordering the fields would change the questions.
            q.push_back({s, static_cast<int64_t>(1 + random() % 4),
                         std::uniform_real_distribution<double>(0, 6)(random),
                         gauges[random() % std::size(gauges)],
                         std::uniform_real_distribution<double>(200, 4000)(random),
                         static_cast<VTrainCategory>(random() % 14),
                         static_cast<int32_t>(random() % 260)});
        }
        return q;
    }();
    return questions;
}

template <class Row> std::vector<Row> Copy(std::span<const Row> rows)
{
    return std::vector<Row>(rows.begin(), rows.end());
}

// The paired tables are indexed by the is617 flag, false being 0 and true 1; tap and anp have a
// single table each.
struct VScanTables
{
    std::vector<VGeometryNormRow> geometry[2];
    std::vector<VNarrowNormRow> narrow[2];
    std::vector<VWidenNormRow> widen[2];
    std::vector<VRichNormRow> rich[2];
    std::vector<VTapNormRow> tap;
    std::vector<VAnpNormRow> anp;
};

// The first call copies the tables, so it must happen outside the timed loop.
const VScanTables& Scan()
{
    static const VScanTables tables = []
    {
        VScanTables t;
        for (bool is617 : {false, true})
        {
            t.geometry[is617] = Copy(GeometryNormTable(is617));
            t.narrow[is617] = Copy(NarrowNormTable(is617));
            t.widen[is617] = Copy(WidenNormTable(is617));
            t.rich[is617] = Copy(RichNormTable(is617));
        }
        t.tap = Copy(TapNormTable());
        t.anp = Copy(AnpNormTable());
        return t;
    }();
    return tables;
}

// One matching speed is enough: a row also holds when only the freight speed falls into its range.
template <class Row> bool Holds(const Row& row, int32_t top, int32_t freight)
{
    return row.top.Contains(top) || row.freight.Contains(freight);
}

const VInterval* ScanPit(const VQuestion& q)
{
    // Written as a negation so that a NaN value is refused too; 0 and 6 themselves are accepted.
    if (!(q.value >= 0 && q.value <= 6))
        return &EmptyNorm();
    const int32_t top = GetNormMaxSpeed(q.speeds);
    const int32_t freight = q.speeds.GetSpeed(1);
    // The option is read once per question, and the first matching row wins, so the copies must
    // keep the row order.
    for (const auto& row : Scan().geometry[Options().IsInstruction617()])
        if (row.degree == q.degree && Holds(row, top, freight))
            return &row.pit;
    return &EmptyNorm();
}

const VInterval* ScanNarrow(const VQuestion& q)
{
    const int32_t top = GetNormMaxSpeed(q.speeds);
    const int32_t freight = q.speeds.GetSpeed(1);
    for (const auto& row : Scan().narrow[Options().IsInstruction617()])
        if (row.degree == q.degree && Holds(row, top, freight) && IsEqual(row.gauge, q.gauge))
            return &row.narrow;
    return &EmptyNorm();
}

const VInterval* ScanWiden(const VQuestion& q)
{
    const int32_t top = GetNormMaxSpeed(q.speeds);
    const int32_t freight = q.speeds.GetSpeed(1);
    for (const auto& row : Scan().widen[Options().IsInstruction617()])
        if (row.degree == q.degree && Holds(row, top, freight) && IsEqual(row.gauge, q.gauge) &&
            row.radius.Contains(q.radius))
            return &row.widen;
    return &EmptyNorm();
}

const VInterval* ScanRich(const VQuestion& q)
{
    const bool is617 = Options().IsInstruction617();
    const int32_t top = GetNormMaxSpeed(q.speeds);
    // Freight takes part only under instruction 617; otherwise the unset speed stands in for it in
    // Holds().
    const int32_t freight = is617 ? static_cast<int32_t>(q.speeds.GetSpeed(1)) : UNSET_SPEED;
    const double length = q.value * 10;
    for (const auto& row : Scan().rich[is617])
        if (row.degree == q.degree && row.length.Contains(length) && Holds(row, top, freight))
            return &row.rich;
    return &EmptyNorm();
}

double ScanTap(const VQuestion& q)
{
    // The column is chosen once, before the loop. The passenger test comes first, so 11 and 12
    // reach their own columns only if it turns them down.
    int32_t VTapNormRow::*column = &VTapNormRow::speedOther;
    if (IsTapPassengerCategory(q.category))
        column = &VTapNormRow::speedPassenger;
    else if (q.category == 11)
        column = &VTapNormRow::speedCategory11;
    else if (q.category == 12)
        column = &VTapNormRow::speedCategory12;
    // There is no early exit: the last row whose column reaches the speed gives the norm. For
    // speed 60, columns of 80, 60 and 40 in that order would yield the second row's norm. Without
    // a match, or with an unset speed, the result is 0.
    double norm = 0;
    for (const auto& row : Scan().tap)
        if (IsSpeedSet(q.speed) && row.*column >= q.speed)
            norm = row.norm;
    return norm;
}

double ScanAnp(const VQuestion& q)
{
    // Quartering brings the radii to 50..1000, so category 6 takes both paths: 2000 becomes 500
    // and reads the option, 1200 becomes 300 and goes to the table.
    const double radius = q.radius / 4;
    if (q.category == 6 && radius > 400)
        return Options().GetOption(L"LST_ANP_NORMA")->GetDouble();
    for (const auto& row : Scan().anp)
        if (row.category == q.category && row.radius.Contains(radius))
            return row.anp;
    return 0.7;
}

// Questions and tables are prepared before the loop, so their one-time cost stays out of the
// timing. The questions are then asked in turn, starting over after the last.
template <class F> void Run(benchmark::State& state, F&& ask)
{
    const auto& questions = Questions();
    Scan();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ask(questions[i]));
        i = (i + 1) % questions.size();
    }
}

void BM_FindPitNorm(benchmark::State& state)
{
    // Taking the address avoids copying the interval and gives the same kind of result as ScanPit.
    Run(state, [](const VQuestion& q) { return &FindPitNorm(q.degree, q.speeds, q.value); });
}
void BM_ScanPitNorm(benchmark::State& state)
{
    Run(state, ScanPit);
}
void BM_FindNarrowNorm(benchmark::State& state)
{
    Run(state, [](const VQuestion& q) { return &FindNarrowNorm(q.degree, q.speeds, q.gauge); });
}
void BM_ScanNarrowNorm(benchmark::State& state)
{
    Run(state, ScanNarrow);
}
void BM_FindWidenNorm(benchmark::State& state)
{
    Run(state, [](const VQuestion& q)
        { return &FindWidenNorm(q.degree, q.speeds, q.gauge, q.radius); });
}
void BM_ScanWidenNorm(benchmark::State& state)
{
    Run(state, ScanWiden);
}
void BM_FindRichNorm(benchmark::State& state)
{
    // The factor of ten must stay the same as in ScanRich, or the two would answer different
    // questions.
    Run(state, [](const VQuestion& q) { return &FindRichNorm(q.degree, q.speeds, q.value * 10); });
}
void BM_ScanRichNorm(benchmark::State& state)
{
    Run(state, ScanRich);
}
void BM_FindTapNorm(benchmark::State& state)
{
    Run(state, [](const VQuestion& q) { return FindTapNorm(q.category, q.speed); });
}
void BM_ScanTapNorm(benchmark::State& state)
{
    Run(state, ScanTap);
}
void BM_FindAnpNorm(benchmark::State& state)
{
    Run(state, [](const VQuestion& q) { return FindAnpNorm(q.category, q.radius / 4); });
}
void BM_ScanAnpNorm(benchmark::State& state)
{
    Run(state, ScanAnp);
}

// Each lookup is registered right before its scan, so the ratio for the target can be read from
// neighbouring lines of the report.
BENCHMARK(BM_FindPitNorm);
BENCHMARK(BM_ScanPitNorm);
BENCHMARK(BM_FindNarrowNorm);
BENCHMARK(BM_ScanNarrowNorm);
BENCHMARK(BM_FindWidenNorm);
BENCHMARK(BM_ScanWidenNorm);
BENCHMARK(BM_FindRichNorm);
BENCHMARK(BM_ScanRichNorm);
BENCHMARK(BM_FindTapNorm);
BENCHMARK(BM_ScanTapNorm);
BENCHMARK(BM_FindAnpNorm);
BENCHMARK(BM_ScanAnpNorm);
} // namespace

BENCHMARK_MAIN();
