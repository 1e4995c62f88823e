// The complex joint rating of a 100-km and a 200-km ride (frames 0.25 m
// apart, a joint every 25 m: 4,000 gaps per rail and 100 km, the right gap
// 0.5 m after the left), with a pit and a gap deviation at every joint side
// (no express pit is needed), a picture of each camera at every joint and a
// stored rating record for every joint. The build (stored-record read and
// calculation) against one pass that sorts both gap lists, walks them once
// and reads the four step channels within 5 m of each gap, in the same run.
// Targets: at most 10 times the pass, and the 200-km ride at most 2.3 times
// the 100-km one. Each figure is the least CPU time per iteration over the
// repetitions.
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "calclib/calc/complex_joints.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "o5flib/data_block.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double CjStep = 0.25;
constexpr double CjStart = 1000.0;
constexpr uint64_t CjJointEvery = 100; // frames: 25 m
constexpr uint64_t CjRightOffset = 2;  // frames: 0.5 m

uint32_t CjReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t CjDpp(uint64_t i)
{
    return static_cast<uint32_t>(100000 + i);
}

struct CjRide
{
    explicit CjRide(uint64_t km)
    {
        SetDefaultProgramOptions();
        const uint64_t n = km * 4000;
        const uint64_t joints = n / CjJointEvery - 1;
        path = (std::filesystem::temp_directory_path() /
                ("cj_bench_" + std::to_string(getpid()) + "_" + std::to_string(km) + ".o5f"))
                   .string();
        std::vector<double> x(n);
        std::vector<uint32_t> dpp(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            x[i] = CjStart + CjStep * static_cast<double>(i);
            dpp[i] = CjDpp(i);
        }
        {
            // A ride file (coordinates and a second identification) with
            // the stored ratings, one per joint.
            VBaseDataFile f;
            f.Open(std::wstring(path.begin(), path.end()), 3);
            VTemplateParameter<double> coords;
            coords.GetValues() = x;
            coords.Save(f, GetDataTypeBlockType(4));
            f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
            VDataBlock block;
            block.Allocate(237, VALUE_OTHER, joints * JOINT_RATING_RECORD_SIZE, joints,
                           JOINT_RATING_RECORD_SIZE, 1, false, false);
            uint64_t offset = 0;
            for (uint64_t j = 1; j <= joints; ++j)
            {
                VJointRatingRecord r{};
                const uint32_t sig = JOINT_RATING_SIGNATURE;
                const uint32_t dpp = CjDpp(j * CjJointEvery);
                std::memcpy(r.data(), &sig, 4);
                std::memcpy(r.data() + 4, &dpp, 4);
                block.WriteBytes(r.data(), r.size(), offset);
            }
            block.Save(f);
            f.Close();
        }
        ds.OpenFile(VFileName(std::wstring(path.begin(), path.end())), 1);
        ds.absCoord.GetValues() = x;
        ds.dpp.GetValues() = dpp;
        ds.aprinfo = MakeSyntheticAprinfo();
        for (int32_t code : {34, 35, 40, 41, 209, 210, 211, 212})
        {
            VParameter& p = ds.GetParameter(code);
            p.Create(n, 0, 0.0f);
            for (uint64_t i = 0; i < n; i += 7)
                p.GetItem(i) = static_cast<float>(i % 13);
            p.SetLoaded(true);
            ds.loadedTypes[code] = false;
        }
        // The situation is not needed: no express pit is built.
        ds.loadedTypes[3] = false;
        for (uint64_t j = 1; j <= joints; ++j)
        {
            const uint64_t l = j * CjJointEvery;
            const uint64_t r = l + CjRightOffset;
            ds.zazorLeft.AddItem(VZazor{l, 5.0f, false});
            ds.zazorRight.AddItem(VZazor{r, 6.0f, false});
            for (auto [type, frame] : {std::pair{5u, l}, {6u, r}, {21u, l}, {22u, r}})
            {
                VBasicOverstep o(type, ds.absCoord.GetItem(frame));
                o.dpp = static_cast<int32_t>(CjDpp(frame));
                o.start_dpp = static_cast<int32_t>(CjDpp(frame - 8));
                o.end_dpp = static_cast<int32_t>(CjDpp(frame + 8));
                ds.ovrs3.Add(std::make_shared<VOverstepAnalysis>(o));
            }
            for (int32_t camera : {1, 2})
            {
                VPicture p;
                p.frame = static_cast<uint32_t>((l + r) / 2);
                p.kind = camera;
                ds.pictures.AddItem(p);
            }
        }
        ds.zazorLeft.SetLoaded(true);
        ds.zazorRight.SetLoaded(true);
        ds.pictures.SetLoaded(true);
    }

    ~CjRide() { std::filesystem::remove(path); }

    std::string path;
    VDataSet ds;
};

CjRide& Ride(uint64_t km)
{
    static std::map<uint64_t, std::unique_ptr<CjRide>> rides;
    std::unique_ptr<CjRide>& r = rides[km];
    if (!r)
        r = std::make_unique<CjRide>(km);
    return *r;
}

void BM_JointRating(benchmark::State& state)
{
    CjRide& ride = Ride(static_cast<uint64_t>(state.range(0)));
    uint64_t joints = 0;
    for (auto _ : state)
    {
        VJointAssessment rating;
        if (!rating.Prepare(ride.ds) || !rating.Calculate(ride.ds))
        {
            state.SkipWithError("the rating failed");
            return;
        }
        joints = rating.GetJoints().size();
        benchmark::DoNotOptimize(joints);
    }
    state.counters["joints"] = static_cast<double>(joints);
    // The ride is meant to give every joint both gaps, the list's pits and
    // gap deviations (no express pit), both pictures and a stored rating.
    VJointAssessment rating;
    rating.Prepare(ride.ds);
    rating.Calculate(ride.ds);
    std::set<const VBasicOverstep*> listed;
    for (const VBasicOverstepPtr& r : ride.ds.ovrs3.GetRecords())
        listed.insert(r.get());
    for (const VComplexJoint& j : rating.GetJoints())
    {
        const bool complete =
            j.left.IsPresent() && j.right.IsPresent() && j.pits.size() == 2 &&
            listed.contains(j.pits.at(-1).get()) && listed.contains(j.pits.at(1).get()) &&
            j.gaps.size() == 2 && j.pictures.size() == 2 && j.left.rating1 == 0 &&
            j.right.rating1 == 0;
        if (!complete)
        {
            state.SkipWithError("a joint lacks part of what the ride gives it");
            break;
        }
    }
}

// Both gap lists sorted by coordinate and walked once, the four step
// channels read within 5 m of each gap.
double CjGapPass(VDataSet& ds)
{
    const std::vector<double>& x = ds.absCoord.GetValues();
    const VParameter* steps[4] = {&ds.GetParameter(209), &ds.GetParameter(210),
                                  &ds.GetParameter(211), &ds.GetParameter(212)};
    std::vector<std::pair<double, uint64_t>> l, r;
    for (const VZazor& z : ds.zazorLeft.GetItems())
        l.emplace_back(x[z.index], z.index);
    for (const VZazor& z : ds.zazorRight.GetItems())
        r.emplace_back(x[z.index], z.index);
    std::sort(l.begin(), l.end());
    std::sort(r.begin(), r.end());
    size_t j = 0;
    double sum = 0;
    for (const auto& [lx, li] : l)
    {
        while (j < r.size() && r[j].first < lx - 2)
            ++j;
        sum += j < r.size() ? r[j].first - lx : 0;
    }
    for (const auto* list : {&l, &r})
        for (const auto& [gx, gi] : *list)
        {
            const uint64_t a = static_cast<uint64_t>(ds.absCoord.FindIndex(gx - 5, true));
            const uint64_t b = static_cast<uint64_t>(ds.absCoord.FindIndex(gx + 5, true));
            for (const VParameter* p : steps)
                sum += p->GetMax(a, b + 1);
        }
    return sum;
}

void BM_GapPass(benchmark::State& state)
{
    CjRide& ride = Ride(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CjGapPass(ride.ds));
}

// The floor under the rating, not a rating: what any build of it has to do
// at the least, written as plainly as it goes and helped by the ride's
// order (every list already in DPP order, every joint complete): the
// stored records read, the gap pass above, one touch of every deviation
// record for its kind and DPP, a shared pointer kept to the four records of
// each joint, the pictures and stored ratings found by a walk, the a-priori
// data looked up, and a joint object held per joint. It tells how much of
// the rating's growth with the ride's length the memory that the ride fills
// brings on its own.
void BM_RatingFloor(benchmark::State& state)
{
    CjRide& ride = Ride(static_cast<uint64_t>(state.range(0)));
    VDataSet& ds = ride.ds;
    const std::vector<double>& x = ds.absCoord.GetValues();
    const std::vector<uint32_t>& dpp = ds.dpp.GetValues();
    const VAprinfo& aprinfo = ds.aprinfo;
    for (auto _ : state)
    {
        VJointAssessment stored;
        stored.Prepare(ds);
        double sum = CjGapPass(ds);
        const std::deque<VBasicOverstepPtr>& records = ds.ovrs3.GetRecords();
        std::vector<std::pair<uint32_t, uint32_t>> kinds[4]; // pits l/r, gaps l/r
        uint32_t n = 0;
        for (const VBasicOverstepPtr& r : records)
        {
            const uint16_t base = r->GetBaseType();
            if (base == 5 || base == 6)
                kinds[base - 5].emplace_back(static_cast<uint32_t>(r->GetEndDpp()), n);
            else if (base == 21 || base == 22)
                kinds[base - 19].emplace_back(static_cast<uint32_t>(r->GetDpp()), n);
            ++n;
        }
        const std::vector<VZazor>& lefts = ds.zazorLeft.GetItems();
        const std::vector<VZazor>& rights = ds.zazorRight.GetItems();
        const std::vector<VPicture>& pictures = ds.pictures.GetItems();
        const std::deque<VJointRatingRecord>& ratings = stored.GetStoredRecords();
        std::vector<VComplexJoint> joints(std::min(lefts.size(), rights.size()));
        size_t at[4] = {}, picture = 0, rating = 0;
        for (size_t j = 0; j < joints.size(); ++j)
        {
            VComplexJoint& joint = joints[j];
            const uint64_t li = lefts[j].index;
            const uint64_t ri = rights[j].index;
            joint.left.wayCoord = aprinfo.GetRealCoord(x[li]);
            joint.right.wayCoord = aprinfo.GetRealCoord(x[ri]);
            joint.left.kind = aprinfo.IsNearInsulatedJoint(x[li], 6.0);
            joint.right.kind = aprinfo.IsNearInsulatedJoint(x[ri], 6.0);
            const double mid = (x[li] + x[ri]) / 2;
            joint.wayCoord = aprinfo.GetRealCoord(mid);
            joint.speeds = aprinfo.GetSpeeds(mid);
            joint.insulatedCoord = aprinfo.GetNearInsulatedJointCoord(mid, 6.0);
            joint.sleeper = aprinfo.GetSpalaOriginal(mid);
            joint.hole = aprinfo.GetHole(mid);
            const uint32_t sideDpp[2] = {dpp[li], dpp[ri]};
            for (int k = 0; k < 4; ++k)
            {
                // Pits by their end, gaps by their DPP, at or after the joint.
                const uint32_t d = k < 2 ? sideDpp[0] : sideDpp[k - 2];
                while (at[k] < kinds[k].size() && kinds[k][at[k]].first < d)
                    ++at[k];
                if (at[k] < kinds[k].size())
                {
                    auto& slot = k < 2 ? joint.pits : joint.gaps;
                    slot[k % 2 == 0 ? -1 : 1] = std::static_pointer_cast<VOverstepAnalysis>(
                        records[kinds[k][at[k]].second]);
                }
            }
            const uint32_t frame = static_cast<uint32_t>((li + ri) / 2);
            while (picture < pictures.size() && pictures[picture].frame < frame)
                ++picture;
            for (; picture < pictures.size() && pictures[picture].frame == frame; ++picture)
                joint.pictures[pictures[picture].kind == 1 ? -1 : 1] = picture;
            while (rating < ratings.size() && CjReadU32(ratings[rating].data() + 4) < sideDpp[0])
                ++rating;
            if (rating < ratings.size())
                sum += CjReadU32(ratings[rating].data() + 8);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(joints.data());
    }
}
} // namespace

BENCHMARK(BM_GapPass)->Arg(100)->Arg(200)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JointRating)->Arg(100)->Arg(200)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatingFloor)->Arg(100)->Arg(200)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double pass = reporter.leastCpu["BM_GapPass/100"];
    const double small = reporter.leastCpu["BM_JointRating/100"];
    const double large = reporter.leastCpu["BM_JointRating/200"];
    if (pass <= 0 || small <= 0 || large <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    const double ratio = small / pass;
    const double growth = large / small;
    const bool met = ratio <= 10 && growth <= 2.3;
    const double floorSmall = reporter.leastCpu["BM_RatingFloor/100"];
    const double floorLarge = reporter.leastCpu["BM_RatingFloor/200"];
    if (floorSmall > 0 && floorLarge > 0)
        std::printf("floor (the least work of a rating, not a rating): %.3f ms, 200 km %.3f ms, "
                    "%.2f x the 100 km; the rating %.2f x the floor\n",
                    floorSmall, floorLarge, floorLarge / floorSmall, small / floorSmall);
    std::printf("joint rating %.3f ms, gap pass %.3f ms: %.2f x (target <= 10); 200 km %.3f ms, "
                "%.2f x the 100 km (target <= 2.3): targets %s\n",
                small, pass, ratio, large, growth, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
