// A report built from the database against what it stands on, in the same
// run. Targets, each as the ratio printed at the end:
// - a nested QUERY of 1,000 outer and 10 inner rows written as XML: at most
//   3 times isql-fb running the same 1,001 statements, output discarded, on a
//   copy of the database file;
// - charts per second (800 x 600 PNG, three series of 1,000 points): at
//   most 3 times cairo drawing the same 3,000 segments bare into an image of
//   that size and encoding it as PNG.
#include "rate_reporter.h"

#include "bench/embedded_db.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/option_groups.h"
#include "calclib/options/report_options.h"
#include "dblib/ib_database.h"
#include "reports/xml_report_builder.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <wx/init.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
// Sets both the rows of table m and the number of inner selects in the script, so the two sides
// stay at 1 + 1,000 statements if it is changed.
constexpr int kOuterRows = 1000;
constexpr int kInnerRows = 10;
constexpr int kChartPoints = 1000;

// A private folder with an embedded database (masters, details and three
// series), a copy of its file for isql-fb, the script of the same 1,001
// statements, and the templates.
struct ReportBenchGround
{
    // Must stay the first member: folder is initialised from it, and members are destroyed in
    // reverse order, so db goes before the ground it was attached to.
    VBenchEmbeddedDb ground{"lavesta_bench_report"};
    const std::filesystem::path folder = ground.folder;
    std::string copy;
    std::string script;
    std::shared_ptr<VIBDatabase> db = std::make_shared<VIBDatabase>();

    ReportBenchGround()
    {
        std::filesystem::create_directories(folder / "out");
        ground.Attach(*db);
        VIBTransaction tr;
        db->StartTransaction(tr);
        db->ExecuteCommand(tr, "create table m (id integer primary key, name varchar(40))");
        db->ExecuteCommand(tr, "create table d (master_id integer, val varchar(20))");
        // Each inner select picks 10 rows out of 10,000. The index is made before the file is
        // copied, so isql-fb has the same help in finding them.
        db->ExecuteCommand(tr, "create index d_master on d (master_id)");
        // The database identifier that every report carries.
        db->ExecuteCommand(tr, "create table srv_db_info (db_id varchar(32))");
        db->ExecuteCommand(tr, "create table s (series integer, x double precision, "
                               "y double precision)");
        // Firebird makes new tables usable by other statements once their creation is committed,
        // so the inserts need a second transaction.
        db->CommitTransaction(tr);
        db->StartTransaction(tr);
        db->ExecuteCommand(tr, "insert into srv_db_info values ('BENCH')");
        // One block run inside the engine makes all 11,000 inserts, 1,000 into m and 10,000 into
        // d, instead of sending each as its own statement.
        db->ExecuteCommand(
            tr, ("execute block as declare n integer = 0; declare k integer; begin while (n < " +
                 std::to_string(kOuterRows) +
                 ") do begin insert into m values (:n, 'строка ' || :n); k = 0; while (k < " +
                 std::to_string(kInnerRows) +
                 ") do begin insert into d values (:n, 'знач ' || :k); k = k + 1; end n = n + 1; "
                 "end end")
                    .c_str());
        // All three series share x = n and differ in y: two waves and a saw. At n = 250 the saw
        // gives mod(250, 100) / 100.0 = 0.5.
        db->ExecuteCommand(
            tr, ("execute block as declare n integer = 0; begin while (n < " +
                 std::to_string(kChartPoints) +
                 ") do begin insert into s values (0, :n, sin(:n / 50.0)); insert into s values "
                 "(1, :n, cos(:n / 70.0)); insert into s values (2, :n, mod(:n, 100) / 100.0); "
                 "n = n + 1; end end")
                    .c_str());
        db->CommitTransaction(tr);
        // The connection is closed for the copy so that the file is not in use while it is read.
        // Afterwards db is attached to the original again and isql-fb works on the copy alone.
        db->Disconnect();
        copy = (folder / "copy.fdb").string();
        std::filesystem::copy_file(ground.path, copy);
        ground.Attach(*db);

        script = (folder / "same.sql").string();
        // The stream is closed when the constructor ends, so the whole script is on disk before a
        // benchmark can run it.
        std::ofstream out(script);
        out << "select id, name from m order by id;\n";
        for (int n = 0; n < kOuterRows; ++n)
            out << "select val from d where master_id = " << n << " order by val;\n";

        auto& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetInitialized(true);
        auto& report = VSingleton<VBuildReportOptions>::Instance();
        report.SetInitialized(true);
        // The same format the cairo benchmark encodes to, so the cost of compression is on both
        // sides of the ratio.
        report.SetValue(L"CHART_IMAGE_FORMAT", L"PNG");
        // The inner query stands inside the outer one's element and takes %id% from its current
        // row: for id 7 it selects the details where master_id = 7. That gives one inner statement
        // per outer row, as in the script.
        Template("nested.xml",
                 "<QUERY sql=\"select id, name from m order by id\"><m n=\"%name%\">"
                 "<QUERY sql=\"select val from d where master_id = %id% order by val\">"
                 "<d>%val%</d></QUERY></m></QUERY>");
        Template("chart.xml",
                 "<CHART><img src=\"%chart%\"/>"
                 "<graph type=\"LINE\" sql=\"select x, y from s where series = 0 order by x\"/>"
                 "<graph type=\"LINE\" sql=\"select x, y from s where series = 1 order by x\"/>"
                 "<graph type=\"LINE\" sql=\"select x, y from s where series = 2 order by x\"/>"
                 "</CHART>");
    }
    // The body runs before the members are destroyed, so the database is detached while its ground
    // still exists.
    ~ReportBenchGround() { db->Disconnect(); }

    void Template(const char* name, const std::string& body) const
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the method returns.
        std::ofstream(folder / name) << "<report name=\"bench\">" << body << "</report>";
    }
    std::wstring Path(const char* name) const { return (folder / name).wstring(); }
};

// Created by the first benchmark that asks for it, before its timed loop, then shared by the
// others. The slow filling of the database is therefore done once and not measured.
ReportBenchGround& Ground()
{
    static ReportBenchGround ground;
    return ground;
}

void BM_NestedQueryReport(benchmark::State& state)
{
    auto& g = Ground();
    VXMLReportBuilder builder(false);
    // Parsing the template is left out of the timing: one loaded builder writes the report in
    // every iteration.
    builder.LoadTemplate(g.Path("nested.xml"));
    for (auto _ : state)
    {
        // Each iteration has its own transaction, and its start and commit are part of the time
        // measured.
        auto tr = std::make_shared<VIBTransaction>();
        g.db->StartTransaction(*tr);
        builder.WriteReport(g.Path("out"), L"", g.db, tr, nullptr, 0);
        g.db->CommitTransaction(*tr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedQueryReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IsqlSameStatements(benchmark::State& state)
{
    auto& g = Ground();
    // Starting the program and connecting to the copy are inside the measured time, along with the
    // 1,001 statements.
    const std::string command = "isql-fb -q -user SYSDBA -password x -i " + g.script + " " +
                                g.copy + " > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("isql-fb failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is needed here because the work happens in a child process, whose processor time
// is not counted for this thread. The other benchmarks use it as well, so that the ratios compare
// like with like.
BENCHMARK(BM_IsqlSameStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChartReport(benchmark::State& state)
{
    auto& g = Ground();
    VXMLReportBuilder builder(false);
    builder.LoadTemplate(g.Path("chart.xml"));
    for (auto _ : state)
    {
        auto tr = std::make_shared<VIBTransaction>();
        g.db->StartTransaction(*tr);
        benchmark::DoNotOptimize(builder.BuildReport(g.Path("out"), L"", g.db, tr, nullptr));
        g.db->CommitTransaction(*tr);
    }
    // One report holds one chart, so this rate is charts per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChartReport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cairo calls this repeatedly with pieces of the encoded image. The closure is the string that
// collects them, and any status other than success would end the writing.
cairo_status_t BenchPngToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void BM_BareCairoChart(benchmark::State& state)
{
    for (auto _ : state)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (int series = 0; series < 3; ++series)
        {
            // The comparisons turn into 0 or 1, so the series are drawn in red, green and blue.
            cairo_set_source_rgb(cr, series == 0, series == 1, series == 2);
            for (int n = 0; n < kChartPoints; ++n)
            {
                // Each series is shifted by 7 points. The curve stays between y = 50 and 550, and
                // x runs from 50 to 50 + 1000 * 0.7 = 750, so every segment lies inside the image
                // and none is saved by clipping.
                const double y0 = 300 + 250 * std::sin((n + series * 7) / 50.0);
                const double y1 = 300 + 250 * std::sin((n + 1 + series * 7) / 50.0);
                cairo_move_to(cr, 50 + n * 0.7, y0);
                cairo_line_to(cr, 50 + (n + 1) * 0.7, y1);
                // Stroking clears the path, so each segment is drawn by itself: 3,000 strokes
                // rather than three long lines.
                cairo_stroke(cr);
            }
        }
        std::string png;
        cairo_surface_write_to_png_stream(surface, &BenchPngToString, &png);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(png.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCairoChart)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Must outlive the benchmarks, since the report builder they use works on wx classes.
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto rate = [&](const std::string& name)
    {
        // UseRealTime() adds this suffix to a benchmark's name. The plain name is the fallback,
        // and an absent one yields 0, which makes main return 1 without a verdict.
        const auto it = reporter.rates.find(name + "/real_time");
        return it != reporter.rates.end() ? it->second : reporter.rates[name];
    };
    const double report = rate("BM_NestedQueryReport");
    const double isql = rate("BM_IsqlSameStatements");
    const double chart = rate("BM_ChartReport");
    const double cairo = rate("BM_BareCairoChart");
    if (report > 0 && isql > 0 && chart > 0 && cairo > 0)
    {
        // Both sides are rates per second, so a smaller report rate means a slower report: 10
        // isql-fb runs against 4 reports is 2.5 times the time, and 10 <= 12 passes.
        const bool met = isql <= 3 * report && cairo <= 3 * chart;
        std::printf("nested report %.2f x isql-fb's time (target <= 3); chart %.2f x bare cairo's "
                    "(target <= 3); targets %s\n",
                    isql / report, cairo / chart, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
