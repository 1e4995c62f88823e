// What the dialogs over recorded rides cost.
//
// Export confirmation: the confirmation dialog built over 100 measurement
// files (each with 20,000 frames and the block of string parameters that
// records the vehicle), against opening the same files and loading that
// block alone, measured in the same run (target: at most 1.3 times).
//
// Coordinate jump: the ride's image viewer moving both sources to a way
// coordinate of a ride of 400,000 frames over 300 km, with and without a
// 640 x 480 picture to show at the new frame, against finding the frame of
// the coordinate alone (the ratio reported; a jump under 25 ms).
//
// The windows are real: without a display the program runs itself again
// under its own X server (xvfb-run).
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/live/image_source.h"
#include "calclib/options/detect_options.h"
#include "o5flib/header_addon.h"
#include "o5flib/main_file.h"
#include "uilib/dialogs/export_dialog.h"
#include "uilib/images/data_set_image_viewer.h"

#include "gui_display.h"
#include "ms_reporter.h"
#include "synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <wx/grid.h>
#include <wx/mstream.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<std::wstring> theExportFiles;

void WriteExportBenchFiles(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<double> coords(20000);
    for (size_t i = 0; i < coords.size(); ++i)
        coords[i] = 100000.0 + 0.25 * double(i);
    for (int n = 0; n < 100; ++n)
    {
        const std::wstring path = (folder / ("ride" + std::to_string(n) + ".o5f")).wstring();
        VBaseDataFile f;
        f.Open(path, 3);
        VTemplateParameter<double> c;
        c.GetValues() = coords;
        c.Save(f, GetDataTypeBlockType(4));
        VHeaderAddon vehicle;
        vehicle.SetVpsVendor(L"ЗИВЕРТОН");
        vehicle.SetVps(L"ВПС-" + std::to_wstring(n));
        vehicle.SetVpsForsat(n % 3 ? L"CAR" + std::to_wstring(n) : L"ВАГ-" + std::to_wstring(n));
        vehicle.Save(f, VHeaderAddon::BLOCK_TYPE);
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        f.Close();
        theExportFiles.push_back(path);
    }
}

// Opening every file and loading its block of string parameters, as the
// confirmation does it; the time it took.
double OpenAndLoadVehicleMs()
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::wstring& path : theExportFiles)
    {
        VDataSet dataSet;
        dataSet.OpenFile(VFileName(path), 1);
        if (!dataSet.IsLoaded(190))
            dataSet.Load(190);
        benchmark::DoNotOptimize(dataSet.GetVpsForsat());
        dataSet.file.Close();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_ExportConfirmation(benchmark::State& state)
{
    double aloneMs = 0;
    // The fastest run of each as well: on a loaded machine the minima are
    // the steadier figures.
    double dialogMinMs = 1e300, aloneMinMs = 1e300;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            VSDMI_ExportDialog::VSettingsConfirmationDialog dialog(nullptr, &theExportFiles);
            if (dialog.GetGrid()->GetNumberRows() != 100)
                state.SkipWithError("rows missing");
        }
        dialogMinMs = std::min(dialogMinMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
        // The reference between the runs, so that the machine's load weighs
        // on both alike.
        state.PauseTiming();
        const double ms = OpenAndLoadVehicleMs();
        aloneMs += ms;
        aloneMinMs = std::min(aloneMinMs, ms);
        state.ResumeTiming();
    }
    state.counters["alone_ms"] = aloneMs / double(std::max<int64_t>(1, state.iterations()));
    state.counters["dialog_min_ms"] = dialogMinMs;
    state.counters["alone_min_ms"] = aloneMinMs;
}
BENCHMARK(BM_ExportConfirmation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A source bound to the ride's frames; every frame has the same picture, or
// none.
class VJumpBenchSource : public VImageSource
{
public:
    explicit VJumpBenchSource(std::string picture) : picture(std::move(picture)) {}
    uint64_t GetSize() override { return picture.size(); }
    void Read(char* buffer, uint64_t n) override
    {
        std::memcpy(buffer, picture.data(), std::min<uint64_t>(n, picture.size()));
    }
    std::istream& GetStream() override { return stream; }
    std::wstring GetName() override { return L"bench"; }
    std::wstring GetCoordText() override { return L""; }
    std::wstring GetDppText() override { return L""; }
    std::wstring GetDateText() override { return L"05.03.2024 14:07:00"; }
    std::wstring GetWayText() override { return L""; }
    std::wstring GetCaption() override { return L"Кадр " + std::to_wstring(index); }
    bool HasScale() override { return false; }
    double GetScale() override { return 1; }
    bool IsHorizontal() override { return false; }
    void Previous() override {}
    void Next() override {}
    void Accept() override {}
    int64_t GetIndex() override { return index; }
    void SetIndex(int64_t value) override { index = value; }

    int64_t index = 0;

private:
    std::string picture;
    std::stringstream stream;
};

std::shared_ptr<VDataSet> theJumpRide;
std::vector<VWayCoord> theJumpTargets;
// The absolute coordinates of the targets, for the search alone.
std::vector<double> theJumpAbs;

std::string JumpBenchPicture()
{
    wxImage image(640, 480);
    unsigned char* p = image.GetData();
    for (int i = 0; i < 640 * 480 * 3; ++i)
        p[i] = static_cast<unsigned char>((i * 7) >> 5);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

void BM_CoordinateJump(benchmark::State& state)
{
    const std::string picture = state.range(0) ? JumpBenchPicture() : std::string();
    auto left = std::make_shared<VJumpBenchSource>(picture);
    auto right = std::make_shared<VJumpBenchSource>(picture);
    auto* dialog = new VDataSetImageViewDialog(nullptr, theJumpRide, left, right, L"bench");
    dialog->Show();
    wxTheApp->ProcessPendingEvents();
    size_t k = 0;
    for (auto _ : state)
    {
        dialog->JumpTo(theJumpTargets[k++ % theJumpTargets.size()]);
        benchmark::DoNotOptimize(right->index);
    }
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_CoordinateJump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindIndexAlone(benchmark::State& state)
{
    size_t k = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            theJumpRide->absCoord.FindIndex(theJumpAbs[k++ % theJumpAbs.size()], true));
    }
}
BENCHMARK(BM_FindIndexAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    wxImage::AddHandler(new wxPNGHandler);
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_ride_dialogs_" + std::to_string(getpid()));
    WriteExportBenchFiles(folder);

    theJumpRide = std::make_shared<VDataSet>();
    theJumpRide->aprinfo = MakeSyntheticAprinfo();
    std::vector<double>& coords = theJumpRide->absCoord.GetValues();
    coords.resize(400000);
    for (size_t i = 0; i < coords.size(); ++i)
        coords[i] = 0.75 * double(i);
    // Places over the whole ride, and a few before and after it.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> km(0, 301), metre(0, 999);
    for (int i = 0; i < 1000; ++i)
    {
        theJumpTargets.emplace_back(km(random), float(metre(random)));
        theJumpAbs.push_back(theJumpRide->aprinfo.GetAbsCoord(theJumpTargets.back()));
    }

    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double>& ms = reporter.ms;

    const double confirm = ms["BM_ExportConfirmation"];
    const double alone = ms["BM_ExportConfirmation:alone_ms"];
    const double confirmMin = ms["BM_ExportConfirmation:dialog_min_ms"];
    const double aloneMin = ms["BM_ExportConfirmation:alone_min_ms"];
    if (confirm > 0 && alone > 0)
        std::printf("export confirmation over 100 files %.2f ms, opening and loading alone "
                    "%.2f ms: ratio %.2f; fastest runs %.2f ms and %.2f ms: ratio %.2f "
                    "(target <= 1.3)\n",
                    confirm, alone, confirm / alone, confirmMin, aloneMin, confirmMin / aloneMin);
    const double find = ms["BM_FindIndexAlone"];
    for (int withPicture : {0, 1})
    {
        const double jump = ms["BM_CoordinateJump/" + std::to_string(withPicture)];
        if (jump > 0 && find > 0)
            std::printf("coordinate jump (%s) %.3f ms, finding the frame alone %.1f ns: ratio "
                        "%.0f (target: a jump under 25 ms)\n",
                        withPicture ? "two 640 x 480 pictures" : "no picture", jump, find * 1e6,
                        jump / find);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    benchmark::Shutdown();
    return 0;
}
