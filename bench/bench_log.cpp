// Entries per second of VLog::Write, which opens, appends to and closes the
// log file for every entry, against fwrite of the same lines to a file kept
// open. The ratio at the end says what per-entry opening costs, and so
// whether logging every frame is affordable.
#include "baselib/log.h"

#include "rate_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const std::wstring kText = L"Кадр 123456: координата 712 км 345 м, скорость 80.25 км/ч";

fs::path& Folder()
{
    static fs::path folder = []
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_bench_log_XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

void BM_VLogWrite(benchmark::State& state)
{
    const fs::path file = Folder() / "vlog.log";
    fs::remove(file);
    VLog log; // a log of its own, so that each run starts with empty records
    log.Open(file.wstring(), 3);
    for (auto _ : state)
        log.Write(VLogRecord(kText, 3));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLogWrite);

void BM_FwriteOpenFile(benchmark::State& state)
{
    const fs::path file = Folder() / "fwrite.log";
    const std::string line = FormatLogLine(VLogRecord(kText, 3)) + "\r\n";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
    {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(std::fwrite(line.data(), 1, line.size(), out));
    std::fclose(out);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteOpenFile);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double vlog = reporter.rates["BM_VLogWrite"];
    const double fwrite = reporter.rates["BM_FwriteOpenFile"];
    if (vlog > 0 && fwrite > 0)
        std::printf("VLog::Write: %.0f entries/s; fwrite to an open file: %.0f lines/s; "
                    "fwrite is %.1f times faster\n",
                    vlog, fwrite, fwrite / vlog);
    fs::remove_all(Folder());
    return 0;
}
