// Full decoding of the measuring computer's frames, which the receiver does
// for every frame, against a plain 512-byte copy per frame in the same run.
// Target: at least 1,000,000 frames per second. Frames of version 9 (every
// field, the coordinate-offset options included), 1024 distinct ones decoded
// in turn, 10^6 per run.
#include "calclib/live/frame_decoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t POOL = 1024;
constexpr int64_t FRAMES = 1000000;

template <class T> void Put(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

const std::vector<VRtRawFrame>& Frames()
{
    static const std::vector<VRtRawFrame> frames = []
    {
        std::vector<VRtRawFrame> out(POOL);
        for (size_t i = 0; i < POOL; ++i)
        {
            VRtRawFrame& f = out[i];
            const float d = static_cast<float>(i % 64) * 0.25f;
            Put(f, rtframe::ABS_COORD, 1000.0 + i * 0.25);
            Put(f, rtframe::WAY_PASSED, 10.0 + i * 0.25);
            Put(f, rtframe::WAY_STEP, 0.25f);
            Put(f, rtframe::WIDTH, 1510.0f + d);
            Put(f, rtframe::WIDTH_FRONT, 1511.0f + d);
            Put(f, rtframe::WIDTH_BACK, 1512.0f + d);
            Put(f, rtframe::LEVEL, d - 8);
            Put(f, rtframe::PIT_LEFT, d - 4);
            Put(f, rtframe::PIT_RIGHT, 4 - d);
            Put(f, rtframe::RICH_LEFT, d);
            Put(f, rtframe::RICH_RIGHT, -d);
            Put(f, rtframe::ZAZOR_LEFT, i % 50 ? -1.0f : 12.4f);
            Put(f, rtframe::WEAR, d);
            Put(f, rtframe::SPEED, i % 3 ? 60.0f : -60.0f);
            Put(f, rtframe::GPS_LAT, 0.97 + i * 1e-7);
            Put(f, rtframe::GPS_TIME, 43200.0 + i * 0.1);
            Put(f, rtframe::PPR_WIDTH, 1515.0f + d);
            Put(f, rtframe::PPR_NAK_LEFT, 0.05f);
            Put(f, rtframe::ZV_SYS_COORD, static_cast<uint32_t>(i * 7));
            Put<uint16_t>(f, rtframe::CORRUPT, static_cast<uint16_t>(i % 7 ? 0 : 0x42));
            Put<uint16_t>(f, rtframe::VERSION, 9);
        }
        return out;
    }();
    return frames;
}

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
