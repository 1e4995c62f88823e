// The administrative steps of the a-priori load: distances with their
// boundary check, the division source and the divisions, temporary speed
// restrictions, RFID labels, test runs, markers, subgrade deformations; and
// the whole load of the synthetic way with every list.
#include "calclib/tests/trackdb/way_fixture.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/trackdb/load.h"
#include "calclib/trackdb/load_admin.h"
#include "calclib/options/detect_options.h"
#include "dblib/ib_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trackdb
{
namespace
{
// Puts INSTRUCTION and USE_PDB back before each test. Both live in the process-wide VDetectOptions
// singleton, and some tests switch USE_PDB to Нет, which would otherwise carry over to the next
// test run in the same process.
class AprinfoLoadAdmin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetInstruction(L"ЦП-617");
        SetUsePdb(L"Да");
    }
    static void SetUsePdb(const std::wstring& value)
    {
        VSingleton<VDetectOptions>::Instance().SetValue(L"USE_PDB", value);
    }
};

// Railways, units and their heads of the synthetic database's first rows:
// distance 1 (ПЧ-12 of road 28) and 2 (ИЧ-14 of road 51), each with one
// master, one brigade.
const std::vector<std::wstring> Units = {
    L"insert into adm_road values (1, 28, 'Северная')",
    L"insert into adm_road values (2, 51, 'Приозёрная')",
    L"insert into adm_nod values (1, 1, 3, 'Синегорский')",
    L"insert into adm_nod values (2, 2, 7, 'Краснолесский')",
    L"insert into enu_dist_name values (1, 'ПЧ')",
    L"insert into enu_dist_name values (2, 'ИЧ')",
    L"insert into adm_distantion values (1, 1, 1, '12', 'Синегорская', 'Иванов')",
    L"insert into adm_distantion values (2, 2, 2, '14', 'Краснолесская', 'Петров')",
    L"insert into adm_pchu values (1, 1, '1', 'Сидоров')",
    L"insert into adm_pchu values (2, 2, '2', 'Кузнецов')",
    L"insert into adm_pd values (1, 1, '3', 'Смирнов')",
    L"insert into adm_pd values (2, 2, '4', 'Попов')",
    L"insert into adm_pdb values (1, 1, '5', 'Васильев')",
    L"insert into adm_pdb values (2, 2, '6', 'Новиков')",
    L"insert into srv_forsat values (1, 1, '3.2')",
    L"insert into srv_forsat values (2, 1, '3.4')",
    L"insert into srv_forsat values (3, 2, '2.9')",
};

// The program log keeps debug lines while the object lives.
class DebugLevel
{
public:
    // Level 4 carries the lines about a missing kilometre that the tests look for. The previous
    // limit is put back on destruction, so the object has to live until the last call whose debug
    // lines are read.
    DebugLevel() : saved(VLog::Instance().GetMaxLevel()) { VLog::Instance().SetLevel(4); }
    ~DebugLevel() { VLog::Instance().SetLevel(saved); }

private:
    int saved;
};

// Writes an insert for a section table. a and b are pasted in as SQL text, each a kilometre and a
// metre: table tpl_dist_section with 1, 1, 1, "0, 100" and "2, 1" gives values (1, 1, 1, 0, 100,
// 2, 1), a section from 0 km 100 m to 2 km 1 m.
std::wstring Rows(const std::wstring& table, int id, int period, int unit, const std::wstring& a,
                  const std::wstring& b)
{
    return L"insert into " + table + L" values (" + std::to_wstring(id) + L", " +
           std::to_wstring(period) + L", " + std::to_wstring(unit) + L", " + a + L", " + b + L")";
}

TEST_F(AprinfoLoadAdmin, StatementsAsWrittenAndTheirFailure)
{
    ExpectEachStepReportsItsFailedStatement({
        {"distances", LoadDistanceStep, [](auto& a) { return a.pchList.Empty(); }},
        {"pdb_divisions", LoadDivisionStep, [](auto& a) { return a.divisionList.Empty(); }},
        {"pd_divisions",
         [](VAprinfoLoadContext& c)
         {
             // The same step runs a different query when usePdb is off, over the master sections,
             // so it is listed twice to cover both statements.
             c.usePdb = false;
             LoadDivisionStep(c);
         },
         [](auto& a) { return a.divisionList.Empty(); }},
        {"temporary_speeds", LoadTempSpeedStep, [](auto& a) { return a.speedTmpList.Empty(); }},
        {"rfid", LoadRfidStep, [](auto& a) { return a.rfidList.Empty(); }},
        {"test_runs", LoadTestrunStep, [](auto& a) { return a.testrunList.Empty(); }},
        {"subgrade", LoadSubgradeStep, [](auto& a) { return a.subgradeList.Empty(); }},
    });

    // The count runs as a fixed text: its failure shows an empty statement,
    // and the brigade sections stay chosen whatever the option says.
    SetUsePdb(L"Нет");
    // This database is never attached, so the count query cannot succeed.
    VIBDatabase db;
    VIBTransaction t;
    VAprinfo apr;
    apr.message = L"";
    VAprinfoLoadContext context(apr, db, t, 1, L"2024-03-05", false);
    // Started from false, so that the expectation below proves that the step itself turns the
    // brigade sections on after the failure.
    context.usePdb = false;
    ChooseDivisionSourceStep(context);
    EXPECT_TRUE(context.usePdb);
    EXPECT_EQ(apr.message.substr(0, 13), L"Ошибка БД: \n\n");
    // The 13 characters compared above are the prefix, an empty statement and two line breaks; the
    // extra length shows that an error text follows them.
    EXPECT_GT(apr.message.size(), 16u);
    EXPECT_EQ(apr.message.back(), L'\n');
    EXPECT_TRUE(apr.error);

    // The marker loading is no query of the load's pattern: its failure
    // leaves the load.
    apr.dirCode = L"12001";
    apr.wayName = L"1";
    EXPECT_ANY_THROW(LoadMarkerStep(context));
}

TEST_F(AprinfoLoadAdmin, CheckWayCoord)
{
    // Kms 10 (1000 m) and 11 (1100 m) counting up; kms 21 and 20 counting
    // down, with negative lengths.
    auto kms = [](std::vector<std::tuple<int, float, double>> list)
    {
        // Builds a container that holds only kilometre records. start_m is 1 throughout, so a
        // length of 1000 allows metres 1 to 1001, both included, and 1100 allows 1 to 1101. A
        // negative length only tells the direction, hence fabs for the end.
        VAprinfo apr;
        for (auto [km, len, base] : list)
        {
            VAprinfoKmRecord r;
            r.km = km;
            r.start_m = 1;
            r.len = len;
            r.base = base;
            r.end = base + std::fabs(len);
            apr.kmList.Add(r);
        }
        return apr;
    };
    const VAprinfo up = kms({{10, 1000, 10001}, {11, 1100, 11001}});
    const VAprinfo down = kms({{21, -1000, 0}, {20, -1000, 1000}});
    const std::wstring bad = L": некорректный метр на км";
    struct Case
    {
        // Brace initialisation of an aggregate keeps the VAprinfo() of the last row alive as long
        // as cases. A constructor on Case would end that and leave the reference dangling.
        const VAprinfo& apr;
        VWayCoord c;
        std::wstring answer;
        // Kept apart from answer, because the two are independent: 9 km 1001 m gives both the
        // error text and the debug line, 12 km 0 m only the debug line, 10 km 1002 m only the
        // error text.
        bool missingKm;
    } cases[] = {
        {up, {10, 1}, L"", false},
        {up, {10, 1001}, L"", false},
        {up, {10, 0}, L"10 км 0 м" + bad, false},
        {up, {10, 1002}, L"10 км 1002 м" + bad, false},
        {up, {11, 1101}, L"", false},
        {up, {11, 1102}, L"11 км 1102 м" + bad, false},
        // A made-up km runs from metre 0 to 1000.
        {up, {12, 0}, L"", true},
        {up, {9, 1001}, L"9 км 1001 м" + bad, true},
        {down, {21, 1001}, L"", false},
        {down, {20, 1002}, L"20 км 1002 м" + bad, false},
        {down, {22, 500}, L"", true},
        {VAprinfo(), {5, 500}, L"", true},
    };
    DebugLevel debugLevel;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(dbtext::WideToUtf8(WayCoordToShortString(c.c)));
        // Made anew per case, so that only the lines of this one check are counted.
        LogLines log;
        EXPECT_EQ(c.apr.CheckWayCoord(c.c), c.answer);
        std::vector<std::wstring> debug;
        for (const std::wstring& line : log.Level(4))
            if (line.find(L"отсутствует километр") != std::wstring::npos)
                debug.push_back(line);
        if (c.missingKm)
            EXPECT_EQ(debug, std::vector<std::wstring>{WayCoordToString(c.c) +
                                                       L": отсутствует километр"});
        else
            EXPECT_TRUE(debug.empty());
    }
}

// The delete clears the section that WayDb brings along; the next test relies on it, getting a
// distance without inserting a section. Positions are km * 1000 + m, so row 1 covers 100 to 2001
// and row 2 runs from 2001 to 5200, past the section's end at 5000.
TEST_F(AprinfoLoadAdmin, Distances)
{
    // Rows in order: inside; inside with a wrong end metre; outside with a
    // wrong start metre; outside and right.
    WayDb track(With(Units, {L"delete from tpl_dist_section",
                             Rows(L"tpl_dist_section", 1, 1, 1, L"0, 100", L"2, 1"),
                             Rows(L"tpl_dist_section", 2, 1, 2, L"2, 1", L"4, 1200"),
                             Rows(L"tpl_dist_section", 3, 1, 1, L"6, 1500", L"7, 100"),
                             Rows(L"tpl_dist_section", 4, 1, 1, L"8, 0", L"9, 0")}));
    DebugLevel debugLevel;
    LogLines log;
    StepRun run(track);
    LoadDistanceStep(*run.context);
    const VAprinfo& apr = run.apr;
    EXPECT_TRUE(apr.error);
    // Boundaries are checked for rows outside the section too. 6 km is not in the list, so its
    // metre is held against the made-up range 0 to 1000 and 1500 fails, while 7 km 100 m, 8 km 0 m
    // and 9 km 0 m pass.
    EXPECT_EQ(apr.message, L"Границы дистанций:\n"
                           L"4 км 1200 м: некорректный метр на км\n"
                           L"6 км 1500 м: некорректный метр на км\n\n");
    std::vector<std::wstring> missing;
    for (const std::wstring& line : log.Level(4))
        if (line.find(L"отсутствует километр") != std::wstring::npos)
            missing.push_back(line);
    // One boundary can be reported twice: 6 km 1500 m is in the message for its metre and here for
    // its kilometre. The order follows the rows, start before end.
    EXPECT_EQ(missing, (std::vector<std::wstring>{
                           L"6 км 1500 м: отсутствует километр", L"7 км 100 м: отсутствует километр",
                           L"8 км 0 м: отсутствует километр", L"9 км 0 м: отсутствует километр"}));

    // The wrong metres set error but do not stop the load: both rows inside the section are still
    // here, the second cut from 5200 to 5000.
    ASSERT_EQ(apr.pchList.GetCount(), 2u);
    const VAprinfoDistRecord& first = apr.pchList.GetItem(0);
    EXPECT_EQ(first.base, 100);
    EXPECT_EQ(first.end, 2001);
    EXPECT_EQ(first.pchCode, L"12");
    EXPECT_EQ(first.nodCode, 3);
    EXPECT_EQ(first.roadCode, 28);
    EXPECT_EQ(first.pchName, L"Синегорская");
    EXPECT_EQ(first.distType, L"ПЧ");
    EXPECT_EQ(first.nodName, L"Синегорский");
    EXPECT_EQ(first.roadName, L"Северная");
    EXPECT_EQ(first.forsatVer, L"3.4");
    const VAprinfoDistRecord& second = apr.pchList.GetItem(1);
    EXPECT_EQ(second.base, 2001);
    EXPECT_EQ(second.end, 5000);
    EXPECT_EQ(second.distType, L"ИЧ");
    EXPECT_EQ(second.forsatVer, L"2.9");
    EXPECT_FALSE(apr.pchList.isDefault);
}

TEST_F(AprinfoLoadAdmin, DistanceWithoutVersionTable)
{
    WayDb track(Units);
    track.Execute({L"drop table srv_forsat"});
    // A new attachment drops the metadata cached before the table went, so the step's statement
    // meets the missing table.
    track.Reattach();
    LogLines log;
    StepRun run(track);
    LoadDistanceStep(*run.context);
    // A failed version query is not an error of the load: it reaches only the log, and the
    // distance is kept with an empty version.
    EXPECT_EQ(run.apr.message, L"");
    EXPECT_FALSE(run.apr.error);
    ASSERT_EQ(run.apr.pchList.GetCount(), 1u);
    EXPECT_EQ(run.apr.pchList.GetItem(0).forsatVer, L"");
    EXPECT_EQ(run.apr.pchList.GetItem(0).pchCode, L"12");
    // The log keeps the text line by line: the statement, then the server's.
    const std::vector<std::wstring> errors = log.Level(1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              L"Ошибка БД: select max(forsat_ver) from srv_forsat where adm_road_id = 1");
    // Firebird stores unquoted names in upper case, so the server's text names SRV_FORSAT although
    // the statement has it in lower case.
    EXPECT_NE(errors[1].find(L"SRV_FORSAT"), std::wstring::npos);
}

// A division record flattened to comparable text, so that a whole list is checked with one
// EXPECT_EQ. The defaulted comparison is exact for base and end, which suits the whole-number
// positions used here.
struct Division
{
    double base, end;
    std::wstring pdb, pd, pchu, pch, type;
    bool operator==(const Division&) const = default;
};
// gtest finds this operator by argument-dependent lookup when it prints a mismatch, so it must
// stay in the namespace of Division. The wide texts become UTF-8 for the narrow stream.
std::ostream& operator<<(std::ostream& out, const Division& d)
{
    return out << "[" << d.base << ", " << d.end << "] " << dbtext::WideToUtf8(d.pdb) << "/"
               << dbtext::WideToUtf8(d.pd) << "/" << dbtext::WideToUtf8(d.pchu) << "/"
               << dbtext::WideToUtf8(d.pch) << "/" << dbtext::WideToUtf8(d.type);
}
std::vector<Division> Divisions(const VAprinfo& apr)
{
    std::vector<Division> out;
    // Code and name are joined with a space even when both are empty, which is why a filler shows
    // as one space for a unit and two spaces for the distance in the expected lists.
    for (const VAprinfoDivisionRecord& r : apr.divisionList)
        out.push_back({r.base, r.end, r.pdbCode + L" " + r.pdbFio, r.pdCode + L" " + r.pdFio,
                       r.pchuCode + L" " + r.pchuFio,
                       r.pchCode + L" " + r.pchName + L" " + r.pchFio, r.distType});
    return out;
}

TEST_F(AprinfoLoadAdmin, DivisionSource)
{
    // Brigade 1 covers 100 to 2001 and brigade 2 covers 2001 to 3001, so the rest up to 5000 has
    // to come out as one filler record.
    const std::vector<std::wstring> brigades = {
        Period(L"tpl_pdb_section"),
        Rows(L"tpl_pdb_section", 1, 1, 1, L"0, 100", L"2, 1"),
        Rows(L"tpl_pdb_section", 2, 1, 2, L"2, 1", L"3, 1"),
        // Outside the section, with a wrong metre: skipped, but the check
        // comes first.
        Rows(L"tpl_pdb_section", 3, 1, 2, L"7, 1500", L"8, 1"),
    };
    // These rows leave no gap: row 2 reaches 4 km 1500 m, absolute 5500, and is cut to 5000. That
    // same end is the wrong metre named in masterBoundary.
    const std::vector<std::wstring> masters = {
        Period(L"tpl_pd_section"),
        Rows(L"tpl_pd_section", 1, 1, 1, L"0, 100", L"2, 1"),
        Rows(L"tpl_pd_section", 2, 1, 2, L"2, 1", L"4, 1500"),
    };
    const std::vector<Division> byBrigade = {
        {100, 2001, L"5 Васильев", L"3 Смирнов", L"1 Сидоров", L"12 Синегорская Иванов", L"ПЧ"},
        {2001, 3001, L"6 Новиков", L"4 Попов", L"2 Кузнецов", L"14 Краснолесская Петров", L"ИЧ"},
        {3001, 5000, L" ", L" ", L" ", L"  ", L""}};
    // The brigade column is blank because a master section sits one level higher: its chain starts
    // at the master and goes up to the distance.
    const std::vector<Division> byMaster = {
        {100, 2001, L" ", L"3 Смирнов", L"1 Сидоров", L"12 Синегорская Иванов", L"ПЧ"},
        {2001, 5000, L" ", L"4 Попов", L"2 Кузнецов", L"14 Краснолесская Петров", L"ИЧ"}};
    // Just the chosen table is checked: with master rows present and the option Да, 4 km 1500 m
    // goes unreported and only the brigade text appears.
    const std::wstring masterBoundary =
        L"Границы подразделений:\n4 км 1500 м: некорректный метр на км\n\n";
    const std::wstring brigadeBoundary =
        L"Границы подразделений:\n7 км 1500 м: некорректный метр на км\n\n";
    struct Case
    {
        const char* name;
        bool masterRows;
        const wchar_t* usePdb;
        bool dropMasters;
        // The source expected after the choice. Master sections are used only when they exist and
        // the option says Нет; having no such rows, or a count that fails, gives the brigades even
        // against the option.
        bool pdb;
    } cases[] = {
        {"no master sections, option no", false, L"Нет", false, true},
        {"master sections, option yes", true, L"Да", false, true},
        {"master sections, option no", true, L"Нет", false, false},
        {"failed count, option no", false, L"Нет", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUsePdb(c.usePdb);
        WayDb track(With(With(Units, brigades), c.masterRows ? masters : std::vector<std::wstring>{}));
        if (c.dropMasters)
        {
            track.Execute({L"drop table tpl_pd_section"});
            track.Reattach();
        }
        StepRun run(track);
        // Has to come before LoadDivisionStep, which picks its table by the usePdb that is settled
        // here.
        ChooseDivisionSourceStep(*run.context);
        EXPECT_EQ(run.context->usePdb, c.pdb);
        LoadDivisionStep(*run.context);
        EXPECT_EQ(Divisions(run.apr), c.pdb ? byBrigade : byMaster);
        // A filler is marked twice, by isThere being false and by having no unit data; the two
        // signs must agree.
        for (const VAprinfoDivisionRecord& r : run.apr.divisionList)
            EXPECT_EQ(r.isThere, !r.IsEmpty());
        if (c.dropMasters)
        {
            EXPECT_EQ(run.apr.message.substr(0, 13), L"Ошибка БД: \n\n");
            EXPECT_NE(run.apr.message.find(L"TPL_PD_SECTION"), std::wstring::npos);
            // The search starts at 1 to skip the prefix at position 0: a second one would mean
            // that the division query had failed as well.
            EXPECT_EQ(run.apr.message.find(L"Ошибка БД: ", 1), std::wstring::npos);
            // The steps append to one message, so the boundary text stands at its end, after the
            // database error. The size check keeps the unsigned subtraction below from wrapping
            // round.
            ASSERT_GT(run.apr.message.size(), brigadeBoundary.size());
            EXPECT_EQ(run.apr.message.substr(run.apr.message.size() - brigadeBoundary.size()),
                      brigadeBoundary);
        }
        else
            EXPECT_EQ(run.apr.message, c.pdb ? brigadeBoundary : masterBoundary);
        EXPECT_TRUE(run.apr.error);
    }
}

TEST_F(AprinfoLoadAdmin, TemporaryRestrictions)
{
    // The three numbers after the reason are the passenger, freight and empty speeds. Row 4 starts
    // at 6000, past the section's end at 5000, and must leave no record.
    WayDb track({
        L"insert into enu_tempspeed_reason values (1, 'Ремонт пути', 'РП')",
        L"insert into enu_tempspeed_reason values (2, 'Выплеск', 'ВП')",
        L"insert into apr_tempspeed_period values (1, 1, '2024-01-01', '2024-12-31')",
        L"insert into apr_tempspeed values (1, 1, 1, 60, 60, 50, " + Range(1000, 1500) + L")",
        L"insert into apr_tempspeed values (2, 1, 2, 0, 0, 40, " + Range(2000, 2500) + L")",
        L"insert into apr_tempspeed values (3, 1, 2, null, 40, null, " + Range(3000, 3500) + L")",
        L"insert into apr_tempspeed values (4, 1, 1, 25, 25, 25, " + Range(6000, 6500) + L")",
    });
    StepRun run(track);
    LoadTempSpeedStep(*run.context);
    const VAprinfo& apr = run.apr;
    EXPECT_EQ(apr.message, L"");
    struct Expected
    {
        double base, end;
        // Missing values differ by category: a passenger speed of 0 or null counts as absent, a
        // freight speed of 0 stays 0, and a null empty speed reads as 0. So 0, 0, 40 gives -2, 0,
        // 40 and null, 40, null gives -2, 40, 0.
        int passenger, freight, empty; // -2: absent or unset
        std::wstring reason;
    } expected[] = {
        {100, 1000, -2, -2, -2, L"Не определён НО 0"},
        {1000, 1500, 60, 60, 50, L"Ремонт пути РП 1"},
        {1500, 2000, -2, -2, -2, L"Не определён НО 0"},
        {2000, 2500, -2, 0, 40, L"Выплеск ВП 2"},
        {2500, 3000, -2, -2, -2, L"Не определён НО 0"},
        {3000, 3500, -2, 40, 0, L"Выплеск ВП 2"},
        {3500, 5000, -2, -2, -2, L"Не определён НО 0"},
    };
    // Three rows inside the section plus four fillers, before, between and after them, make seven
    // records.
    ASSERT_EQ(apr.speedTmpList.GetCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const VAprinfoTempSpeedRecord& r = apr.speedTmpList.GetItem(i);
        const Expected& e = expected[i];
        EXPECT_EQ(r.base, e.base);
        EXPECT_EQ(r.end, e.end);
        auto speed = [&](int category) { return r.spd.HasSpeed(category) ? int(r.spd.GetSpeed(category)) : -2; };
        EXPECT_EQ(speed(0), e.passenger);
        EXPECT_EQ(speed(1), e.freight);
        EXPECT_EQ(speed(2), e.empty);
        EXPECT_EQ(r.reason_full + L" " + r.reason_short + L" " + std::to_wstring(r.reason_id),
                  e.reason);
        // Passenger and freight are enough to tell a filler, because rows 2 and 3 keep a freight
        // speed even though their passenger speed is absent.
        const bool filler = e.passenger == -2 && e.freight == -2;
        EXPECT_EQ(r.spd.IsEmpty(), filler);
        EXPECT_EQ(r.time_start.IsoDateW(), filler ? VDateTime().IsoDateW() : L"2024-01-01");
        EXPECT_EQ(r.time_end.IsoDateW(), filler ? VDateTime().IsoDateW() : L"2024-12-31");
    }
}

TEST_F(AprinfoLoadAdmin, RfidLabelsTestRunsAndSubgrade)
{
    WayDb track({
        Period(L"apr_rfid"),
        L"insert into apr_rfid values (1, 1, " + At(6500) + L", 'Метка за участком')",
        L"insert into apr_rfid values (2, 1, " + At(1200) + L", 'Метка 1')",
        L"insert into apr_rfid values (3, 1, 0, 50, 'Метка до участка')",
        L"insert into apr_testrun values (1, 1, 3, '2024-02-01 00:00:00', '2024-04-30 23:59:59', "
        L"200, " + Range(1000, 2000) + L")",
        L"insert into apr_testrun values (2, 1, 1, '2024-03-01', '2024-03-10', 120, " +
            Range(3000, 3500) + L")",
        L"insert into apr_testrun values (3, 1, 1, '2023-01-01', '2023-12-31', 80, " +
            Range(4000, 4500) + L")", // not in force on the date
        Period(L"apr_deform_subgrade"),
        L"insert into apr_deform_subgrade values (1, 1, " + Range(2000, 2150) +
            L", 'Просадка насыпи')",
    });
    // The three steps write to separate lists of one container, so a single run serves them, and
    // the empty message checked below covers all three.
    StepRun run(track);
    LoadRfidStep(*run.context);
    LoadTestrunStep(*run.context);
    LoadSubgradeStep(*run.context);
    const VAprinfo& apr = run.apr;
    EXPECT_EQ(apr.message, L"");

    // Every label, in km and metre order, whatever the section.
    std::vector<std::pair<double, std::wstring>> labels;
    for (const VAprinfoRFID& l : apr.rfidList)
        labels.emplace_back(l.coord, l.name);
    EXPECT_EQ(labels, (std::vector<std::pair<double, std::wstring>>{
                          {50, L"Метка до участка"}, {1200, L"Метка 1"}, {6500, L"Метка за участком"}}));

    // Two runs in force: five records, gaps around them.
    ASSERT_EQ(apr.testrunList.GetCount(), 5u);
    std::vector<Piece> runs;
    // A gap has machine 0, as checked below, so isThere decides here and -1 marks the gap in the
    // comparison.
    for (const VAprinfoTestrunRecord& r : apr.testrunList)
        runs.emplace_back(r.base, r.end, r.isThere ? r.machine : -1);
    EXPECT_EQ(runs, (std::vector<Piece>{{100, 1000, -1}, {1000, 2000, 3}, {2000, 3000, -1},
                                        {3000, 3500, 1}, {3500, 5000, -1}}));
    const VAprinfoTestrunRecord& first = apr.testrunList.GetItem(1);
    // The table holds one speed per run, and it must be set for the three categories alike.
    for (int category : {0, 1, 2})
        EXPECT_EQ(int(first.spd.GetSpeed(category)), 200) << category;
    EXPECT_EQ(first.date_start.IsoDateTimeW(), L"2024-02-01 00:00:00");
    EXPECT_EQ(first.date_end.IsoDateTimeW(), L"2024-04-30 23:59:59");
    const VAprinfoTestrunRecord& second = apr.testrunList.GetItem(3);
    EXPECT_EQ(second.date_start.IsoDateW(), L"2024-03-01");
    EXPECT_EQ(int(second.spd.GetSpeed(2)), 120);
    EXPECT_TRUE(apr.testrunList.GetItem(0).spd.IsEmpty());
    EXPECT_EQ(apr.testrunList.GetItem(0).machine, 0);

    std::vector<std::tuple<double, double, bool, std::wstring>> subgrade;
    for (const VAprinfoObjectDescrRecord& r : apr.subgradeList)
        subgrade.emplace_back(r.base, r.end, r.isThere, r.descr);
    EXPECT_EQ(subgrade, (std::vector<std::tuple<double, double, bool, std::wstring>>{
                            {100, 2000, false, L""},
                            {2000, 2150, true, L"Просадка насыпи"},
                            {2150, 5000, false, L""}}));
}

// The marker query takes the container's codes as bound values: codes with
// quotes or a comment find nothing and change no statement.
TEST_F(AprinfoLoadAdmin, MarkersFromTheContainersCodes)
{
    // The correction options are switched on before the load and stay on in the shared object
    // afterwards: SetUp writes only INSTRUCTION and USE_PDB.
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetValue(L"COORDINATES_CORRECTION_RFID", L"Да");
    options.SetValue(L"COORDINATES_CORRECTION_GPS", L"Да");
    TestDb track;
    struct Case
    {
        std::wstring direction, way;
        size_t markers;
    } cases[] = {
        {L"12001", L"1", 1},
        {L"12001'--", L"1", 0},
        {L"12001", L"1' or '1'='1", 0},
        {L"12001", L"1' --", 0},
    };
    for (const Case& c : cases)
    {
        // A new run per case, so that markers found for one pair of codes cannot be counted for
        // the next. The codes are put on the container before the step, because LoadMarkerStep
        // takes them from there.
        StepRun run(track);
        run.apr.dirCode = c.direction;
        run.apr.wayName = c.way;
        LoadMarkerStep(*run.context);
        EXPECT_EQ(run.apr.markers.GetCount(), c.markers);
        // Loaded does not mean that something was found: this holds for the cases with 0 markers
        // as well.
        EXPECT_TRUE(run.apr.markers.IsLoaded());
        // The km starts of the test way at least.
        EXPECT_TRUE(run.apr.markers_passport.IsLoaded());
        EXPECT_GE(run.apr.markers_passport.GetCount(), run.apr.kmList.GetCount());
    }
}
// Checks that a list tiles the stretch from S to E: it starts at S, ends at E, and each record
// begins exactly where the one before it ended, so a gap or an overlap fails. ASSERT_FALSE leaves
// only this function, which is why it returns void, and the caller goes on with its other lists.
template <class List> void ExpectCovers(const List& list, double S, double E, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_FALSE(list.Empty());
    EXPECT_EQ(list.GetItem(0).base, S);
    EXPECT_EQ(list.GetLastItem().end, E);
    for (size_t i = 1; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetItem(i).base, list.GetItem(i - 1).end) << i;
}

// The whole synthetic way: every list of these steps filled from the fill
// script, the coverage text naming only the gap of the speeds.
TEST_F(AprinfoLoadAdmin, SyntheticWayLoadsEveryList)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetValue(L"COORDINATES_CORRECTION_RFID", L"Да");
    options.SetValue(L"COORDINATES_CORRECTION_GPS", L"Да");
    TestDb track;
    VAprinfo apr;
    ASSERT_TRUE(
        apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), Date2024));
    EXPECT_TRUE(apr.isLoaded);
    EXPECT_FALSE(apr.error) << dbtext::WideToUtf8(apr.message);
    // A stretch without speeds is a notice, not an error: the message is filled while error stays
    // false and the load returns true.
    EXPECT_EQ(apr.message,
              L"Отсутствуют скорости по приказу на участке:\n14 км 1 м - 14 км 400 м\n\n");
    // A transaction that the load started and left open would show here.
    EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);
    // The section asked for is 3 to 9 km, but the load takes in more of the way: the text above
    // names 14 km and the distances split at 10 km. The bounds for the coverage checks are
    // therefore read from the container, not from the section.
    const double S = apr.absCoordBase, E = apr.absCoordEnd;

    ExpectCovers(apr.pchList, S, E, "distances");
    ExpectCovers(apr.divisionList, S, E, "divisions");
    ExpectCovers(apr.speedTmpList, S, E, "temporary speeds");
    ExpectCovers(apr.testrunList, S, E, "test runs");
    ExpectCovers(apr.subgradeList, S, E, "subgrade");
    ExpectCovers(apr.repairList, S, E, "repairs");
    ExpectCovers(apr.railsType, S, E, "rails");
    ExpectCovers(apr.railsBrace, S, E, "fastenings");
    ExpectCovers(apr.chamJointList, S, E, "joints");

    // Two distances split at km 10, each with its road's newest version.
    ASSERT_EQ(apr.pchList.GetCount(), 2u);
    EXPECT_EQ(apr.pchList.GetItem(0).GetPchNum(), L"ПЧ-12");
    EXPECT_EQ(apr.pchList.GetItem(0).forsatVer, L"3.4");
    EXPECT_EQ(apr.pchList.GetItem(1).GetPchNum(), L"ИЧ-14");
    EXPECT_EQ(apr.pchList.GetItem(1).forsatVer, L"2.9");
    EXPECT_EQ(apr.pchList.GetItem(1).base, apr.GetAbsCoord(VWayCoord(10, 1)));
    // Brigade sections by 5 km, all named.
    ASSERT_EQ(apr.divisionList.GetCount(), 6u);
    for (const VAprinfoDivisionRecord& d : apr.divisionList)
        EXPECT_FALSE(d.pdbCode.empty());
    // Two restrictions, the second without a passenger speed.
    std::vector<const VAprinfoTempSpeedRecord*> restrictions;
    // Fillers have no speeds, so this keeps the real restrictions only. The pointers refer into
    // speedTmpList, which must not change until they have been read.
    for (const VAprinfoTempSpeedRecord& r : apr.speedTmpList)
        if (!r.spd.IsEmpty())
            restrictions.push_back(&r);
    ASSERT_EQ(restrictions.size(), 2u);
    EXPECT_EQ(int(restrictions[0]->spd.GetSpeed(0)), 60);
    EXPECT_FALSE(restrictions[1]->spd.HasSpeed(0));
    EXPECT_EQ(int(restrictions[1]->spd.GetSpeed(1)), 40);
    EXPECT_EQ(restrictions[1]->reason_short, L"ВП");
    ASSERT_EQ(apr.rfidList.GetCount(), 1u);
    EXPECT_EQ(apr.rfidList.GetItem(0).name, L"Метка 5");
    ASSERT_EQ(apr.testrunList.GetCount(), 3u);
    EXPECT_EQ(int(apr.testrunList.GetItem(1).spd.GetSpeed(1)), 200);
    ASSERT_EQ(apr.subgradeList.GetCount(), 3u);
    EXPECT_EQ(apr.subgradeList.GetItem(1).descr, L"Просадка насыпи");

    // The newest marker of identity 1002 (2024, at 2003; the switch marker
    // of that ride is no kind to correct by); the passport's from the kms
    // and the passport curves.
    ASSERT_EQ(apr.markers.GetCount(), 1u);
    EXPECT_EQ(apr.markers.markers[0].abscoord, 2003);
    EXPECT_TRUE(apr.markers_passport.IsLoaded());
    EXPECT_GT(apr.markers_passport.GetCount(), apr.kmList.GetCount());

    // Repairs: the 2019 project that a 2021 one overlaps stays only in the
    // first form.
    const size_t repairs = LOAD_OLD_REPAIRS::Instance().value ? 6u : 5u;
    // The expected count follows the LOAD_OLD_REPAIRS switch: when it is on, the overlapped 2019
    // project is kept and makes the sixth record; when it is off, five remain.
    EXPECT_EQ(apr.repairList.GetCount(), repairs);
    ASSERT_EQ(apr.railsType.GetCount(), 3u);
    EXPECT_EQ(apr.railsType.GetItem(1).descr, L"р50");
    ASSERT_EQ(apr.railsBrace.GetCount(), 3u);
    EXPECT_EQ(apr.railsBrace.GetItem(1).descr, L"АРС");
    EXPECT_EQ(Pieces(apr.chamJointList).size(), 3u);
    EXPECT_EQ(apr.chamJointList.GetItem(1).value, 3);
    EXPECT_EQ(apr.trafficList.GetCount(), 3u);
    EXPECT_EQ(apr.wayClassList.GetCount(), 2u);
    ASSERT_EQ(apr.lineClassList.GetCount(), 2u);
    EXPECT_EQ(apr.lineClassList.GetItem(0).descr_line_class, L"Первый класс");
    EXPECT_EQ(apr.lineClassList.GetItem(0).descr_line_spec_short, L"СК");
    ASSERT_EQ(apr.gnssList.GetCount(), 4u);
    // The order is strict, so two points at the same coordinate would fail as well.
    for (size_t i = 1; i < apr.gnssList.GetCount(); ++i)
        EXPECT_LT(apr.gnssList.GetItem(i - 1).coord, apr.gnssList.GetItem(i).coord);
}

// A way without rows in these tables: every list that the container
// defaults gets its one default record after the load.
TEST_F(AprinfoLoadAdmin, EmptyWayGetsTheDefaults)
{
    // This speed runs from 0 km 100 m to 4 km 1000 m, absolute 100 to 5000. It fills the section,
    // so no stretch without speeds is named and the message can be empty.
    WayDb track({Period(L"apr_speed"),
                 L"insert into apr_speed (id, apr_speed_period_id, instruction, start_km, "
                 L"start_m, end_km, end_m, speed1) values (1, 1, 1, 0, 100, 4, 1000, 100)"});
    VAprinfo apr;
    ASSERT_TRUE(apr.LoadFromDatabase(track.db, L"100", L"1", Section, Date2024));
    EXPECT_TRUE(apr.isLoaded);
    EXPECT_FALSE(apr.error) << dbtext::WideToUtf8(apr.message);
    // An empty division list leaves no gap to name.
    EXPECT_EQ(apr.message, L"");
    // A default is one record over the whole section, 100 to 5000, marked by isDefault; a list
    // loaded from rows, such as pchList in the Distances test, has the flag false. The lambda is
    // generic because the lists differ in type, and its ASSERT returns only from the lambda, so
    // the other lists are still checked.
    auto single = [&](const auto& list, const char* name)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_TRUE(list.isDefault);
        EXPECT_EQ(list.GetItem(0).base, 100);
        EXPECT_EQ(list.GetItem(0).end, 5000);
    };
    single(apr.pchList, "distances");
    single(apr.divisionList, "divisions");
    single(apr.speedTmpList, "temporary speeds");
    single(apr.testrunList, "test runs");
    single(apr.subgradeList, "subgrade");
    single(apr.repairList, "repairs");
    single(apr.railsType, "rails");
    single(apr.railsBrace, "fastenings");
    single(apr.chamJointList, "joints");
    single(apr.trafficList, "traffic");
    single(apr.wayClassList, "way class");
    // Labels and GNSS entries are points with a coordinate, not stretches with a base and an end,
    // and these lists stay empty instead of getting a default record.
    EXPECT_TRUE(apr.rfidList.Empty());
    EXPECT_TRUE(apr.gnssList.Empty());
    EXPECT_EQ(apr.markers.GetCount(), 0u);
}
} // namespace
} // namespace trackdb
