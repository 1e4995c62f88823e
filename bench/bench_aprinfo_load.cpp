// Loading the a-priori information of the synthetic 1,000-km way from the
// embedded track database (target: at most 5 s for the whole load, every
// list, the line-class lookups and the marker query included, the passport
// curves by the automatic choice). The baseline is isql-fb running the same
// statements on a copy of the file in the same run (an embedded engine keeps
// its file to one process), its output discarded;
// the counter ratio_to_isql is our load's time over the best of three isql
// runs.
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/trackdb/statements.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
namespace fs = std::filesystem;

struct Files
{
    fs::path dir;
    std::string ours, copy, script;
    double isqlSeconds = 0;

    Files()
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta-bench-trackdb-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        setenv("FIREBIRD_LOCK", dir.c_str(), 1);
        ours = (dir / "track.fdb").string();
        copy = (dir / "copy.fdb").string();
        script = (dir / "statements.sql").string();
        VTrackDbOptions options;
        options.wayKm = 1000;
        CreateTrackDatabase(ours, options);
        fs::copy_file(ours, copy);
        // The statements of the load, as it sends them for way 1 on the date.
        const char* filter =
            "(p.adm_way_id = 1 and p.start_date <= '2024-03-05' and p.end_date >= '2024-03-05')";
        std::ofstream(script)
            << "select default_km_length from srv_options;\n"
            << "select adm_direction.code, adm_direction.name, adm_way.code,  adm_way.id, "
               "gwp.start_km, gwp.start_m, gwp.end_km, gwp.end_m, adm_direction.enu_dir_type_id "
               "from adm_direction inner join adm_way on adm_way.adm_direction_id = "
               "adm_direction.id inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
               "where adm_direction.code = 12001 and adm_way.code = '1';\n"
            << "select adm_road.code, adm_forsat_code.forsat_id from adm_forsat_code inner join "
               "adm_road on adm_forsat_code.adm_road_id = adm_road.id where "
               "adm_forsat_code.adm_way_id = 1;\n"
            << "select date_comp from get_last_date_comp(1);\n"
            << "select t.km, t.start_m, t.end_m, t.len from tpl_nst_km t inner join "
               "tpl_nst_km_period p on t.tpl_nst_km_period_id = p.id where "
            << filter << " order by t.km;\n";
        // The track-object steps, as the tests keep them (plain ASCII), the
        // speed call with the default instruction's digit.
        {
            std::ofstream out(script, std::ios::app);
            for (const char* name :
                 {"norma_width", "norma_level", "check_sections", "stations", "speeds", "bridges",
                  "tunnels", "insulated_joints", "profile_marks", "crossings", "switches",
                  "long_rails", "crossties", "straight_side", "bolt_holes"})
                for (const trackdb::Statement& s : trackdb::Statements())
                    if (std::string(s.name) == name)
                    {
                        std::string text(s.text.begin(), s.text.end());
                        if (text.find("GET_SPEEDS_SECTIONS(1, 1, ") != std::string::npos)
                            text.replace(text.find("(1, 1, "), 7, "(1, 0, ");
                        out << text << (text.back() == ';' ? "\n" : ";\n");
                    }
        }
        // The passport curves of the automatic choice: all three sources.
        std::ofstream(script, std::ios::app)
            << "select distinct km, m, riht, shab, izn from apr_crv_points where ptype = 0 and "
               "adm_way_id = 1 order by km, m;\n"
            << "select distinct km, m, urov from apr_crv_points where ptype = 1 and adm_way_id = "
               "1 order by km, m;\n"
            << "select t.crv_start_km, t.crv_start_m, t.crv_end_km, t.crv_end_m, t.crv_len_1, "
               "t.crv_len_2, t.radius, t.width, t.wear, t.enu_side_id, t.id from apr_zline_plan t "
               "inner join apr_zline_period p on t.apr_zline_period_id = p.id where "
            << filter << " order by t.crv_start_km, t.crv_start_m;\n"
            << "select t.lvl_start_km, t.lvl_start_m, t.lvl_end_km, t.lvl_end_m, t.lvl_len_1, "
               "t.lvl_len_2, t.lvl, t.id from apr_zline_level t inner join apr_zline_period p on "
               "t.apr_zline_period_id = p.id where "
            << filter << " order by t.lvl_start_km, t.lvl_start_m;\n"
            << "select t.id, t.enu_side_id, t.angle, t.crv_start_km, t.crv_start_m, "
               "t.lvl_start_km, t.lvl_start_m, t.crv_end_km, t.crv_end_m, t.lvl_end_km, "
               "t.lvl_end_m, t.latitude_start, t.latitude_end, t.longitude_start, "
               "t.longitude_end from apr_curve t inner join apr_curve_period p on "
               "t.apr_curve_period_id = p.id where "
            << filter << " order by t.crv_start_km, t.crv_start_m;\n";
        for (int curve = 1; curve <= 100; ++curve) // two station curves in each 20 km
            std::ofstream(script, std::ios::app)
                << "select radius, lvl, width, wear, latitude_start, latitude_end, "
                   "longitude_start, longitude_end, crv_start_km, crv_start_m, crv_len, "
                   "lvl_start_km, lvl_start_m, lvl_len from apr_elcurve where apr_curve_id = "
                << curve << " order by crv_start_km, crv_start_m;\n";
        // The rest of the list loading, the line-class names looked up per
        // row (a class and a special line each, the special line in every
        // other block of 20 km, id 0 in the others), then the administrative
        // steps with the version of each distance's road and the marker
        // query (its codes written in, as isql cannot bind them).
        {
            std::ofstream out(script, std::ios::app);
            auto write = [&](const char* name)
            {
                for (const trackdb::Statement& s : trackdb::Statements())
                    if (std::string(s.name) == name)
                    {
                        std::string text(s.text.begin(), s.text.end());
                        out << text << (text.back() == ';' ? "\n" : ";\n");
                    }
            };
            for (const char* name : {"repairs_sections", "rail_types", "rail_fastenings",
                                     "joint_sections", "traffic", "way_class", "line_classes"})
                write(name);
            for (int block = 0; block < 49; ++block) // 49 whole blocks in 1,000 km
                out << "select name from enu_lineclass where id = 1;\n"
                    << "select name, s_name from enu_special_lines where id = "
                    << (block % 2 == 0 ? 1 : 0) << ";\n";
            write("gnss");
            write("distances");
            out << "select max(forsat_ver) from srv_forsat where adm_road_id = 1;\n"
                << "select max(forsat_ver) from srv_forsat where adm_road_id = 2;\n";
            for (const char* name :
                 {"pd_count", "pdb_divisions", "temporary_speeds", "rfid", "test_runs", "markers",
                  "subgrade"})
                write(name);
        }
        isqlSeconds = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            auto start = std::chrono::steady_clock::now();
            std::string command = "isql-fb -q -user SYSDBA -password masterkey -i '" + script +
                                  "' '" + copy + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("isql-fb failed");
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            isqlSeconds = std::min(isqlSeconds, took.count());
        }
    }
    ~Files()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

void BM_LoadFromDatabase_1000km(benchmark::State& state)
{
    Files& files = Shared();
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetInitialized(true);
    options.SetValue(L"PASSPORT", L"автоматический выбор");
    const VIBSettings& login = GetIBSettings();
    VIBDatabase db;
    db.Attach("", files.ours.c_str(), login.stationLogin.c_str(), login.stationPassword.c_str(),
              VIBDatabase::SV_3, true);
    if (!db.IsConnected())
    {
        state.SkipWithError("cannot attach the track database");
        return;
    }
    std::tm day{};
    day.tm_year = 124;
    day.tm_mon = 2;
    day.tm_mday = 5;
    const VDateTime date(day);
    double seconds = 0;
    int64_t loads = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        VAprinfo apr;
        bool ok = apr.LoadFromDatabase(db, L"12001", L"1", VWaySection({1, 0}, {1000, 500}), date);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
        ++loads;
        // A failed statement or a way without speeds would time less work.
        if (!ok || apr.error || apr.kmList.GetCount() != 1000 || apr.switchList.Empty() ||
            apr.lineClassList.Empty() || apr.divisionList.Empty() || apr.gnssList.Empty())
            state.SkipWithError("the load failed");
        benchmark::DoNotOptimize(apr);
    }
    if (loads > 0)
    {
        state.counters["isql_s"] = files.isqlSeconds;
        state.counters["ratio_to_isql"] = seconds / loads / files.isqlSeconds;
    }
    db.Disconnect();
}
BENCHMARK(BM_LoadFromDatabase_1000km)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

BENCHMARK_MAIN();
