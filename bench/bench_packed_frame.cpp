// Packing and unpacking processed frames, which the km stage does for every
// frame of a ride and the coordinate corrector for every frame it holds
// long. Frames decoded from 1024 distinct raw frames, their derived channels
// set as the live chain sets them; 10^6 frames per run.
#include "bench/raw_frame_pool.h"
#include "calclib/live/packed_frame.h"
#include "calclib/live/parameter.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace
{
using benchframes::POOL;
constexpr int64_t FRAMES = 1000000;

const std::vector<VRtParameter>& Processed()
{
    static const std::vector<VRtParameter> frames = []
    {
        std::vector<VRtParameter> out;
        out.reserve(POOL);
        int k = 0;
        for (const VRtRawFrame& raw : benchframes::Frames())
        {
            VRtParameter& p = out.emplace_back(VRtImportedParameter(raw));
            p.absCoord = p.rawAbsCoord;
            p.correctedCoord = p.rawAbsCoord;
            p.speeds = VSpeeds(120, 80, 90);
            const float d = static_cast<float>(++k % 17) * 0.5f;
            for (VRtFloatChannel* ch : {&p.midCurv, &p.midLevel, &p.midWidth, &p.midRichLeft,
                                        &p.midRichRight, &p.anpCurv, &p.anpLevel, &p.levelWeight})
                ch->Set(d, false);
            p.meansDone = true;
            if (k % 400 == 0)
                p.marks.emplace(3, k);
        }
        return out;
    }();
    return frames;
}

void BM_Pack(benchmark::State& state)
{
    const auto& frames = Processed();
    size_t i = 0;
    for (auto _ : state)
    {
        VRtPackedFrame packed(frames[i]);
        benchmark::DoNotOptimize(packed);
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pack)->Iterations(FRAMES);

void BM_Unpack(benchmark::State& state)
{
    std::vector<VRtPackedFrame> packed;
    packed.reserve(POOL);
    for (const VRtParameter& frame : Processed())
        packed.emplace_back(frame);
    size_t i = 0;
    for (auto _ : state)
    {
        VRtParameterPtr frame = packed[i].Unpack();
        benchmark::DoNotOptimize(frame);
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unpack)->Iterations(FRAMES);

// As the coordinate corrector does: into a frame of its own that packing
// freed.
void BM_UnpackInto(benchmark::State& state)
{
    std::vector<VRtPackedFrame> packed;
    packed.reserve(POOL);
    for (const VRtParameter& frame : Processed())
        packed.emplace_back(frame);
    VRtParameter frame = Processed().front();
    size_t i = 0;
    for (auto _ : state)
    {
        packed[i].UnpackInto(frame);
        benchmark::DoNotOptimize(frame);
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpackInto)->Iterations(FRAMES);

// As the km stage does: frames packed into a queue as they come, unpacked
// from its front a km later.
void BM_QueuedRoundTrip(benchmark::State& state)
{
    const auto& frames = Processed();
    std::deque<VRtPackedFrame> queue;
    std::deque<VRtParameterPtr> done;
    size_t i = 0;
    for (auto _ : state)
    {
        queue.emplace_back(frames[i]);
        if (queue.size() > 4000)
        {
            done.push_back(queue.front().Unpack());
            queue.pop_front();
            if (done.size() > 4000)
                done.pop_front();
        }
        i = (i + 1) % POOL;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuedRoundTrip)->Iterations(FRAMES);

// As the km stage holds them: some 3 km of frames packed (more than the
// processor's caches keep), unpacked a km at a time from the front into new
// frames of a record.
void BM_KmBatches(benchmark::State& state)
{
    constexpr size_t HELD = 12000;
    constexpr size_t BATCH = 4000;
    const auto& frames = Processed();
    std::deque<VRtPackedFrame> queue;
    std::vector<VRtParameterPtr> record;
    record.reserve(BATCH);
    size_t i = 0;
    for (auto _ : state)
    {
        queue.emplace_back(frames[i]);
        i = (i + 1) % POOL;
        if (queue.size() < HELD + BATCH)
            continue;
        record.clear();
        for (size_t k = 0; k < BATCH; ++k)
        {
            record.push_back(queue.front().Unpack());
            queue.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KmBatches)->Iterations(FRAMES);
} // namespace

BENCHMARK_MAIN();
