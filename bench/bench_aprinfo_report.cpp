// The a-priori information report of the synthetic 1,000-km way (its kms,
// speeds, switches, curves and stations), against inserting the same text
// into a VUtf8Writer in as many pieces as the report has rows, in the same
// run. Target: at most 3 times, and under 1 s. Each figure is the least CPU
// time per iteration over the repetitions.
#include "bench/ms_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/text.h"
#include "baselib/utf8_writer.h"
#include "reports/aprinfo_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

const VAprinfo& ArWay()
{
    static const VAprinfo a = MakeSyntheticAprinfo(1000);
    return a;
}

// The report's text cut into as many pieces as it has rows.
const std::vector<std::wstring>& ArPieces()
{
    static const std::vector<std::wstring> pieces = [] {
        const std::wstring text = Utf8ToWide(WriteAprinfoHtml(ArWay(), true, true).GetBytes());
        size_t rows = 0;
        for (size_t at = text.find(L"<tr>"); at != std::wstring::npos;
             at = text.find(L"<tr>", at + 1))
            ++rows;
        for (size_t at = text.find(L"<tr><!--"); at != std::wstring::npos;
             at = text.find(L"<tr><!--", at + 1))
            ++rows;
        std::vector<std::wstring> out;
        const size_t step = text.size() / std::max<size_t>(rows, 1) + 1;
        for (size_t at = 0; at < text.size(); at += step)
            out.push_back(text.substr(at, step));
        return out;
    }();
    return pieces;
}

void BM_InsertSameText(benchmark::State& state)
{
    const auto& pieces = ArPieces();
    for (auto _ : state)
    {
        VUtf8Writer writer;
        for (const std::wstring& piece : pieces)
            writer << piece;
        benchmark::DoNotOptimize(writer.GetBytes().data());
    }
    state.counters["pieces"] = double(pieces.size());
}

void BM_WriteAprinfoHtml(benchmark::State& state)
{
    const VAprinfo& a = ArWay();
    for (auto _ : state)
    {
        VUtf8Writer writer = WriteAprinfoHtml(a, true, true);
        benchmark::DoNotOptimize(writer.GetBytes().data());
        state.counters["bytes"] = double(writer.GetBytes().size());
    }
}

} // namespace

BENCHMARK(BM_InsertSameText)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAprinfoHtml)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ArPieces();
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.leastCpu["BM_WriteAprinfoHtml"];
    const double plain = reporter.leastCpu["BM_InsertSameText"];
    if (ours <= 0 || plain <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    const bool met = ours / plain <= 3 && ours < 1000;
    std::printf("WriteAprinfoHtml %.1f ms, inserting the same text %.1f ms: %.2f x "
                "(target <= 3, < 1000 ms): %s\n",
                ours, plain, ours / plain, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
