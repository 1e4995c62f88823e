// Full decoding of the measuring computer's frames, which the receiver does
// for every frame, against a plain 512-byte copy per frame in the same run.
// Target: at least 1,000,000 frames per second. Frames of version 9 (every
// field, the coordinate-offset options included), 1024 distinct ones decoded
// in turn, 10^6 per run.
#include "bench/raw_frame_pool.h"
#include "calclib/live/frame_decoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
using benchframes::Frames;
using benchframes::POOL;
constexpr int64_t FRAMES = 1000000;

void BM_CopyFrame(benchmark::State& state)
{
    const auto& frames = Frames();
    VRtRawFrame target;
    size_t i = 0;
    for (auto _ : state)
    {
        std::memcpy(target.bytes.data(), frames[i].bytes.data(), VRtRawFrame::SIZE);
        benchmark::DoNotOptimize(target.bytes.data());
        benchmark::ClobberMemory();
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyFrame)->Iterations(FRAMES);

void BM_DecodeFull(benchmark::State& state)
{
    const auto& frames = Frames();
    size_t i = 0;
    for (auto _ : state)
    {
        // A record of its own for every frame, as the receiver makes it.
        VRtImportedParameter record;
        record.DecodeFull(frames[i]);
        benchmark::DoNotOptimize(&record);
        benchmark::ClobberMemory();
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFull)->Iterations(FRAMES);
} // namespace

BENCHMARK_MAIN();
