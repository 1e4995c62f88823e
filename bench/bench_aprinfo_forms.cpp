// The a-priori information of a ride is stored as a key tree. This compares
// writing and reading the record lists of the synthetic 300-km way in the
// keyed form with the binary form of the same records, to tell whether the
// tree needs a faster layout. The ratio of the matching keyed and binary
// times is the figure of interest.
#include "bench/synthetic_aprinfo.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// The lists that the way fills, with their keys in the stored tree.
template <class A, class F> void ForEachList(A& a, F&& f)
{
    // The order of these calls is part of the binary form, which stores no names: Lists::ForEach
    // has to visit the same lists in the same order, or ReadBinary would take one list's bytes for
    // another's.
    f(L"kmList", a.kmList);
    f(L"pchList", a.pchList);
    f(L"pntList", a.pntList);
    f(L"switchList", a.switchList);
    f(L"speedList", a.speedList);
    f(L"crvFact.curvePlanList", a.crvFact.curvePlanList);
    f(L"crvFact.curveLevelList", a.crvFact.curveLevelList);
    f(L"crvPassport.curvePlanList", a.crvPassport.curvePlanList);
    f(L"crvPassport.curveLevelList", a.crvPassport.curveLevelList);
}

// Where the records read back go: plain vectors of the same classes.
struct Lists
{
    std::vector<VAprinfoKmRecord> km;
    std::vector<VAprinfoDistRecord> pch;
    std::vector<VAprinfoPntRecord> pnt;
    std::vector<VAprinfoSwitchRecord> sw;
    std::vector<VAprinfoSpeedRecord> speed;
    std::vector<VAprinfoPlanCurve> factPlan;
    std::vector<VAprinfoLevelCurve> factLevel;
    std::vector<VAprinfoPlanCurve> passportPlan;
    std::vector<VAprinfoLevelCurve> passportLevel;

    // Passes the same keys in the same order as ForEachList. The keyed reader depends on the key
    // text, the binary reader on the order alone.
    template <class F> void ForEach(F&& f)
    {
        f(L"kmList", km);
        f(L"pchList", pch);
        f(L"pntList", pnt);
        f(L"switchList", sw);
        f(L"speedList", speed);
        f(L"crvFact.curvePlanList", factPlan);
        f(L"crvFact.curveLevelList", factLevel);
        f(L"crvPassport.curvePlanList", passportPlan);
        f(L"crvPassport.curveLevelList", passportLevel);
    }
};

VAprinfo& Way()
{
    // Built on the first call. Each benchmark calls Way before its timed loop, so generating the
    // records is not measured.
    static VAprinfo way = MakeSyntheticAprinfo();
    return way;
}

void WriteKeyed(VAprinfo& a, VMultiData& data)
{
    ForEachList(a,
                [&](const wchar_t* name, const auto& list)
                {
                    const std::wstring prefix = name;
                    // The count is stored beside the records because ReadKeyed sizes its vector
                    // from it before reading any record.
                    data.SetInt(prefix + L".recCount", int64_t(list.GetCount()));
                    // Records are numbered from 0 within each list, as ReadKeyed asks for them.
                    uint64_t i = 0;
                    for (const auto& r : list)
                        r.WriteKeys(data, prefix, i++);
                });
}

void ReadKeyed(Lists& out, const VMultiData& data)
{
    out.ForEach(
        [&](const wchar_t* name, auto& list)
        {
            const std::wstring prefix = name;
            const int64_t n = data.GetInt(prefix + L".recCount", 0);
            // A missing count reads as 0 and leaves the list empty. Otherwise default records are
            // made first, and ReadKeys fills each in place.
            list.assign(size_t(n), {});
            for (int64_t i = 0; i < n; ++i)
                list[size_t(i)].ReadKeys(data, prefix, uint64_t(i));
        });
}

uint64_t BinarySize(VAprinfo& a)
{
    uint64_t size = 0;
    ForEachList(a,
                [&](const wchar_t*, const auto& list)
                {
                    // Four bytes for the list's uint32_t count, written even when the list is
                    // empty: nine empty lists would take 36 bytes.
                    size += 4;
                    for (const auto& r : list)
                        size += r.GetSize();
                });
    return size;
}

void WriteBinary(VAprinfo& a, VDataBlock& block)
{
    // The block is allocated once at its full size, so GetSize of each record class has to agree
    // with what its Write puts out.
    block.Allocate(300, VALUE_OTHER, BinarySize(a), 1, 0, 0, false, false);
    uint64_t offset = 0;
    ForEachList(a,
                [&](const wchar_t*, const auto& list)
                {
                    const uint32_t n = uint32_t(list.GetCount());
                    // The offset is never changed here directly; the layout relies on WriteBytes
                    // and Write moving it past what they wrote.
                    block.WriteBytes(&n, 4, offset);
                    for (const auto& r : list)
                        r.Write(block, offset);
                });
}

void ReadBinary(Lists& out, VDataBlock& block)
{
    uint64_t offset = 0;
    out.ForEach(
        [&](const wchar_t*, auto& list)
        {
            // Read as the same four-byte type that WriteBinary stores, then used to size the list
            // before its records.
            uint32_t n = 0;
            block.ReadBytes(&n, 4, offset);
            list.assign(n, {});
            for (auto& r : list)
                r.Read(block, offset);
        });
}

void BM_KeyedWrite(benchmark::State& state)
{
    VAprinfo& way = Way();
    uint64_t keys = 0;
    for (auto _ : state)
    {
        // A new tree in each iteration, so its building and release are timed and no keys remain
        // from the previous pass.
        VMultiData data;
        WriteKeyed(way, data);
        keys = data.GetCount();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = double(keys);
}
BENCHMARK(BM_KeyedWrite)->Unit(benchmark::kMillisecond);

void BM_BinaryWrite(benchmark::State& state)
{
    VAprinfo& way = Way();
    for (auto _ : state)
    {
        // The time includes the BinarySize walk over the records and the allocation, not just the
        // copying of fields.
        VDataBlock block;
        WriteBinary(way, block);
        benchmark::DoNotOptimize(block.GetData());
    }
    state.counters["bytes"] = double(BinarySize(way));
}
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond);

void BM_KeyedRead(benchmark::State& state)
{
    VMultiData data;
    // The tree is filled once, outside the loop, so only reading is timed.
    WriteKeyed(Way(), data);
    for (auto _ : state)
    {
        Lists out;
        ReadKeyed(out, data);
        benchmark::DoNotOptimize(out.km.data());
    }
}
BENCHMARK(BM_KeyedRead)->Unit(benchmark::kMillisecond);

void BM_BinaryRead(benchmark::State& state)
{
    VDataBlock block;
    WriteBinary(Way(), block);
    for (auto _ : state)
    {
        // Fresh vectors each time, as in BM_KeyedRead, so both reads bear the same cost of
        // allocating records.
        Lists out;
        ReadBinary(out, block);
        benchmark::DoNotOptimize(out.km.data());
    }
}
BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
