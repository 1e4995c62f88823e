// The km drawing every tape page shares: the events of curves, speeds,
// stations, divisions, repairs, test runs, switches and side tracks with
// their x-lines and bounds, the status strips, the switch marks and the
// frame marks. The situation is the synthetic way with the records each
// case needs.
#include "rt/tests/tapes/tape_test_kit.h"

#include "baselib/way_texts.h"
#include "calclib/options/debug_values.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using CommonRow = std::tuple<double, std::wstring, std::wstring, uint64_t>;

// The synthetic way with km 8 [3000, 4000) and the records of the cases.
VSituation& CommonSituation()
{
    VAprinfo a = sitfix::MakeAprinfo();
    a.absCoordEnd = 4000;
    a.kmList.Add(sitfix::Km(8, 3000, 4000));

    // One curve whose first circular part starts before km 5 and ends in it
    // and whose second lies inside; one running from km 5 to exactly km 7's end.
    auto first = sitfix::Range<VAprinfoPlanCurve>(920, 1500);
    first.isThere = true;
    first.label = {VAprinfoCrvLabel(920, 0),    VAprinfoCrvLabel(950, 100),
                   VAprinfoCrvLabel(1100, 100), VAprinfoCrvLabel(1300, 100),
                   VAprinfoCrvLabel(1400, 100), VAprinfoCrvLabel(1500, 0)};
    VAprinfoPlanRadius r1;
    r1.radius = 600;
    r1.width = 1530;
    r1.wear = 4;
    VAprinfoPlanRadius r2 = r1;
    r2.radius = 800;
    first.radius = {r1, r2};
    auto second = sitfix::Range<VAprinfoPlanCurve>(1960, 3100);
    second.isThere = true;
    second.label = {VAprinfoCrvLabel(1960, 0), VAprinfoCrvLabel(1970, 50),
                    VAprinfoCrvLabel(3000, 50), VAprinfoCrvLabel(3100, 0)};
    VAprinfoPlanRadius r3 = r1;
    r3.radius = 1000;
    second.radius = {r3};
    a.crvPassport.curvePlanList = {};
    a.crvPassport.curvePlanList.Add(first);
    a.crvPassport.curvePlanList.Add(second);

    // A temporary speed starting exactly at km 5's end.
    auto temp = sitfix::Range<VAprinfoTempSpeedRecord>(2000, 2200);
    temp.spd = VSpeeds(40, 40);
    temp.reason_full = L"Ремонт пути";
    temp.time_end.day = 5;
    temp.time_end.month = 7;
    temp.time_end.year = 2026;
    a.speedTmpList.Add(temp);

    auto station = sitfix::Range<VAprinfoPntRecord>(1200, 1300);
    station.isThere = true;
    station.name = L"Ольгино";
    a.pntList.Add(station);

    auto repair = sitfix::Range<VAprinfoRepairRecord>(1600, 1650);
    repair.isThere = true;
    repair.type_descr = L"Капремонт";
    repair.end_date.month = 10;
    repair.end_date.year = 2025;
    a.repairList.Add(repair);

    auto testrun = sitfix::Range<VAprinfoTestrunRecord>(1660, 1690);
    testrun.isThere = true;
    testrun.machine = 1;
    testrun.spd = VSpeeds(60, 60);
    a.testrunList.Add(testrun);

    // Outside every direction beyond 2500.
    auto absent = sitfix::Range<VAprinfoDivisionRecord>(2500, 3000);
    absent.isThere = false;
    a.divisionList.Add(absent);

    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
    return current;
}

// The km record of kmNumber with frames every 10 m over [from, to).
VRTKmDataPtr CommonKm(int32_t kmNumber, double from, double to)
{
    auto km = boost::make_shared<VRTKmData>(kmNumber, from, CheckedSituation());
    for (double x = from; x < to; x += 10)
        km->AddFrame(rtkit::Bare(x));
    return km;
}

class CommonDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override { Ground({{L"INSTRUCTION", L"ЦП-617"}}); }
    void TearDown() override { DEVELOPER_MODE::Instance().value = false; }
    void Ground(const rtkit::Settings& settings)
    {
        rtkit::Detect(settings);
        rtkit::Calc();
        CommonSituation();
        page = std::make_unique<tapekit::VGeometryProbe>(L"/report", L"/ride", L"R1");
    }
    std::vector<CommonRow> Draw(const VRTKmDataPtr& km)
    {
        page->ClearData();
        page->m_events->Clear();
        page->DrawCommon(km, CheckedSituation());
        return tapekit::EventRows(*page->m_events);
    }
    bool HasEvent(const std::vector<CommonRow>& rows, const CommonRow& row)
    {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }
    size_t CountText(const std::vector<CommonRow>& rows, const std::wstring& prefix)
    {
        return std::count_if(rows.begin(), rows.end(), [&](const CommonRow& r)
                             { return std::get<2>(r).rfind(prefix, 0) == 0; });
    }
    static std::string Dump(const std::vector<CommonRow>& rows)
    {
        std::wstring out;
        for (const CommonRow& r : rows)
            out += std::to_wstring(std::get<0>(r)) + L" [" + std::get<1>(r) + L"] [" +
                   std::get<2>(r) + L"] " + std::to_wstring(std::get<3>(r)) + L"\n";
        return ToUtf8(out);
    }
    std::unique_ptr<tapekit::VGeometryProbe> page;
};

TEST_F(CommonDrawingTest, EventsOfTheAprioriRecordsAndTheirBounds)
{
    const auto rows = Draw(CommonKm(5, 1000, 1500));
    const std::vector<double> xLines = tapekit::PointXs(*page->m_xLines);
    auto lineAt = [&](double x) { return std::count(xLines.begin(), xLines.end(), x); };

    struct Case
    {
        const char* what;
        CommonRow row;
        bool present;
    };
    const Case cases[] = {
        // Curves: the end of a part begun before the km, the start of one
        // inside (not its end), nothing for a part ending at the km's end.
        {"curve end", {1100, L"100", L"R:600 H:0 Ш:1530 И:4", 0}, true},
        {"curve start", {1300, L"300", L"R:800 H:0 Ш:1530 И:4", 2}, true},
        {"curve inside end", {1400, L"400", L"R:800 H:0 Ш:1530 И:4", 0}, false},
        {"curve start km 5", {1970, L"970", L"R:1000 H:0 Ш:1530 И:4", 2}, true},
        // Speeds by km number: the one ending at 1000 ends in km 5.
        {"speed end", {1000, L"0", L"Уст. " + VSpeeds(120, 80, 70).ToString(), 0}, true},
        {"speed start", {1000, L"0", L"Уст. " + VSpeeds(160, 90, 90).ToString(), 2}, true},
        // A temporary speed starting exactly at the km's end: both bounds closed.
        {"temp start", {2000, L"0", L"Врем. " + VSpeeds(40, 40).ToString() + L" до 05.07.2026", 2},
         true},
        {"temp reason", {2000, L"Ремонт пути", L"", 1}, true},
        {"station start", {1200, L"200", L"Ольгино", 2}, true},
        {"station end", {1300, L"300", L"Ольгино", 0}, true},
        {"division end", {1500, L"500", L"ПЧ-12/ПЧУ-3/", 0}, true},
        {"repair start", {1600, L"600", L"Капремонт 10.2025", 2}, true},
        {"repair end", {1650, L"650", L"Капремонт 10.2025", 0}, true},
        {"testrun start", {1660, L"660", L"ВПО " + VSpeeds(60, 60).ToString(), 2}, true},
        {"testrun end", {1690, L"690", L"ВПО " + VSpeeds(60, 60).ToString(), 0}, true},
        {"switch", {1300, L"300", L"Стр. 5 Дв.перекр.", 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasEvent(rows, c.row), c.present) << c.what << "\n" << Dump(rows);
    EXPECT_EQ(CountText(rows, L"R:"), 3u);
    EXPECT_EQ(CountText(rows, L"Положение стрелки"), 0u);

    // x-lines: starts of speeds, temporary speeds, stations, divisions,
    // repairs and test runs; ends of repairs and test runs, not of stations.
    for (double x : {1000.0, 2000.0, 1200.0, 1500.0, 1600.0, 1650.0, 1660.0, 1690.0})
        EXPECT_GE(lineAt(x), 1) << x;
    EXPECT_EQ(lineAt(1100), 0) << "curves get no x-line";
    // The last x-line is the km's end.
    ASSERT_FALSE(xLines.empty());
    EXPECT_EQ(xLines.back(), 2000);

    // Km 7 lies partly outside every division; the curve ending at its end
    // gives nothing there.
    const auto km7 = Draw(CommonKm(7, 2000, 3000));
    EXPECT_TRUE(HasEvent(km7, {2500, L"500", L"Выход за пределы направления", 2})) << Dump(km7);
    EXPECT_EQ(CountText(km7, L"R:"), 0u);
}

TEST_F(CommonDrawingTest, SwitchesWithCorrectionAndDeveloperMarks)
{
    VSituation& situation = VSingleton<VSituation>::Instance();
    // The switch detector found switch 5's centre 3 m further on.
    VSwitchCorrection found;
    found.point = 1;
    found.coord = 1303;
    found.foundSide = 1;
    situation.CorrectSwitch(found);
    DEVELOPER_MODE::Instance().value = true;

    const auto rows = Draw(CommonKm(5, 1000, 1500));
    EXPECT_TRUE(HasEvent(rows, {1303, L"303", L"Стр. 5 Дв.перекр.", 1}));
    EXPECT_TRUE(HasEvent(rows, {1303, L"303", L"Положение стрелки 5 (3 м)", 1}));
    EXPECT_TRUE(HasEvent(rows, {1700, L"700", L"Стр. 7 1/22", 1}));
    EXPECT_EQ(CountText(rows, L"Положение стрелки"), 1u);
    EXPECT_EQ(page->m_switches->GetCount(), 2u);

    const auto left = tapekit::PointLabels(*page->m_switchMarksLeft);
    const auto right = tapekit::PointLabels(*page->m_switchMarksRight);
    EXPECT_EQ(std::count(left.begin(), left.end(), L"о") , 2);
    EXPECT_EQ(std::count(left.begin(), left.end(), L"x"), 2);
    EXPECT_EQ(std::count(left.begin(), left.end(), L"j") + std::count(right.begin(), right.end(), L"j"), 2);
    EXPECT_EQ(page->m_switchSpans->GetCount(), 2u);

    DEVELOPER_MODE::Instance().value = false;
    Draw(CommonKm(5, 1000, 1500));
    EXPECT_EQ(page->m_switchMarksLeft->GetCount(), 0u);
    EXPECT_EQ(page->m_switchSpans->GetCount(), 0u);
}

TEST_F(CommonDrawingTest, StatusStripsJointsSidewaysAndFrameMarks)
{
    const VRTKmDataPtr km = CommonKm(5, 1000, 1500);
    // A side-track run over 1200..1250, an RFID label and operator marks.
    for (uint64_t i = 0; i < km->GetFrameCount(); ++i)
    {
        VRtParameter& f = *km->frames[i];
        f.sideway = f.absCoord >= 1200 && f.absCoord <= 1250;
        if (f.absCoord == 1100)
            f.rfid = 4711;
        if (f.absCoord == 1050)
        {
            f.buttonFlags.Set(1, true);
            f.buttonFlags.Set(6, true);
        }
    }
    auto rows = Draw(km);
    EXPECT_EQ(page->m_passportStatus->GetCount(), 200u);
    EXPECT_EQ(page->m_spalaStatus->GetCount(), 50u);
    EXPECT_EQ(page->m_threadStatus->GetCount(), 200u);
    EXPECT_EQ(tapekit::PointLabels(*page->m_insulatedJoints), std::vector<std::wstring>{L"ис"});
    EXPECT_TRUE(HasEvent(rows, {1200, L"200", L"Боковой путь", 2}));
    EXPECT_TRUE(HasEvent(rows, {1250, L"250", L"Боковой путь", 0}));
    ASSERT_EQ(page->m_sideways->GetCount(), 1u);
    EXPECT_EQ(page->m_sideways->GetSizeX(0), 50);
    EXPECT_EQ(tapekit::PointLabels(*page->m_rfid), std::vector<std::wstring>{L"4711"});
    // Operator marks only with SHOW_OPERATOR_MARKS "Да".
    EXPECT_EQ(page->m_operatorMarks->GetCount(), 0u);
    const int32_t side1200 = CheckedSituation().GetRichSide(1200);
    EXPECT_EQ(static_cast<int64_t>(page->m_threadStatus->GetFlags(40)), side1200);

    Ground({{L"SHOW_OPERATOR_MARKS", L"Да"}, {L"INSTRUCTION", L"ЦДИ-436/р"}});
    rows = Draw(km);
    EXPECT_EQ(tapekit::PointLabels(*page->m_operatorMarks), (std::vector<std::wstring>{L"м", L"к"}));
    EXPECT_EQ(tapekit::PointLabels(*page->m_rfid), std::vector<std::wstring>{L"4711"});
    // The opposite thread side and the short speed texts under "ЦДИ-436/р".
    EXPECT_EQ(static_cast<int64_t>(page->m_threadStatus->GetFlags(40)), OppositeSide(side1200));
    EXPECT_TRUE(HasEvent(rows, {1000, L"0", L"Уст. " + VSpeeds(160, 90, 90).ToShortString(), 2}));

    // Km 6 has no length: no samples.
    Draw(CommonKm(6, 2000, 2001));
    EXPECT_EQ(page->m_passportStatus->GetCount(), 0u);
    EXPECT_EQ(page->m_spalaStatus->GetCount(), 0u);
}

TEST_F(CommonDrawingTest, CurveWithFewerLabelsThanRadiiRaisesOutOfRange)
{
    VAprinfo a = CheckedSituation().GetAprinfo();
    auto broken = sitfix::Range<VAprinfoPlanCurve>(1600, 1800);
    broken.isThere = true;
    broken.label = {VAprinfoCrvLabel(1600, 0), VAprinfoCrvLabel(1650, 50),
                    VAprinfoCrvLabel(1800, 0)};
    VAprinfoPlanRadius r;
    r.radius = 700;
    broken.radius = {r, r};
    a.crvPassport.curvePlanList.Add(broken);
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    EXPECT_THROW(Draw(CommonKm(5, 1000, 1500)), std::out_of_range);

    // The processor logs the failure of this page; the other pages draw.
    VRTPageMakers makers = tapekit::StandInMakers();
    makers[0] = GetTapePageMakers()[0];
    rttest::TempDir dir;
    VRTGraphProcessor processor(dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr, L"т", L"",
                                L"", L"", L"", L"", makers);
    ASSERT_NE(dynamic_cast<VRTGeometryGraph*>(processor.GetPage(VRTPageKind::GEOMETRY)), nullptr);
    EXPECT_NO_THROW(processor.ProcessKm(CommonKm(5, 1000, 1500), current));
    EXPECT_EQ(processor.GetPage(VRTPageKind::GEOMETRY)->GetRecordedPageCount(), 0u);
    EXPECT_GT(processor.GetPage(VRTPageKind::EXTRA)->GetRecordedPageCount(), 0u);
}
} // namespace
