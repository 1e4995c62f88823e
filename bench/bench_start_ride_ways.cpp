// The start-of-ride way list: loading 5,000 ways with 50,000 switches and
// 5,000 station sections (rows added by isql-fb to the synthetic track
// database) against isql-fb running the same three statements on a copy of
// the file in the same run, its output discarded (target: at most 3 times);
// and filling the dialog's two way trees from that list against appending
// the same texts to two bare tree controls (target: at most 2 times). The
// counters ratio_to_isql and ratio_to_bare hold the ratios, isql_s and
// bare_s the baselines in seconds. The windows are real: without a display
// the program runs itself again under xvfb-run.
#include "baselib/date_time.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"
#include "rt/rt_config.h"
#include "rt/shell/start_ride_dialog.h"
#include "rt/shell/way_list.h"

#include "gui_display.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also the loop limit in the SQL block and the lower bound in the check after loading. It gives
// 100 directions and 50,000 switches.
constexpr int WAYS = 5000;

// Owns the temporary folder with the two databases and the scripts. The constructor does all the
// slow preparation, including the isql-fb baseline, so none of it falls into a benchmark's timed
// loop.
struct Files
{
    fs::path dir;
    std::string ours, copy, script;
    // Wall-clock seconds of the single baseline run; BM_LoadWays divides its mean load time by
    // this.
    double isqlSeconds = 0;

    Files()
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta-bench-ways-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        // Firebird keeps its lock files where this variable says. It is set before the first
        // database is created, and the isql-fb processes started later inherit it.
        setenv("FIREBIRD_LOCK", dir.c_str(), 1);
        ours = (dir / "track.fdb").string();
        copy = (dir / "copy.fdb").string();
        script = (dir / "statements.sql").string();
        CreateTrackDatabase(ours, VTrackDbOptions());
        // Ways 1000 on, one direction per 50 ways (every fifth a station
        // direction), 10 km each with 10 switches and a station section.
        const std::string rows = (dir / "rows.sql").string();
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before isql-fb reads it. The terminator is switched to ^ because the
        // block contains semicolons. Integer division groups the ways: w = 57 gives way id 1057
        // with code 8 in direction 1000 + 1 * 50 = 1050, which was inserted at w = 50 with code
        // 20001 and type 1. Its switches get ids 10570 to 10579, at metre 250 of km 1 to 10.
        std::ofstream(rows)
            << "set term ^ ;\n"
               "execute block as\n"
               "  declare w integer = 0;\n"
               "  declare s integer;\n"
               "  declare id integer;\n"
               "begin\n"
               "  while (w < " << WAYS << ") do\n"
               "  begin\n"
               "    id = 1000 + w;\n"
               "    if (mod(w, 50) = 0) then\n"
               "      insert into adm_direction (id, code, name, enu_dir_type_id)\n"
               "        values (:id, 20000 + :w / 50, 'Направление ' || (:w / 50), mod(:w / 50, 5));\n"
               "    insert into adm_way (id, adm_direction_id, code)\n"
               "      values (:id, 1000 + (:w / 50) * 50, mod(:w, 50) + 1);\n"
               "    insert into tpl_dist_section_period values (:id, :id, '2020-01-01', '2099-12-31');\n"
               "    insert into tpl_dist_section values (:id, :id, 1, 1, 0, 11, 0);\n"
               "    insert into tpl_switch_period values (:id, :id, '2020-01-01', '2099-12-31');\n"
               "    s = 0;\n"
               "    while (s < 10) do\n"
               "    begin\n"
               "      insert into tpl_switch values (:id * 10 + :s, :id, 1 + :s, 250, 1, -1,\n"
               "        :s + 1, 1, 1);\n"
               "      s = s + 1;\n"
               "    end\n"
               "    insert into tpl_station_section_period values (:id, :id, '2020-01-01', '2099-12-31');\n"
               "    insert into tpl_station_section values (:id, :id, 1, 5, 0, 6, 0, 5, 500);\n"
               "    w = w + 1;\n"
               "  end\n"
               "end^\n"
               "set term ; ^\n"
               "commit;\n";
        Isql(rows, ours);
        // Copied only after isql-fb has committed the rows and exited, so both files hold the same
        // data.
        fs::copy_file(ours, copy);

        VDateTime now;
        now.SetCurrentTime();
        // The date goes into the statements as text. Both comparisons are strict, and the inserted
        // periods, 2020-01-01 to 2099-12-31, have to enclose it for their rows to be selected.
        const std::string today = now.IsoDateA();
        std::ofstream(script)
            << "select distinct adm_way.id, adm_direction.code, adm_way.code, adm_direction.name, "
               "gwp.start_km, gwp.start_m, gwp.end_km, gwp.end_m, adm_direction.enu_dir_type_id "
               "from adm_way inner join adm_direction on adm_way.adm_direction_id = adm_direction.id "
               "inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
               "order by adm_direction.code, adm_way.code, gwp.start_km, gwp.start_m;\n"
            << "select swp.adm_way_id, sw.km, sw.m, obj.stype, sw.num, side.s_name, dir.name2 "
               "from tpl_switch sw "
               "inner join enu_point_object_type obj on sw.enu_point_object_type_id=obj.id "
               "inner join enu_side side on sw.enu_side_id=side.id "
               "inner join enu_switch_dir dir on sw.enu_switch_dir_id=dir.id "
               "inner join tpl_switch_period swp on sw.tpl_switch_period_id=swp.id "
               "where swp.start_date < '" << today << "' and swp.end_date > '" << today << "' "
            << "order by swp.adm_way_id, sw.km, sw.m;\n"
            << "select ssp.adm_way_id, st.name, st.code, ss.start_km, ss.start_m, "
               "ss.axis_km, ss.axis_m, ss.end_km, ss.end_m "
               "from tpl_station_section ss inner join adm_station st "
               "on ss.adm_station_id = st.id "
               "inner join tpl_station_section_period ssp "
               "on ss.tpl_station_section_period_id = ssp.id "
               "where ssp.start_date < '" << today << "' and ssp.end_date > '" << today << "' "
            << "order by ssp.adm_way_id, ss.start_km, ss.start_m;\n";
        // One run: the way statement's procedure alone takes most of a
        // minute on 5,000 ways.
        const auto start = Clock::now();
        // The measured time covers the whole process: starting isql-fb, attaching to the copy,
        // running the three statements and formatting their rows.
        Isql(script, copy, true);
        isqlSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ~Files()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Waits for isql-fb to end and throws on a non-zero status, so a failed script stops the
    // preparation. The single quotes keep each path one shell argument; quiet discards the output
    // and the error messages.
    static void Isql(const std::string& script, const std::string& database, bool quiet = false)
    {
        const std::string command = "isql-fb -q -ch UTF8 -user SYSDBA -password masterkey -i '" +
                                    script + "' '" + database + "'" +
                                    (quiet ? " >/dev/null 2>&1" : "");
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("isql-fb failed");
    }
};

// Builds the files on the first call, whichever benchmark makes it, and removes them at program
// exit. Both benchmarks call it before their loops.
Files& Shared()
{
    static Files files;
    return files;
}

// Attaches to the database that isql-fb was not timed on. The callers test IsConnected before they
// use the result.
std::shared_ptr<VIBDatabase> Attach(const Files& files)
{
    const VIBSettings& login = GetIBSettings();
    auto db = std::make_shared<VIBDatabase>();
    db->Attach("", files.ours.c_str(), login.stationLogin.c_str(), login.stationPassword.c_str(),
               VIBDatabase::SV_3, true);
    return db;
}

size_t CountSwitches(const VRtWayList& list)
{
    size_t n = 0;
    for (const VRtWayEntry& e : list)
        n += e.switches.size();
    return n;
}

void BM_LoadWays(benchmark::State& state)
{
    Files& files = Shared();
    auto db = Attach(files);
    if (!db->IsConnected())
        return state.SkipWithError("cannot attach the track database");
    // Summed by hand beside the library's own timing, because the ratio counter needs the mean in
    // seconds while the benchmark is still running.
    double seconds = 0;
    int64_t loads = 0;
    // Declared outside the loop, so the counters after it describe the last load.
    VRtWayList list;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        LoadWayList(*db, true, nullptr, list);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++loads;
        // Lower bounds, not equality: rows that were in the database before the script ran do not
        // fail the check. The switches must reach 10 * 5,000 = 50,000.
        if (list.size() < WAYS || CountSwitches(list) < 10 * WAYS)
            state.SkipWithError("the load missed rows");
    }
    state.counters["ways"] = static_cast<double>(list.size());
    state.counters["switches"] = static_cast<double>(CountSwitches(list));
    // With no completed load there is no mean to divide, so the baseline and the ratio are left
    // out.
    if (loads > 0)
    {
        state.counters["isql_s"] = files.isqlSeconds;
        state.counters["ratio_to_isql"] = seconds / loads / files.isqlSeconds;
    }
    db->Disconnect();
}
// Real time, because waiting for the database counts as much as the processor time of this thread.
BENCHMARK(BM_LoadWays)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FillWayTrees(benchmark::State& state)
{
    Files& files = Shared();
    auto db = Attach(files);
    if (!db->IsConnected())
        return state.SkipWithError("cannot attach the track database");
    VRtWayList list;
    LoadWayList(*db, true, nullptr, list);
    // The list is in memory by now, so the connection is closed before any window is made or
    // timed.
    db->Disconnect();

    // Without the route page: its points tree has a benchmark of its own.
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    config.SetInitialized(true);
    // Set before the dialog is constructed, since the other benchmark program turns the same
    // option on for its route page.
    config.BuildRoutes = false;
    VSingleton<VDetectOptions>::Instance().SetInitialized(true);
    auto* dialog = new VRtStartRideDialog(nullptr, nullptr, &list, false);
    dialog->Show();

    // The floor: the same texts appended to two bare trees.
    std::vector<std::pair<bool, wxString>> texts;
    // The flag picks the tree: direction types 1 and 2 go to bare2, all others to bare1. Choosing
    // and collecting the texts beforehand keeps that work out of the baseline time.
    for (const VRtWayEntry& e : list)
        texts.emplace_back(e.way->directionType == 1 || e.way->directionType == 2,
                           e.description);
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare");
    auto* bare1 = new wxTreeCtrl(frame, wxID_ANY);
    auto* bare2 = new wxTreeCtrl(frame, wxID_ANY);
    const wxTreeItemId root1 = bare1->AddRoot(L"_");
    const wxTreeItemId root2 = bare2->AddRoot(L"_");
    // Shown like the dialog, so that both sides fill trees in visible windows.
    frame->Show();
    double bare = 0;
    // The clock is read before the trees are emptied, so only appending counts. DeleteChildren
    // leaves the roots in place, which keeps root1 and root2 valid for the next round.
    for (int i = 0; i < 5; ++i)
    {
        const auto start = Clock::now();
        for (const auto& t : texts)
            (t.first ? bare2 : bare1)->AppendItem(t.first ? root2 : root1, t.second);
        bare += std::chrono::duration<double>(Clock::now() - start).count();
        bare1->DeleteChildren(root1);
        bare2->DeleteChildren(root2);
    }
    // Mean seconds of one fill, the same unit as seconds / fills below.
    bare /= 5;

    double seconds = 0;
    int64_t fills = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        dialog->FillWayTrees(nullptr);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++fills;
        // Emptying the trees is kept out of both timings: the hand-read clock has already stopped,
        // and the library's is paused. Without it the items of earlier fills could remain and
        // change the cost of the next one.
        state.PauseTiming();
        dialog->mainWayTree->DeleteChildren(dialog->mainWayTree->GetRootItem());
        dialog->stationWayTree->DeleteChildren(dialog->stationWayTree->GetRootItem());
        state.ResumeTiming();
    }
    if (fills > 0)
    {
        state.counters["bare_s"] = bare;
        state.counters["ratio_to_bare"] = seconds / fills / bare;
    }
    // wxWidgets top-level windows are released with Destroy, not delete; the frame takes its two
    // trees with it.
    frame->Destroy();
    dialog->Destroy();
}
BENCHMARK(BM_FillWayTrees)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Comes first because it may start the program again, and benchmark::Initialize later removes
    // the flags it recognizes from argv. The gui object is made before any benchmark creates a
    // window and lives until main returns.
    NeedDisplay(argv);
    VBenchGui gui(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
