// The database list and backup:
// - BM_BackupDatabase: BackupDatabase of a 1,000-km track database through
//   the local server's service manager (chooser answered, progress window
//   shown), against BM_GbakBackup: gbak -b of the same database through the
//   same server in the same run. Target: at most 1.2 times. BM_GbakBackup/1
//   is gbak with verbose output, BM_ServiceBackupAlone the service's backup
//   as the database layer runs it (verbose, output read in blocks) without
//   window or record: the limit of what BackupDatabase can reach.
// - BM_FillList: the database list dialog filled from 1,000 entries, against
//   BM_ParseEntries: the same 1,000 texts parsed alone. Target: under 50 ms.
//
// The server is the one named by LAVESTA_FB_HOST and LAVESTA_FB_PASSWORD
// (scripts/firebird-server's server.env); without them one is started in a
// temporary folder for the run.
#include "bench/gui_display.h"
#include "bench/ms_reporter.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/database_entry.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"
#include "uilib/common/choosers.h"
#include "uilib/database/database_list_dialog.h"
#include "uilib/database/database_maintenance.h"

#include <benchmark/benchmark.h>

#include <wx/fileconf.h>
#include <wx/listctrl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kEntries = 1000;

struct Ground
{
    fs::path dir;
    std::string host, password;
    std::string database;
    std::string listFile;
    bool ownServer = false;
};

Ground& TheGround()
{
    static Ground g;
    return g;
}

std::string ReadEnv(const fs::path& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

bool Prepare()
{
    Ground& g = TheGround();
    g.dir = fs::temp_directory_path() / ("bench-db-" + std::to_string(getpid()));
    fs::create_directories(g.dir);
    const char* host = std::getenv("LAVESTA_FB_HOST");
    const char* password = std::getenv("LAVESTA_FB_PASSWORD");
    if (host && password)
    {
        g.host = host;
        g.password = password;
    }
    else
    {
        const fs::path script =
            fs::path(GetTrackDbScriptFolder()) / ".." / ".." / "scripts" / "firebird-server";
        const std::string command =
            "'" + script.string() + "' start '" + (g.dir / "server").string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
        g.ownServer = true;
        g.host = ReadEnv(g.dir / "server" / "server.env", "LAVESTA_FB_HOST");
        g.password = ReadEnv(g.dir / "server" / "server.env", "LAVESTA_FB_PASSWORD");
    }
    VIBSettings settings;
    settings.servicePassword = g.password;
    SetIBSettings(settings);
    g.database = (g.dir / "ROAD.fdb").string();
    VTrackDbOptions options;
    options.wayKm = 1000;
    CreateTrackDatabase(g.database, options);

    g.listFile = (g.dir / ".databases").string();
    std::ofstream out(g.listFile);
    for (int i = 1; i <= kEntries; ++i)
        out << "Database" << i << "=Дорога " << i << ";localhost;/db/road" << i
            << ".fdb;/rides/road" << i << ";7;30\n";
    return true;
}

void CleanUp()
{
    Ground& g = TheGround();
    if (g.ownServer)
    {
        const fs::path script =
            fs::path(GetTrackDbScriptFolder()) / ".." / ".." / "scripts" / "firebird-server";
        std::system(
            ("'" + script.string() + "' stop '" + (g.dir / "server").string() + "' >/dev/null 2>&1")
                .c_str());
    }
    std::error_code ec;
    fs::remove_all(g.dir, ec);
}

void BM_BackupDatabase(benchmark::State& state)
{
    Ground& g = TheGround();
    const fs::path backup = g.dir / "ours.fbk";
    SetPathChooser([&](const VPathRequest&) { return backup.wstring(); });
    VIBDatabase db;
    db.Connect(g.host.c_str(), g.database.c_str(), "SYSDBA", g.password.c_str(), true);
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove(backup);
        state.ResumeTiming();
        if (!BackupDatabase(nullptr, db, g.dir.wstring()))
            state.SkipWithError("backup failed");
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(backup)) / 1e6;
    SetPathChooser(VPathChooser());
}
BENCHMARK(BM_BackupDatabase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);

// gbak through the same service manager; with verbose (argument 1) it asks
// for the line-by-line output that the progress window of BackupDatabase
// moves on.
void BM_GbakBackup(benchmark::State& state)
{
    Ground& g = TheGround();
    const fs::path backup = g.dir / "gbak.fbk";
    const std::string command = std::string("gbak -b ") + (state.range(0) ? "-v " : "") + "-se " +
                                g.host + ":service_mgr -user SYSDBA -password '" + g.password +
                                "' '" + g.database + "' '" + backup.string() + "' >/dev/null 2>&1";
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove(backup);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gbak failed");
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(backup)) / 1e6;
}
BENCHMARK(BM_GbakBackup)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);

// The limit: the service's backup alone, no window and no record.
void BM_ServiceBackupAlone(benchmark::State& state)
{
    Ground& g = TheGround();
    const fs::path backup = g.dir / "alone.fbk";
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove(backup);
        state.ResumeTiming();
        VIBService service;
        service.Attach(g.host, "SYSDBA", g.password);
        service.Backup(g.database, backup.string(), nullptr);
    }
}
BENCHMARK(BM_ServiceBackupAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);

void BM_FillList(benchmark::State& state)
{
    wxFileConfig config(wxEmptyString, wxEmptyString, wxString(TheGround().listFile), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    auto* dialog = new VOpenBaseDialog(nullptr, 1, &config);
    for (auto _ : state)
    {
        dialog->FillList();
        benchmark::DoNotOptimize(dialog->GetList()->GetItemCount());
    }
    if (dialog->GetList()->GetItemCount() != kEntries)
        state.SkipWithError("rows missing");
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_FillList)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_ParseEntries(benchmark::State& state)
{
    std::vector<std::wstring> texts;
    for (int i = 1; i <= kEntries; ++i)
        texts.push_back(L"Дорога " + std::to_wstring(i) + L";localhost;/db/road" +
                        std::to_wstring(i) + L".fdb;/rides/road" + std::to_wstring(i) + L";7;30");
    for (auto _ : state)
        for (const std::wstring& text : texts)
            benchmark::DoNotOptimize(ParseDatabaseEntry(text));
}
BENCHMARK(BM_ParseEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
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
    try
    {
        if (!Prepare())
        {
            std::fprintf(stderr, "no Firebird server\n");
            CleanUp();
            return 2;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "preparation failed: %s\n", e.what());
        CleanUp();
        return 2;
    }
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CleanUp();
    return 0;
}
