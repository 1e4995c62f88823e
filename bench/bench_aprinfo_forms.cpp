// The a-priori information of a ride is stored as a key tree. This compares
// writing and reading the record lists of a synthetic 300-km way in the keyed
// form (about 10^5 keys) with the binary form of the same records, to tell
// whether the tree needs a faster layout. The ratio of the matching keyed and
// binary times is the figure of interest.
#include "calclib/aprinfo_curves.h"
#include "calclib/aprinfo_km_record.h"
#include "calclib/aprinfo_section_records.h"
#include "calclib/aprinfo_switch_record.h"
#include "calclib/multi_data.h"
#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int KM_COUNT = 300;

struct Lists
{
    std::vector<VAprinfoKmRecord> kmList;
    std::vector<VAprinfoDivisionRecord> divisionList;
    std::vector<VAprinfoSpeedRecord> speedList;
    std::vector<VAprinfoSwitchRecord> switchList;
    std::vector<VAprinfoSpalaRecord> spalaList;
    std::vector<VAprinfoChamJointRecord> chamJointList;
    std::vector<VAprinfoWidthRecord> widthList;
    std::vector<VAprinfoZLRecord> zlPlanList;
    std::vector<VAprinfoPlanCurve> curvePlanList;
    std::vector<VAprinfoLevelCurve> curveLevelList;

    template <class F> void ForEach(F&& f)
    {
        f(L"kmList", kmList);
        f(L"divisionList", divisionList);
        f(L"speedList", speedList);
        f(L"switchList", switchList);
        f(L"spalaList", spalaList);
        f(L"chamJointList", chamJointList);
        f(L"crvFact.widthList", widthList);
        f(L"crvFact.zlPlanList", zlPlanList);
        f(L"crvFact.curvePlanList", curvePlanList);
        f(L"crvFact.curveLevelList", curveLevelList);
    }
};

template <class T> T Section(double base, double end)
{
    T r;
    r.base = base;
    r.end = end;
    return r;
}

Lists MakeWay()
{
    Lists l;
    for (int k = 0; k < KM_COUNT; ++k)
    {
        const double b = 1000.0 * k;
        auto km = Section<VAprinfoKmRecord>(b, b + 1000.0);
        km.km = 100 + k;
        km.len = 1000.0f;
        km.FillPickets();
        l.kmList.push_back(km);

        auto d = Section<VAprinfoDivisionRecord>(b, b + 1000.0);
        d.isThere = true;
        d.pchCode = std::to_wstring(10 + k / 50);
        d.pchName = L"Дистанция пути " + d.pchCode;
        d.pchuCode = std::to_wstring(k / 10);
        d.pdCode = std::to_wstring(k / 5);
        d.pdbCode = std::to_wstring(k);
        l.divisionList.push_back(d);

        auto s = Section<VAprinfoSpeedRecord>(b, b + 1000.0);
        s.spd = VSpeeds(120, 80, 90, 160);
        l.speedList.push_back(s);

        for (int i = 0; i < 2; ++i)
            l.switchList.emplace_back(i ? 1 : -1, 1, b + 300.0 + 400.0 * i,
                                      std::to_wstring(2 * k + i), L"1/11", uint32_t(2 * k + i));

        for (int i = 0; i < 10; ++i)
        {
            const double p = b + 100.0 * i;
            auto sp = Section<VAprinfoSpalaRecord>(p, p + 100.0);
            sp.value = 1;
            sp.value_original = 3;
            l.spalaList.push_back(sp);
            auto w = Section<VAprinfoWidthRecord>(p, p + 100.0);
            w.width_begin = w.width_end = 1520.0f;
            l.widthList.push_back(w);
            auto z = Section<VAprinfoZLRecord>(p, p + 100.0);
            z.value_base = 0.5 * i;
            z.value_end = 0.5 * (i + 1);
            l.zlPlanList.push_back(z);
        }
        for (int i = 0; i < 40; ++i)
        {
            auto j = Section<VAprinfoChamJointRecord>(b + 25.0 * i, b + 25.0 * (i + 1));
            j.value = i % 3;
            l.chamJointList.push_back(j);
        }

        if (k % 2 == 0)
        {
            auto c = Section<VAprinfoPlanCurve>(b + 200.0, b + 800.0);
            c.isThere = true;
            c.id = k;
            for (int i = 0; i < 4; ++i)
                c.label.emplace_back(b + 200.0 + 200.0 * i, i == 0 || i == 3 ? 0.0f : 60.0f);
            VAprinfoPlanRadius r;
            r.radius = 800.0;
            r.latStart = b + 400.0;
            r.latEnd = b + 600.0;
            c.radius = {r, r};
            l.curvePlanList.push_back(c);

            auto lc = Section<VAprinfoLevelCurve>(b + 200.0, b + 800.0);
            lc.isThere = true;
            lc.id = k;
            lc.label = c.label;
            VAprinfoLevelRadius lr;
            lr.level = 90.0;
            lc.radius = {lr};
            l.curveLevelList.push_back(lc);
        }
    }
    return l;
}

Lists& Way()
{
    static Lists way = MakeWay();
    return way;
}

void WriteKeyed(Lists& l, VMultiData& data)
{
    l.ForEach(
        [&](const wchar_t* name, const auto& list)
        {
            const std::wstring prefix = name;
            data.SetInt(prefix + L".recCount", int64_t(list.size()));
            for (size_t i = 0; i < list.size(); ++i)
                list[i].WriteKeys(data, prefix, i);
        });
}

void ReadKeyed(Lists& out, const VMultiData& data)
{
    out.ForEach(
        [&](const wchar_t* name, auto& list)
        {
            const std::wstring prefix = name;
            const int64_t n = data.GetInt(prefix + L".recCount", 0);
            list.assign(size_t(n), {});
            for (int64_t i = 0; i < n; ++i)
                list[size_t(i)].ReadKeys(data, prefix, uint64_t(i));
        });
}

uint64_t BinarySize(Lists& l)
{
    uint64_t size = 0;
    l.ForEach(
        [&](const wchar_t*, const auto& list)
        {
            size += 4;
            for (const auto& r : list)
                size += r.GetSize();
        });
    return size;
}

void WriteBinary(Lists& l, VDataBlock& block)
{
    block.Allocate(300, VALUE_OTHER, BinarySize(l), 1, 0, 0, false, false);
    uint64_t offset = 0;
    l.ForEach(
        [&](const wchar_t*, const auto& list)
        {
            const uint32_t n = uint32_t(list.size());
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
            uint32_t n = 0;
            block.ReadBytes(&n, 4, offset);
            list.assign(n, {});
            for (auto& r : list)
                r.Read(block, offset);
        });
}

void BM_KeyedWrite(benchmark::State& state)
{
    Lists& way = Way();
    uint64_t keys = 0;
    for (auto _ : state)
    {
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
    Lists& way = Way();
    for (auto _ : state)
    {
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
    WriteKeyed(Way(), data);
    for (auto _ : state)
    {
        Lists out;
        ReadKeyed(out, data);
        benchmark::DoNotOptimize(out.kmList.data());
    }
}
BENCHMARK(BM_KeyedRead)->Unit(benchmark::kMillisecond);

void BM_BinaryRead(benchmark::State& state)
{
    VDataBlock block;
    WriteBinary(Way(), block);
    for (auto _ : state)
    {
        Lists out;
        ReadBinary(out, block);
        benchmark::DoNotOptimize(out.kmList.data());
    }
}
BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
