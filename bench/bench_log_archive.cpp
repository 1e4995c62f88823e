// Archiving 200 MB of logs (twenty 10 MB log files and a few configuration
// files) with the log viewer's archive command against `zip -6 -r` of the
// same folders. Target: at most 1.5 times the time of zip.
#include "uilib/log/log_viewer.h"

#include "baselib/folders.h"
#include "baselib/text.h"

#include "rate_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int kLogFiles = 20;
// 10 << 20 is 10,485,760 bytes, so the twenty files come to 200 MB.
constexpr size_t kLogFileBytes = 10u << 20;

fs::path& Profile()
{
    // Made on the first call and kept for the whole run, so every caller gets the same folder.
    // mkdtemp writes the final name over the X's, hence the modifiable string.
    static fs::path profile = []
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_bench_archive_XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return profile;
}

// Lines as the program writes them, with changing numbers.
void WriteLogFile(const fs::path& file, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so timings of different runs compare like
    // with like.
    std::mt19937 random(seed);
    std::string bytes;
    // The loop ends only after passing the limit, so the last line needs room beyond it.
    bytes.reserve(kLogFileBytes + 256);
    char line[256];
    while (bytes.size() < kLogFileBytes)
    {
        // One draw fills every field through different shifts: r = 1000 gives 08:40:15.000, frame
        // 1000, km 1000, 125 m and speed 1.00.
        const unsigned r = random();
        const int n = std::snprintf(
            line, sizeof line,
            "2026-02-02 08:%02u:%02u.%03u [  3| info]  Кадр %u: координата %u км %u м, "
            "скорость %u.%02u км/ч\r\n",
            r % 60, (r >> 6) % 60, (r >> 12) % 1000, r, r % 1500, (r >> 3) % 1000, (r >> 9) % 160,
            (r >> 17) % 100);
        bytes.append(line, static_cast<size_t>(n));
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path LogFolder()
{
    return fs::path(ToNarrow(VFolders::Instance().GetLogFolder().GetFullPath()));
}
fs::path ConfigFolder()
{
    return fs::path(ToNarrow(VFolders::Instance().GetConfigFolder().GetFullPath()));
}

void BM_ArchiveLogs(benchmark::State& state)
{
    const fs::path target = Profile() / "archive.zip";
    for (auto _ : state)
        if (!VLogViewer::ArchiveLogs(Utf8ToWide(target.string()), 365))
            state.SkipWithError("the archive was not written");
    state.counters["MB"] = double(fs::file_size(target)) / (1 << 20);
    state.SetItemsProcessed(state.iterations());
}
// Iterations and UseRealTime become part of the reported name, which main uses as its key, so
// change them together.
BENCHMARK(BM_ArchiveLogs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ZipCommand(benchmark::State& state)
{
    const fs::path target = Profile() / "zip.zip";
    // The command names log and config relative to this folder, so both must lie directly under
    // it.
    const fs::path root = LogFolder().parent_path();
    const std::string command = "cd '" + root.string() + "' && zip -6 -r -q '" + target.string() +
                                "' log config";
    for (auto _ : state)
    {
        // zip updates an archive that already exists, so the old one goes first to make each pass
        // do the full work.
        fs::remove(target);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    }
    state.counters["MB"] = double(fs::file_size(target)) / (1 << 20);
    state.SetItemsProcessed(state.iterations());
}
// Wall time is needed here because zip works in a child process, whose CPU time is not the
// benchmark's own.
BENCHMARK(BM_ZipCommand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The user data tree of this run lives in a folder of its own.
    setenv("USERPROFILE", Profile().c_str(), 1);
    // These calls come after USERPROFILE is set, so that the folders are looked up with the
    // temporary profile in place.
    fs::create_directories(LogFolder());
    fs::create_directories(ConfigFolder());
    for (int i = 0; i < kLogFiles; ++i)
        WriteLogFile(LogFolder() / ("run" + std::to_string(i) + ".log"), unsigned(i + 1));
    for (const char* name : {"calcoptions.opt", "detectoptions.opt", "exportoptions.opt"})
    {
        std::ofstream out(ConfigFolder() / name, std::ios::binary);
        for (int i = 0; i < 200; ++i)
            out << "// Группа : Описание " << i << "\r\nOPTION_" << i << "=" << i * 7 << "\r\n";
    }

    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double archive = reporter.rates["BM_ArchiveLogs/iterations:2/real_time"];
    const double zip = reporter.rates["BM_ZipCommand/iterations:2/real_time"];
    // Each iteration counts as one item, so 1 / rate is the seconds per archive and the ratio of
    // times is the inverted ratio of rates: 0.25/s against 0.5/s prints 4 s, 2 s and ratio 2.00.
    // The target is only printed and does not affect the exit status.
    if (archive > 0 && zip > 0)
        std::printf("archiving %d MB of logs: %.2f s; zip -6 -r: %.2f s; ratio %.2f "
                    "(target <= 1.5)\n",
                    int(kLogFiles * (kLogFileBytes >> 20)), 1 / archive, 1 / zip, zip / archive);
    fs::remove_all(Profile());
    return 0;
}
