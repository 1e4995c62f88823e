// What the tape benchmarks share: options at their defaults with the
// synthetic way as the situation, km records of smooth measured values, the
// page loop, the bare cairo baseline and the ratios printed at the end.
#pragma once

#include "ms_reporter.h"
#include "synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/output.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

// Options at their defaults and the synthetic way with an insulated joint
// every 150 m (2,000 of them), as the current situation.
inline void TapeBenchGround()
{
    static const bool done = []
    {
        for (VOptions* group : std::initializer_list<VOptions*>{
                 &VSingleton<VDetectOptions>::Instance(), &VSingleton<VCalcOptions>::Instance()})
        {
            group->SetDefaults();
            group->SetInitialized(true);
        }
        VAprinfo a = MakeSyntheticAprinfo();
        for (int i = 0; i < 2000; ++i)
        {
            VAprinfoBasicLabel joint;
            joint.coord = 75.0 + i * 150.0;
            a.insJointList.Add(joint);
        }
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(a);
        situation.SetInitialized();
        return true;
    }();
    (void)done;
}

// The km record of km 2 ([1000, 2000)) with `frames` frames of smooth values.
inline VRTKmDataPtr TapeBenchKm(int frames)
{
    TapeBenchGround();
    auto km = boost::make_shared<VRTKmData>(2, 1000.0, VSingleton<VSituation>::Instance());
    for (int i = 0; i < frames; ++i)
    {
        auto f = boost::make_shared<VRtParameter>();
        const double x = 1000.0 + i * 1000.0 / frames;
        f->absCoord = x;
        f->speed = 60;
        for (auto [channel, value] :
             {std::make_pair(&f->pitLeft, 6 * std::sin(x / 7)),
              std::make_pair(&f->pitRight, 5 * std::cos(x / 9)),
              std::make_pair(&f->width, 1522 + 8 * std::sin(x / 50)),
              std::make_pair(&f->richLeft, 20 * std::sin(x / 40)),
              std::make_pair(&f->richRight, -18 * std::sin(x / 40)),
              std::make_pair(&f->level, 25 * std::sin(x / 100)),
              std::make_pair(&f->anpRichLeft, 19 * std::sin(x / 40)),
              std::make_pair(&f->anpRichRight, -17 * std::sin(x / 40)),
              std::make_pair(&f->anpLevel, 24 * std::sin(x / 100)),
              std::make_pair(&f->curv, 30 * std::sin(x / 120)),
              std::make_pair(&f->wearLeft, 6 + 4 * std::sin(x / 60)),
              std::make_pair(&f->wearRight, 5 + 3 * std::cos(x / 70)),
              std::make_pair(&f->ppr.pprPodLeft, 5 + 3 * std::sin(x / 30)),
              std::make_pair(&f->ppr.pprPodRight, 5 - 3 * std::sin(x / 30)),
              std::make_pair(&f->ppr.pprNakLeft, 4 + 2 * std::cos(x / 45)),
              std::make_pair(&f->ppr.pprNakRight, 4 - 2 * std::cos(x / 45)),
              std::make_pair(&f->profile, 3 * std::sin(x / 20)),
              std::make_pair(&f->zazorLeft, i % 400 == 0 ? 14.0 : -1.0),
              std::make_pair(&f->zazorRight, i % 400 == 0 ? 18.0 : -1.0)})
        {
            channel->value = static_cast<float>(value);
            channel->corrupt = false;
            channel->handCorrupt = false;
        }
        km->AddFrame(f);
    }
    return km;
}


// The points of a page's own lines: the segments its graphs stroke.
template <class Page> double TapeBenchLinePoints(const Page& page)
{
    double points = 0;
    for (size_t line = 0; line < Page::LINE_COUNT; ++line)
        points += static_cast<double>(page.GetLine(line)->GetCount());
    return points;
}

// What a page costs per km: DrawKm, Paint into a recording (as the ride PDF
// keeps it) and RenderImage (the printer's raster); `segments` counted once.
template <class Page>
void TapeBenchPageKm(benchmark::State& state, const VRTKmDataPtr& km,
                     double (*segments)(const Page&))
{
    Page page(L"", L"", L"bench");
    const VSituation& situation = VSingleton<VSituation>::Instance();
    VRawData raster;
    for (auto _ : state)
    {
        page.DrawKm(km, situation);
        VRecordingSurface recorded(page.GetWidth(), page.GetHeight());
        page.Paint(recorded.GetContext());
        page.RenderImage(raster);
        page.ClearData();
        page.ClearMarks();
        benchmark::DoNotOptimize(raster.GetData());
    }
    page.DrawKm(km, situation);
    state.counters["segments"] = segments(page);
    page.ClearData();
    page.ClearMarks();
}

// The baseline: as many segments as `page` holds after a km, stroked by
// bare cairo as `lines` polylines across a white RGB24 surface of the page's
// size.
template <class Page>
void TapeBenchBareStroke(benchmark::State& state, const VRTKmDataPtr& km,
                         double (*segments)(const Page&), int lines)
{
    Page page(L"", L"", L"bench");
    page.DrawKm(km, VSingleton<VSituation>::Instance());
    const int count = static_cast<int>(segments(page));
    page.ClearData();
    page.ClearMarks();
    const int width = static_cast<int>(std::lround(page.GetWidth()));
    const int height = static_cast<int>(std::lround(page.GetHeight()));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    const int perLine = count / lines;
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        for (int l = 0; l < lines; ++l)
        {
            const double y0 = (l + 0.5) * height / (lines + 1.0);
            for (int i = 0; i < perLine; ++i)
            {
                const double x = static_cast<double>(i) * width / perLine;
                const double y = y0 + 30 * std::sin(i / 40.0);
                if (i == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    state.counters["segments"] = count;
}

// Runs the program's benchmarks into `reporter`.
inline void TapeBenchRun(int argc, char** argv, VMsPerRunReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// "<what>: <ours> ms against <plain> ms, ratio <r> (target at most <t>)" over
// the least CPU time of each run (the machine is shared); nothing when
// either run is missing (filtered out).
inline void TapeBenchRatio(VMsPerRunReporter& reporter, const char* what, const char* ours,
                           const char* plain, double target)
{
    const double a = reporter.leastCpu[ours], b = reporter.leastCpu[plain];
    if (a > 0 && b > 0)
        std::printf("%s: %.1f ms against %.1f ms, ratio %.2f (target at most %.1f)\n", what, a,
                    b, a / b, target);
}
