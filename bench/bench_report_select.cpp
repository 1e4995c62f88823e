// The report template tree's LoadTemplates over 200 templates of 50
// parameters each, against parsing the same files with libxml2 alone, in
// the same run (target: at most 3 times); and the query results dialog over
// 10,000 rows of five shown columns, against copying the 50,000 field texts
// (the ratio is reported; target: built in under 1 s).
#include "bench/embedded_db.h"
#include "bench/gui_display.h"
#include "bench/ms_reporter.h"
#include "dblib/ib_data_handler.h"
#include "dblib/ib_database.h"
#include "uilib/reports/query_results_dialog.h"
#include "reports/xml_report_builder.h"
#include "uilib/reports/report_template_tree.h"

#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kTemplates = 200;
constexpr int kParameters = 50;
constexpr int kRows = 10000;

// Writes the template files once into a folder of its own and removes them at exit, so the
// benchmarks that read them work on identical input.
struct TemplateBenchFolder
{
    fs::path folder;
    std::vector<std::string> files;

    TemplateBenchFolder()
    {
        // mkdtemp replaces the X characters in place with a unique ending, so it needs a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "lavesta_bench_tpl_XXXXXX").string();
        folder = mkdtemp(pattern.data());
        for (int t = 0; t < kTemplates; ++t)
        {
            const fs::path file = folder / ("report" + std::to_string(t) + ".xml");
            std::ofstream out(file, std::ios::binary);
            // The remainder spreads the templates over ten groups of 20, which the node count
            // checked in BM_LoadTemplates depends on.
            out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<report name=\"Ведомость "
                << t << "\" short_name=\"В" << t << "\" group=\"Группа " << t % 10
                << "\" filter=\"main;rt\" order=\"" << t << "\">\n";
            for (int p = 0; p < kParameters; ++p)
                out << "  <parameter name=\"p" << p << "\" description=\"Параметр " << p
                    << "\" value=\"" << p << "\" avail_list=\"1;2;3;" << p << "\"/>\n";
            out << "  <table><QUERY sql=\"select 1 from rdb$database\"/></table>\n</report>\n";
            files.push_back(file.string());
        }
    }
    ~TemplateBenchFolder()
    {
        std::error_code ec;
        // The overload with an error code reports failure without throwing, as an exception
        // leaving a destructor would end the program.
        fs::remove_all(folder, ec);
    }
};

TemplateBenchFolder& Templates()
{
    static TemplateBenchFolder folder;
    return folder;
}

void BM_LoadTemplates(benchmark::State& state)
{
    const wxString folder = Templates().folder.wstring();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(400, 600));
    auto* tree = new VReportTemplateTree(frame, wxID_ANY);
    frame->Show();
    // Events caused by showing the frame are handled here, before the clock starts, so they are
    // not charged to the first load.
    wxTheApp->ProcessPendingEvents();
    for (auto _ : state)
    {
        // The same tree is loaded again in each iteration, so the time includes replacing what the
        // previous load left there.
        tree->LoadTemplates(folder, wxString(), L"rt", 1);
        benchmark::DoNotOptimize(tree->GetCount());
    }
    // 200 templates and their 10 group nodes make 210. The number must hold after any count of
    // iterations, so the check catches both missing templates and a load that adds to the old
    // contents.
    if (tree->GetChildrenCount(tree->GetRootItem(), true) != kTemplates + 10)
        state.SkipWithError("not every template listed");
    // The tree is a child of the frame and goes with it. A top-level window is only scheduled for
    // deletion by Destroy(), and handling the pending events carries that out.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_LoadTemplates)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_Libxml2Parse(benchmark::State& state)
{
    const std::vector<std::string>& files = Templates().files;
    for (auto _ : state)
        for (const std::string& file : files)
        {
            // The option forbids network access while parsing. Each document is freed before the
            // next file is read, so only one is held at a time.
            xmlDocPtr doc = xmlReadFile(file.c_str(), "utf-8", XML_PARSE_NONET);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        }
}
BENCHMARK(BM_Libxml2Parse)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The report builder's own share: every file loaded as a template and kept,
// as the tree keeps them, without the tree.
void BM_BuilderLoadOnly(benchmark::State& state)
{
    const std::vector<std::string>& files = Templates().files;
    for (auto _ : state)
    {
        // The vector lives for one iteration, so all 200 builders exist together and freeing them
        // is part of the measured time.
        std::vector<std::unique_ptr<VXMLReportBuilder>> kept;
        for (const std::string& file : files)
        {
            kept.push_back(std::make_unique<VXMLReportBuilder>(true));
            kept.back()->LoadTemplate(fs::path(file).wstring());
        }
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_BuilderLoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// An embedded database with a query result of kRows rows of six columns.
struct QueryBenchRows
{
    // Declared before db, so it is destroyed after it. The destructor below disconnects before
    // either goes.
    VBenchEmbeddedDb ground{"lavesta_bench_qr", "rows.fdb"};
    VIBDatabase db;
    VIBDataHandlerParameter rows;

    QueryBenchRows()
    {
        ground.Attach(db);
        VIBTransaction tr;
        db.StartTransaction(tr);
        db.ExecuteCommand(tr, "create table t (id integer, name varchar(40), km integer,"
                              " m double precision, kind varchar(10), note varchar(20))");
        // Committed by itself so that the inserts of the next transaction can see the table.
        db.CommitTransaction(tr);
        db.StartTransaction(tr);
        // Filled by a single block inside the engine. Row 25, for example, gets m = 6.25, and note
        // is null in every row.
        db.ExecuteCommand(tr, ("execute block as declare n integer = 0; begin while (n < " +
                               std::to_string(kRows) +
                               ") do begin insert into t values (:n, 'Объект ' || :n, :n / 10,"
                               " :n * 0.25, 'вид', null); n = n + 1; end end")
                                  .c_str());
        db.CommitTransaction(tr);
        db.StartTransaction(tr);
        // The whole result is fetched into rows here, so the benchmarks reading it do no database
        // work in their timed loops.
        db.ExecuteQuery(tr, "select id, name, km, m, kind, note from t order by id", rows);
        db.CommitTransaction(tr);
    }
    ~QueryBenchRows() { db.Disconnect(); }
};

QueryBenchRows& Rows()
{
    static QueryBenchRows rows;
    return rows;
}

void BM_QueryResultsDialog(benchmark::State& state)
{
    const VIBDataHandlerParameter& rows = Rows().rows;
    for (auto _ : state)
    {
        // The list pairs a column with its heading and names five of the six columns. NOTE is
        // absent from it, which is why the copying benchmark also stops at five.
        auto* dialog = new VQueryResultsDialog(nullptr, L"Просмотр", rows,
                                               L"ID=Номер;NAME=Название;KM=Км;M=Метр;KIND=Вид");
        benchmark::DoNotOptimize(dialog->GetSelection().size());
        state.PauseTiming();
        // Destruction is kept out of the timing. Handling the pending events frees the dialog at
        // once, so dialogs do not pile up over the iterations.
        dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueryResultsDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_CopyFieldTexts(benchmark::State& state)
{
    const VIBDataHandlerParameter& rows = Rows().rows;
    for (auto _ : state)
    {
        std::vector<std::wstring> texts;
        // Room for all 50,000 texts is taken at once, so the yardstick is not slowed by moving
        // strings as the vector grows.
        texts.reserve(size_t(kRows) * 5);
        for (size_t r = 0; r < rows.GetRowCount(); ++r)
            for (size_t c = 0; c < 5; ++c)
                texts.push_back(GetFieldWString(rows.GetField(r, c), std::locale::classic()));
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_CopyFieldTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    // Runs before the toolkit starts and removes the benchmark flags it knows from argc and argv,
    // so the toolkit gets only the remaining arguments.
    benchmark::Initialize(&argc, argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    // Files and rows are made before anything is timed.
    Templates();
    // This call also builds the database. A wrong row count would make both dialog figures
    // meaningless, so the program stops with 2 before measuring.
    if (Rows().rows.GetRowCount() != static_cast<size_t>(kRows))
    {
        std::fprintf(stderr, "unexpected row count\n");
        return 2;
    }
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio uses the least processor time over the repetitions, which is less disturbed by
    // other load on the machine than a single run.
    const double load = reporter.leastCpu["BM_LoadTemplates"],
                 parse = reporter.leastCpu["BM_Libxml2Parse"];
    // A benchmark left out by a filter stays at 0, so its line is not printed and nothing is
    // divided by zero.
    if (load > 0 && parse > 0)
        std::printf("LoadTemplates over %d templates of %d parameters %.1f ms, libxml2 parse %.1f ms: "
                    "ratio %.2f (target at most 3)%s\n",
                    kTemplates, kParameters, load, parse, load / parse, load / parse <= 3 ? "" : " NOT met");
    // Shows how much of the tree's time is spent in the builder: 30 ms out of 60 ms prints as 50
    // %.
    const double builder = reporter.leastCpu["BM_BuilderLoadOnly"];
    if (load > 0 && builder > 0)
        std::printf("of which the report builder's LoadTemplate alone %.1f ms (%.0f %%)\n", builder,
                    100 * builder / load);
    // The verdict here rests on the absolute time, below 1,000 ms. The ratio to the copying is
    // printed for information only.
    const double dialog = reporter.ms["BM_QueryResultsDialog"], copy = reporter.ms["BM_CopyFieldTexts"];
    if (dialog > 0 && copy > 0)
        std::printf("Query results dialog over %d rows x 5 columns %.1f ms, copying the field texts "
                    "%.1f ms: ratio %.1f (target: built in under 1 s)%s\n",
                    kRows, dialog, copy, dialog / copy, dialog < 1000 ? "" : " NOT met");
    benchmark::Shutdown();
    // A missed target shows only in the printed text and still returns 0; the code 2 is used when
    // the setup fails.
    return 0;
}
