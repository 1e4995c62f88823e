// The query provider and the whole-document PDF of a parameter drawing
// against what they stand on, in the same run. Targets, each as the ratio
// printed at the end:
// - VQueryData::Load of 100,000 rows: at most 1.3 times ExecuteQuery of the
//   same statement into a bare VIBDataHandlerParameter;
// - SavePDFDocument of a 100-page document: at most 1.2 times painting the
//   same pages into a bare cairo PDF surface.
#include "rate_reporter.h"

#include "bench/embedded_db.h"

#include "calclib/dataset/data_set.h"
#include "dblib/ib_database.h"
#include "grlib/axes.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "grlib/parameter_drawing.h"
#include "grlib/point_providers.h"
#include "grlib/query_data.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Sizes the table filled in QueryBenchGround and the items counted by both query benchmarks, so
// their rates stay comparable when it changes.
constexpr int kQueryRows = 100000;
constexpr int kDocumentPages = 100;
// Both query benchmarks run this same text, so their ratio leaves out any difference between
// statements. Dividing by 7.0 keeps y fractional, and flags cycles 0, 1, 2 with n.
const wchar_t* const kQuerySql =
    L"select n as x, n / 7.0 as y, 0.5 as size_x, 'метка ' || n as label, mod(n, 3) as flags "
    L"from q order by n";

// A private folder with an embedded database of kQueryRows rows.
struct QueryBenchGround
{
    // Declared first, so it is destroyed last, after the database and transaction objects that use
    // it.
    VBenchEmbeddedDb ground{"lavesta_bench_query"};
    std::shared_ptr<VIBDatabase> db = std::make_shared<VIBDatabase>();
    std::shared_ptr<VIBTransaction> transaction = std::make_shared<VIBTransaction>();

    QueryBenchGround()
    {
        ground.Attach(*db);
        db->StartTransaction(*transaction);
        db->ExecuteCommand(*transaction, "create table q (n integer)");
        // The new table has to be committed before a later statement can insert into it.
        db->CommitTransaction(*transaction);
        db->StartTransaction(*transaction);
        // The loop runs inside the engine as one statement instead of 100,000 separate inserts; n
        // goes from 0 to 99,999.
        db->ExecuteCommand(*transaction,
                           ("execute block as declare n integer = 0; begin while (n < " +
                            std::to_string(kQueryRows) +
                            ") do begin insert into q values (:n); n = n + 1; end end")
                               .c_str());
        db->CommitTransaction(*transaction);
        // This transaction stays open for the queries of both benchmarks, so starting one is never
        // part of the timed loops; the destructor commits it.
        db->StartTransaction(*transaction);
    }
    ~QueryBenchGround()
    {
        db->CommitTransaction(*transaction);
        db->Disconnect();
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so filling the
// table is not measured. Later calls, including the library's repeated runs to settle the
// iteration count, get the same database.
QueryBenchGround& QueryGround()
{
    static QueryBenchGround ground;
    return ground;
}

void BM_QueryDataLoad(benchmark::State& state)
{
    auto& g = QueryGround();
    // One provider is loaded again in each iteration, so its construction is not timed, whereas
    // BM_BareHandlerQuery makes a fresh result object each time.
    VQueryData query(g.db, g.transaction, kQuerySql);
    for (auto _ : state)
    {
        query.Load();
        benchmark::DoNotOptimize(query.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kQueryRows);
}
BENCHMARK(BM_QueryDataLoad)->Unit(benchmark::kMillisecond);

void BM_BareHandlerQuery(benchmark::State& state)
{
    auto& g = QueryGround();
    for (auto _ : state)
    {
        VIBDataHandlerParameter result;
        g.db->ExecuteQuery(*g.transaction, kQuerySql, result);
        benchmark::DoNotOptimize(result.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * kQueryRows);
}
BENCHMARK(BM_BareHandlerQuery)->Unit(benchmark::kMillisecond);

// A document of kDocumentPages pages of 1000 m: frame, X grid and a line of
// a point every 10 m, page numbers in the footer.
struct DocumentBenchGround
{
    VParameterDrawing drawing;
    std::string file;

    DocumentBenchGround()
    {
        // The process id keeps the files of simultaneous runs apart. Both PDF benchmarks write to
        // this one path.
        file = (std::filesystem::temp_directory_path() /
                ("lavesta_bench_document_" + std::to_string(getpid()) + ".pdf"))
                   .string();
        VParameterDrawing& d = drawing;
        d.description.left_margin = d.description.top_margin = 0;
        d.description.bottom_margin = 10;
        d.SetResolution(254, 254);
        auto area = std::make_shared<VArea>();
        d.sizers.push_back(std::make_shared<VAreaSizer>(area, 0, 0, 100, 100));
        d.footer_area = std::make_shared<VArea>();
        auto axes = std::make_shared<VAxes>(area, d.GetDevice());
        axes->SetScaleX(100);
        axes->SetScaleY(5);
        d.axes.push_back(axes);
        d.SetSize(1000, 500);
        for (const wchar_t* layer : {L"Graphs", L"Dynamic", L"PageNumbers"})
            d.AddLayer(layer);
        auto line = std::make_shared<VVectorData>();
        // The way ends at 99,800 m, inside the hundredth page (99,000 to 100,000 m), rather than
        // exactly on a page boundary. With a point every 10 m the line gets 9,981 points.
        const double length = 1000.0 * kDocumentPages - 200.0;
        for (double x = 0; x <= length; x += 10)
            line->AddPoint(x, 10 * std::sin(x / 300), 0);
        auto graphs = d.GetLayer(L"Graphs");
        graphs->AddElement(std::make_shared<VAreaFrameElement>(area, d.GetDevice(), 0.2, 15));
        graphs->AddElement(std::make_shared<VGridLinesXElement>(axes, true));
        graphs->AddElement(std::make_shared<VLineGraph>(line, axes, 0x0000FFFF, 0xFF0000FF, VDash{},
                                                        VDash{}, 0.3, 15));
        // The element is given the drawing's own page_number, which BM_BarePdfPages sets before
        // painting each page.
        d.GetLayer(L"PageNumbers")
            ->AddElement(std::make_shared<VPageNumberElement>(d.footer_area, d.GetDevice(),
                                                              d.page_number));
        auto ds = std::make_shared<VDataSet>();
        ds->absCoord.Create(2, 1, 0.0);
        ds->absCoord.GetValues() = {0.0, length};
        d.data_sets.push_back(ds);
    }
    ~DocumentBenchGround() { std::remove(file.c_str()); }
};

DocumentBenchGround& DocumentGround()
{
    static DocumentBenchGround ground;
    return ground;
}

void BM_SavePDFDocument(benchmark::State& state)
{
    auto& g = DocumentGround();
    // Both the item count and the bare loop assume exactly kDocumentPages pages. After
    // SkipWithError the timed loop does not run, so a changed layout gives an error instead of a
    // misleading ratio.
    if (g.drawing.GetPageCount() != uint64_t(kDocumentPages))
        state.SkipWithError("unexpected page count");
    for (auto _ : state)
        g.drawing.SavePDFDocument(g.file);
    state.SetItemsProcessed(state.iterations() * kDocumentPages);
}
BENCHMARK(BM_SavePDFDocument)->Unit(benchmark::kMillisecond);

// The same pages painted into a bare cairo PDF surface.
void BM_BarePdfPages(benchmark::State& state)
{
    auto& g = DocumentGround();
    VParameterDrawing& d = g.drawing;
    // The drawing is shared with BM_SavePDFDocument, so the layer is shown only for this
    // benchmark's pages and hidden again after the loop.
    d.GetLayer(L"PageNumbers")->SetVisible(true);
    for (auto _ : state)
    {
        cairo_surface_t* surface = cairo_pdf_surface_create(g.file.c_str(), d.GetWidth(), d.GetHeight());
        cairo_t* cr = cairo_create(surface);
        for (int i = 0; i < kDocumentPages; ++i)
        {
            // Page i starts 1000 m further on than the one before, while its printed number counts
            // from 1: i = 99 starts 99,000 m after the first page and is numbered 100.
            d.axes[0]->SetOriginX(d.GetMinPosition() + 1000.0 * i);
            *d.page_number = uint64_t(i) + 1;
            d.Paint(cr);
            // Emits the page and clears it for the next; without it all the pages would be painted
            // over one another.
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing writes the rest of the PDF and closes the file, so that cost falls within the
        // timed iteration.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    d.GetLayer(L"PageNumbers")->SetVisible(false);
    state.SetItemsProcessed(state.iterations() * kDocumentPages);
}
BENCHMARK(BM_BarePdfPages)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The rates are items per second, so plain divided by ours is how many times longer ours
    // takes: 600,000 rows/s against 500,000 gives 1.20. Nothing is printed unless both rates are
    // positive, which also keeps zero out of the division.
    const auto report = [&reporter](const char* what, const char* ours, const char* plain,
                                    double target) {
        const double a = reporter.rates[ours], b = reporter.rates[plain];
        if (a > 0 && b > 0)
            std::printf("%s: ratio %.2f (target at most %.1f)\n", what, b / a, target);
    };
    // The lookup goes by benchmark name, so renaming a benchmark function means changing its
    // string here too.
    report("VQueryData::Load of 100,000 rows", "BM_QueryDataLoad", "BM_BareHandlerQuery", 1.3);
    report("SavePDFDocument of 100 pages", "BM_SavePDFDocument", "BM_BarePdfPages", 1.2);
    // The ratios are only printed; a missed target does not change the exit status.
    return 0;
}
