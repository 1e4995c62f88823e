// The ride's XLSX workbooks: the destructor of a VOverstepReportXLSX that
// holds 500 km summaries, 20,000 listed oversteps and 5,000 control results
// (three workbooks written) against libxlsxwriter alone writing the same
// cells (taken back from the writer's own workbooks, texts already in UTF-8)
// into three workbooks, in the same run. Target: at most 2 times. Each
// figure is the least CPU time per iteration over the repetitions.
//
// Peak memory is measured before the benchmarks, each case in a child
// process of its own: the resident size before the destructor (or before
// the bare writing) and the peak while it runs.
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/platform/allocator.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/dataset/parameter_vocabulary.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "reports/overstep_report_xlsx.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace
{
constexpr int32_t XbKms = 500;
constexpr int32_t XbListedPerKm = 40;  // 20,000 oversteps
constexpr int32_t XbControlPerKm = 10; // 5,000 control results
constexpr double XbFrameStep = 25.0;

const char* const XbSuffixes[] = {"_oversteps.xlsx", "_control.xlsx", "_km.xlsx"};

std::vector<uint32_t> XbSorted(const VOverstepTypeSet& set)
{
    std::vector<uint32_t> types(set.begin(), set.end());
    std::sort(types.begin(), types.end());
    return types;
}

// The ride: the situation of a 500-km way and one km record per km, each
// with frames every 25 m and its oversteps, through the records' own
// AddFrame and AddOverstep.
struct XbRide
{
    XbRide()
    {
        SetDefaultProgramOptions();
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(MakeSyntheticAprinfo(XbKms + 1));
        situation.SetInitialized();

        const std::vector<uint32_t> listed = XbSorted(ReportedOverstepTypes);
        const std::vector<uint32_t> control = XbSorted(ControlOverstepTypes);
        uint64_t n = 0;
        for (int32_t k = 0; k < XbKms; ++k)
        {
            const double base = k * 1000.0;
            auto km = boost::make_shared<VRTKmData>(k + 1, base + 1, situation);
            for (double x = base + 1; x < base + 1000; x += XbFrameStep)
            {
                auto f = boost::make_shared<VRtParameter>();
                f->absCoord = x;
                f->wayPassed = x;
                km->AddFrame(f);
            }
            auto add = [&](uint32_t type, double x)
            {
                auto o = std::make_shared<VBasicOverstep>(type, x);
                o->start = x - 2;
                o->end = x + 3;
                o->wayCoord = situation.GetRealCoord(x);
                o->AttachSituation(situation);
                o->degree = n % 4 + 1;
                o->value = 10.0 + static_cast<double>(n % 97) / 8;
                o->norma = 8.0 + static_cast<double>(n % 5);
                o->length = 4.0 + static_cast<double>(n % 11);
                o->spdPrk = VSpeeds(120, 80, 60);
                o->spdRestriction = n % 9 == 0 ? VSpeeds(60, 60, 40) : o->spdPrk;
                if (n % 3 == 0)
                    o->AddComment(L"ст");
                ++n;
                km->AddOverstep(o);
            };
            for (int32_t i = 0; i < XbListedPerKm; ++i)
                add(listed[static_cast<size_t>(n) % listed.size()], base + 10 + i * 24.5);
            for (int32_t i = 0; i < XbControlPerKm; ++i)
                add(control[static_cast<size_t>(n) % control.size()], base + 20 + i * 97.0);
            kms.push_back(km);
        }
        folder = std::filesystem::temp_directory_path() /
                 ("xlsx_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    ~XbRide() { std::filesystem::remove_all(folder); }

    // A writer that has been given every km.
    std::unique_ptr<VOverstepReportXLSX> FilledWriter(const std::wstring& name) const
    {
        auto writer = std::make_unique<VOverstepReportXLSX>(folder.wstring(), name);
        for (const VRTKmDataPtr& km : kms)
            writer->Put(km);
        return writer;
    }

    std::vector<VRTKmDataPtr> kms;
    std::filesystem::path folder;
};

XbRide& Ride()
{
    static XbRide ride;
    return ride;
}

// A cell as the writer left it: a text (UTF-8) or a number.
struct XbCell
{
    lxw_row_t row;
    lxw_col_t col;
    std::variant<std::string, double> value;
};

std::string XbEntry(zip_t* archive, const char* name)
{
    std::string out;
    zip_file_t* f = zip_fopen(archive, name, 0);
    if (!f)
        return out;
    char buffer[65536];
    for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    zip_fclose(f);
    return out;
}

std::string XbUnescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '&')
        {
            out += s[i];
            continue;
        }
        for (auto [entity, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                 {"&quot;", '"'}, {"&apos;", '\''}})
            if (s.compare(i, std::char_traits<char>::length(entity), entity) == 0)
            {
                out += c;
                i += std::char_traits<char>::length(entity) - 1;
                break;
            }
    }
    return out;
}

// The cells of a workbook's one sheet, read from its XML as the library
// writes it: <c r="B2" t="s"><v>7</v></c> for a shared text (the texts are
// <si><t ...>text</t></si>), <c r="B2" t="inlineStr"><is><t ...>text</t>
// </is></c> for a text written row by row, <c r="B2"><v>1.5</v></c> for a
// number.
std::vector<XbCell> XbReadCells(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    const std::string sheet = XbEntry(archive, "xl/worksheets/sheet1.xml");
    const std::string shared = XbEntry(archive, "xl/sharedStrings.xml");
    zip_close(archive);

    std::vector<std::string> texts;
    for (size_t at = 0; (at = shared.find("<si><t", at)) != std::string::npos;)
    {
        const size_t from = shared.find('>', at + 6) + 1;
        const size_t to = shared.find("</t>", from);
        texts.push_back(XbUnescape(shared.substr(from, to - from)));
        at = to;
    }
    std::vector<XbCell> cells;
    for (size_t at = 0; (at = sheet.find("<c r=\"", at)) != std::string::npos;)
    {
        at += 6;
        lxw_col_t col = 0;
        for (; sheet[at] >= 'A' && sheet[at] <= 'Z'; ++at)
            col = static_cast<lxw_col_t>(col * 26 + (sheet[at] - 'A' + 1));
        const lxw_row_t row = static_cast<lxw_row_t>(std::strtoul(&sheet[at], nullptr, 10) - 1);
        const size_t end = sheet.find('>', at);
        const std::string attributes = sheet.substr(at, end - at);
        if (attributes.find("t=\"inlineStr\"") != std::string::npos)
        {
            const size_t from = sheet.find('>', sheet.find("<t", end) + 2) + 1;
            const size_t to = sheet.find("</t>", from);
            cells.push_back({row, static_cast<lxw_col_t>(col - 1),
                             XbUnescape(sheet.substr(from, to - from))});
            at = to;
            continue;
        }
        const bool text = attributes.find("t=\"s\"") != std::string::npos;
        const size_t v = sheet.find("<v>", end) + 3;
        const std::string value = sheet.substr(v, sheet.find("</v>", v) - v);
        if (text)
            cells.push_back({row, static_cast<lxw_col_t>(col - 1), texts.at(std::stoul(value))});
        else
            cells.push_back({row, static_cast<lxw_col_t>(col - 1), std::stod(value)});
        at = v;
    }
    return cells;
}

// The three workbooks' cells, taken from what the writer wrote once.
const std::vector<std::vector<XbCell>>& XbBookCells()
{
    static const std::vector<std::vector<XbCell>> books = []
    {
        XbRide& ride = Ride();
        ride.FilledWriter(L"cells").reset();
        std::vector<std::vector<XbCell>> out;
        for (const char* suffix : XbSuffixes)
            out.push_back(XbReadCells((ride.folder / ("cells" + std::string(suffix))).string()));
        return out;
    }();
    return books;
}

bool XbWriteBare(const std::vector<std::vector<XbCell>>& books)
{
    bool written = true;
    for (size_t b = 0; b < books.size(); ++b)
    {
        const std::string path = (Ride().folder / ("bare" + std::string(XbSuffixes[b]))).string();
        // Row by row, as the writer writes its workbooks.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (const XbCell& c : books[b])
        {
            if (const std::string* text = std::get_if<std::string>(&c.value))
                worksheet_write_string(sheet, c.row, c.col, text->c_str(), nullptr);
            else
                worksheet_write_number(sheet, c.row, c.col, std::get<double>(c.value), nullptr);
        }
        written = workbook_close(book) == LXW_NO_ERROR && written;
    }
    return written;
}

void BM_WriterDestructor(benchmark::State& state)
{
    XbRide& ride = Ride();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<VOverstepReportXLSX> writer = ride.FilledWriter(L"ride");
        state.ResumeTiming();
        writer.reset();
    }
    const auto& books = XbBookCells();
    state.counters["cells"] =
        static_cast<double>(books[0].size() + books[1].size() + books[2].size());
}

void BM_BareLibxlsxwriter(benchmark::State& state)
{
    const auto& books = XbBookCells();
    for (auto _ : state)
        if (!XbWriteBare(books))
        {
            state.SkipWithError("a workbook was not written");
            return;
        }
    state.counters["cells"] =
        static_cast<double>(books[0].size() + books[1].size() + books[2].size());
}

// kB of the status line ("VmRSS:", "VmHWM:") of this process.
long XbStatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::char_traits<char>::length(key), nullptr, 10);
    return -1;
}

// Runs work in a child process with the peak resident size reset just
// before it; prints the resident size before and the peak.
template <class Prepare, class Work>
void XbPeak(const char* what, Prepare prepare, Work work)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        auto prepared = prepare();
        // Free heap goes back to the system first, so that memory used again
        // counts in the peak.
        ReturnFreeMemory();
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = XbStatusKb("VmRSS:");
        work(prepared);
        const long peak = XbStatusKb("VmHWM:");
        std::printf("%s: resident %.1f MB before, peak %.1f MB (+%.1f MB)\n", what,
                    before / 1024.0, peak / 1024.0, (peak - before) / 1024.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}
} // namespace

BENCHMARK(BM_BareLibxlsxwriter)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterDestructor)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    XbBookCells();
    const long rideKb = XbStatusKb("VmRSS:");
    XbPeak(
        "writer destructor", [] { return Ride().FilledWriter(L"peak"); },
        [](std::unique_ptr<VOverstepReportXLSX>& writer) { writer.reset(); });
    XbPeak(
        "bare libxlsxwriter", [] { return &XbBookCells(); },
        [](const std::vector<std::vector<XbCell>>* books) { XbWriteBare(*books); });
    std::printf("(the ride's km records and the cells of the bare case: resident %.1f MB)\n",
                rideKb / 1024.0);

    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double writer = reporter.leastCpu["BM_WriterDestructor"];
    const double bare = reporter.leastCpu["BM_BareLibxlsxwriter"];
    if (writer <= 0 || bare <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    const bool met = writer / bare <= 2;
    std::printf("writer destructor %.1f ms, libxlsxwriter alone %.1f ms: %.2f x (target <= 2): %s\n",
                writer, bare, writer / bare, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
