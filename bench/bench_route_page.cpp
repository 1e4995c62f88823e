// The route page of the start-of-ride dialog: the way and points trees of
// 5,000 ways (each with its user point, start and end, ten switches and a
// station section) and the route tree of 200 sections filled by the dialog,
// against appending the same texts in the same shape to bare tree controls
// in the same run (target: at most 2 times each); and loading a route file
// of 200 sections over those ways (target: under 100 ms), reported with its
// ratio to decoding the same file from code page 1251 and splitting it into
// lines and fields alone. The windows are real: without a display the
// program runs itself again under xvfb-run.
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "rt/rt_config.h"
#include "rt/shell/route_file.h"
#include "rt/shell/start_ride_dialog.h"
#include "rt/shell/way_list.h"

#include "gui_display.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int RpWays = 5000;
constexpr int RpSections = 200;

std::shared_ptr<VWayPoint> RpPoint(int32_t kind, int32_t km, float m)
{
    auto p = std::make_shared<VWayPoint>();
    p->kind = kind;
    p->coord = VWayCoord(km, m);
    return p;
}

// Ways of 10 km, one direction per 50 ways, every fifth direction a station
// one; the points in the order the loader adds them.
VRtWayList RpWayList()
{
    VRtWayList list;
    for (int w = 0; w < RpWays; ++w)
    {
        VRtWayEntry e;
        e.way = std::make_shared<VRtWayRecord>();
        e.way->directionCode = std::to_wstring(20000 + w / 50);
        e.way->wayCode = std::to_wstring(w % 50 + 1);
        e.way->directionName = L"Направление " + std::to_wstring(w / 50);
        e.way->wayId = 1000 + w;
        e.way->range = VWaySection(VWayCoord(1, 0), VWayCoord(11, 0));
        e.way->directionType = (w / 50) % 5 == 1 ? 1 : 0;
        e.description = e.way->GetDescription();
        e.userPoint = RpPoint(POINT_USER, 0, 0);
        e.wayStart = RpPoint(POINT_WAY_BEGIN, 1, 0);
        e.wayEnd = RpPoint(POINT_WAY_END, 11, 0);
        e.points = {e.userPoint, e.wayStart, e.wayEnd};
        for (int s = 0; s < 10; ++s)
        {
            auto sw = RpPoint(POINT_SWITCH, 1 + s, 250);
            sw->shortName = std::to_wstring(s + 1);
            sw->fullText = sw->shortName + L" (лев/ш)";
            e.switches.push_back(sw);
            e.points.push_back(sw);
        }
        auto st = std::make_shared<VRtStation>(L"Станция " + std::to_wstring(w), L"S" + std::to_wstring(w),
                                               VWayCoord(5, 0), VWayCoord(5, 500), VWayCoord(6, 0));
        e.stations.push_back(st);
        e.points.insert(e.points.end(), {st->start, st->axis, st->end});
        e.pointTexts = MakePointTexts(e);
        list.push_back(std::move(e));
    }
    return list;
}

// One node of a bare tree: its text and children.
struct RpNode
{
    wxString text;
    std::vector<RpNode> children;
};

void RpAppend(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::vector<RpNode>& nodes)
{
    for (const RpNode& n : nodes)
    {
        const wxTreeItemId item = tree->AppendItem(parent, n.text);
        RpAppend(tree, item, n.children);
    }
}

// The texts of a filled tree in its shape, read back from the control.
std::vector<RpNode> RpRead(wxTreeCtrl* tree, const wxTreeItemId& parent)
{
    std::vector<RpNode> nodes;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
        nodes.push_back({tree->GetItemText(c), RpRead(tree, c)});
    return nodes;
}

// Mean seconds of filling the bare trees with the texts, five times; with
// expand, every item is expanded after the filling, as a tree that shows
// its whole content must be.
double RpBare(const std::vector<std::vector<RpNode>>& shapes, bool expand = false)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare");
    std::vector<wxTreeCtrl*> trees;
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        trees.push_back(new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS));
        trees.back()->AddRoot(L"_");
    }
    frame->Show();
    double seconds = 0;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = Clock::now();
        for (size_t t = 0; t < shapes.size(); ++t)
        {
            RpAppend(trees[t], trees[t]->GetRootItem(), shapes[t]);
            if (expand)
                trees[t]->ExpandAll();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (wxTreeCtrl* tree : trees)
            tree->DeleteChildren(tree->GetRootItem());
    }
    frame->Destroy();
    return seconds / 5;
}

struct RpPage
{
    RpPage() : list(RpWayList())
    {
        VRtConfig& config = VSingleton<VRtConfig>::Instance();
        config.SetInitialized(true);
        config.BuildRoutes = true;
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);
        dialog = new VRtStartRideDialog(nullptr, nullptr, &list, false);
        dialog->Show();
        // Every 25th way from its start to its end.
        for (int i = 0; i < RpSections; ++i)
        {
            const VRtWayEntry& e = list[static_cast<size_t>(i) * 25];
            route.emplace_back(e.way, e.wayStart, e.wayEnd);
        }
        file = (fs::temp_directory_path() / ("route_page_bench_" + std::to_string(getpid()) + ".MCH")).string();
        if (!SaveRouteFile(std::wstring(file.begin(), file.end()), route).empty())
            std::abort();
    }
    ~RpPage()
    {
        fs::remove(file);
        dialog->Destroy();
    }
    VRtWayList list;
    VRtStartRideDialog* dialog = nullptr;
    std::vector<VRtRouteSection> route;
    std::string file;
};

RpPage& Page()
{
    static RpPage page;
    return page;
}

void BM_WayAndPointTrees(benchmark::State& state)
{
    RpPage& page = Page();
    VRtStartRideDialog* d = page.dialog;
    wxTreeCtrl* trees[] = {d->mainWayTree, d->stationWayTree, d->pointsTree};
    auto clear = [&]
    {
        for (wxTreeCtrl* t : trees)
            t->DeleteChildren(t->GetRootItem());
    };
    clear();
    d->FillWayTrees(nullptr);
    std::vector<std::vector<RpNode>> shapes;
    for (wxTreeCtrl* t : trees)
        shapes.push_back(RpRead(t, t->GetRootItem()));
    clear();
    const double bare = RpBare(shapes);
    double seconds = 0;
    int64_t fills = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        d->FillWayTrees(nullptr);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++fills;
        state.PauseTiming();
        clear();
        state.ResumeTiming();
    }
    state.counters["bare_s"] = bare;
    state.counters["ratio_to_bare"] = fills ? seconds / fills / bare : 0;
}
BENCHMARK(BM_WayAndPointTrees)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_RouteTree(benchmark::State& state)
{
    RpPage& page = Page();
    VRtStartRideDialog* d = page.dialog;
    d->GetStartRideData()->route = page.route;
    d->RefillRouteTree();
    const std::vector<RpNode> shape = RpRead(d->routeTree, d->routeTree->GetRootItem());
    const double bare = RpBare({shape});
    const double expanded = RpBare({shape}, true);
    double seconds = 0;
    int64_t fills = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        d->RefillRouteTree();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++fills;
    }
    state.counters["bare_s"] = bare;
    state.counters["ratio_to_bare"] = fills ? seconds / fills / bare : 0;
    state.counters["bare_expanded_s"] = expanded;
    state.counters["ratio_to_bare_expanded"] = fills ? seconds / fills / expanded : 0;
}
BENCHMARK(BM_RouteTree)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Decoding the file from code page 1251 and splitting it into lines and
// fields: the least any reader of the file does.
size_t RpDecodeAndSplit(const std::string& bytes)
{
    iconv_t cd = iconv_open("WCHAR_T", "CP1251");
    std::wstring wide(bytes.size(), L'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(wide.data());
    size_t outLeft = wide.size() * sizeof(wchar_t);
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    wide.resize(wide.size() - outLeft / sizeof(wchar_t));
    std::vector<std::vector<std::wstring>> lines;
    size_t begin = 0;
    while (begin < wide.size())
    {
        size_t end = wide.find(L"\r\n", begin);
        if (end == std::wstring::npos)
            end = wide.size();
        std::vector<std::wstring> fields;
        size_t f = begin;
        while (f <= end)
        {
            size_t semi = wide.find(L';', f);
            if (semi == std::wstring::npos || semi > end)
                semi = end;
            fields.emplace_back(wide, f, semi - f);
            f = semi + 1;
        }
        lines.push_back(std::move(fields));
        begin = end + 2;
    }
    return lines.size();
}

void BM_LoadRouteFile(benchmark::State& state)
{
    RpPage& page = Page();
    const std::wstring path(page.file.begin(), page.file.end());
    std::ifstream in(page.file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double floor = 0;
    for (int i = 0; i < 20; ++i)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(RpDecodeAndSplit(bytes));
        floor += std::chrono::duration<double>(Clock::now() - start).count();
    }
    floor /= 20;
    double seconds = 0;
    int64_t loads = 0;
    for (auto _ : state)
    {
        std::vector<VRtRouteSection> route;
        std::vector<std::wstring> messages;
        const auto start = Clock::now();
        LoadRouteFile(path, page.list, route, messages);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++loads;
        if (route.size() != static_cast<size_t>(RpSections) || !messages.empty())
            state.SkipWithError("the route did not load whole");
    }
    state.counters["decode_split_s"] = floor;
    state.counters["ratio_to_decode_split"] = loads ? seconds / loads / floor : 0;
}
BENCHMARK(BM_LoadRouteFile)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    VBenchGui gui(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
