// What the log viewer costs over a log of 1,000,000 records:
// - switching debug records in or out (the log refills its shown list)
//   against std::copy_if of the same records (target: at most 3 times);
// - Update with an unchanged count, as the idle handler calls it (target:
//   under 1 us);
// - a refresh of 40 visible rows (three cell texts and the row look each)
//   against copying the same 40 records out of the log, while four threads
//   write 10,000 lines a second in all (target: under the 25 ms of the live
//   display timer).
// The viewer is a real window: without a display the program runs itself
// again under xvfb-run.
#include "uilib/log/log_viewer.h"

#include "baselib/log.h"

#include "gui_display.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kRecords = 1000000;
constexpr long kVisibleRows = 40;

class VBenchLogViewer : public VLogViewer
{
public:
    using VLogViewer::OnGetItemAttr;
    using VLogViewer::OnGetItemText;
    using VLogViewer::VLogViewer;
};

VLog* theLog = nullptr;
std::vector<VLogRecord>* theRecords = nullptr; // the same records, for the baselines
VBenchLogViewer* theViewer = nullptr;
std::map<std::string, double> theNsPerIteration;

// Every fourth record is a debug record.
void FillLog(VLog& log, std::vector<VLogRecord>& copy)
{
    for (size_t i = 0; i < kRecords; ++i)
    {
        VLogRecord record(L"Кадр " + std::to_wstring(i) + L": координата 712 км 345 м, скорость 80.25 км/ч",
                          i % 4 == 3 ? 4 : 3);
        copy.push_back(record);
        log.Write(record);
    }
}

void BM_SetLevelRebuild(benchmark::State& state)
{
    int level = 3;
    for (auto _ : state)
    {
        level = level == 3 ? 4 : 3;
        theLog->SetLevel(level);
    }
    benchmark::DoNotOptimize(theLog->GetRecordCount());
    theLog->SetLevel(3);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SetLevelRebuild)->Unit(benchmark::kMillisecond);

void BM_CopyIfBaseline(benchmark::State& state)
{
    int level = 3;
    std::deque<VLogRecord> shown;
    for (auto _ : state)
    {
        level = level == 3 ? 4 : 3;
        shown.clear();
        std::copy_if(theRecords->begin(), theRecords->end(), std::back_inserter(shown),
                     [level](const VLogRecord& r) { return r.GetLevel() <= level; });
        benchmark::DoNotOptimize(shown.size());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyIfBaseline)->Unit(benchmark::kMillisecond);

void BM_UpdateUnchanged(benchmark::State& state)
{
    theViewer->Update();
    for (auto _ : state)
        theViewer->Update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateUnchanged);

// Four threads writing 10,000 lines a second in all while the rows are read.
class VBusyWriters
{
public:
    VBusyWriters()
    {
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [this, t]
                {
                    using namespace std::chrono;
                    auto next = steady_clock::now();
                    int n = 0;
                    while (!stop)
                    {
                        theLog->Write(VLogRecord(L"Поток " + std::to_wstring(t) + L", строка " +
                                                     std::to_wstring(++n),
                                                 3));
                        next += microseconds(400); // 2,500 lines a second each
                        std::this_thread::sleep_until(next);
                    }
                });
    }
    ~VBusyWriters()
    {
        stop = true;
        for (std::thread& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

void BM_RefreshVisibleRows(benchmark::State& state)
{
    VBusyWriters writers;
    theViewer->Update();
    const long first = std::max(0L, theViewer->GetItemCount() - kVisibleRows);
    size_t characters = 0;
    for (auto _ : state)
        for (long row = first; row < first + kVisibleRows; ++row)
        {
            for (long column = 0; column < 3; ++column)
                characters += theViewer->OnGetItemText(row, column).size();
            benchmark::DoNotOptimize(theViewer->OnGetItemAttr(row));
        }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kVisibleRows);
}
BENCHMARK(BM_RefreshVisibleRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Copy40RecordsBaseline(benchmark::State& state)
{
    VBusyWriters writers;
    const long count = static_cast<long>(theLog->GetRecordCount());
    const long first = std::max(0L, count - kVisibleRows);
    size_t characters = 0;
    for (auto _ : state)
        for (long row = first; row < first + kVisibleRows; ++row)
            characters += theLog->GetRecord(static_cast<uint64_t>(row)).GetText().size();
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kVisibleRows);
}
BENCHMARK(BM_Copy40RecordsBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

class VNsReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                theNsPerIteration[run.run_name.function_name] =
                    run.real_accumulated_time * 1e9 / double(run.iterations);
    }
};
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    // Room for the records the writers add.
    VLog log(2 * kRecords);
    std::vector<VLogRecord> records;
    records.reserve(kRecords);
    FillLog(log, records);
    theLog = &log;
    theRecords = &records;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize(1000, 800));
    theViewer = new VBenchLogViewer(frame, wxID_ANY, log);
    frame->Show();
    theViewer->Update();

    VNsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ns = [](const char* name) { return theNsPerIteration[name]; };
    if (ns("BM_SetLevelRebuild") > 0 && ns("BM_CopyIfBaseline") > 0)
        std::printf("level switch over %zu records: %.1f ms; copy_if: %.1f ms; ratio %.2f "
                    "(target <= 3)\n",
                    kRecords, ns("BM_SetLevelRebuild") / 1e6, ns("BM_CopyIfBaseline") / 1e6,
                    ns("BM_SetLevelRebuild") / ns("BM_CopyIfBaseline"));
    if (ns("BM_UpdateUnchanged") > 0)
        std::printf("Update with an unchanged count: %.1f ns (target < 1000 ns)\n",
                    ns("BM_UpdateUnchanged"));
    if (ns("BM_RefreshVisibleRows") > 0 && ns("BM_Copy40RecordsBaseline") > 0)
        std::printf("refresh of %ld rows under 10,000 lines/s: %.1f us; copying the records: "
                    "%.1f us; ratio %.1f; target < 25 ms\n",
                    kVisibleRows, ns("BM_RefreshVisibleRows") / 1e3,
                    ns("BM_Copy40RecordsBaseline") / 1e3,
                    ns("BM_RefreshVisibleRows") / ns("BM_Copy40RecordsBaseline"));
    frame->Destroy();
    benchmark::Shutdown();
    return 0;
}
