// The notifications of a ride: 1,000 restricting geometry oversteps and
// 1,000 restricting rail gaps of ten track distances (in runs of ten gaps per
// distance) written with VRtMessageData::WriteHtml and a ride report into a
// temporary folder: page rows, a restriction form per geometry overstep and
// a gap notification with its counterfoil per run. Against it, the same
// bytes written to the same files with plain file calls (each page row
// appended, each form and notification written whole), in the same run.
// Target: at most 2 times. Each figure is the least CPU time per iteration
// over the repetitions; the files are removed between iterations, outside
// the timing.
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "reports/ride_report.h"
#include "rt/ride/ride_messages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int RnEach = 1000;
constexpr int RnDistances = 10;
constexpr int RnRun = 10;

// A restricting overstep of the given kind at x.
class VRnOverstep : public VBasicOverstep
{
public:
    VRnOverstep(uint32_t type, double x, int32_t group) : VBasicOverstep(type, x), group(group) {}
    int32_t GetGroup() const override { return group; }

private:
    int32_t group;
};

struct RnFile
{
    std::string path;
    std::string bytes;
};

struct RnRide
{
    RnRide()
    {
        SetDefaultProgramOptions();
        VAprinfo a = MakeSyntheticAprinfo(40);
        // Ten distances of 4 km each.
        a.pchList = VAprinfoParameter<VAprinfoDistRecord>();
        for (int d = 0; d < RnDistances; ++d)
        {
            VAprinfoDistRecord pch;
            pch.base = d * 4000.0;
            pch.end = (d + 1) * 4000.0;
            pch.pchCode = std::to_wstring(d + 1);
            pch.pchName = L"Дистанция пути " + std::to_wstring(d + 1);
            a.pchList.Add(pch);
        }
        aprinfo = a;
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(a);
        situation.SetInitialized();
        folder = fs::temp_directory_path() / ("ride_notifications_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Geometry and gaps in turn; the gaps move to the next distance every
        // ten.
        for (int i = 0; i < RnEach; ++i)
        {
            const double geometry = 100.0 + i * 39.0;
            const int run = i / RnRun;
            const double gap = (run % RnDistances) * 4000.0 + 200 + (i % RnRun) * 25.0 + run / RnDistances;
            messages.push_back(Message(2, geometry, 1));
            messages.push_back(Message(21, gap, 2));
        }
        // The bytes each message appends to its page, and every form and
        // notification, from one pass of the writer.
        const std::wstring target = ToWide(folder.string());
        {
            VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
            report.SetContext(target, L"r", aprinfo);
            for (const VRtMessageData& m : messages)
            {
                const fs::path page =
                    folder / (m.overstep->GetGroup() == 1 ? "r_ovr_geometry.html" : "r_ovr_extra.html");
                const auto before = fs::exists(page) ? fs::file_size(page) : 0;
                m.WriteHtml(target, L"r", &report);
                std::string bytes(fs::file_size(page) - before, '\0');
                FILE* in = std::fopen(page.c_str(), "rb");
                std::fseek(in, static_cast<long>(before), SEEK_SET);
                if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
                    std::abort();
                std::fclose(in);
                rows.push_back({page.string(), bytes});
            }
        }
        for (const auto& entry : fs::directory_iterator(folder / "Уведомления"))
        {
            std::string bytes(fs::file_size(entry.path()), '\0');
            FILE* in = std::fopen(entry.path().c_str(), "rb");
            if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
                std::abort();
            std::fclose(in);
            forms.push_back({entry.path().string(), bytes});
        }
        Clear();
    }
    ~RnRide() { fs::remove_all(folder); }

    VRtMessageData Message(uint32_t type, double x, int32_t group) const
    {
        const VSituation& situation = VSingleton<VSituation>::Instance();
        auto o = std::make_shared<VRnOverstep>(type, x, group);
        o->wayCoord = situation.GetRealCoord(x);
        o->AttachSituation(situation);
        o->degree = 4;
        o->spdPrk = VSpeeds(120, 80, 60);
        o->spdRestriction = VSpeeds(60, 60, 60);
        VRtMessageData m(MESSAGE_OVERSTEP);
        m.overstep = o;
        return m;
    }

    void Clear() const
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    VAprinfo aprinfo{1};
    fs::path folder;
    std::vector<VRtMessageData> messages;
    std::vector<RnFile> rows;
    std::vector<RnFile> forms;
};

RnRide& Ride()
{
    static RnRide ride;
    return ride;
}

void BM_WriteHtmlWithReport(benchmark::State& state)
{
    RnRide& ride = Ride();
    const std::wstring folder = ToWide(ride.folder.string());
    for (auto _ : state)
    {
        {
            VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
            report.SetContext(folder, L"r", ride.aprinfo);
            for (const VRtMessageData& m : ride.messages)
                m.WriteHtml(folder, L"r", &report);
        }
        state.PauseTiming();
        ride.Clear();
        state.ResumeTiming();
    }
}

void BM_PlainWrites(benchmark::State& state)
{
    RnRide& ride = Ride();
    const fs::path notifications = ride.folder / "Уведомления";
    for (auto _ : state)
    {
        fs::create_directories(notifications);
        for (const RnFile& r : ride.rows)
        {
            FILE* out = std::fopen(r.path.c_str(), "ab");
            std::fwrite(r.bytes.data(), 1, r.bytes.size(), out);
            std::fclose(out);
        }
        for (const RnFile& f : ride.forms)
        {
            FILE* out = std::fopen(f.path.c_str(), "wb");
            std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
            std::fclose(out);
        }
        state.PauseTiming();
        ride.Clear();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_PlainWrites)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHtmlWithReport)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RnRide& ride = Ride();
    std::printf("%zu page rows, %zu forms and notifications\n", ride.rows.size(), ride.forms.size());
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.leastCpu["BM_WriteHtmlWithReport"];
    const double plain = reporter.leastCpu["BM_PlainWrites"];
    if (ours <= 0 || plain <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    const bool met = ours / plain <= 2;
    std::printf("WriteHtml with report %.1f ms, plain writes %.1f ms: %.2f x (target <= 2): %s\n", ours,
                plain, ours / plain, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
