// Ride threads look options up per frame: a lookup by name and a comparison
// of the value with a fixed text. On an initialised group, with and without
// a thread that keeps reloading the group, it should cost no more than three
// times hashing the name and probing a plain hash map of positions.
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
const wchar_t* const KEY = L"USE_WIDTH_FRONT";

void BM_HashAndProbeBaseline(benchmark::State& state)
{
    const VDetectOptions group;
    std::unordered_map<uint64_t, size_t> index;
    std::vector<uint64_t> valueHashes;
    for (uint64_t i = 0; i < group.GetCount(); ++i)
    {
        index[group.GetOptionAt(i)->GetNameHash()] = i;
        valueHashes.push_back(group.GetOptionAt(i)->GetValueHash());
    }
    const uint64_t yes = Fnv1aHash(L"Да");
    for (auto _ : state)
    {
        const wchar_t* key = KEY;
        benchmark::DoNotOptimize(key);
        const auto found = index.find(Fnv1aHash(key));
        benchmark::DoNotOptimize(valueHashes[found->second] == yes);
    }
}
BENCHMARK(BM_HashAndProbeBaseline);

VDetectOptions& Initialised()
{
    VDetectOptions& group = VSingleton<VDetectOptions>::Instance();
    group.SetInitialized(true);
    return group;
}

void BM_GetOptionIs(benchmark::State& state)
{
    Initialised();
    for (auto _ : state)
    {
        // GetOption lives in the library, so the name is hashed at run time.
        const wchar_t* key = KEY;
        VDetectOptions& group =
            VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
        benchmark::DoNotOptimize(group.GetOption(key)->Is(L"Да"));
    }
}
BENCHMARK(BM_GetOptionIs);

void BM_GetOptionIsWhileReloading(benchmark::State& state)
{
    VDetectOptions& shared = Initialised();
    const std::string path = "/tmp/bench_options_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary) << "// c\r\nUSE_WIDTH_FRONT=Нет\r\n";
    std::atomic<bool> stop{false};
    std::atomic<long> reloads{0};
    std::thread reloader(
        [&]
        {
            while (!stop.load())
            {
                shared.Load(ToWide(path));
                shared.SetDefaults();
                ++reloads;
            }
        });
    for (auto _ : state)
    {
        // GetOption lives in the library, so the name is hashed at run time.
        const wchar_t* key = KEY;
        VDetectOptions& group =
            VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
        benchmark::DoNotOptimize(group.GetOption(key)->Is(L"Да"));
    }
    stop = true;
    reloader.join();
    std::remove(path.c_str());
    state.counters["reloads"] = static_cast<double>(reloads.load());
}
BENCHMARK(BM_GetOptionIsWhileReloading);
} // namespace

BENCHMARK_MAIN();
