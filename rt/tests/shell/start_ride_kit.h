// Ground of the start-of-ride tests: a copy of the synthetic track database
// with a few more ways, switches and station sections added by isql-fb
// (periods around today), attached through the embedded engine.
#pragma once

#include "calclib/tests/trackdb/fixture.h"

#include "baselib/date_time.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace startride
{
// Gives today's date in ISO form, which the SQL rows can use as a date literal once it is quoted.
inline std::string Today()
{
    VDateTime now;
    now.SetCurrentTime();
    return now.IsoDateA();
}

// Ways 30 ("11000-1", type 0, 5 km 0 m to 15 km 250 m) and 40 ("13000-2",
// type 5); on way 30 two switches in range, one outside it, one on an
// unknown way, two in periods that start or end today, and one station
// section of which only the axis lies on the way.
inline std::string FixtureRows()
{
    // The quotes are added here, so the date can be spliced into the statements below like the
    // fixed literals.
    const std::string today = "'" + Today() + "'";
    // Parents come before the rows that refer to them by id. Station section 100 runs from 4 km
    // 800 m to 4 km 950 m, before the way begins at 5 km 0 m, while its axis at 5 km 50 m lies on
    // it. The closing commit makes the rows visible to the later attachment.
    return "insert into adm_direction (id, code, name, enu_dir_type_id) values (20, 11000, 'Альфа - Бета', 0);\n"
           "insert into adm_direction (id, code, name, enu_dir_type_id) values (30, 13000, 'Гамма', 5);\n"
           "insert into adm_way (id, adm_direction_id, code) values (30, 20, '1');\n"
           "insert into adm_way (id, adm_direction_id, code) values (40, 30, '2');\n"
           "insert into tpl_dist_section_period values (100, 30, '2020-01-01', '2099-12-31');\n"
           "insert into tpl_dist_section_period values (101, 40, '2020-01-01', '2099-12-31');\n"
           "insert into tpl_dist_section values (100, 100, 1, 5, 0, 15, 250);\n"
           "insert into tpl_dist_section values (101, 101, 1, 100, 0, 110, 0);\n"
           "insert into adm_station (id, code, name) values (100, 'B7', 'Бета');\n"
           "insert into tpl_switch_period values (100, 30, '2020-01-01', '2099-12-31');\n"
           "insert into tpl_switch_period values (101, 99, '2020-01-01', '2099-12-31');\n"
           "insert into tpl_switch_period values (102, 30, " + today + ", '2099-12-31');\n"
           "insert into tpl_switch_period values (103, 30, '2020-01-01', " + today + ");\n"
           "insert into tpl_switch values (100, 100, 6, 100, 1, -1, '12', 1, 1);\n"
           "insert into tpl_switch values (101, 100, 7, 0, -1, 1, '', 1, 1);\n"
           "insert into tpl_switch values (102, 100, 20, 0, 1, 1, '9', 1, 1);\n"
           "insert into tpl_switch values (103, 101, 6, 0, 1, 1, '8', 1, 1);\n"
           "insert into tpl_switch values (104, 102, 8, 0, 1, 1, '10', 1, 1);\n"
           "insert into tpl_switch values (105, 103, 9, 0, 1, 1, '11', 1, 1);\n"
           "insert into tpl_station_section_period values (100, 30, '2020-01-01', '2099-12-31');\n"
           "insert into tpl_station_section_period values (101, 30, " + today + ", '2099-12-31');\n"
           "insert into tpl_station_section_period values (102, 30, '2020-01-01', " + today + ");\n"
           "insert into tpl_station_section values (100, 100, 100, 4, 800, 4, 950, 5, 50);\n"
           "insert into tpl_station_section values (101, 101, 100, 8, 0, 9, 0, 8, 500);\n"
           "insert into tpl_station_section values (102, 102, 100, 10, 0, 11, 0, 10, 500);\n"
           "commit;\n";
}

// Builds a private copy of the filled template, adds the rows through isql and then attaches to
// it. A test may therefore change or drop tables without touching the template or the copies of
// other tests.
class TrackDb
{
public:
    TrackDb() : db(std::make_shared<VIBDatabase>())
    {
        path = dir.File("track.fdb");
        std::filesystem::copy_file(trackdb::FilledTemplate(), path);
        const std::string script = dir.File("rows.sql");
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before isql reads it.
        std::ofstream(script) << FixtureRows();
        trackdb::RunIsql(path, script);
        const VIBSettings& s = GetIBSettings();
        db->Attach("", path.c_str(), s.stationLogin.c_str(), s.stationPassword.c_str(),
                   VIBDatabase::SV_3, true);
        // Throwing from the constructor means the destructor does not run, so there is no
        // Disconnect on a database that was never attached; the members already built are still
        // destroyed.
        if (!db->IsConnected())
            throw std::runtime_error("cannot attach the test database");
        VIBTransaction t;
        db->StartTransaction(t);
        VIBDataHandlerParameter rows;
        // Both comparisons are strict, so a period that starts or ends today does not count. Of
        // the three periods added above, 100 is counted while 101 and 102 are not.
        db->ExecuteQuery(t,
                         "select count(*) from tpl_station_section ss inner join "
                         "tpl_station_section_period p on ss.tpl_station_section_period_id = p.id "
                         "where p.start_date < current_date and p.end_date > current_date",
                         rows);
        // The query changed nothing, so the transaction is rolled back. The count is read
        // afterwards from rows, which holds the result apart from the transaction.
        db->RollbackTransaction(t);
        validStations = static_cast<int>(GetFieldInt(rows.GetField(0, 0)));
    }
    ~TrackDb() { db->Disconnect(); }
    // The statements share one transaction and are committed together after the last one, so other
    // transactions see none of the changes before that.
    void Execute(const std::vector<std::wstring>& statements)
    {
        VIBTransaction t;
        db->StartTransaction(t);
        for (const std::wstring& s : statements)
            db->ExecuteCommand(t, s);
        db->CommitTransaction(t);
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
    // destructor has disconnected from the file inside it.
    trackdb::TempDir dir;
    std::string path;
    std::shared_ptr<VIBDatabase> db;
    // Taken from the database rather than written as a constant, so it stays right when the
    // template gains or loses stations.
    int validStations = 0;
};
} // namespace startride
