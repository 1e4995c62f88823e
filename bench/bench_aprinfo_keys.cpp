// The stored a-priori information of a ride: WriteKeys, the block form of
// the tree (VMultiData::Save), its parse (VMultiData::Load) and ReadKeys of
// the synthetic 300-km way and of a 600-km one made of two of it, each
// against a memcpy of the same block bytes. A round trip that grows more
// than linearly with the way (a quadratic key lookup) shows as a 600/300
// ratio well above the memcpy's.
#include "bench/synthetic_aprinfo.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
template <class L> void Shift(L& list, const L& from, double by)
{
    for (auto r : from)
    {
        r.base += by;
        r.end += by;
        if constexpr (requires { r.label; })
            for (auto& label : r.label)
                label.coord += by;
        list.Add(r);
    }
}

VAprinfo Doubled()
{
    const VAprinfo one = MakeSyntheticAprinfo();
    VAprinfo a = one;
    const double by = one.absCoordEnd;
    a.absCoordEnd = 2 * by;
    for (auto km : one.kmList)
    {
        km.base += by;
        km.end += by;
        km.km += 300;
        km.FillPickets();
        a.kmList.Add(km);
    }
    Shift(a.speedList, one.speedList, by);
    Shift(a.switchList, one.switchList, by);
    Shift(a.pntList, one.pntList, by);
    Shift(a.crvPassport.curvePlanList, one.crvPassport.curvePlanList, by);
    Shift(a.crvPassport.curveLevelList, one.crvPassport.curveLevelList, by);
    a.crvFact = a.crvPassport;
    return a;
}

const VAprinfo& Way(int64_t km)
{
    static const VAprinfo way300 = MakeSyntheticAprinfo();
    static const VAprinfo way600 = Doubled();
    return km == 300 ? way300 : way600;
}

void BM_KeysRoundTrip(benchmark::State& state)
{
    const VAprinfo& way = Way(state.range(0));
    for (auto _ : state)
    {
        VMultiData data;
        way.WriteKeys(data);
        VDataBlock block;
        data.Save(block, 10, 0);
        VMultiData parsed;
        parsed.Load(block);
        VAprinfo back;
        back.ReadKeys(parsed);
        benchmark::DoNotOptimize(back.kmList.GetCount());
    }
}
BENCHMARK(BM_KeysRoundTrip)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_BlockMemcpy(benchmark::State& state)
{
    VMultiData data;
    Way(state.range(0)).WriteKeys(data);
    VDataBlock block;
    data.Save(block, 10, 0);
    std::vector<uint8_t> copy(block.GetDataLength());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), block.GetData(), copy.size());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(copy.size());
    state.counters["keys"] = double(data.GetCount());
}
BENCHMARK(BM_BlockMemcpy)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
