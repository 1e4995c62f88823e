// What a row of the live overstep list costs the display timer.
//
// Filling: 10,000 shown oversteps through VRtOvrList::AddOverstep (filter,
// band and text colours, the ten cell texts, the auto-scroll) against a bare
// InsertItem and nine SetItem of the same texts, computed beforehand, into a
// plain report list of ten columns, in the same run. Target: at most 3x.
//
// Growth: a list filled to 50,000 rows, the last 1,000 rows against the
// first 1,000. Target: at most 1.5x.
//
// Both report microseconds per row (the timer fires every 25 ms).
//
// Memory: the heap in use (mallinfo2) that 20,000 rows add to a list whose
// oversteps it alone holds, as a ride's list does once the km is written, in
// bytes per row. No target: the figure is compared before and after a change.
//
// The windows are real: without a display the program runs itself again under
// its own X server (scripts/with-xvfb).
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/rt_config.h"
#include "rt/shell/list_ctrl.h"

#include "gui_display.h"
#include "ms_reporter.h"
#include "row_overstep.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int FILL_ROWS = 10000;
constexpr int LONG_LIST_ROWS = 50000;
constexpr int CHUNK_ROWS = 1000;

std::vector<std::shared_ptr<VBasicOverstep>> MakeOversteps(int count)
{
    std::vector<std::shared_ptr<VBasicOverstep>> all;
    all.reserve(count);
    for (int n = 0; n < count; ++n)
        all.push_back(std::make_shared<VBenchRowOverstep>(n));
    return all;
}

// The list in a shown frame, as in the main window.
struct VListFrame
{
    VListFrame() : frame(new wxFrame(nullptr, wxID_ANY, L"rows", wxPoint(0, 0), wxSize(1200, 500)))
    {
        list = new VRtOvrList(frame, 127);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        wxTheApp->ProcessPendingEvents();
    }
    ~VListFrame()
    {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxFrame* frame;
    VRtOvrList* list;
};

void BM_AddOverstep(benchmark::State& state)
{
    const auto oversteps = MakeOversteps(FILL_ROWS);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto shown = std::make_unique<VListFrame>();
        state.ResumeTiming();
        for (const auto& overstep : oversteps)
            shown->list->AddOverstep(overstep);
        state.PauseTiming();
        if (shown->list->GetItemCount() != FILL_ROWS)
            state.SkipWithError("an overstep was not listed");
        shown.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = FILL_ROWS;
}
BENCHMARK(BM_AddOverstep)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least the toolkit does for the same rows: the texts computed before,
// inserted and set into a plain report list.
void BM_BareInsertAndSet(benchmark::State& state)
{
    const auto oversteps = MakeOversteps(FILL_ROWS);
    std::vector<std::vector<wxString>> texts;
    {
        // The list's own texts, read back from a filled list.
        VListFrame source;
        for (const auto& overstep : oversteps)
            source.list->AddOverstep(overstep);
        for (long row = 0; row < FILL_ROWS; ++row)
        {
            texts.emplace_back();
            for (int column = 0; column < source.list->GetColumnCount(); ++column)
                texts.back().push_back(source.list->GetItemText(row, column));
        }
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare", wxPoint(0, 0), wxSize(1200, 500));
        auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        for (int column = 0; column < 10; ++column)
            list->AppendColumn(L"c", wxLIST_FORMAT_RIGHT, 60);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
        for (const std::vector<wxString>& row : texts)
        {
            const long index = list->InsertItem(list->GetItemCount(), row[0]);
            for (size_t column = 1; column < row.size(); ++column)
                list->SetItem(index, static_cast<int>(column), row[column]);
        }
        state.PauseTiming();
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = FILL_ROWS;
}
BENCHMARK(BM_BareInsertAndSet)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time of the first and the last 1,000 of 50,000 rows added one by one,
// measured around those rows only, as microseconds per row.
template <typename AddRow> void TimeLongList(benchmark::State& state, AddRow addRow)
{
    using Clock = std::chrono::steady_clock;
    double first = 0, last = 0;
    for (int n = 0; n < LONG_LIST_ROWS; ++n)
    {
        const bool timed = n < CHUNK_ROWS || n >= LONG_LIST_ROWS - CHUNK_ROWS;
        const auto start = timed ? Clock::now() : Clock::time_point();
        addRow(n);
        if (timed)
            (n < CHUNK_ROWS ? first : last) +=
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    state.counters["first_us_per_row"] = first / CHUNK_ROWS;
    state.counters["last_us_per_row"] = last / CHUNK_ROWS;
}

void BM_LongList(benchmark::State& state)
{
    const auto oversteps = MakeOversteps(LONG_LIST_ROWS);
    for (auto _ : state)
    {
        VListFrame shown;
        TimeLongList(state, [&](int n) { shown.list->AddOverstep(oversteps[n]); });
        if (shown.list->GetItemCount() != LONG_LIST_ROWS)
            state.SkipWithError("an overstep was not listed");
    }
}
BENCHMARK(BM_LongList)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The toolkit alone on a list of the same length: fixed texts into a plain
// report list of ten columns; with argument 1 each new row is also scrolled
// into view, as the live list does.
void BM_BareLongList(benchmark::State& state)
{
    const bool scroll = state.range(0) != 0;
    for (auto _ : state)
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare", wxPoint(0, 0), wxSize(1200, 500));
        auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        for (int column = 0; column < 10; ++column)
            list->AppendColumn(L"c", wxLIST_FORMAT_RIGHT, 60);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        wxTheApp->ProcessPendingEvents();
        TimeLongList(state,
                     [&](int n)
                     {
                         const long row = list->InsertItem(n, L"12");
                         for (int column = 1; column < 10; ++column)
                             list->SetItem(row, column, L"345");
                         if (scroll)
                             list->EnsureVisible(row);
                     });
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}
BENCHMARK(BM_BareLongList)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// An overstep with the place texts and the comment that a ride's situation
// and detectors give it.
struct VPlacedOverstep : public VBenchRowOverstep
{
    explicit VPlacedOverstep(int n) : VBenchRowOverstep(n)
    {
        time = 1.7e9 + n;
        carNumber = L"ВИК-123";
        roadName = L"Московская";
        roadCode = L"17";
        dirCode = L"10101";
        wayName = L"1";
        pchNum = L"ПЧ-12";
        comments.push_back(L"мост");
        pprCode1 = n;
        pprCode2 = 1234;
    }
};

constexpr int MEMORY_ROWS = 20000;

void BM_RowMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        VListFrame shown;
        const size_t before = mallinfo2().uordblks;
        for (int n = 0; n < MEMORY_ROWS; ++n)
            shown.list->AddOverstep(std::make_shared<VPlacedOverstep>(n));
        const size_t after = mallinfo2().uordblks;
        if (shown.list->GetItemCount() != MEMORY_ROWS)
            state.SkipWithError("an overstep was not listed");
        state.counters["bytes_per_row"] =
            (static_cast<double>(after) - static_cast<double>(before)) / MEMORY_ROWS;
    }
}
BENCHMARK(BM_RowMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        // The overstep texts read the detection options, which the program
        // loads at start; their defaults do here.
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);
        VSingleton<VSituation>::Instance().SetInitialized();
        VSingleton<VRtConfig>::Instance().IndicateOvrs = 0;
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double add = reporter.ms["BM_AddOverstep"];
        const double bare = reporter.ms["BM_BareInsertAndSet"];
        const double first = reporter.ms["BM_LongList:first_us_per_row"];
        const double last = reporter.ms["BM_LongList:last_us_per_row"];
        if (add > 0 && bare > 0 && first > 0 && last > 0)
        {
            const bool fill = add <= 3 * bare;
            const bool growth = last <= 1.5 * first;
            std::printf("AddOverstep %.2f us/row, bare InsertItem+SetItem %.2f us/row: %.2fx "
                        "(at most 3x): %s\n",
                        add * 1e3 / FILL_ROWS, bare * 1e3 / FILL_ROWS, add / bare,
                        fill ? "met" : "MISSED");
            std::printf("50,000-row list: first 1,000 rows %.2f us/row, last 1,000 %.2f us/row: "
                        "%.2fx (at most 1.5x): %s\n",
                        first, last, last / first, growth ? "met" : "MISSED");
            for (const char* bare : {"BM_BareLongList/0", "BM_BareLongList/1"})
            {
                const std::string name = bare;
                const double bareFirst = reporter.ms[name + ":first_us_per_row"];
                const double bareLast = reporter.ms[name + ":last_us_per_row"];
                if (bareFirst > 0)
                    std::printf("the toolkit alone%s: first %.2f us/row, last %.2f us/row: %.2fx\n",
                                bare[16] == '1' ? ", scrolling each row into view" : "", bareFirst,
                                bareLast, bareLast / bareFirst);
            }
            const double bytes = reporter.ms["BM_RowMemory:bytes_per_row"];
            if (bytes > 0)
                std::printf("memory: %.0f bytes per overstep row (the overstep included when the "
                            "list keeps it)\n",
                            bytes);
            status = fill && growth ? 0 : 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
