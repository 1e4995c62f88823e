// Passport curves from the track database: the choice of the source by the
// PASSPORT option and the three loaders, on the synthetic way and on small
// databases holding one 20-km way (km k, metre m at absolute 1000 k + m).
#include "calclib/tests/trackdb/fixture.h"
#include "calclib/tests/trackdb/statements.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"
#include "calclib/options/detect_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace trackdb
{
namespace
{
// The option values double as the expected names: the tests pass these strings to SetPassport and
// compare crvPassport.dataSource with the same constants. Auto is the exception, because the
// loader then stores the source it settled on.
const std::wstring Auto = L"автоматический выбор";
const std::wstring Forsat = L"кривые ФОРСАТ";
const std::wstring Di = L"кривые ДИ";
const std::wstring Ortex = L"кривые ОРТЕКС-5";
const std::wstring None = L"нет";

// The option lives in a process-wide singleton, so a value set here stays in force for every later
// load until it is set again. It must therefore be set before LoadFromDatabase, and the fixture
// puts it back to Auto after each test.
void SetPassport(const std::wstring& value)
{
    VSingleton<VDetectOptions>::Instance().SetValue(L"PASSPORT", value);
}

// Looks a statement up by name so that the tests can compare an error message with the full SQL
// text. The name is wrapped in std::string to compare characters, not pointers. An unknown name
// throws, so a misspelt name ends the test instead of matching nothing unnoticed.
const std::wstring& StatementText(const char* name)
{
    for (const Statement& s : Statements())
        if (std::string(s.name) == name)
            return s.text;
    throw std::runtime_error(std::string("no statement ") + name);
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// "(v1, v2, ...)".
std::wstring Values(std::initializer_list<double> values)
{
    std::wostringstream out;
    // The default of six significant digits would round longer numbers, for example 1234567 to
    // 1.23457e+06. Whole numbers held as double still print without a decimal point, so ids can go
    // through the same list as measurements.
    out.precision(12);
    out << L"(";
    bool first = true;
    for (double v : values)
    {
        out << (first ? L"" : L", ") << v;
        first = false;
    }
    out << L")";
    return out.str();
}

// The insert names no columns, so the values must follow the column order of the table and cover
// all its columns. Only numbers fit; rows with text or dates are written out as SQL in the tests.
std::wstring Insert(const std::wstring& table, std::initializer_list<double> values)
{
    return L"insert into " + table + L" values " + Values(values);
}

// A curve label cut down to the two fields the tests compare. Equality is exact, which works
// because the test radii give values that a float holds exactly, such as 50000 / 400 = 125 and
// 50000 / 800 = 62.5.
struct Label
{
    double coord;
    float value;
    bool operator==(const Label&) const = default;
};
// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// Label. Without it a failed comparison would print raw bytes instead of coordinates and values.
std::ostream& operator<<(std::ostream& out, const Label& l)
{
    return out << "(" << l.coord << ", " << l.value << ")";
}

// A template because plan and level curves are different types that both keep their points in a
// label list. The order of the list is kept, so a comparison also checks the order along the way.
template <class Curve> std::vector<Label> Labels(const Curve& curve)
{
    std::vector<Label> out;
    for (const VAprinfoCrvLabel& l : curve.label)
        out.push_back({l.coord, l.value});
    return out;
}

// Curve lists also hold filler records with isThere false that cover the stretches without a
// curve. Tests that count or index curves must go through this filter; tests of continuity need
// the unfiltered list.
template <class Curve> std::vector<Curve> Present(const VAprinfoParameter<Curve>& list)
{
    std::vector<Curve> out;
    for (const Curve& c : list)
        if (c.isThere)
            out.push_back(c);
    return out;
}

// One piece of a passport line with its values at both ends. In the expected lists type 1 is a
// piece at or near zero, 2 a transition to or from such a piece, 3 a run on a curve, and 4 a ramp
// between two values away from zero.
struct Segment
{
    double base, end;
    int32_t type;
    double v0, v1;
    bool operator==(const Segment&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Segment& s)
{
    return out << "[" << s.base << ", " << s.end << "] " << s.type << " " << s.v0 << " -> " << s.v1;
}

// Keeps every record, with no filter like the one in Present, so an expected list must name the
// straight pieces as well.
std::vector<Segment> Segments(const VAprinfoParameter<VAprinfoZLRecord>& list)
{
    std::vector<Segment> out;
    for (const VAprinfoZLRecord& z : list)
        out.push_back({z.base, z.end, z.zlType, z.value_base, z.value_end});
    return out;
}

// The records follow each other without gap from a to b.
template <class T> void ExpectCovers(const VAprinfoParameter<T>& list, double a, double b)
{
    // A fatal assertion leaves only this helper, not the calling test. It still has to come first,
    // because the two lines after it read the first and the last record.
    ASSERT_FALSE(list.Empty());
    EXPECT_DOUBLE_EQ(list.GetItem(0).base, a);
    EXPECT_DOUBLE_EQ(list.GetLastItem().end, b);
    // Joints may differ by 1e-6, since neighbouring ends can come from separate calculations,
    // while the outer ends must match to within double rounding. A single record has no joint, and
    // the loop is skipped.
    for (size_t i = 1; i < list.GetCount(); ++i)
        EXPECT_NEAR(list.GetItem(i - 1).end, list.GetItem(i).base, 1e-6) << "record " << i;
}

std::vector<std::wstring> Starting(const std::vector<std::wstring>& lines,
                                   const std::wstring& prefix)
{
    std::vector<std::wstring> out;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the whole line.
    for (const std::wstring& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

// Shared setup for every test here: a fixed instruction, the automatic source and a log level that
// lets the choice of the source through. Tests that need another source set it after SetUp has
// run.
class PassportCurves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetInstruction(L"ЦП-617");
        SetPassport(Auto);
        // The choice is logged at debug level.
        shownLevel = VLog::Instance().GetMaxLevel();
        VLog::Instance().SetLevel(4);
    }
    // GoogleTest runs this even after a fatal assertion, so a test that stops halfway does not
    // pass its source or log level on to the next one.
    void TearDown() override
    {
        SetPassport(Auto);
        VLog::Instance().SetLevel(shownLevel);
    }
    int shownLevel = 0;
};

// A database with one way of 20 km, (1, 0) to (21, 0), and the period rows
// of the three curve sources.
class SmallWay : public PassportCurves
{
protected:
    // Runs before SetUp, and anew for each test, since GoogleTest builds a fresh fixture object
    // every time. The direction, the way and all the period rows have id 1, and the helpers below
    // write that 1 into their own rows.
    SmallWay() : track(EmptyTemplate())
    {
        track.Execute({
            L"insert into adm_direction values (1, 100, 'Тестовое', 2)",
            L"insert into adm_way values (1, 1, '1')",
            L"insert into tpl_dist_section_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into tpl_dist_section values (1, 1, 1, 1, 0, 21, 0)",
            L"insert into tpl_nst_km_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into apr_curve_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into apr_zline_period values (1, 1, '2020-01-01', '2099-12-31')",
            // Speeds by order over the whole way, so that only the curves
            // can report a fault.
            L"insert into apr_speed_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into apr_speed (id, apr_speed_period_id, instruction, start_km, start_m, "
            L"end_km, end_m, speed1, speed2, speed3) values (1, 1, 0, 1, 0, 21, 0, 80, 60, 60)",
            L"insert into apr_speed (id, apr_speed_period_id, instruction, start_km, start_m, "
            L"end_km, end_m, speed1, speed2, speed3) values (2, 1, 1, 1, 0, 21, 0, 80, 60, 60)",
        });
    }

    // The requested section is only km 2 to 3, yet the loaded bounds are those of the whole way,
    // 1001 to 21001. That is why the tests may place curves on any kilometre of the way.
    VAprinfo Load(const std::wstring& passport)
    {
        SetPassport(passport);
        VAprinfo apr;
        // EXPECT is used because ASSERT needs a function returning void, and this one returns the
        // loaded object.
        EXPECT_TRUE(
            apr.LoadFromDatabase(track.db, L"100", L"1", VWaySection({2, 0}, {3, 0}), Date2024));
        EXPECT_EQ(apr.absCoordBase, 1001);
        EXPECT_EQ(apr.absCoordEnd, 21001);
        return apr;
    }

    // A station-model curve with the same plan and level range.
    void StationCurve(int id, int side, double angle, VWayCoord start, VWayCoord end)
    {
        // Each start and each end is written twice, first for the plan and then for the level. A
        // curve whose two ranges differ can't be made with this helper and needs its own insert.
        track.Execute(
            {Insert(L"apr_curve", {double(id), 1, double(side), angle, double(start.km), start.m,
                                   double(start.km), start.m, double(end.km), end.m, double(end.km),
                                   end.m, 55.1, 55.2, 37.1, 37.2})});
    }
    // An element whose plan and level parts share start and length.
    void Element(int id, int curve, double radius, double level, VWayCoord start, double length,
                 double width = 1520, double wear = 0)
    {
        // The element belongs to the curve whose id is passed, and its start is a position on the
        // way, not an offset from the curve start. Nothing checks here that it lies inside the
        // curve, which one test uses on purpose.
        track.Execute(
            {Insert(L"apr_elcurve",
                    {double(id), double(curve), radius, level, width, wear, 56.1, 56.2, 38.1, 38.2,
                     double(start.km), start.m, length, double(start.km), start.m, length})});
    }
    // Operator points: km, metre, plan versine (ptype 0) or level (ptype 1).
    void PlanPoint(int id, VWayCoord at, double riht, double gauge = 1520, double wear = 0)
    {
        // The columns are named because a plan point leaves the level column unset. The value acts
        // as a radius in the results: 625 gives 50000 / 625 = 80 and 500 gives 100, while a small
        // 2.5 comes back as 2.5.
        track.Execute({L"insert into apr_crv_points (id, adm_way_id, ptype, km, m, riht, shab, "
                       L"izn) values " +
                       Values({double(id), 1, 0, double(at.km), at.m, riht, gauge, wear})});
    }
    void LevelPoint(int id, VWayCoord at, double level)
    {
        // Level points share the table with plan points and are told apart by ptype 1, so both
        // kinds must draw their ids from one sequence.
        track.Execute({L"insert into apr_crv_points (id, adm_way_id, ptype, km, m, urov) values " +
                       Values({double(id), 1, 1, double(at.km), at.m, level})});
    }

    TestDb track;
};

TEST_F(PassportCurves, StatementsAndTheChosenSourceAlone)
{
    TestDb track;
    // The tables of all three sources go at once. Each case can then fail only in the statements
    // it really runs, and an error from another source would show that the loader queried more
    // than the chosen one.
    track.Execute({L"drop table apr_elcurve", L"drop table apr_curve", L"drop table apr_crv_points",
                   L"drop table apr_zline_plan", L"drop table apr_zline_level"});
    track.Reattach();
    const std::vector<const char*> all = {"station_curves", "operator_plan_points",
                                          "operator_level_points", "zline_plan", "zline_level"};
    struct Case
    {
        std::wstring passport;
        std::vector<const char*> failed;
        std::wstring source;
        std::wstring logLine;
    } cases[] = {
        {Ortex, {"station_curves"}, Ortex, L"Используются кривые ОРТЕКС-5"},
        {Forsat,
         {"operator_plan_points", "operator_level_points"},
         Forsat,
         L"Используются кривые ФОРСАТ"},
        {Di, {"zline_plan", "zline_level"}, Di, L"Используются кривые ДИ"},
        {None, {}, None, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.source.begin(), c.source.end()));
        SetPassport(c.passport);
        LogLines log;
        VAprinfo apr;
        // The load still returns true when a curve statement fails. The failure shows in the error
        // flag and the message, so both are checked separately.
        ASSERT_TRUE(
            apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), Date2024));
        EXPECT_EQ(apr.error, !c.failed.empty());
        for (const char* name : all)
        {
            bool expected = std::find_if(c.failed.begin(), c.failed.end(),
                                         [&](const char* f)
                                         { return std::string(f) == name; }) != c.failed.end();
            // The full statement text and the blank line after it are part of the match, so the
            // error of one statement can't be taken for that of another. Statements that must not
            // run are checked for absence in the same loop.
            EXPECT_EQ(Contains(apr.message, L"Ошибка БД: " + StatementText(name) + L"\n\n"),
                      expected)
                << name;
        }
        // The source is recorded even when its statements failed, so dataSource alone does not
        // prove that curves were loaded.
        EXPECT_EQ(apr.crvPassport.dataSource, c.source);
        EXPECT_TRUE(Present(apr.crvPassport.curvePlanList).empty());
        const std::vector<std::wstring> warnings = log.Level(2);
        const bool warned = std::find(warnings.begin(), warnings.end(),
                                      L"Паспортные кривые не загружены") != warnings.end();
        // An empty logLine marks the case without a source. Only there is the warning expected; a
        // source that was chosen but failed to load must not raise it.
        EXPECT_EQ(warned, c.logLine.empty());
        if (!c.logLine.empty())
        {
            const std::vector<std::wstring> debug = log.Level(4);
            EXPECT_NE(std::find(debug.begin(), debug.end(), c.logLine), debug.end());
        }
    }
}

TEST_F(PassportCurves, FailedOperatorStatementsLeaveClosingSegmentsAndFillers)
{
    TestDb track;
    track.Execute({L"drop table apr_crv_points"});
    track.Reattach();
    SetPassport(Forsat);
    VAprinfo apr;
    ASSERT_TRUE(
        apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), Date2024));
    EXPECT_TRUE(apr.error);
    const VAprinfoCurveSet& set = apr.crvPassport;
    const double a = apr.absCoordBase, b = apr.absCoordEnd;
    // With no points, the closing segment alone runs from the start of the way to its end as one
    // type 1 piece with zero values. The lists derived from it get one record each.
    EXPECT_EQ(Segments(set.zlPlanList), (std::vector<Segment>{{a, b, 1, 0, 0}}));
    EXPECT_EQ(set.zlRichList.GetCount(), 1u);
    EXPECT_EQ(set.widthList.GetCount(), 1u);
    EXPECT_EQ(set.threadList.GetCount(), 1u);
    EXPECT_EQ(Segments(set.zlLevelList), (std::vector<Segment>{{a, b, 1, 0, 0}}));
    // The filler keeps the curve lists non-empty, so the way stays covered although no curve is
    // present.
    ASSERT_EQ(set.curvePlanList.GetCount(), 1u);
    EXPECT_FALSE(set.curvePlanList.GetItem(0).isThere);
    ASSERT_EQ(set.curveLevelList.GetCount(), 1u);
    EXPECT_FALSE(set.curveLevelList.GetItem(0).isThere);
}

TEST_F(PassportCurves, FailedElementsStatementKeepsTheCurveEnds)
{
    TestDb track;
    track.Execute({L"drop table apr_elcurve"});
    track.Reattach();
    SetPassport(Ortex);
    VAprinfo apr;
    ASSERT_TRUE(
        apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), Date2024));
    EXPECT_TRUE(apr.error);
    EXPECT_TRUE(
        Contains(apr.message, L"Ошибка БД: " + StatementText("station_curve_elements") + L"\n\n"));
    const auto plan = Present(apr.crvPassport.curvePlanList);
    ASSERT_FALSE(plan.empty());
    for (const VAprinfoPlanCurve& c : plan)
    {
        // The two labels left are the start and the end of the curve. Each element normally adds
        // two more, so a curve with two elements has six labels, as in StationModelCurves.
        EXPECT_EQ(c.label.size(), 2u);
        EXPECT_TRUE(c.radius.empty());
    }
    for (const VAprinfoLevelCurve& c : Present(apr.crvPassport.curveLevelList))
        EXPECT_EQ(c.label.size(), 2u);
}

TEST_F(PassportCurves, SyntheticWayFromEachSource)
{
    TestDb track;
    for (const std::wstring& source : {Ortex, Forsat, Di})
    {
        SCOPED_TRACE(std::string(source.begin(), source.end()));
        SetPassport(source);
        VAprinfo apr;
        ASSERT_TRUE(
            apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), Date2024));
        EXPECT_FALSE(apr.error) << apr.message;
        const VAprinfoCurveSet& set = apr.crvPassport;
        EXPECT_EQ(set.dataSource, source);
        EXPECT_FALSE(Present(set.curvePlanList).empty());
        EXPECT_FALSE(Present(set.curveLevelList).empty());
        const double a = apr.absCoordBase, b = apr.absCoordEnd;
        // The continuity checks take the whole lists with their fillers; the lists filtered by
        // Present would have gaps between curves.
        ExpectCovers(set.curvePlanList, a, b);
        ExpectCovers(set.curveLevelList, a, b);
        ExpectCovers(set.zlPlanList, a, b);
        ExpectCovers(set.zlRichList, a, b);
        ExpectCovers(set.widthList, a, b);
        ExpectCovers(set.threadList, a, b);
        ExpectCovers(set.zlLevelList, a, b);
    }
}

TEST_F(SmallWay, StationModelCurves)
{
    StationCurve(15, 1, 0, {0, 500}, {0, 900}); // starts before the section
    // The main curve: its elements cover 2300 to 2500 and 2600 to 2700, which leaves transitions
    // at both ends and one between the elements.
    StationCurve(10, 2, 0, {2, 100}, {2, 900});
    Element(1, 10, 400, 100, {2, 300}, 200, 1524, 3);
    Element(2, 10, 800, 50, {2, 600}, 100);
    StationCurve(11, 0, 7.5, {3, 100}, {3, 500}); // side 0
    Element(3, 11, 400, 80, {3, 200}, 100);
    // This curve starts at 3400, before the previous one ends at 3500, and is skipped. It must not
    // move the previous end to 3700, or the next curve, which starts at 3500, would be refused
    // too.
    StationCurve(12, -1, 0, {3, 400}, {3, 700}); // overlaps its predecessor
    StationCurve(13, -1, 0, {3, 500}, {3, 900}); // starts at the previous end
    Element(4, 13, 1000, 60, {3, 600}, 100);
    Element(5, 13, 50, 70, {3, 750}, 50);       // a radius of 100 m or less
    StationCurve(14, 1, 0, {5, 100}, {5, 400}); // an element before the start
    Element(6, 14, 600, 50, {5, 50}, 100);
    // Plan and level ranges differ, so the row is written out. The plan from 6100 to 6500 is fine,
    // but the level starts at 3800, before the previous end at 3900, and the whole curve is
    // dropped.
    track.Execute({// plan after the previous end, level before it
                   L"insert into apr_curve values (16, 1, 1, 0, 6, 100, 3, 800, 6, 500, 6, 500, "
                   L"0, 0, 0, 0)"});

    LogLines log;
    VAprinfo apr = Load(Ortex);
    EXPECT_FALSE(apr.error) << apr.message;
    EXPECT_EQ(apr.crvPassport.dataSource, Ortex);
    std::vector<std::wstring> skipped = Starting(log.Level(2), L"Кривая");
    // Three skips come from the plan and one from the level. A curve refused on the plan gives no
    // second line for its level, so four bad curves give four lines.
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_EQ(skipped[0].rfind(L"Кривая на плане (паспорт) ", 0), 0u);
    EXPECT_TRUE(Contains(skipped[0], L" пересекается с предыдущей (пропущена)"));
    EXPECT_EQ(skipped[1], L"Кривая на плане (паспорт) 3 км 400 м пересекается с предыдущей "
                          L"(пропущена)");
    EXPECT_EQ(skipped[2], L"Кривая на плане (паспорт) 5 км 100 м: Неверный порядок меток на "
                          L"кривой (пропущена)");
    EXPECT_EQ(skipped[3], L"Кривая на уровне (паспорт) 3 км 800 м пересекается с предыдущей "
                          L"(пропущена)");
    // Skipped curves never reach the message.
    EXPECT_FALSE(Contains(apr.message, L"пропущена"));

    const auto plan = Present(apr.crvPassport.curvePlanList);
    const auto level = Present(apr.crvPassport.curveLevelList);
    // Seven curves go in and four are skipped, which leaves 10, 11 and 13. Both lists have the
    // same length, so a curve refused for its level has also gone from the plan.
    ASSERT_EQ(plan.size(), 3u);
    ASSERT_EQ(level.size(), 3u);

    // R 400 on side 2: 125; R 800: 62.5. The angle from the labels.
    const VAprinfoPlanCurve& a = plan[0];
    EXPECT_EQ(a.id, 10);
    EXPECT_EQ(a.orientation, 1);
    EXPECT_EQ(Labels(a),
              (std::vector<Label>{
                  {2100, 0}, {2300, 125}, {2500, 125}, {2600, 62.5}, {2700, 62.5}, {2900, 0}}));
    // The stored angle is 0, so it is the area under the labels divided by 50000, in degrees. The
    // five pieces give 12500 + 25000 + 9375 + 6250 + 6250 = 59375.
    EXPECT_NEAR(a.angle, 59375.0 / 50000 * 180 / M_PI, 1e-9);
    EXPECT_EQ(a.latStart, 55.1);
    EXPECT_EQ(a.longEnd, 37.2);
    ASSERT_EQ(a.radius.size(), 2u);
    EXPECT_EQ(a.radius[0].radius, 400);
    EXPECT_EQ(a.radius[0].width, 1524);
    EXPECT_EQ(a.radius[0].wear, 3);
    EXPECT_EQ(a.radius[0].latEnd, 56.2);
    EXPECT_EQ(Labels(level[0]),
              (std::vector<Label>{
                  {2100, 0}, {2300, 100}, {2500, 100}, {2600, 50}, {2700, 50}, {2900, 0}}));
    EXPECT_EQ(level[0].id, 10);
    ASSERT_EQ(level[0].radius.size(), 2u);
    EXPECT_EQ(level[0].radius[1].level, 50);

    // Side 0: every value 0; a stored angle stays.
    EXPECT_EQ(plan[1].id, 11);
    EXPECT_EQ(plan[1].angle, 7.5);
    for (const Label& l : Labels(plan[1]))
        EXPECT_EQ(l.value, 0);
    for (const Label& l : Labels(level[1]))
        EXPECT_EQ(l.value, 0);

    // Taken at the previous end; the small radius carries 0, not the level
    // of the element before it.
    EXPECT_EQ(plan[2].id, 13);
    EXPECT_EQ(plan[2].base, 3500);
    // Radius 1000 on side -1 gives -50000 / 1000 = -50. The element of radius 50 adds its two
    // labels with value 0, so the plan falls to zero at 3750 although the curve ends at 3900.
    EXPECT_EQ(
        Labels(plan[2]),
        (std::vector<Label>{{3500, 0}, {3600, -50}, {3700, -50}, {3750, 0}, {3800, 0}, {3900, 0}}));
    EXPECT_EQ(Labels(level[2]),
              (std::vector<Label>{
                  {3500, 0}, {3600, -60}, {3700, -60}, {3750, -70}, {3800, -70}, {3900, 0}}));

    // The passport lines are built from the accepted curves.
    ExpectCovers(apr.crvPassport.zlPlanList, 1001, 21001);
    ExpectCovers(apr.crvPassport.zlLevelList, 1001, 21001);
}

TEST_F(SmallWay, OperatorPlanPoints)
{
    int id = 1;
    // Before the section: no segment of their own.
    PlanPoint(id++, {0, 500}, 625);
    PlanPoint(id++, {0, 900}, 625);
    PlanPoint(id++, {2, 100}, 2.5);
    PlanPoint(id++, {2, 200}, 625, 1530, 2);
    PlanPoint(id++, {2, 300}, 625, 1530, 2);
    PlanPoint(id++, {2, 400}, -625, 1524, 1); // sign change
    PlanPoint(id++, {2, 500}, 0);
    // A ramp next to a transition, then a run that the closing segment ends.
    PlanPoint(id++, {3, 100}, 0);
    PlanPoint(id++, {3, 200}, 625);
    PlanPoint(id++, {3, 300}, 500);
    PlanPoint(id++, {3, 400}, 500);
    PlanPoint(id++, {3, 500}, 500);

    VAprinfo apr = Load(Forsat);
    EXPECT_FALSE(apr.error) << apr.message;
    const VAprinfoCurveSet& set = apr.crvPassport;
    // The change from 80 to -80 between 2300 and 2400 is split at its zero, 2350, so that each
    // half belongs to one curve. The 2.5 at 2100 counts as straight, so the first piece is type 1
    // and the transition starts from 2.5.
    EXPECT_EQ(Segments(set.zlPlanList), (std::vector<Segment>{
                                            {1001, 2100, 1, 0, 2.5},
                                            {2100, 2200, 2, 2.5, 80},
                                            {2200, 2300, 3, 80, 80},
                                            {2300, 2350, 2, 80, 0},
                                            {2350, 2400, 2, 0, -80},
                                            {2400, 2500, 2, -80, 0},
                                            {2500, 3100, 1, 0, 0},
                                            {3100, 3200, 2, 0, 80},
                                            {3200, 3300, 3, 80, 100}, // a ramp made a run
                                            {3300, 3400, 3, 100, 100},
                                            {3400, 3500, 3, 100, 100},
                                            {3500, 21001, 2, 100, 0},
                                        }));
    ASSERT_EQ(set.zlRichList.GetCount(), set.zlPlanList.GetCount());
    EXPECT_NEAR(set.zlRichList.GetItem(2).value_base, 80 / 1.4017381553125878, 1e-9);
    // The same piece is type 3 in zlPlanList and in widthList. Only this list keeps the type from
    // before the ramp was joined to the run, so types must not be compared across the lists.
    EXPECT_EQ(set.zlRichList.GetItem(8).zlType, 4); // not smoothed

    ASSERT_EQ(set.widthList.GetCount(), set.zlPlanList.GetCount());
    const VAprinfoWidthRecord& run = set.widthList.GetItem(2);
    EXPECT_EQ(run.width_begin, 1530);
    EXPECT_EQ(run.wear_end, 2);
    EXPECT_EQ(run.Radius, 625);
    // The split: the gauge returns to 1520 at the middle.
    EXPECT_EQ(set.widthList.GetItem(3).width_end, 1520);
    EXPECT_EQ(set.widthList.GetItem(4).width_begin, 1520);
    EXPECT_EQ(set.widthList.GetItem(4).Radius, -625);
    EXPECT_EQ(set.widthList.GetItem(8).zlType, 3);

    std::vector<int32_t> threads;
    for (const VAprinfoIndexRecord& t : set.threadList)
        threads.push_back(t.value);
    // Here -1 stands on exactly the segments that begin at 80 or 100. A transition that begins at
    // 0 or 2.5 still has 1, even when it climbs to 80.
    EXPECT_EQ(threads, (std::vector<int32_t>{1, 1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1}));

    const auto curves = Present(set.curvePlanList);
    ASSERT_EQ(curves.size(), 3u);
    // A transition, a run, a transition.
    EXPECT_EQ(curves[0].base, 2100);
    EXPECT_EQ(curves[0].end, 2350);
    EXPECT_EQ(curves[0].orientation, 1);
    EXPECT_EQ(Labels(curves[0]),
              (std::vector<Label>{{2100, 2.5}, {2200, 80}, {2300, 80}, {2350, 0}}));
    ASSERT_EQ(curves[0].radius.size(), 1u);
    EXPECT_EQ(curves[0].radius[0].radius, 625);
    EXPECT_EQ(curves[0].radius[0].width, 1530);
    EXPECT_EQ(curves[0].radius[0].wear, 2);
    EXPECT_NEAR(curves[0].angle, curves[0].GetAngle(), 0);
    EXPECT_NE(curves[0].angle, 0);
    // One transition in and one out: the element from the closing one.
    EXPECT_EQ(curves[1].orientation, -1);
    // There is no run between the two transitions, only a peak at 2400. The labels make a plateau
    // of one metre to each side of it, 2399 to 2401, and the element takes gauge and wear from the
    // point at 2400.
    EXPECT_EQ(Labels(curves[1]),
              (std::vector<Label>{{2350, 0}, {2399, -80}, {2401, -80}, {2500, 0}}));
    ASSERT_EQ(curves[1].radius.size(), 1u);
    EXPECT_EQ(curves[1].radius[0].radius, 625);
    EXPECT_EQ(curves[1].radius[0].width, 1524);
    EXPECT_EQ(curves[1].radius[0].wear, 1);
    // The run of four to the section's end.
    EXPECT_EQ(curves[2].end, 21001);
    // The inner points at 3300 and 3400 give no labels, so the three run segments become one line
    // from 80 to 100.
    EXPECT_EQ(Labels(curves[2]),
              (std::vector<Label>{{3100, 0}, {3200, 80}, {3500, 100}, {21001, 0}}));
    ASSERT_EQ(curves[2].radius.size(), 1u);
    // 95 is the plain mean of the four point values, (80 + 100 + 100 + 100) / 4. A mean weighted
    // by length would give about 96.7 and another radius.
    EXPECT_NEAR(curves[2].radius[0].radius, 50000 / 95.0, 1e-9);
    ExpectCovers(set.curvePlanList, 1001, 21001);
}

TEST_F(SmallWay, OperatorPointsPastTheEndAndLevelCurves)
{
    int id = 1;
    PlanPoint(id++, {20, 100}, 0);
    PlanPoint(id++, {20, 200}, 625);
    PlanPoint(id++, {20, 300}, 625);
    // Past the end: the first closes the running segment, the next leaves
    // nothing, and the open curve closes at the section's end.
    PlanPoint(id++, {22, 500}, 625);
    PlanPoint(id++, {22, 600}, 625);
    // Level: a short constant piece between ramps is a ramp.
    LevelPoint(id++, {4, 100}, 5);
    LevelPoint(id++, {4, 200}, 60);
    LevelPoint(id++, {4, 300}, 60);
    LevelPoint(id++, {4, 303}, 40);
    LevelPoint(id++, {4, 306}, 40);
    LevelPoint(id++, {4, 310}, 20);
    LevelPoint(id++, {4, 400}, 20);
    LevelPoint(id++, {4, 500}, 3);
    LevelPoint(id++, {4, 600}, 0);

    VAprinfo apr = Load(Forsat);
    EXPECT_FALSE(apr.error) << apr.message;
    const VAprinfoCurveSet& set = apr.crvPassport;
    const std::vector<Segment> segments = Segments(set.zlPlanList);
    // Five points give only four segments: the point at km 22, m 600 adds nothing, and no closing
    // straight piece follows the run.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0], (Segment{1001, 20100, 1, 0, 0}));
    EXPECT_EQ(segments[1], (Segment{20100, 20200, 2, 0, 80}));
    EXPECT_EQ(segments[2], (Segment{20200, 20300, 3, 80, 80}));
    EXPECT_EQ(segments[3].base, 20300);
    // The segment lists may run past the end of the way, and threadList follows them. Only the
    // curve built from them is cut at 21001, so ExpectCovers would fail on zlPlanList here.
    EXPECT_GT(segments[3].end, 21001);
    EXPECT_EQ(segments[3].type, 3);
    EXPECT_EQ(set.threadList.GetLastItem().end, segments[3].end);
    const auto plan = Present(set.curvePlanList);
    ASSERT_EQ(plan.size(), 1u);
    // The last two labels share the coordinate 21001: the value is still 80 where the way ends and
    // drops to 0 on the spot, which closes the curve without a transition.
    EXPECT_EQ(Labels(plan[0]),
              (std::vector<Label>{{20100, 0}, {20200, 80}, {21001, 80}, {21001, 0}}));
    EXPECT_EQ(plan[0].end, 21001);

    // The 3 m piece at level 40 lies between two ramps and takes their type 4. The ends with 5 and
    // 3 count as near zero, so the pieces beyond them are type 1 and stay outside the curve.
    EXPECT_EQ(Segments(set.zlLevelList), (std::vector<Segment>{
                                             {1001, 4100, 1, 0, 5},
                                             {4100, 4200, 2, 5, 60},
                                             {4200, 4300, 3, 60, 60},
                                             {4300, 4303, 4, 60, 40},
                                             {4303, 4306, 4, 40, 40}, // smoothed
                                             {4306, 4310, 4, 40, 20},
                                             {4310, 4400, 3, 20, 20},
                                             {4400, 4500, 2, 20, 3},
                                             {4500, 4600, 1, 3, 0},
                                             {4600, 21001, 1, 0, 0},
                                         }));
    const auto level = Present(set.curveLevelList);
    ASSERT_EQ(level.size(), 1u);
    // The first and the last label set to 0.
    EXPECT_EQ(
        Labels(level[0]),
        (std::vector<Label>{{4100, 0}, {4200, 60}, {4300, 60}, {4310, 20}, {4400, 20}, {4500, 0}}));
    ASSERT_EQ(level[0].radius.size(), 2u);
    EXPECT_EQ(level[0].radius[0].level, 60);
    EXPECT_EQ(level[0].radius[1].level, 20);
    ExpectCovers(set.curveLevelList, 1001, 21001);
}

TEST_F(SmallWay, ZeroLineCurves)
{
    auto plan = [&](int id, VWayCoord s, VWayCoord e, double l1, double l2, double radius,
                    double width, double wear, int side)
    {
        track.Execute(
            {Insert(L"apr_zline_plan", {double(id), 1, double(s.km), s.m, double(e.km), e.m, l1, l2,
                                        radius, width, wear, double(side)})});
    };
    // Exit 0.5 m keeps the curve open; the next element 8 m on continues it.
    plan(1, {2, 100}, {2, 300}, 20, 0.5, 500, 0, 1, -1);
    plan(2, {2, 307.5}, {2, 500}, 10, 30, 1000, 1524, 0, -1);
    // A negative exit counts as 0; the next element 12 m on starts anew.
    plan(3, {3, 100}, {3, 300}, 10, -5, 400, 1520, 0, 1);
    plan(4, {3, 312}, {3, 400}, 10, 20, 600, 1520, 0, 1);
    // This row gives no curve. With the first two rows joined into one, the eight rows make the
    // six curves counted below.
    plan(5, {3, 500}, {3, 600}, 10, 20, 0.5, 1520, 0, 1); // no radius
    // Two curves that overlap are kept.
    plan(6, {4, 100}, {4, 300}, 10, 50, 800, 1520, 0, 1);
    plan(7, {4, 250}, {4, 400}, 10, 50, 800, 1520, 0, 1);
    // The last curve, still open after the last row.
    plan(8, {5, 100}, {5, 300}, 10, 1, 500, 1520, 0, 1);
    track.Execute({
        Insert(L"apr_zline_level", {1, 1, 2, 100, 2, 400, 50, 50, 80}),
        Insert(L"apr_zline_level", {2, 1, 6, 100, 6, 300, 20, 0, 40}),
    });

    VAprinfo apr = Load(Di);
    EXPECT_EQ(apr.crvPassport.dataSource, Di);
    // Overlaps reach the message, not the error flag.
    EXPECT_FALSE(apr.error);
    // Overlapping curves are both kept and only reported in the message, unlike the station
    // source, which skips the later curve and writes only to the log.
    EXPECT_TRUE(Contains(apr.message, L"Перекрывающиеся кривые на плане на участке "))
        << apr.message;

    const auto curves = Present(apr.crvPassport.curvePlanList);
    ASSERT_EQ(curves.size(), 6u);
    // Radius 500 on side -1 gives -100 and radius 1000 gives -50. The change between them runs
    // from 2299.5 to 2317.5, that is to the start of the second element plus its 10 m entry.
    EXPECT_EQ(Labels(curves[0]),
              (std::vector<Label>{
                  {2100, 0}, {2120, -100}, {2299.5, -100}, {2317.5, -50}, {2470, -50}, {2500, 0}}));
    EXPECT_EQ(curves[0].orientation, -1);
    EXPECT_EQ(curves[0].id, 1);
    EXPECT_EQ(curves[0].end, 2500);
    EXPECT_NE(curves[0].angle, 0);
    ASSERT_EQ(curves[0].radius.size(), 2u);
    EXPECT_EQ(curves[0].radius[0].width, 1520); // 0 in the table
    EXPECT_EQ(curves[0].radius[0].wear, 1);
    EXPECT_EQ(curves[0].radius[1].width, 1524);

    // The exit counts as 0, so the run lasts to 3300, and 10 m are added to bring the value to
    // zero. The curve thus ends at 3310, beyond its row, and still before the next one at 3312.
    EXPECT_EQ(Labels(curves[1]),
              (std::vector<Label>{{3100, 0}, {3110, 125}, {3300, 125}, {3310, 0}}));
    EXPECT_EQ(curves[1].end, 3310);
    EXPECT_EQ(curves[2].base, 3312);
    EXPECT_EQ(curves[2].end, 3400);
    EXPECT_EQ(curves[3].base, 4100);
    EXPECT_EQ(curves[4].base, 4250);
    // The exit of 1 m leaves the run at 5299, and the 10 m closing piece is counted from there,
    // which gives 5309 and not 5310.
    EXPECT_EQ(Labels(curves[5]),
              (std::vector<Label>{{5100, 0}, {5110, 100}, {5299, 100}, {5309, 0}}));
    EXPECT_EQ(curves[5].end, 5309);

    const auto level = Present(apr.crvPassport.curveLevelList);
    ASSERT_EQ(level.size(), 2u);
    EXPECT_EQ(Labels(level[0]), (std::vector<Label>{{2100, 0}, {2150, 80}, {2350, 80}, {2400, 0}}));
    ASSERT_EQ(level[0].radius.size(), 1u);
    EXPECT_EQ(level[0].radius[0].level, 80);
    // An exit of 0 on the level is closed as on the plan: the run lasts to 6300 and the value
    // reaches zero 10 m later.
    EXPECT_EQ(Labels(level[1]), (std::vector<Label>{{6100, 0}, {6120, 40}, {6300, 40}, {6310, 0}}));
}

TEST_F(SmallWay, AutomaticChoice)
{
    // Three operator curves over km 2 to 4, five station curves from 12,300
    // to 15,800 m, one zero-line curve.
    int id = 1;
    for (int km : {2, 3, 4})
    {
        PlanPoint(id++, {km, 100}, 0);
        PlanPoint(id++, {km, 200}, 625);
        PlanPoint(id++, {km, 300}, 625);
        PlanPoint(id++, {km, 400}, 0);
    }
    // Five curves of 300 m each, 1.5 km in all, spread over 3.5 km. The difference shows in the
    // log whether lengths are summed or the span is taken.
    const std::pair<VWayCoord, VWayCoord> station[] = {{{12, 300}, {12, 600}},
                                                       {{13, 100}, {13, 400}},
                                                       {{14, 100}, {14, 400}},
                                                       {{15, 100}, {15, 400}},
                                                       {{15, 500}, {15, 800}}};
    for (size_t i = 0; i < 5; ++i)
        StationCurve(int(i + 1), 1, 0, station[i].first, station[i].second);
    track.Execute({Insert(L"apr_zline_plan", {1, 1, 8, 100, 8, 900, 50, 50, 800, 1520, 0, 1})});

    struct Case
    {
        const char* name;
        std::vector<std::wstring> clear;
        std::wstring source;
        size_t curves;
        std::wstring line;
    } cases[] = {
        {"all three",
         {},
         Forsat,
         3,
         L"Кривые ФОРСАТ 3 шт / 2 км; ДИ 1 шт / 0 км; ОРТЕКС-5 5 шт / 3 км"},
        {"no operator curves",
         {L"delete from apr_crv_points"},
         Di,
         1,
         L"Кривые ФОРСАТ 0 шт / 0 км; ДИ 1 шт / 0 км; ОРТЕКС-5 5 шт / 3 км"},
        {"station curves only",
         {L"delete from apr_zline_plan"},
         Ortex,
         5,
         L"Кривые ФОРСАТ 0 шт / 0 км; ДИ 0 шт / 0 км; ОРТЕКС-5 5 шт / 3 км"},
        {"none anywhere",
         {L"delete from apr_curve"},
         Ortex,
         0,
         L"Кривые ФОРСАТ 0 шт / 0 км; ДИ 0 шт / 0 км; ОРТЕКС-5 0 шт / 0 км"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.clear.empty())
            track.Execute(c.clear);
        // Created after the deletions and right before the load, and anew for every case, so that
        // each case looks for its own summary line.
        LogLines log;
        VAprinfo apr = Load(Auto);
        EXPECT_FALSE(apr.error) << apr.message;
        EXPECT_EQ(apr.crvPassport.dataSource, c.source);
        EXPECT_EQ(Present(apr.crvPassport.curvePlanList).size(), c.curves);
        const std::vector<std::wstring> debug = log.Level(4);
        EXPECT_NE(std::find(debug.begin(), debug.end(), L"Автоматический выбор источника кривых"),
                  debug.end());
        EXPECT_NE(std::find(debug.begin(), debug.end(), c.line), debug.end())
            << "expected " << std::string(c.line.begin(), c.line.end());
    }
}
} // namespace
} // namespace trackdb
