// The second stage of a JSON ride start of three route sections over a
// database list of five embedded track databases, of which only the last
// holds the ways (the settings' entry is the first): the choice of a
// database for every section, the direction names and the start. The
// baseline, in the same run, is as many bare attaches and detaches of the
// same files, in the same order, as the stage makes (the settings' entry
// for section 0, the list down to the fifth, the fifth for sections 1 and
// 2, and one per section for its direction name: 11), timed in the same
// iterations. Target: the stage at most 2 times the baseline (medians).
// Both are wall times: the stage runs on the user-interface thread and
// blocks it meanwhile.
#include "rt/net/control_message_record.h"
#include "rt/shell/control_message_handler.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

constexpr size_t CHOICE_DATABASES = 5;

struct ChoiceGround
{
    fs::path dir;
    std::vector<std::string> files;
    VRtControlMessageSettings settings;
    // The files in the order the stage attaches them.
    std::vector<std::string> attachOrder;
};

const ChoiceGround& Ground()
{
    static const ChoiceGround ground = []
    {
        ChoiceGround g;
        std::string pattern = (fs::temp_directory_path() / "dbchoice_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        g.dir = pattern;
        setenv("USERPROFILE", g.dir.c_str(), 1);
        setenv("FIREBIRD_LOCK", g.dir.c_str(), 1);
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);

        VTrackDbOptions empty;
        empty.fill = false;
        const std::string emptyFile = (g.dir / "empty.fdb").string();
        CreateTrackDatabase(emptyFile, empty);
        std::ofstream list(g.dir / ".databases");
        for (size_t k = 1; k <= CHOICE_DATABASES; ++k)
        {
            const std::string file = (g.dir / ("road" + std::to_string(k) + ".fdb")).string();
            if (k < CHOICE_DATABASES)
                fs::copy_file(emptyFile, file);
            else
                CreateTrackDatabase(file);
            g.files.push_back(file);
            list << "Database" << k << "=База " << k << ";;" << file << ";/rides/" << k << "\n";
        }
        fs::remove(emptyFile);
        g.settings.databaseEntry = {L"База 1", L"", ToWide(g.files[0]), L"/rides/1", 7, 30};
        g.settings.databaseListPath = ToWide((g.dir / ".databases").string());

        g.attachOrder.push_back(g.files[0]);
        for (const std::string& f : g.files)
            g.attachOrder.push_back(f);
        for (int k = 0; k < 2 + 3; ++k)
            g.attachOrder.push_back(g.files.back());
        return g;
    }();
    return ground;
}

// The main frame: starts the ride and notes it; no progress window.
class VChoiceHost : public VRtControlMessageHost, public VNoticeInterface
{
public:
    void SetStatusText(const std::wstring&) override {}
    void SetRideId(const VRtRideId&) override {}
    bool IsRideRunning() const override { return false; }
    void SetStartRideData(const std::shared_ptr<VRtStartRideData>&) override {}
    bool StartRide(const std::shared_ptr<VRtStartRideData>& data) override
    {
        started = data;
        return true;
    }
    void StopRide(bool) override {}
    bool LoadAprinfo(VAprinfo&, const VRtRouteSection&, const VDateTime&) override { return false; }
    bool ConnectToDatabaseEntry(const VDatabaseEntry&) override { return true; }
    void EmergencyChroute(const VRtRouteSection&) override {}
    std::unique_ptr<VProgressInterface> CreateProgressWindow(const std::wstring&,
                                                             const std::wstring&) override
    {
        return nullptr;
    }
    VNoticeInterface& GetNotices() override { return *this; }
    void Notify(VNoticeKind, const std::wstring&, const std::wstring&) override {}

    std::shared_ptr<VRtStartRideData> started;
};

std::wstring ChoiceSection(const std::wstring& way, int startKm, int endKm)
{
    return L"{\"siteid\": \"28\", \"upnom\": \"12001\", \"putnom\": \"" + way +
           L"\", \"start_km\": " + std::to_wstring(startKm) + L", \"start_m\": 0, \"end_km\": " +
           std::to_wstring(endKm) + L", \"end_m\": 0, \"start_type\": \"1\", \"end_type\": \"0\"}";
}

const std::wstring CHOICE_MESSAGE =
    L"{\"common\": {\"guid\": \"abc\", \"regStatus\": 1, \"route\": [" + ChoiceSection(L"1", 3, 5) +
    L", " + ChoiceSection(L"2", 2, 4) + L", " + ChoiceSection(L"1", 6, 8) +
    L"]}, \"strikon\": {\"ride\": \"1\", \"start\": \"1\", \"repway\": \"0\"}}";

// The stage's wall time, or false when a section did not get the filled
// database.
bool TimeDatabaseChoice(const ChoiceGround& g, double& ms)
{
    VRtConfig live;
    int32_t lastJson = -1;
    VControlMessageData message =
        ReadControlMessage(CHOICE_MESSAGE, live, VSingleton<VDetectOptions>::Instance(), lastJson);
    VChoiceHost host;
    const auto begin = Clock::now();
    HandleControlMessage(message, g.settings, host);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    const std::wstring road = ToWide(g.files.back());
    bool chosen = host.started && host.started->route.size() == 3;
    if (chosen)
        for (const VRtRouteSection& s : host.started->route)
            chosen = chosen && s.database.database == road && !s.way->directionName.empty();
    return chosen;
}

bool TimeBareAttaches(const ChoiceGround& g, double& ms)
{
    const VIBSettings& login = GetIBSettings();
    const auto begin = Clock::now();
    for (const std::string& file : g.attachOrder)
    {
        VIBDatabase db;
        db.Attach("", file.c_str(), login.stationLogin.c_str(), login.stationPassword.c_str(),
                  VIBDatabase::SV_3, true);
        if (!db.IsConnected())
            return false;
        db.Disconnect();
    }
    ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double choiceMedian = 0, bareMedian = 0;

// Both in every iteration, their order alternating: the disk of a shared
// machine drifts, and paired samples see the same drift.
void BM_DatabaseChoiceAgainstBareAttaches(benchmark::State& state)
{
    const ChoiceGround& g = Ground();
    std::vector<double> choice, bare;
    for (auto _ : state)
    {
        double c = 0, b = 0;
        const bool bareFirst = choice.size() % 2 == 0;
        if (bareFirst && !TimeBareAttaches(g, b))
        {
            state.SkipWithError("a database cannot be attached");
            return;
        }
        if (!TimeDatabaseChoice(g, c))
        {
            state.SkipWithError("the sections did not get the filled database");
            return;
        }
        if (!bareFirst && !TimeBareAttaches(g, b))
        {
            state.SkipWithError("a database cannot be attached");
            return;
        }
        state.SetIterationTime(c / 1e3);
        choice.push_back(c);
        bare.push_back(b);
    }
    choiceMedian = Median(choice);
    bareMedian = Median(bare);
    state.counters["choice_median_ms"] = choiceMedian;
    state.counters["bare_median_ms"] = bareMedian;
}

BENCHMARK(BM_DatabaseChoiceAgainstBareAttaches)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (choiceMedian <= 0 || bareMedian <= 0)
        return 0; // a filtered run
    const double ratio = choiceMedian / bareMedian;
    std::printf("Database choice of the JSON start %.1f ms wall, %zu bare attaches and detaches "
                "%.1f ms wall (medians): %.2f times (target at most 2): %s\n",
                choiceMedian, Ground().attachOrder.size(), bareMedian, ratio,
                ratio <= 2 ? "met" : "NOT met");
    return ratio <= 2 ? 0 : 1;
}
