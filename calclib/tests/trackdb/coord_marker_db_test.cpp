// The markers of measured rides from a database made by an isql script:
// the newest marker of each identity, the rows that stay out, NULL columns,
// codes that carry SQL characters and a database that cannot answer.
#include "calclib/tests/trackdb/fixture.h"

#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "calclib/live/coord_marker.h"
#include "calclib/options/detect_options.h"
#include "dblib/ib_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace trackdb
{
namespace
{
// Rides 1 and 2 lie on way '1' of direction '12001' with reference_file 1 and both hold
// ident_object 12, so their five marker rows give four markers. Ride 3 is newer than both but has
// reference_file 0, ride 4 is on way '2', ride 5 on direction '99999', and ride 6 on the way whose
// code is itself '3;--'. No foreign keys are declared, so a mistyped id here would silently drop a
// row from the joins.
const char* const Tables = R"(
create table adm_direction (id integer not null primary key, code varchar(20));
create table adm_way (id integer not null primary key, adm_direction_id integer not null,
  code varchar(20) not null);
create table msr_trail (id integer not null primary key, adm_way_id integer not null,
  date_trail timestamp, reference_file integer);
create table enu_marker_type (id integer not null primary key, way_marker_type integer);
create table msr_way_marker (id integer not null primary key, msr_trail_id integer not null,
  enu_marker_type_id integer not null, abscoord double precision, ident_object bigint,
  latitude double precision, longitude double precision);
commit;
insert into adm_direction values (1, '12001');
insert into adm_direction values (2, '99999');
insert into adm_way values (1, 1, '1');
insert into adm_way values (2, 1, '2');
insert into adm_way values (3, 2, '1');
insert into adm_way values (4, 1, '3;--');
insert into enu_marker_type values (1, 1);
insert into enu_marker_type values (2, 5);
insert into enu_marker_type values (3, 8);
insert into msr_trail values (1, 1, '2023-05-01 08:00:00', 1);
insert into msr_trail values (2, 1, '2024-03-05 10:20:30', 1);
insert into msr_trail values (3, 1, '2025-01-01 00:00:00', 0);
insert into msr_trail values (4, 2, '2024-01-01 00:00:00', 1);
insert into msr_trail values (5, 3, '2024-01-01 00:00:00', 1);
insert into msr_trail values (6, 4, '2024-01-01 00:00:00', 1);
insert into msr_way_marker values (1, 1, 1, 12000, 12, null, null);
insert into msr_way_marker values (2, 1, 1, 13000.5, 13, null, null);
insert into msr_way_marker values (3, 1, 2, 500, 66, 0.1, 0.2);
insert into msr_way_marker values (4, 2, 1, 12003, 12, 0.97, 0.65);
insert into msr_way_marker values (5, 2, 3, null, null, null, null);
insert into msr_way_marker values (6, 3, 1, 20000, 20, null, null);
insert into msr_way_marker values (7, 4, 1, 21000, 21, null, null);
insert into msr_way_marker values (8, 5, 1, 22000, 22, null, null);
insert into msr_way_marker values (9, 6, 1, 30000, 30, null, null);
commit;
)";

class DbMarkers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options object is shared by the whole process, so the defaults come first to clear
        // what an earlier test set; called later, they would undo the two values below.
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        options.SetValue(L"COORDINATES_CORRECTION_RFID", L"Да");
        options.SetValue(L"COORDINATES_CORRECTION_GPS", L"Да");
        path = dir.File("markers.fdb");
        const std::string script = dir.File("markers.sql");
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before isql reads it. The path is known only at run time, which is why
        // this statement is kept apart from Tables.
        std::ofstream(script) << "create database '" << path
                              << "' user 'SYSDBA' password 'masterkey' "
                                 "default character set WIN1251;\n"
                              << Tables;
        RunIsql("", script);
        db.Attach("", path.c_str(), "SYSDBA", "masterkey", VIBDatabase::SV_3, true);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs its queries
        // without a connection.
        ASSERT_TRUE(db.IsConnected());
    }
    void TearDown() override { db.Disconnect(); }

    // Rows of each of the five tables.
    std::vector<int64_t> Counts()
    {
        std::vector<int64_t> out;
        for (const wchar_t* table :
             {L"adm_direction", L"adm_way", L"msr_trail", L"enu_marker_type", L"msr_way_marker"})
        {
            // A transaction of its own for each table: a later call sees whatever was committed
            // since the earlier one, and none stays open to upset the open-transaction checks of
            // the tests.
            VIBTransaction t;
            db.StartTransaction(t);
            VIBDataHandlerParameter rows;
            db.ExecuteQuery(t, std::wstring(L"select count(*) from ") + table, rows);
            db.CommitTransaction(t);
            // Read after the commit, so this relies on the rows outliving their transaction.
            out.push_back(GetFieldInt(rows.GetField(0, 0)));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the directory outlives the database object whose
    // file lies in it.
    TempDir dir;
    std::string path;
    VIBDatabase db;
};
} // namespace

TEST_F(DbMarkers, NewestMarkerOfEachIdentity)
{
    VMarkerList list;
    list.LoadDbMarkers(db, L"12001", L"1");
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
    // Fatal, because the checks below index the list up to element 3.
    ASSERT_EQ(list.GetCount(), 4u);
    // Sorted by coordinate; the row of NULLs reads as zeros.
    const VCoordMarker& nulls = list.markers[0];
    // The type is way_marker_type, not the row id: enu_marker_type row 3 holds 8. The NULL
    // coordinate read as 0 puts this marker ahead of the one at 500.
    EXPECT_EQ(nulls.type, 8);
    EXPECT_EQ(nulls.abscoord, 0);
    EXPECT_EQ(nulls.id, 0);
    EXPECT_EQ(nulls.latitude, 0);
    EXPECT_EQ(nulls.longitude, 0);

    EXPECT_EQ(list.markers[1].type, 5);
    EXPECT_EQ(list.markers[1].id, 66);
    // Exact comparison: the value has to pass through the double precision column unchanged.
    EXPECT_EQ(list.markers[1].latitude, 0.1);
    EXPECT_EQ(list.markers[1].longitude, 0.2);

    // Km 12 of the newer ride, not of the older one.
    const VCoordMarker& km12 = list.markers[2];
    EXPECT_EQ(km12.type, 1);
    EXPECT_EQ(km12.id, 12);
    EXPECT_EQ(km12.abscoord, 12003);
    EXPECT_EQ(km12.index, -1);
    EXPECT_EQ(km12.source, L"факт");
    // Marker rows have no time column, so the time is date_trail of ride 2.
    EXPECT_EQ(km12.timestamp.RuDateTimeW(2), L"05.03.2024 10:20:30");

    // Marker 13 exists only in the older ride 1 and still appears: the newest is chosen for each
    // marker, not by taking the newest ride whole.
    EXPECT_EQ(list.markers[3].id, 13);
    EXPECT_EQ(list.markers[3].abscoord, 13000.5);
    // Reference 0, another way and another direction stay out.
    for (const VCoordMarker& m : list.markers)
        EXPECT_TRUE(m.id != 20 && m.id != 21 && m.id != 22) << m.id;
}

TEST_F(DbMarkers, CodesAreValuesNotStatementText)
{
    const std::vector<int64_t> before = Counts();
    // Pins the row counts of the script, so that the comparison at the end starts from known
    // numbers.
    EXPECT_EQ(before, (std::vector<int64_t>{2, 4, 6, 3, 9}));
    struct Case
    {
        std::wstring direction, way;
        // Marker ids expected in list order; empty means the codes match no way. Spliced into the
        // statement text, a quote would end the literal and "or '1'='1" could let in other rows.
        // Each code here fits varchar(20), so the query itself succeeds.
        std::vector<int64_t> ids;
    } cases[] = {
        {L"12001", L"3;--", {30}},
        {L"12001", L"1' or '1'='1", {}},
        {L"12001' --", L"1", {}},
        {L"1'; delete --", L"1", {}},
        {L"x' or 1=1 --", L"x' or 1=1 --", {}},
    };
    for (const Case& c : cases)
    {
        VMarkerList list;
        list.LoadDbMarkers(db, c.direction, c.way);
        std::vector<int64_t> ids;
        for (const VCoordMarker& m : list.markers)
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids);
        // Finding no rows still counts as loaded; only a failure leaves the list not loaded.
        EXPECT_TRUE(list.IsLoaded());
    }
    // Longer than the column: the database refuses the value.
    VMarkerList list;
    // The way code has 34 characters against the 20 of the column.
    EXPECT_ANY_THROW(list.LoadDbMarkers(db, L"12001", L"1'; delete from msr_way_marker; --"));
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
    // Equal counts show that no delete ran, and that the connection still answers after the
    // refused query.
    EXPECT_EQ(Counts(), before);
}

TEST_F(DbMarkers, DatabaseErrorsLeaveTheListNotLoaded)
{
    // A database without the tables: the query fails and is rolled back.
    TempDir other;
    const std::string bare = other.File("bare.fdb");
    const std::string script = other.File("bare.sql");
    std::ofstream(script) << "create database '" << bare
                          << "' user 'SYSDBA' password 'masterkey';\n";
    RunIsql("", script);
    VIBDatabase empty;
    empty.Attach("", bare.c_str(), "SYSDBA", "masterkey", VIBDatabase::SV_3, true);
    ASSERT_TRUE(empty.IsConnected());
    VMarkerList list;
    // The failed query surfaces as std::runtime_error, while the missing connection below is
    // expected as VException.
    EXPECT_THROW(list.LoadDbMarkers(empty, L"12001", L"1"), std::runtime_error);
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(empty.GetOpenTransactionCount(), 0u);
    // TearDown disconnects only the fixture's db, so this second connection is closed by hand
    // before its directory goes out of scope.
    empty.Disconnect();

    // No connection at all.
    VIBDatabase none;
    EXPECT_THROW(list.LoadDbMarkers(none, L"12001", L"1"), VException);
    EXPECT_FALSE(list.IsLoaded());
}
} // namespace trackdb
