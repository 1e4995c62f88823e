// What the benchmarks of the data-set computations share: a ride file of n
// frames 0.25 m apart on the synthetic way, opened as a data set whose inputs
// the benchmark then puts in memory; one ride per size; the pass reading two
// floats per frame that the computations are measured against; and the run
// of one computation's load.
#pragma once

#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

constexpr double LoadedRideStep = 0.25;

class VLoadedRide
{
public:
    VLoadedRide(const std::string& name, uint64_t n)
    {
        SetDefaultProgramOptions();
        path = (std::filesystem::temp_directory_path() /
                (name + "_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".o5f"))
                   .string();
        std::vector<double> x(n);
        for (uint64_t i = 0; i < n; ++i)
            x[i] = LoadedRideStep * static_cast<double>(i);
        {
            // A ride file with its coordinates; everything else is put in
            // memory by the benchmark.
            VBaseDataFile f;
            f.Open(std::wstring(path.begin(), path.end()), 3);
            VTemplateParameter<double> coords;
            coords.GetValues() = x;
            coords.Save(f, GetDataTypeBlockType(4));
            // Fault words, all clear: the measured channels read from memory
            // need them.
            VTemplateParameter<uint32_t> faults;
            faults.GetValues().assign(n, 0);
            faults.Save(f, BLOCK_TYPE_CORRUPT);
            f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
            f.Close();
        }
        ds.OpenFile(VFileName(std::wstring(path.begin(), path.end())), 1);
        ds.absCoord.GetValues() = x;
        ds.aprinfo = MakeSyntheticAprinfo(static_cast<int32_t>(x.back() / 1000.0) + 2);
    }
    ~VLoadedRide() { std::filesystem::remove(path); }
    VLoadedRide(const VLoadedRide&) = delete;
    VLoadedRide& operator=(const VLoadedRide&) = delete;

    // A float parameter in memory, taken as loaded.
    void Fill(int32_t code, const std::vector<float>& values)
    {
        VParameter& p = ds.GetParameter(code);
        p.Create(values.size(), 0, 0.0f);
        p.GetValues() = values;
        p.SetLoaded(true);
        ds.loadedTypes[code] = false;
    }

    std::string path;
    VDataSet ds;
    bool ok = false;
};

// The ride of the state's size, made once.
template <class Ride> Ride& LoadedRideOf(const benchmark::State& state)
{
    static std::map<int64_t, std::unique_ptr<Ride>> rides;
    auto& r = rides[state.range(0)];
    if (!r)
        r = std::make_unique<Ride>(static_cast<uint64_t>(state.range(0)));
    return *r;
}

inline void LoadedRideFinish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One pass reading two floats per frame: the floor of any computation over
// the frames.
inline void LoadedRideTwoFloatPass(benchmark::State& state, const std::vector<float>& a,
                                   const std::vector<float>& b)
{
    std::vector<float> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
            out[i] = a[i] * 0.5f - b[i];
        benchmark::DoNotOptimize(out.data());
    }
    LoadedRideFinish(state);
}

// The computation's load, from unloaded, once per iteration.
template <class T> void LoadedRideRun(benchmark::State& state, VLoadedRide& ride, T& p)
{
    if (!ride.ok)
    {
        state.SkipWithError("inputs not computed");
        return;
    }
    for (auto _ : state)
    {
        p.Unload();
        if (!p.Load(ride.ds) || !p.IsLoaded())
            state.SkipWithError("not computed");
        benchmark::DoNotOptimize(p.GetCount());
    }
    LoadedRideFinish(state);
}
