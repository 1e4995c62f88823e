// The control-section records (CONTROL_SECTION_OVERSTEP) and the rail cant
// and inclination areas (PR_NGR_AREAS) of a loaded ride of 400,000 and
// 800,000 frames 0.25 m apart, with all sixteen control-section channels
// loaded, 40 check sections of each of the 11 types' share (500 m each), 200
// switches, a side way every 5 km and the rail type and fastening changing
// every few km; each against one pass reading the sixteen channels. Targets:
// at most 20 times the pass, and 800,000 frames at most 2.2 times 400,000.
// Each figure is the least CPU time per iteration over the repetitions.
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "calclib/calc/control_sections.h"
#include "calclib/calc/rail_cant_areas.h"
#include "calclib/dataset/corrupt_set.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Metres between frames, so a ride of 400,000 frames runs from 0 to 99,999.75 m.
constexpr double CsbStep = 0.25;
// Shared by the ride, which fills these channels, and by the baseline pass, which sums them.
// Adding a code here changes both the data and the floor that the ratios are measured against.
constexpr std::array<int32_t, 16> CsbChannels = {31, 65, 32, 33, 29, 68, 69, 72,
                                                 73, 46, 70, 47, 71, 228, 229, 137};

// Holds a temporary file together with the data set opened from it. The destructor body runs
// before ds is destroyed, so the file is unlinked while the data set still exists, which POSIX
// allows even for an open file.
struct CsbRide
{
    explicit CsbRide(uint64_t n)
    {
        SetDefaultProgramOptions();
        // The process id and the frame count are in the name, so parallel runs and the two sizes
        // in one run never share a file.
        path = (std::filesystem::temp_directory_path() /
                ("csb_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".o5f"))
                   .string();
        std::vector<double> x(n);
        for (uint64_t i = 0; i < n; ++i)
            x[i] = CsbStep * static_cast<double>(i);
        {
            // The writer lives in its own block, so it is closed and destroyed before OpenFile
            // opens the same path.
            VBaseDataFile f;
            f.Open(std::wstring(path.begin(), path.end()), 3);
            VTemplateParameter<double> coords;
            coords.GetValues() = x;
            coords.Save(f, GetDataTypeBlockType(4));
            VTemplateParameter<uint32_t> faults;
            faults.GetValues().assign(n, 0);
            faults.Save(f, BLOCK_TYPE_CORRUPT);
            f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
            f.Close();
        }
        ds.OpenFile(VFileName(std::wstring(path.begin(), path.end())), 1);
        ds.absCoord.GetValues() = x;
        const double length = x.back();
        // Kilometres cut to a whole number plus 2, so the way reaches past the last frame:
        // 99,999.75 m gives 99 + 2 = 101.
        VAprinfo a = MakeSyntheticAprinfo(static_cast<int32_t>(length / 1000.0) + 2);
        // The synthetic way's own switches are dropped, which leaves exactly the 200 added below.
        a.switchList.Clear();
        // The switch count is fixed, so the spacing grows with the ride: about 500 m at 400,000
        // frames and 1,000 m at 800,000. The check sections below behave the same way, while the
        // rail, fastening and side way counts grow with the length.
        for (int i = 0; i < 200; ++i)
            a.switchList.Add(VAprinfoSwitchRecord(i % 2 ? 1 : -1, i % 2 ? 1 : -1,
                                                  200.0 + i * length / 200.0,
                                                  std::to_wstring(i + 1), L"1/11", i));
        for (int i = 0; i < 40; ++i)
        {
            VAprinfoControlAreaRecord r;
            r.base = 300.0 + i * length / 40.0;
            r.end = r.base + 500.0;
            r.isThere = true;
            r.mo = 1520.0f;
            r.sko = 1.0f;
            // Deals the 40 sections round the 11 lists. As 40 = 3 * 11 + 7, lists 0 to 6 get four
            // sections and lists 7 to 10 get three.
            a.checkSections[i % 11].Add(r);
        }
        // Adjoining ranges whose value cycles through 0, 1 and 2. The last may pass the end of the
        // ride: at 400,000 frames there are 15, and the last covers 98,000 to 105,000 m.
        for (double at = 0; at < length; at += 7000.0)
        {
            auto rail = CsbRange<VAprinfoRailRecord>(at, at + 7000.0);
            rail.value = static_cast<int32_t>(at / 7000.0) % 3;
            rail.descr = L"Р65";
            a.railsType.Add(rail);
        }
        for (double at = 0; at < length; at += 3000.0)
        {
            auto brace = CsbRange<VAprinfoIndexDescrRecord>(at, at + 3000.0);
            brace.value = static_cast<int32_t>(at / 3000.0) % 2;
            brace.descr = L"КБ";
            a.railsBrace.Add(brace);
        }
        ds.aprinfo = a;

        // The fixed seed gives a ride of a given size the same values in every run, so timings can
        // be compared.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        auto fill = [&](int32_t code)
        {
            VParameter& p = ds.GetParameter(code);
            p.Create(n, 0, 0.0f);
            // The noise lies within half a unit of zero, so the values fall between 2 and 8.
            for (float& v : p.GetValues())
                v = 5.0f + 6.0f * noise(rng);
            // The file holds only coordinates and fault words. These values exist just in memory,
            // so the channel is marked as loaded by hand.
            p.SetLoaded(true);
            ds.loadedTypes[code] = false;
        };
        for (int32_t code : CsbChannels)
            fill(code);
        // These two are filled as well but are not in CsbChannels, so the baseline pass does not
        // read them.
        fill(66);
        fill(67);
        // In frames: 20,000 are 5 km and 400 are 100 m. The condition keeps each side way inside
        // the ride, which gives 20 of them at 400,000 frames.
        for (uint64_t first = 1000; first + 400 < n; first += 20000)
            ds.sideways.AddItem(VSideway{first, first + 400, 1});
        ds.sideways.SetLoaded(true);
    }

    template <class T> static T CsbRange(double base, double end)
    {
        T r;
        r.base = base;
        r.end = end;
        return r;
    }

    ~CsbRide() { std::filesystem::remove(path); }

    std::string path;
    VDataSet ds;
};

// Builds a ride on first use and keeps it for every later benchmark and repetition of that size.
// Callers fetch it before their timed loop, so the costly setup is not measured. The static map is
// destroyed at normal exit, which removes the files.
CsbRide& CsbRideOf(const benchmark::State& state)
{
    static std::map<int64_t, std::unique_ptr<CsbRide>> rides;
    auto& r = rides[state.range(0)];
    if (!r)
        r = std::make_unique<CsbRide>(static_cast<uint64_t>(state.range(0)));
    return *r;
}

void CsbFinish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One pass reading the sixteen channels of every frame: the floor of any
// computation over them.
void BM_SixteenChannelPass(benchmark::State& state)
{
    CsbRide& r = CsbRideOf(state);
    std::array<const float*, CsbChannels.size()> channels{};
    for (size_t c = 0; c < CsbChannels.size(); ++c)
        channels[c] = r.ds.GetParameter(CsbChannels[c]).GetValues().data();
    const size_t n = r.ds.absCoord.GetCount();
    std::vector<float> out(n);
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            float s = 0;
            for (const float* c : channels)
                s += c[i];
            out[i] = s;
        }
        // Makes the compiler treat the sums as used; otherwise it could drop the loop and the
        // floor would come out near zero.
        benchmark::DoNotOptimize(out.data());
    }
    CsbFinish(state);
}

void BM_ControlSections(benchmark::State& state)
{
    CsbRide& r = CsbRideOf(state);
    for (auto _ : state)
    {
        // The ride is shared, so the last iteration's records must go before each build. The
        // unloading is part of the measured time.
        r.ds.controlSectionOversteps.Unload();
        BuildControlSectionOversteps(r.ds);
        if (r.ds.controlSectionOversteps.GetCount() == 0)
            state.SkipWithError("no records");
    }
    CsbFinish(state);
}

void BM_PrNgrAreas(benchmark::State& state)
{
    CsbRide& r = CsbRideOf(state);
    for (auto _ : state)
    {
        r.ds.prNgrAreas.Unload();
        if (!r.ds.prNgrAreas.Load(r.ds) || r.ds.prNgrAreas.GetCount() == 0)
            state.SkipWithError("no areas");
    }
    CsbFinish(state);
}
} // namespace

#define CSB_SIZES ->Arg(400000)->Arg(800000)->Repetitions(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SixteenChannelPass) CSB_SIZES;
BENCHMARK(BM_ControlSections) CSB_SIZES;
BENCHMARK(BM_PrNgrAreas) CSB_SIZES;
#undef CSB_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Looks up a figure by name and size, such as "BM_PrNgrAreas/400000". The loop below takes
    // zero or less as not measured, which also keeps it from dividing by zero.
    auto ms = [&](const std::string& name, int frames)
    { return reporter.leastCpu[name + "/" + std::to_string(frames)]; };
    bool met = true;
    for (const char* name : {"BM_ControlSections", "BM_PrNgrAreas"})
    {
        const double small = ms(name, 400000);
        const double large = ms(name, 800000);
        const double floor = ms("BM_SixteenChannelPass", 400000);
        if (small <= 0 || large <= 0 || floor <= 0)
        {
            std::printf("%s: not measured\n", name);
            met = false;
            continue;
        }
        // With a pass of 2 ms, 30 ms at 400,000 frames and 63 ms at 800,000, the ratio is 15 and
        // the growth 2.1, so both targets are met.
        const double ratio = small / floor;
        const double growth = large / small;
        const bool ok = ratio <= 20 && growth <= 2.2;
        met = met && ok;
        std::printf("%-22s %8.3f ms, %6.2f x the pass (target <= 20); 800k %.2f x 400k (target "
                    "<= 2.2) %s\n",
                    name, small, ratio, growth, ok ? "met" : "NOT met");
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    // The exit code lets a script tell a missed or unmeasured target from success.
    return met ? 0 : 1;
}
