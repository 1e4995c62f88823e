// Penalty lookups run at every GetPenalty of an overstep, and the pit
// condition for every point of a pit wave. Each is measured against a plain
// linear scan over a vector copy of its rows (the geometry table for the
// pit condition) that makes the same option and tuning reads. Target: at
// most 1.5 times the scan.
#include "baselib/singleton.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/norm_rows.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// One prepared input for both kinds of look-up: the penalty benchmarks read the scalar fields,
// while the pit pair uses only value, length and speeds.
struct VPenaltyQuestion
{
    int32_t norm;
    int32_t speed;
    double value;
    // Drawn from 0 to 60 for the penalty tables; the pit benchmarks divide it by ten to get 0 to
    // 6.
    double length;
    double radius;
    VSpeeds speeds;
};

const std::vector<VPenaltyQuestion>& Questions()
{
    // Built once, on the first call. The fixed seed gives every run the same 1024 questions, so a
    // look-up and its scan answer identical input.
    static const std::vector<VPenaltyQuestion> questions = []
    {
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        // BM_ScanPitCondition reads the options through CheckInitialized inside its loop, so they
        // are filled and marked here first.
        options.SetInitialized(true);
        LoadDetectTables();
        const int speeds[] = {25, 40, 60, 80, 100, 120, 140, 160, 200, 250};
        // 1520 is listed three times to weight the draw: about three questions in seven get it.
        const int norms[] = {1520, 1520, 1520, 1524, 1530, 1535, 1540};
        std::mt19937 random(50);
        std::vector<VPenaltyQuestion> q;
        for (int i = 0; i < 1024; ++i)
        {
            const int speed = speeds[random() % std::size(speeds)];
            const int norm = norms[random() % std::size(norms)];
            // Braces evaluate left to right, so value, length and radius take their random numbers
            // in a fixed order. A speed of 200 gives VSpeeds(140, 80, 80, 200), as the first
            // argument is capped at 140.
            q.push_back({norm, speed, std::uniform_real_distribution<double>(0, 40)(random),
                         std::uniform_real_distribution<double>(0, 60)(random),
                         std::uniform_real_distribution<double>(300, 6000)(random),
                         VSpeeds(std::min(speed, 140), 80, 80, speed)});
        }
        return q;
    }();
    return questions;
}

const VDetectTables& Tables()
{
    return VSingleton<VDetectTables>::CheckInitialized(VDetectTables::Instance());
}

// The first row whose five ranges all contain the question wins, so row order matters; 0 means
// that no row matched. Norm and value are separate parameters because the rich and widen tables
// are asked with different ones.
int32_t ScanPenalty(const std::vector<VPenaltyRow>& rows, const VPenaltyQuestion& q, int32_t norm,
                    double value)
{
    for (const VPenaltyRow& row : rows)
        if (row.norm.Contains(norm) && row.speed.Contains(q.speed) && row.value.Contains(value) &&
            row.length.Contains(q.length) && row.radius.Contains(q.radius))
            return row.penalty;
    return 0;
}

template <class F> void Run(benchmark::State& state, F&& ask)
{
    // Fetched before the loop so that building the questions is not timed.
    const auto& questions = Questions();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ask(questions[i]));
        // Wraps from 1023 back to 0. This step is timed too, but equally for a look-up and its
        // scan.
        i = (i + 1) % questions.size();
    }
}

void BM_FindRichPenalty(benchmark::State& state)
{
    Run(state,
        [](const VPenaltyQuestion& q)
        {
            return VDetectTables::FindPenalty(Tables().GetRichTable(), 0, q.speed, q.value,
                                              q.length, q.radius);
        });
}
void BM_ScanRichPenalty(benchmark::State& state)
{
    static const std::vector<VPenaltyRow> rows = Tables().GetRichTable();
    Run(state,
        [](const VPenaltyQuestion& q)
        {
            // The result is dropped on purpose: the call makes the scan pay for the same checked
            // table access as the look-up.
            Tables();
            return ScanPenalty(rows, q, 0, q.value);
        });
}
void BM_FindWidenPenalty(benchmark::State& state)
{
    Run(state,
        [](const VPenaltyQuestion& q)
        {
            // The widen table is asked with an absolute size: norm 1520 and value 10 give 1525.
            return VDetectTables::FindPenalty(Tables().GetWidenTable(), q.norm, q.speed,
                                              q.norm + q.value / 2, q.length, q.radius);
        });
}
void BM_ScanWidenPenalty(benchmark::State& state)
{
    static const std::vector<VPenaltyRow> rows = Tables().GetWidenTable();
    Run(state,
        [](const VPenaltyQuestion& q)
        {
            Tables();
            return ScanPenalty(rows, q, q.norm, q.norm + q.value / 2);
        });
}
void BM_PitCondition(benchmark::State& state)
{
    Run(state, [](const VPenaltyQuestion& q)
        { return VPitCondition(2, q.speeds).Check(q.value, q.length / 10); });
}
// The same test over a vector copy of the geometry rows, with the same
// instruction and tuning reads.
void BM_ScanPitCondition(benchmark::State& state)
{
    // Both tables are copied up front because the option that picks one is read anew for each
    // question.
    static const std::vector<VGeometryNormRow> general(GeometryNormTable(false).begin(),
                                                       GeometryNormTable(false).end());
    static const std::vector<VGeometryNormRow> rows617(GeometryNormTable(true).begin(),
                                                       GeometryNormTable(true).end());
    Run(state,
        [](const VPenaltyQuestion& q)
        {
            const VSpeeds speeds = q.speeds;
            if (!speeds.HasMainSpeed())
                return false;
            // Rounds to the nearest whole number, but at least 1: 0.3 becomes 1 and 3.5 becomes 4.
            const double length = std::max(std::floor(std::fabs(q.length / 10) + 0.5), 1.0);
            const double v = RoundOverstepValue(q.value);
            // The negated test also rejects NaN, which std::max passes through here.
            if (!(length >= 0 && length <= 6))
                return false;
            const bool is617 =
                VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
                    .IsInstruction617();
            const int32_t top = GetNormMaxSpeed(speeds);
            const int32_t freight = speeds.GetSpeed(1);
            // The first degree 2 row matching by either speed decides the answer, even when its
            // pit range does not contain the value; later rows are not tried.
            for (const auto& row : is617 ? rows617 : general)
                if (row.degree == 2 && (row.top.Contains(top) || row.freight.Contains(freight)))
                    return row.pit.Contains(v);
            return false;
        });
}

BENCHMARK(BM_FindRichPenalty);
BENCHMARK(BM_ScanRichPenalty);
BENCHMARK(BM_FindWidenPenalty);
BENCHMARK(BM_ScanWidenPenalty);
BENCHMARK(BM_PitCondition);
BENCHMARK(BM_ScanPitCondition);
} // namespace

BENCHMARK_MAIN();
