// The frame routines of a loaded ride and its plan types over 400,000 and
// 800,000 frames 0.25 m apart (a curve every kilometre), each against one
// pass reading two floats per frame in the same run, in microseconds per
// frame. Targets: the window routines, the magnitudes, the versine
// curvature and the element list at most 20 times the pass; the plan, the
// ideal plan, the plan offset, the courses and CalcAwma at most 30 times;
// ApplyFilter at most 1.5 times the bare FFT filter over the same points;
// and each at 800,000 frames at most 2.2 times its time at 400,000.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/fft_filter.h"
#include "baselib/fir_filter.h"
#include "baselib/singleton.h"
#include "calclib/calc/course.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/param_processing.h"
#include "calclib/calc/plan.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "o5flib/data_block.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Builds a made-up ride in memory once per frame count, times each routine over it, and turns the
// measured rates into a pass or fail exit status. Most benchmarks work directly on the shared
// PpbRide. The course benchmarks need a data set, so the same ride is also written to a temporary
// measurement file and loaded back through VDataSet. Rides and data sets are cached by frame count
// and made before the timed loops, so set-up stays out of the figures. Each benchmark reports
// frames as items, and main compares the resulting rates by benchmark name and size, so names,
// sizes and the tables near the end must agree.
constexpr double PpbStep = 0.25;
constexpr double PpbStart = 1000.0;
// 4000 frames of 0.25 m make 1000 m. PpbCurvature and the curve list in PpbRide both step by this
// value and must stay in phase.
constexpr uint64_t PpbCurveEvery = 4000; // frames: one curve per km
constexpr double PpbRadius = 600.0;
constexpr int32_t PpbFaultWordsBlock = 13;

// A curve over frames [s, s + 2800] of each kilometre: 200 frames of
// transition, a circle, 200 frames of transition back.
double PpbCurvature(uint64_t i)
{
    // Only the position within the kilometre matters. Frames 1000 to 1199 ramp up, 1200 to 2600
    // hold 1/600, and 2601 to 2800 ramp down to 0. Frame 1100, for example, gives 100/200 of the
    // full value, which is 1/1200.
    const uint64_t k = i % PpbCurveEvery;
    const double full = 1 / PpbRadius;
    if (k < 1000 || k > 2800)
        return 0;
    if (k < 1200)
        return full * static_cast<double>(k - 1000) / 200;
    if (k > 2600)
        return full * static_cast<double>(2800 - k) / 200;
    return full;
}

// The inputs shared by all benchmarks of one frame count. The constructor fills every series by
// hand and marks it loaded, so no file is needed at this stage.
struct PpbRide
{
    explicit PpbRide(uint64_t n) : n(n)
    {
        coords.Create(n, 0, 0.0);
        for (uint64_t i = 0; i < n; ++i)
            coords.GetItem(i) = PpbStart + PpbStep * static_cast<double>(i);
        coords.SetLoaded(true);

        // The fixed seed gives the same values on every run, so differences between runs do not
        // come from the data.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> value(-20, 20);
        for (VParameter* p : {&a, &b, &c, &out})
        {
            p->Create(n, 0, 0.0f);
            p->SetLoaded(true);
        }
        // The first and last frames keep the 0 from Create; only the frames between them get
        // random values.
        for (VParameter* p : {&a, &b, &c})
            for (uint64_t i = 1; i + 1 < n; ++i)
                p->GetItem(i) = value(rng);

        course.Create(n, 0, 0.0f);
        // The course is the running sum of curvature times step. Each frame stores the angle
        // before its own curvature is added. The sum is kept in double and narrowed only when
        // stored, so float rounding does not build up over 800,000 frames. One curve adds up to
        // 1600 full-curvature frames, so 1600 * 0.25 / 600 = 0.667 rad.
        double angle = 0.3;
        for (uint64_t i = 0; i < n; ++i)
        {
            course.GetItem(i) = static_cast<float>(angle);
            angle += PpbCurvature(i) * PpbStep;
        }
        course.SetLoaded(true);

        curves.SetLoaded(true);
        // Starts at 1000 to match the curvature above: the marks fall where the ramps begin and
        // end, at 1000, 1200, 2600 and 2800 in the first kilometre. The condition keeps the last
        // mark inside the ride. 400,000 frames give 100 curves, the last one starting at frame
        // 397,000.
        for (uint64_t s = 1000; s + 1800 < n; s += PpbCurveEvery)
        {
            VCurve curve;
            for (auto [frame, v] : {std::pair{s, 0.0}, {s + 200, 100.0}, {s + 1600, 100.0},
                                    {s + 1800, 0.0}})
                curve.AddPlanMark(frame, v);
            curves.AddItem(curve);
        }
        // Both lists stay empty but count as loaded: the ride has no line marks and no sideways.
        marks.SetLoaded(true);
        sideways.SetLoaded(true);
        aprinfo = MakeSyntheticAprinfo();
    }

    // Rebuilds the element list from the ride's own curves and coordinates. The result tells
    // whether it was built; BM_PlanElements times this call, while the plan benchmarks use it as
    // set-up.
    bool BuildElements(VPlanElemList& list) const
    {
        return list.BuildFrom(VWaySection(), curves, marks, sideways, aprinfo, coords, true,
                              true);
    }

    uint64_t n;
    VAbsCoordData coords;
    VParameter a, b, c, out;
    VParameter course;
    VCurveList curves;
    VLineMarkList marks;
    VSidewayList sideways;
    VAprinfo aprinfo;
};

// The benchmark library may call a benchmark function several times while it looks for an
// iteration count, so the ride is kept until the program ends. The map holds pointers, and a
// returned reference stays valid when another size is added.
const PpbRide& Ride(uint64_t n)
{
    static std::map<uint64_t, std::unique_ptr<PpbRide>> rides;
    // The lookup inserts an empty pointer for a new size, which the next lines fill.
    std::unique_ptr<PpbRide>& r = rides[n];
    if (!r)
        r = std::make_unique<PpbRide>(n);
    return *r;
}

// Gives access to the output series of the cached ride. The cast is allowed because the ride was
// created as a non-const object. The out series is scratch space shared by the benchmarks of one
// size, so its contents must not be relied on from one benchmark to the next.
PpbRide& MutableRide(uint64_t n)
{
    return const_cast<PpbRide&>(Ride(n));
}

void UseOptions()
{
    // The initialiser of a local static runs once, however many course benchmarks call this. The
    // option groups are process-wide, so the settings stay in force for whatever runs later.
    static const bool done = []
    {
        VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetDefaults();
        detect.SetInitialized(true);
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        // The defaults come first, so that they do not replace the convergence setting made below.
        calc.SetDefaults();
        calc.SetInitialized(true);
        // The course then takes a sine and a cosine per frame.
        calc.SetValue(L"USE_CONVERGENCE", L"Да");
        return true;
    }();
    (void)done;
}

// A measurement file with the inputs of the courses: coordinates, speed,
// fault words, the recorded course, both alignments and the GNSS position.
template <class T> void PpbWrite(VBaseDataFile& file, int32_t blockType, int32_t valueType,
                                 const std::function<T(uint64_t)>& at, uint64_t n)
{
    // Stores n values of T as one block. The value type is passed separately from T and must
    // describe it, because the block is sized with sizeof(T): 800,000 doubles take 6,400,000
    // bytes. The generator is called once per frame through std::function, which is slow but never
    // timed.
    VDataBlock block;
    block.Allocate(blockType, valueType, n * sizeof(T), n, sizeof(T), 0, false,
                   false);
    T* data = reinterpret_cast<T*>(block.GetWritableData());
    for (uint64_t i = 0; i < n; ++i)
        data[i] = at(i);
    block.Save(file);
}

// Owns a temporary folder with one measurement file in it. The constructor writes and closes the
// file, so it can be opened again by name, and the destructor deletes the folder.
struct PpbRideFile
{
    explicit PpbRideFile(const PpbRide& ride)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ppbench_XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the folder, so the pattern must
        // be a writable string and each object gets a folder of its own.
        dir = mkdtemp(pattern.data());
        const std::string path = dir + "/ride.o5f";
        name = std::wstring(path.begin(), path.end());
        const uint64_t n = ride.n;
        VBaseDataFile f;
        f.Open(name, 3);
        PpbWrite<double>(f, GetDataTypeBlockType(4), VALUE_DOUBLE, [&](uint64_t i) { return ride.coords.GetItem(i); },
                         n);
        PpbWrite<float>(f, GetDataTypeBlockType(7), VALUE_FLOAT, [](uint64_t) { return 60.0f; }, n);
        PpbWrite<uint32_t>(f, PpbFaultWordsBlock, VALUE_UINT32, [](uint64_t) { return 0u; }, n);
        PpbWrite<float>(f, GetDataTypeBlockType(26), VALUE_FLOAT, [&](uint64_t i) { return ride.course.GetItem(i); }, n);
        // Versines of the car's chord for the circle of each curve.
        PpbWrite<float>(f, GetDataTypeBlockType(38), VALUE_FLOAT,
                        [](uint64_t i) { return static_cast<float>(PpbCurvature(i) * 35700); }, n);
        // The second alignment repeats the first. On the circle the value is 35700 / 600 = 59.5,
        // and it is 0 between curves.
        PpbWrite<float>(f, GetDataTypeBlockType(39), VALUE_FLOAT,
                        [](uint64_t i) { return static_cast<float>(PpbCurvature(i) * 35700); }, n);
        // The position moves by a millionth of a degree per frame. This needs double: near 55.7
        // neighbouring floats are about 0.0000038 apart, so most steps would vanish.
        PpbWrite<double>(f, GetDataTypeBlockType(58), VALUE_DOUBLE,
                         [](uint64_t i) { return 55.7 + 1e-6 * static_cast<double>(i); }, n);
        PpbWrite<double>(f, GetDataTypeBlockType(59), VALUE_DOUBLE,
                         [](uint64_t i) { return 37.6 + 2e-6 * static_cast<double>(i); }, n);
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        f.Close();
    }
    ~PpbRideFile() { std::filesystem::remove_all(dir); }

    std::string dir;
    std::wstring name;
};

// A data set over the ride's file with every input of the courses loaded,
// so that a timed Load computes only the course itself.
struct PpbDataSet
{
    explicit PpbDataSet(const PpbRide& ride) : file(ride)
    {
        ds.OpenFile(VFileName(file.name), 1);
        ds.aprinfo = ride.aprinfo;
        // The file holds no curve list, so the ride's curves are put in directly and marked
        // loaded, as are the empty sideways and line marks below.
        VCurveList& real = ds.GetCurveList(22);
        real = ride.curves;
        real.SetLoaded(true);
        ds.sideways.SetLoaded(true);
        ds.lineMarks.SetLoaded(true);
        // A type that fails to load is only reported on stderr. The benchmark itself is skipped
        // later if the course cannot be computed.
        for (int32_t type : {4, 26, 38, 39, 58, 59, 113})
            if (!ds.Load(type))
                std::fprintf(stderr, "type %d not loaded: %ls\n", type, ds.message.c_str());
    }

    // Declared before the data set on purpose: members are destroyed in reverse order, so the data
    // set goes before the folder with its file is deleted.
    PpbRideFile file;
    VDataSet ds;
};

// Cached like the rides. The first call for a size writes the file and loads the inputs, so it
// must stay outside the timed loop.
VDataSet& DataSet(uint64_t n)
{
    static std::map<uint64_t, std::unique_ptr<PpbDataSet>> sets;
    std::unique_ptr<PpbDataSet>& s = sets[n];
    if (!s)
        s = std::make_unique<PpbDataSet>(Ride(n));
    return s->ds;
}

uint64_t Frames(const benchmark::State& state)
{
    return static_cast<uint64_t>(state.range(0));
}

// Counts frames as items, so the library's items per second become frames per second, the rate
// main works with. Ten iterations over 400,000 frames count as 4,000,000 items.
void PpbFinish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The yardstick for nearly all ratios: any change to this loop shifts every "x two-float pass"
// figure and with it the verdicts.
void BM_Baseline(benchmark::State& state)
{
    const PpbRide& r = Ride(Frames(state));
    const std::vector<float>& x = r.a.GetValues();
    const std::vector<float>& y = r.b.GetValues();
    for (auto _ : state)
    {
        float sum = 0;
        for (size_t i = 0; i < x.size(); ++i)
            sum += x[i] * y[i];
        benchmark::DoNotOptimize(sum);
    }
    PpbFinish(state);
}

void BM_SlidingRegressionSlope(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
    {
        SlidingRegressionSlope(r.a, r.out, r.coords, 30);
        // The routine's result is in the series, so its data pointer is handed over to keep the
        // work from being optimised away.
        benchmark::DoNotOptimize(r.out.GetValues().data());
    }
    PpbFinish(state);
}

void BM_CalcMovingMean(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcMovingMean(r.a, r.out, r.coords, 30));
    PpbFinish(state);
}

void BM_CalcAwma(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcAwma(r.a, r.out, r.coords, r.aprinfo, true));
    PpbFinish(state);
}

// The two frame searches of the window ends at every frame (a 50 m window)
// through the coordinate series' own search. CalcAwma finds the same frames,
// on near-even steps mostly without calling it.
void BM_AwmaSearchesOnly(benchmark::State& state)
{
    const PpbRide& r = Ride(Frames(state));
    const std::vector<double>& t = r.coords.GetValues();
    for (auto _ : state)
    {
        // 64 bits are needed: the indices add up to about n squared, some 640,000,000,000 for
        // 800,000 frames. Near both ends the searched coordinate lies outside the ride, for
        // example 975.25 at frame 1, where the ride starts at 1000.
        int64_t sum = 0;
        for (size_t f = 1; f + 1 < t.size(); ++f)
            sum += r.coords.FindIndex(t[f] - 25, false) + r.coords.FindIndex(t[f] + 25, false);
        benchmark::DoNotOptimize(sum);
    }
    PpbFinish(state);
}

void BM_Magnitude3(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
    {
        Magnitude3(r.a, r.b, r.c, r.out);
        benchmark::DoNotOptimize(r.out.GetValues().data());
    }
    PpbFinish(state);
}

void BM_Magnitude2(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
    {
        Magnitude2(r.a, r.b, r.out);
        benchmark::DoNotOptimize(r.out.GetValues().data());
    }
    PpbFinish(state);
}

void BM_InverseRadiusFromVersine(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(InverseRadiusFromVersine(r.a, r.out));
    PpbFinish(state);
}

// The edges are the frame step divided by 9 m and by 6 m, about 0.0278 and 0.0417, or one cycle in
// 36 and in 24 frames. Both filter benchmarks take their kernel from here, so their ratio compares
// equal work.
boost::shared_ptr<VFIRFilter> PpbKernel()
{
    return boost::make_shared<VBandPassSinc>(PpbStep / 9, PpbStep / 6);
}

void BM_ApplyFilter(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    const auto kernel = PpbKernel();
    for (auto _ : state)
    {
        ApplyFilter(r.a, r.out, r.coords, kernel);
        benchmark::DoNotOptimize(r.out.GetValues().data());
    }
    PpbFinish(state);
}

// The base library's filter fed and drained over the same points.
void BM_FFTFilterBare(benchmark::State& state)
{
    const PpbRide& r = Ride(Frames(state));
    const auto kernel = PpbKernel();
    const std::vector<double>& t = r.coords.GetValues();
    const std::vector<float>& u = r.a.GetValues();
    for (auto _ : state)
    {
        // A new filter for each pass, so no points carry over from the previous one. Points not
        // ready after the last Put are dropped with it.
        VFFTFilter filter(kernel);
        double sum = 0;
        for (size_t j = 0; j < u.size(); ++j)
        {
            filter.Put(VPoint(t[j], u[j], false));
            // One Put may release no point or many, so the output is drained in a loop.
            while (filter.Ready())
            {
                sum += filter.Front().value;
                filter.Pop();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    PpbFinish(state);
}

void BM_PlanElements(benchmark::State& state)
{
    const PpbRide& r = Ride(Frames(state));
    for (auto _ : state)
    {
        VPlanElemList list;
        if (!r.BuildElements(list))
        {
            state.SkipWithError("element list not built");
            // After SkipWithError the timed loop has to be left explicitly; the library does not
            // end it by itself.
            break;
        }
        benchmark::DoNotOptimize(list.GetCount());
        state.counters["elements"] = static_cast<double>(list.GetCount());
    }
    PpbFinish(state);
}

void BM_Plan(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    for (auto _ : state)
    {
        VPlan plan;
        benchmark::DoNotOptimize(plan.Build(r.course, r.coords));
    }
    PpbFinish(state);
}

void BM_IdealPlan(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    // The plan and the elements are made once, before the loop, so only the ideal plan's own Build
    // is timed.
    VPlan plan;
    plan.Build(r.course, r.coords);
    VPlanElemList elements;
    r.BuildElements(elements);
    for (auto _ : state)
    {
        VIdealPlanReal ideal;
        if (!ideal.Build(r.course, plan, r.coords, elements, r.curves))
        {
            state.SkipWithError("ideal plan not built");
            break;
        }
        benchmark::DoNotOptimize(ideal.GetPoints().data());
    }
    PpbFinish(state);
}

void BM_PlanOffset(benchmark::State& state)
{
    PpbRide& r = MutableRide(Frames(state));
    // The whole chain of plan, elements and ideal plan is set-up here; the loop times only the
    // offset between the two plans.
    VPlan plan;
    plan.Build(r.course, r.coords);
    VPlanElemList elements;
    r.BuildElements(elements);
    VIdealPlanReal ideal;
    ideal.Build(r.course, plan, r.coords, elements, r.curves);
    for (auto _ : state)
    {
        VPlanOffsetReal offset;
        benchmark::DoNotOptimize(offset.Build(plan, ideal));
    }
    PpbFinish(state);
}

// Shared body of the course benchmarks. make returns a new course for each iteration, so Load
// never meets one that is already loaded. Callers name Course explicitly because it cannot be
// deduced from a lambda.
template <class Course> void PpbCourse(benchmark::State& state, const std::function<Course()>& make)
{
    // The options are set before the data set is requested, since its first request already loads
    // types.
    UseOptions();
    VDataSet& ds = DataSet(Frames(state));
    for (auto _ : state)
    {
        Course course = make();
        if (!course.Load(ds))
        {
            state.SkipWithError("course not computed");
            break;
        }
        benchmark::DoNotOptimize(course.GetValues().data());
    }
    PpbFinish(state);
}

void BM_Course(benchmark::State& state)
{
    PpbCourse<VCourse>(state, [] { return VCourse(); });
}

void BM_CourseRich(benchmark::State& state)
{
    PpbCourse<VCourseRich>(state, [] { return VCourseRich(-1); });
}

void BM_IdealCourse(benchmark::State& state)
{
    PpbCourse<VIdealCourse>(state, [] { return VIdealCourse(false); });
}

// The benchmarks that main judges, spelled exactly as their functions. The baseline, the bare
// filter and the searches are left out because they serve only as references. A benchmark missing
// here is timed but never judged.
const char* const PpbNames[] = {
    "BM_SlidingRegressionSlope", "BM_CalcMovingMean", "BM_Magnitude3", "BM_Magnitude2",
    "BM_InverseRadiusFromVersine", "BM_PlanElements", "BM_Plan", "BM_IdealPlan",
    "BM_PlanOffset", "BM_Course", "BM_CourseRich", "BM_IdealCourse", "BM_CalcAwma",
    "BM_ApplyFilter"};

// Names not in the table get the limit of 20, so a new slower routine must be entered here.
// BM_ApplyFilter is handled in main and does not use this.
double PpbLimit(const std::string& name)
{
    static const std::map<std::string, double> thirty = {
        {"BM_Plan", 30}, {"BM_IdealPlan", 30}, {"BM_PlanOffset", 30}, {"BM_Course", 30},
        {"BM_CourseRich", 30}, {"BM_IdealCourse", 30}, {"BM_CalcAwma", 30}};
    auto it = thirty.find(name);
    return it == thirty.end() ? 20 : it->second;
}
} // namespace

// The sizes become part of the reported names, such as "BM_Plan/400000", which main looks up. They
// must change together with main, whose growth figure also relies on the second being twice the
// first.
#define PPB_SIZES ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Baseline) PPB_SIZES;
BENCHMARK(BM_SlidingRegressionSlope) PPB_SIZES;
BENCHMARK(BM_CalcMovingMean) PPB_SIZES;
BENCHMARK(BM_CalcAwma) PPB_SIZES;
BENCHMARK(BM_AwmaSearchesOnly) PPB_SIZES;
BENCHMARK(BM_Magnitude3) PPB_SIZES;
BENCHMARK(BM_Magnitude2) PPB_SIZES;
BENCHMARK(BM_InverseRadiusFromVersine) PPB_SIZES;
BENCHMARK(BM_ApplyFilter) PPB_SIZES;
BENCHMARK(BM_FFTFilterBare) PPB_SIZES;
BENCHMARK(BM_PlanElements) PPB_SIZES;
BENCHMARK(BM_Plan) PPB_SIZES;
BENCHMARK(BM_IdealPlan) PPB_SIZES;
BENCHMARK(BM_PlanOffset) PPB_SIZES;
BENCHMARK(BM_Course) PPB_SIZES;
BENCHMARK(BM_CourseRich) PPB_SIZES;
BENCHMARK(BM_IdealCourse) PPB_SIZES;
#undef PPB_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Rates are frames per second: a ratio of times is the inverse ratio of
    // rates; the 800,000-frame time against twice the 400,000-frame time.
    auto rate = [&](const std::string& name, int frames)
    { return reporter.rates[name + "/" + std::to_string(frames)]; };
    // Without a baseline rate, as when a command-line filter leaves it out, no ratio can be formed
    // and the run fails.
    const double base = rate("BM_Baseline", 400000);
    if (base <= 0)
        return 1;
    bool met = true;
    for (const std::string name : PpbNames)
    {
        const double small = rate(name, 400000);
        const double large = rate(name, 800000);
        // Both sizes are required. A run filtered down to a few benchmarks therefore reports the
        // others as not measured and ends with status 1.
        if (small <= 0 || large <= 0)
        {
            std::printf("%s: not measured\n", name.c_str());
            met = false;
            continue;
        }
        const bool filter = name == "BM_ApplyFilter";
        const double against = filter ? rate("BM_FFTFilterBare", 400000) : base;
        const double limit = filter ? 1.5 : PpbLimit(name);
        // Rates invert times: if the pass handles 2000 million frames a second and the routine 100
        // million, the routine takes 20 times as long.
        const double ratio = against / small;
        // Equal rates at both sizes give exactly 2, which is linear growth. The limit of 2.2 lets
        // the rate at the larger size fall to about 91% of the smaller one; a quadratic routine
        // would come out near 4.
        const double growth = 2 * small / large;
        const bool ok = ratio <= limit && growth <= 2.2;
        met = met && ok;
        std::printf("%-28s %8.2f x %s (target <= %.1f), 800k/400k %.2f (target <= 2.2) %s\n",
                    name.c_str(), ratio, filter ? "bare FFT filter" : "two-float pass", limit,
                    growth, ok ? "met" : "NOT met");
    }
    // For information only: these figures do not touch the verdict. The second one is the time of
    // CalcAwma divided by the time of the searches.
    const double searches = rate("BM_AwmaSearchesOnly", 400000);
    if (searches > 0)
        std::printf("the two frame searches alone: %.2f x two-float pass; CalcAwma %.2f x "
                    "them\n",
                    base / searches, searches / rate("BM_CalcAwma", 400000));
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
