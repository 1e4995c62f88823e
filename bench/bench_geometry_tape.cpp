// The geometry tape against bare cairo, in the same run. Targets, each as
// the ratio printed at the end:
// - DrawKm, Paint into a recording (as the ride PDF keeps it) and
//   RenderImage (which paints the page into an RGB24 image and converts it
//   for the printer) of the geometry page over a km of 4,000 and
//   of 10,000 frames, at most 2 times bare cairo stroking as many segments as
//   the page's lines hold onto an RGB24 surface of the page size, and below
//   1 s per page;
// - the same km of 4,000 frames after a binding log of 5,000 entries and
//   2,000 situation points, at most 1.2 times with both empty.
// The figures are the least CPU time over repetitions
// (--benchmark_repetitions): the machine is shared.
#include "ms_reporter.h"
#include "tape_bench_kit.h"

#include "baselib/singleton.h"
#include "calclib/live/coord_correction.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/cairo_draw.h"
#include "rt/tapes/geometry_page.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace
{
// A binding log of `count` km-post bindings spread over the way, and as
// many situation points as the way has joints when `points`.
void GeoBenchHistory(size_t count, bool points)
{
    static VAprinfo known(1);
    known = VAprinfo(1);
    for (size_t i = 0; i < count; ++i)
        known.markers_passport.Append(VCoordMarker(-1, 30.0 + i * 59.0,
                                                   static_cast<int64_t>(i + 1),
                                                   VCoordMarker::KM_POST, 0, 0, VDateTime(),
                                                   L"паспорт"));
    known.markers_passport.Sort();
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection& correction = VCoordCorrection::Instance();
        correction.Reset(known);
        for (size_t i = 0; i < count; ++i)
            correction.Bind(VCoordMarker(-1, 30.0 + i * 59.0, static_cast<int64_t>(i + 1),
                                         VCoordMarker::KM_POST, 0, 0, VDateTime(), L"измерения"));
    }
    VSituation& situation = VSingleton<VSituation>::Instance();
    if (points && situation.GetPointCount() == 0)
        for (int i = 0; i < 2000; ++i)
            situation.CorrectInsulatedJoint(75.0 + i * 150.0 + 2, 1);
}

// The segments the page's lines hold after a km: the passport plan and the
// plan zero line are drawn on both alignment areas.
double GeoBenchSegments(const VRTGeometryGraph& page)
{
    return TapeBenchLinePoints(page) +
           static_cast<double>(page.GetLine(VRTGeometryGraph::LINE_PASSPORT_PLAN)->GetCount()) +
           static_cast<double>(page.GetLine(VRTGeometryGraph::LINE_ZERO_LINE_PLAN)->GetCount());
}

void BM_GeometryKm(benchmark::State& state)
{
    const VRTKmDataPtr km = TapeBenchKm(static_cast<int>(state.range(0)));
    GeoBenchHistory(0, false);
    TapeBenchPageKm(state, km, GeoBenchSegments);
}
BENCHMARK(BM_GeometryKm)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same number of segments stroked as twelve polylines.
void BM_BareStroke(benchmark::State& state)
{
    TapeBenchBareStroke(state, TapeBenchKm(static_cast<int>(state.range(0))), GeoBenchSegments, 12);
}
BENCHMARK(BM_BareStroke)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Km 2 of 4,000 frames after a long ride's binding log and situation points.
void BM_GeometryKmAfterLongRide(benchmark::State& state)
{
    const VRTKmDataPtr km = TapeBenchKm(4000);
    GeoBenchHistory(5000, true);
    TapeBenchPageKm(state, km, GeoBenchSegments);
    state.counters["log"] = static_cast<double>(VCoordCorrection::Instance().GetLogCount());
    state.counters["points"] =
        static_cast<double>(VSingleton<VSituation>::Instance().GetPointCount());
    GeoBenchHistory(0, false);
}
BENCHMARK(BM_GeometryKmAfterLongRide)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    VMsPerRunReporter reporter;
    TapeBenchRun(argc, argv, reporter);
    TapeBenchRatio(reporter, "Geometry page, 4,000 frames, against bare stroking",
                   "BM_GeometryKm/4000", "BM_BareStroke/4000", 2.0);
    TapeBenchRatio(reporter, "Geometry page, 10,000 frames, against bare stroking",
                   "BM_GeometryKm/10000", "BM_BareStroke/10000", 2.0);
    TapeBenchRatio(reporter, "Km after 5,000 bindings and 2,000 points, against none",
                   "BM_GeometryKmAfterLongRide", "BM_GeometryKm/4000", 1.2);
    return 0;
}
