// The graph setup dialog's refill of the graph pages on a tree selection
// change (two graphs of ten colours in each row, selected in turn) against
// copying the same graph record; and the description file tree's LoadGraphs
// over 200 descriptions against ReadGraphDescription of the same files
// alone.
#include "bench/gui_display.h"
#include "bench/ms_reporter.h"
#include "grlib/graph_description.h"
#include "uilib/graphs/graph_setup_dialog.h"
#include "uilib/graphs/graph_tree.h"
#include "uilib/graphs/graphics_tree.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Ten colours go in as one string split by semicolons, and both the line and the fill colours are
// set from it. Two graphs made here differ in name alone, so switching between them puts equally
// sized records into the dialog.
VStaticGraphDescription SetupBenchGraph(const std::wstring& name)
{
    VStaticGraphDescription g(name);
    std::wstring colours;
    for (int i = 0; i < 10; ++i)
    {
        wchar_t entry[16];
        // The last varying byte is i * 20 in two hex digits: i = 0 gives 0x336600ff, i = 1 gives
        // 0x336614ff and i = 9 gives 0x3366b4ff. Each entry is 10 characters plus the terminator,
        // which fits the buffer of 16.
        std::swprintf(entry, std::size(entry), L"0x3366%02xff", unsigned(i * 20));
        colours += (i ? L";" : L"") + std::wstring(entry);
    }
    g.SetColor(colours);
    g.SetFillColor(colours);
    g.data_type = L"PARAMETER(PPR_ZAZOR_LEFT)";
    return g;
}

VGraphDescription SetupBenchDescription()
{
    VGraphDescription d;
    d.name = L"Замер";
    VAreaDescription area;
    area.name = L"Область";
    area.axes.graphs = {SetupBenchGraph(L"Первый"), SetupBenchGraph(L"Второй")};
    d.areas.push_back(area);
    return d;
}

// Owns a fresh temporary folder for as long as the object lives. Whatever uses files in it has to
// be finished before the object is destroyed.
struct SetupBenchFolder
{
    SetupBenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "graph_setup_bench_XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable string.
        // The path takes its own copy before the pattern goes out of scope.
        path = mkdtemp(pattern.data());
    }
    ~SetupBenchFolder()
    {
        // With an error_code, remove_all reports a failed deletion there and not by a filesystem
        // exception, which must not leave a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The folder is declared first and so removed last, after the dialog that was opened on its file
// is gone. Building and closing the dialog stay outside the timed loop.
void BM_GraphPagesRefill(benchmark::State& state)
{
    SetupBenchFolder folder;
    const fs::path file = folder.path / "bench.xml";
    WriteGraphDescription(SetupBenchDescription(), file.wstring());
    auto* dialog = new VGraphSetupDialog(nullptr, folder.path.wstring(), file.wstring(), L"rt");
    dialog->Show();
    wxTheApp->ProcessPendingEvents();
    VGraphicsTree* tree = dialog->GetGraphTree();
    wxTreeItemIdValue cookie;
    // The walk goes from the root to the only area and then to its two graphs. Each level has its
    // own cookie, because GetNextChild continues from the state that GetFirstChild left in it.
    const wxTreeItemId area = tree->GetFirstChild(tree->GetRootItem(), cookie);
    wxTreeItemIdValue graphs;
    const wxTreeItemId first = tree->GetFirstChild(area, graphs);
    const wxTreeItemId second = tree->GetNextChild(area, graphs);
    // Flipped before use, so the first run selects the first graph, the second run the second, and
    // so on. Selecting the same item again would be no change of selection.
    bool toggle = false;
    for (auto _ : state)
    {
        // One selection change a run: the event refills the graph pages.
        tree->SelectItem((toggle = !toggle) ? first : second);
        benchmark::DoNotOptimize(dialog->GetSelectedGraph());
    }
    // A graph lies two steps below the root. If the selection ended at another level, the run is
    // marked as an error and gives no valid time.
    if (dialog->GetSelectionLevel() != 2)
        state.SkipWithError("the selection did not reach the graph pages");
    // Destroy only queues a top-level window for deletion; handling the pending events then
    // carries it out while the folder still exists.
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_GraphPagesRefill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraphRecordCopy(benchmark::State& state)
{
    const VStaticGraphDescription graph = SetupBenchGraph(L"Первый");
    for (auto _ : state)
    {
        VStaticGraphDescription copy = graph;
        benchmark::DoNotOptimize(copy.colors.data());
    }
}
BENCHMARK(BM_GraphRecordCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 descriptions of four areas of five graphs, in the user's folder.
struct LoadBenchFiles
{
    // Members are initialised in the order of declaration, so the folder must stay ahead of the
    // two paths built from it.
    SetupBenchFolder folder;
    fs::path program = folder.path / "program";
    fs::path user = folder.path / "user";
    std::vector<std::wstring> files;

    LoadBenchFiles()
    {
        fs::create_directories(program);
        fs::create_directories(user);
        for (int i = 0; i < 200; ++i)
        {
            VGraphDescription d;
            d.name = L"Описание " + std::to_wstring(i);
            // i % 10 spreads the 200 descriptions over ten groups of 20. The count check in
            // BM_LoadGraphs relies on these numbers.
            d.group = L"Группа " + std::to_wstring(i % 10);
            d.filter = L"main; rt";
            for (int a = 0; a < 4; ++a)
            {
                VAreaDescription area;
                // Four areas of 25 start at 0, 25, 50 and 75 and so fill 0 to 100 without overlap.
                area.rel_pos = 25 * a;
                area.rel_size = 25;
                for (int g = 0; g < 5; ++g)
                    area.axes.graphs.push_back(SetupBenchGraph(L"График " + std::to_wstring(g)));
                d.areas.push_back(area);
            }
            files.push_back((user / ("d" + std::to_string(i) + ".xml")).wstring());
            WriteGraphDescription(d, files.back());
        }
    }
};

// Built on the first call, which both callers make before their timed loops. The library may call
// a benchmark function several times, and the static keeps the files from being written again and
// makes both benchmarks read the same ones.
LoadBenchFiles& LoadFiles()
{
    static LoadBenchFiles files;
    return files;
}

void BM_LoadGraphs(benchmark::State& state)
{
    LoadBenchFiles& files = LoadFiles();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(400, 600));
    auto* tree = new VGraphTreeCtrl(frame, wxID_ANY, L"rt", files.program.wstring(),
                                    files.user.wstring());
    frame->Show();
    wxTheApp->ProcessPendingEvents();
    for (auto _ : state)
    {
        tree->Update();
        benchmark::DoNotOptimize(tree->GetCount());
    }
    // One root, ten groups and 200 descriptions make 211 items. A skipped file, or items left over
    // from an earlier Update, would change the count.
    if (tree->GetCount() != 1 + 10 + 200)
        state.SkipWithError("not every description was listed");
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_LoadGraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each file is read into a new description, so nothing accumulates between files, and one run
// covers all 200, as one Update of the tree is expected to.
void BM_ReadGraphDescriptions(benchmark::State& state)
{
    const LoadBenchFiles& files = LoadFiles();
    for (auto _ : state)
        for (const std::wstring& file : files.files)
        {
            VGraphDescription d;
            ReadGraphDescription(d, file);
            benchmark::DoNotOptimize(d.areas.data());
        }
}
BENCHMARK(BM_ReadGraphDescriptions)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    // Initialize takes the benchmark flags out of argc and argv, so the toolkit started next
    // doesn't see them.
    benchmark::Initialize(&argc, argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double>& ms = reporter.ms;
    // Looking up a name without a result yields 0, so a comparison is printed only if both its
    // benchmarks gave a time. A missed target changes the text but not the exit code.
    const double refill = ms["BM_GraphPagesRefill"], copy = ms["BM_GraphRecordCopy"];
    if (refill > 0 && copy > 0)
        std::printf("Graph pages refill %.3f ms, copying the graph record %.5f ms: ratio %.0f "
                    "(target: refill under 25 ms)%s\n",
                    refill, copy, refill / copy, refill < 25 ? "" : " NOT met");
    const double load = ms["BM_LoadGraphs"], read = ms["BM_ReadGraphDescriptions"];
    if (load > 0 && read > 0)
        std::printf("LoadGraphs of 200 descriptions %.2f ms, reading them alone %.2f ms: ratio "
                    "%.2f (target <= 2)%s\n",
                    load, read, load / read, load / read <= 2 ? "" : " NOT met");
    benchmark::Shutdown();
    return 0;
}
