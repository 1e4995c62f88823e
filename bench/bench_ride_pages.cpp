// The ride pages: 10,000 ride messages (a-priori events, operator marks and
// km ratings in turn) written with VRtMessageData::WriteHtml into a
// temporary folder, against opening, appending and closing the same bytes
// with plain file calls, in the same run. Target: at most 2 times. Each
// figure is the least CPU time per iteration over the repetitions; the pages
// are removed between iterations, outside the timing.
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "rt/ride/ride_messages.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The kinds rotate by i % 3, so this gives 3334 a-priori events and 3333 each of marks and km
// ratings.
constexpr int RpMessages = 10000;

// What one message adds to its page: the path and the exact bytes. Replayed in order, the chunks
// rebuild the same pages.
struct RpChunk
{
    std::string path;
    std::string bytes;
};

struct RpRide
{
    RpRide()
    {
        // Options and situation come first: the km records and oversteps built below take the
        // situation, and the writer pass runs on the result.
        SetDefaultProgramOptions();
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(MakeSyntheticAprinfo(40));
        situation.SetInitialized();
        folder = fs::temp_directory_path() / ("ride_pages_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
        for (int i = 0; i < RpMessages; ++i)
        {
            const int kind = i % 3 == 2 ? MESSAGE_KM : (i % 3 == 0 ? MESSAGE_APRINFO_EVENT : MESSAGE_MARK);
            VRtMessageData m(kind, kind == MESSAGE_MARK ? L"Км. столб" : L"Скорость по приказу 120/80");
            // Message 1234 gets km 124 and metre 234.
            m.coord = VWayCoord(i / 10 + 1, static_cast<float>(i % 1000));
            if (kind == MESSAGE_KM)
            {
                // k runs from 0 to 38 and then starts over: i = 119 gives 39 % 39 = 0, the first
                // km again.
                const int32_t k = (i / 3) % 39;
                auto km = boost::make_shared<VRTKmData>(k + 1, k * 1000.0 + 1, situation);
                // Ten frames per km, at metres 1, 101 and so on up to 901; the overstep at metre
                // 300 lies among them.
                for (double x = k * 1000.0 + 1; x < k * 1000.0 + 1000; x += 100)
                {
                    auto f = boost::make_shared<VRtParameter>();
                    f->absCoord = x;
                    km->AddFrame(f);
                }
                auto o = std::make_shared<VBasicOverstep>(2, k * 1000.0 + 300);
                o->wayCoord = situation.GetRealCoord(k * 1000.0 + 300);
                o->AttachSituation(situation);
                o->degree = 2;
                o->spdPrk = VSpeeds(120, 80, 60);
                // Equal to spdPrk, so this overstep lowers no speed.
                o->spdRestriction = o->spdPrk;
                km->AddOverstep(o);
                m.km = km;
            }
            messages.push_back(std::move(m));
        }
        // The bytes each message appends, taken from one pass of the writer.
        const std::wstring target = ToWide(folder.string());
        for (const VRtMessageData& m : messages)
        {
            // Must name the page that WriteHtml appends to for this kind with the prefix "r",
            // since the growth is measured on that page alone.
            const std::string name =
                m.kind == MESSAGE_KM ? "r_kmresult.html"
                                     : (m.kind == MESSAGE_MARK ? "r_marks.html" : "r_aprinfo_log.html");
            const fs::path page = folder / name;
            std::error_code ec;
            // The first message of a kind finds no page yet, and file_size would throw on a
            // missing file, so it counts from 0. A page growing from 500 to 700 bytes yields the
            // 200 bytes from offset 500.
            const auto before = fs::exists(page) ? fs::file_size(page) : 0;
            m.WriteHtml(target, L"r", nullptr);
            std::string bytes(fs::file_size(page, ec) - before, '\0');
            FILE* in = std::fopen(page.c_str(), "rb");
            std::fseek(in, static_cast<long>(before), SEEK_SET);
            // A short read would leave the plain side with wrong bytes and falsify the ratio, so
            // the program stops.
            if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
                std::abort();
            std::fclose(in);
            chunks.push_back({page.string(), bytes});
        }
        // The first timed iteration then starts from an empty folder, like the later ones.
        Clear();
    }
    ~RpRide() { fs::remove_all(folder); }
    // Keeps the folder itself, so both benchmarks can create their pages again at once. It expects
    // plain files only: fs::remove throws on a subfolder that is not empty.
    void Clear() const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
    }

    fs::path folder;
    std::vector<VRtMessageData> messages;
    // In the order of messages: chunks[i] holds what messages[i] wrote.
    std::vector<RpChunk> chunks;
};

RpRide& Ride()
{
    // Built on the first call and shared by both benchmarks; its destructor removes the folder at
    // program exit.
    static RpRide ride;
    return ride;
}

void BM_WriteHtml(benchmark::State& state)
{
    RpRide& ride = Ride();
    const std::wstring folder = ToWide(ride.folder.string());
    for (auto _ : state)
    {
        // Same folder and prefix as in the pass that recorded the chunks, so both sides fill the
        // same pages.
        for (const VRtMessageData& m : ride.messages)
            m.WriteHtml(folder, L"r", nullptr);
        state.PauseTiming();
        ride.Clear();
        state.ResumeTiming();
    }
}

void BM_PlainAppends(benchmark::State& state)
{
    RpRide& ride = Ride();
    for (auto _ : state)
    {
        for (const RpChunk& c : ride.chunks)
        {
            // Append mode creates the page when Clear has removed it.
            FILE* out = std::fopen(c.path.c_str(), "ab");
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
            std::fclose(out);
        }
        state.PauseTiming();
        ride.Clear();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_PlainAppends)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHtml)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the ride before any benchmark runs, keeping the setup out of the measured time.
    Ride();
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.leastCpu["BM_WriteHtml"];
    const double plain = reporter.leastCpu["BM_PlainAppends"];
    // A command line filter can leave one benchmark out; without both figures there is no ratio to
    // judge.
    if (ours <= 0 || plain <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    // 30 ms against 15 ms is exactly 2 and still meets the target; above that the exit status is
    // 1.
    const bool met = ours / plain <= 2;
    std::printf("WriteHtml %.1f ms, plain appends %.1f ms: %.2f x (target <= 2): %s\n", ours,
                plain, ours / plain, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
