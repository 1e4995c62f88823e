// Chart elements against bare cairo on the same surface, in the same run.
// Targets, each as the ratio printed at the end:
// - VLineGraph::Paint of 10,000 points: at most 1.5 times stroking the same
//   device points with cairo; with the flags changing every 100 points at
//   most 2 times; wrapped over 50 area heights at most 3 times;
// - VGridLinesXElement over a window at 5,000,000 m: at most 1.2 times the
//   same window at 0 m.
#include "rate_reporter.h"

#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "grlib/point_providers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kChartPoints = 10000;

// A 96 dpi surface with one area of 1100 x 300 units and its axes: 10,000
// points 0.1 m apart fill the width.
struct ChartBenchPage
{
    std::shared_ptr<VDrawingDevice> device = std::make_shared<VDrawingDevice>();
    std::shared_ptr<VArea> area = std::make_shared<VArea>();
    std::shared_ptr<VAxes> axes;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 400);
    cairo_t* cr = cairo_create(surface);

    ChartBenchPage()
    {
        area->SetPosition(50, 50);
        area->SetSize(1100, 300);
        axes = std::make_shared<VAxes>(area, device);
        axes->SetScaleX(40);
        axes->SetScaleY(5);
        PrepareContext(cr);
    }
    ~ChartBenchPage()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Paint(VElement& element)
    {
        element.BeginPaint(cr);
        element.Paint(cr);
        element.EndPaint(cr);
    }
};

// y(i): a wave, or (wrapped) a climb through 50 area heights.
std::shared_ptr<VVectorData> ChartBenchData(const ChartBenchPage& page, int flagRun, bool climb)
{
    auto data = std::make_shared<VVectorData>();
    const double heightValue = page.axes->GetScaleY() * page.device->DrawingToCmY(300);
    for (int i = 0; i < kChartPoints; ++i)
    {
        const double y = climb ? 50.0 * heightValue * i / kChartPoints : 10 * std::sin(i / 200.0);
        data->AddPoint(i * 0.1, y, flagRun > 0 ? (i / flagRun) % 2 : 0);
    }
    return data;
}

void ChartBenchLine(benchmark::State& state, int flagRun, bool wrap)
{
    ChartBenchPage page;
    page.axes->SetWrapY(wrap);
    VLineGraph graph(ChartBenchData(page, flagRun, wrap), page.axes, 0x0000FFFF, 0xFF0000FF,
                     VDash{}, VDash{1.5, 1}, 0.2, 15);
    for (auto _ : state)
        page.Paint(graph);
    state.SetItemsProcessed(state.iterations());
}

void BM_LineGraph(benchmark::State& state) { ChartBenchLine(state, 0, false); }
BENCHMARK(BM_LineGraph);
void BM_LineGraphFlags(benchmark::State& state) { ChartBenchLine(state, 100, false); }
BENCHMARK(BM_LineGraphFlags);
void BM_LineGraphWrapped(benchmark::State& state) { ChartBenchLine(state, 0, true); }
BENCHMARK(BM_LineGraphWrapped);

// The same device points of the wave stroked with cairo alone.
void BM_BareStroke(benchmark::State& state)
{
    ChartBenchPage page;
    const auto data = ChartBenchData(page, 0, false);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < kChartPoints; ++i)
        points.emplace_back(page.axes->ToDrawingX(data->GetX(i)), page.axes->ToDrawingY(data->GetY(i)));
    for (auto _ : state)
    {
        cairo_save(page.cr);
        cairo_translate(page.cr, 50, 50);
        cairo_set_line_width(page.cr, 1.0);
        cairo_set_source_rgb(page.cr, 0, 0, 1);
        for (const auto& [x, y] : points)
            cairo_line_to(page.cr, x, y);
        cairo_stroke(page.cr);
        cairo_restore(page.cr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareStroke);

void ChartBenchGrid(benchmark::State& state, double start)
{
    ChartBenchPage page;
    page.axes->SetOriginX(start);
    VGridLinesXElement grid(page.axes, true);
    for (auto _ : state)
        page.Paint(grid);
    state.SetItemsProcessed(state.iterations());
}

void BM_GridXAtZero(benchmark::State& state) { ChartBenchGrid(state, 0); }
BENCHMARK(BM_GridXAtZero);
void BM_GridXFar(benchmark::State& state) { ChartBenchGrid(state, 5000000); }
BENCHMARK(BM_GridXFar);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto report = [&reporter](const char* what, const char* ours, const char* plain,
                                    double target) {
        const double a = reporter.rates[ours], b = reporter.rates[plain];
        if (a > 0 && b > 0)
            std::printf("%s: ratio %.2f (target at most %.1f)\n", what, b / a, target);
    };
    report("VLineGraph of 10,000 points", "BM_LineGraph", "BM_BareStroke", 1.5);
    report("VLineGraph, flags changing every 100 points", "BM_LineGraphFlags", "BM_BareStroke", 2.0);
    report("VLineGraph wrapped over 50 heights", "BM_LineGraphWrapped", "BM_BareStroke", 3.0);
    report("VGridLinesXElement at 5,000,000 m", "BM_GridXFar", "BM_GridXAtZero", 1.2);
    return 0;
}
