// The graph layout tree's Fill of a large description (50 areas of 20 graph
// lines) on a real window, against copying the same description record; and
// the catalogue's FindName over every expression against the same scan over
// a plain vector of the expressions.
#include "bench/gui_display.h"
#include "bench/ms_reporter.h"
#include "grlib/graph_description.h"
#include "uilib/graphs/graph_sources.h"
#include "uilib/graphs/graphics_tree.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Makes 50 x 20 = 1,000 graph lines, each with a distinct name such as "График 3.7".
VGraphDescription LargeTreeBenchDescription()
{
    VGraphDescription d;
    d.name = L"Большое описание";
    for (int i = 0; i < 50; ++i)
    {
        VAreaDescription area;
        area.name = L"Область " + std::to_wstring(i);
        // Area i starts at 2 * i: the first covers 0 to 2 and the last 98 to 100.
        area.rel_pos = 2 * i;
        area.rel_size = 2;
        for (int j = 0; j < 20; ++j)
            area.axes.graphs.emplace_back(L"График " + std::to_wstring(i) + L"." + std::to_wstring(j));
        d.areas.push_back(area);
    }
    return d;
}

// Each run builds a new tree, so its construction is timed together with Fill. The tree is given a
// pointer to the description, which therefore has to outlive every tree made here.
void BM_TreeFill(benchmark::State& state)
{
    VGraphDescription description = LargeTreeBenchDescription();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(400, 600));
    frame->Show();
    wxTheApp->ProcessPendingEvents();
    for (auto _ : state)
    {
        auto* tree = new VGraphicsTree(frame, &description);
        tree->Fill();
        benchmark::DoNotOptimize(tree->GetCount());
        // Removing the tree and handling the events it leaves is not part of Fill, so the clock
        // stops meanwhile. Without the removal, trees would pile up in the frame from run to run.
        state.PauseTiming();
        tree->Destroy();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DescriptionCopy(benchmark::State& state)
{
    const VGraphDescription description = LargeTreeBenchDescription();
    for (auto _ : state)
    {
        VGraphDescription copy = description;
        benchmark::DoNotOptimize(copy.areas.data());
    }
}
BENCHMARK(BM_DescriptionCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The expressions are copied out first, so the loop times only the lookups. Every one is taken
// from the catalogue itself, so no lookup is for an absent expression.
void BM_FindNameEveryExpression(benchmark::State& state)
{
    const VGraphSourceList& list = GetGraphSourceList();
    std::vector<std::wstring> expressions;
    for (const VGraphSourceRow& row : list)
        expressions.push_back(row.expression);
    for (auto _ : state)
        for (const std::wstring& e : expressions)
            benchmark::DoNotOptimize(list.FindName(e).size());
}
BENCHMARK(BM_FindNameEveryExpression)->Unit(benchmark::kMicrosecond);

// The same lookups by linear search. With n different expressions a run makes 1 + 2 + ... + n
// comparisons, for example 6 for three of them, so the time grows with the square of the
// catalogue's size.
void BM_PlainVectorScan(benchmark::State& state)
{
    std::vector<std::wstring> expressions;
    for (const VGraphSourceRow& row : GetGraphSourceList())
        expressions.push_back(row.expression);
    // A second copy, so that a searched string is never the same object as the element it matches.
    const std::vector<std::wstring> plain = expressions;
    for (auto _ : state)
        for (const std::wstring& e : expressions)
            benchmark::DoNotOptimize(std::find(plain.begin(), plain.end(), e) - plain.begin());
}
BENCHMARK(BM_PlainVectorScan)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    // Comes after Initialize, which has by then removed the benchmark flags from the arguments.
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double>& ms = reporter.ms;
    const double fill = ms["BM_TreeFill"], copy = ms["BM_DescriptionCopy"];
    // The target is on the time of Fill alone; the ratio to the copy is printed for information. A
    // benchmark that was filtered out reads as 0 and drops the line.
    if (fill > 0 && copy > 0)
        std::printf("Fill of 50 areas x 20 graphs %.2f ms, copying the description %.3f ms: "
                    "ratio %.1f (target: Fill under 25 ms)%s\n",
                    fill, copy, fill / copy, fill < 25 ? "" : " NOT met");
    // Both times are in the same unit, so the ratio doesn't depend on which one the reporter
    // keeps.
    const double find = ms["BM_FindNameEveryExpression"], scan = ms["BM_PlainVectorScan"];
    if (find > 0 && scan > 0)
        std::printf("FindName over all 152 expressions: ratio %.2f to a plain vector scan "
                    "(target <= 2)%s\n",
                    find / scan, find / scan <= 2 ? "" : " NOT met");
    benchmark::Shutdown();
    return 0;
}
