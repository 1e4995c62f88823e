#include "baselib/tests/log_capture.h"
#include "calclib/calc/curve_calculations.h"
#include "baselib/progress_interface.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

using namespace dsfix;

namespace
{
VCurve PlanCurve(uint64_t first, uint64_t last, bool model = false)
{
    VCurve c(model);
    c.AddPlanMark(first, 0);
    c.AddPlanMark(last, 1000);
    return c;
}

std::vector<uint64_t> FirstPlanFrames(const VCurveList& list)
{
    std::vector<uint64_t> frames;
    for (const VCurve& c : list.GetItems())
        frames.push_back(c.GetPlanMarks().front().index);
    return frames;
}

// A progress that records what it was told and never cancels.
struct RecordingProgress : VProgressInterface
{
    void SetRange(uint64_t, int32_t) override { ++calls; }
    void SetPosition(uint64_t, int32_t) override { ++calls; }
    void Step(uint64_t) override { ++calls; }
    void SetMessage(uint64_t, const wchar_t*) override { ++calls; }
    void SetTitle(const wchar_t*) override { ++calls; }
    bool IsAborted() override { return false; }
    bool Update() override { return true; }
    int calls = 0;
};
} // namespace

TEST(CurveMarking, WithoutAPlanZeroLineNothingIsTouched)
{
    ProgramOptions();
    RideFile ride(50);
    for (int32_t type : {22, 23})
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        VCurveList& list = ds.GetCurveList(type);
        list.AddItem(PlanCurve(100, 200));
        list.SaveBackup();
        list.GetItems() = {PlanCurve(10, 20), PlanCurve(30, 40)};
        const std::set<int32_t> changed = ds.changedTypes;
        auto progress = std::make_shared<RecordingProgress>();

        ds.MarkCurvesByZeroLines(progress, type);

        EXPECT_EQ(FirstPlanFrames(list), (std::vector<uint64_t>{10, 30})) << type;
        EXPECT_EQ(ds.changedTypes, changed);
        EXPECT_EQ(progress->calls, 0);
        // Nor is any of the whole-ride rows it would read.
        for (int32_t row : {29, 78, 140})
            EXPECT_FALSE(ds.IsLoaded(row)) << row;
        list.RestoreBackup();
        EXPECT_EQ(FirstPlanFrames(list), (std::vector<uint64_t>{100})) << "the backup stays";
    }
}

TEST(CurveMarking, SearchRangeSkipsCurvesAtTheEndsOfTheRide)
{
    struct Case
    {
        const char* name;
        std::vector<float> curvature;
        uint64_t first, last;
    };
    // CURVE_DETECTION_RANGE is 2.
    const Case cases[] = {
        {"straight ends", {0, 1, 1.5f, 5, 5, 1, 2, 0}, 1, 6},
        {"inside a curve at both ends", {6, -7, 5, 1, 0, 1, 3, -9}, 3, 5},
        {"a range value is outside", {2, 3, -2, 0}, 0, 2},
        {"leading and trailing zeros", {0, 0, 4, 1, 4, 0}, 3, 3},
        {"all inside", {5, 5, 5}, 2, 0},
    };
    for (const Case& c : cases)
    {
        VDataSet ds;
        ds.midCurv.Create(c.curvature.size(), 0, 0);
        ds.midCurv.GetValues() = c.curvature;
        EXPECT_EQ(ds.GetCurveSearchRange(), std::make_pair(c.first, c.last)) << c.name;
    }

    // The smoothed curvature wins once it is loaded.
    VDataSet ds;
    ds.midCurv.Create(6, 0, 0);
    ds.midCurv.GetValues() = {0, 1, 1, 1, 1, 0};
    ds.awmaCurv.Create(6, 0, 0);
    ds.awmaCurv.GetValues() = {9, 9, 1, 1, 9, 9};
    EXPECT_EQ(ds.GetCurveSearchRange(), std::make_pair(uint64_t{2}, uint64_t{3}));
}

TEST(CurveMarking, CopyCurvesCopiesTheOtherListAndMarksItChanged)
{
    ProgramOptions();
    VDataSet ds;
    // The copy maps the marks through the ride's coordinates.
    ds.absCoord.Create(1000, 0, 0.0);
    for (uint64_t i = 0; i < 1000; ++i)
        ds.absCoord.GetItem(i) = static_cast<double>(i);
    ds.absCoord.SetLoaded(true);
    ds.curveMarks.GetItems() = {PlanCurve(500, 600), PlanCurve(200, 300)};
    ds.curveMarks.SetLoaded(true);
    ds.CopyCurves(23);
    EXPECT_EQ(FirstPlanFrames(ds.modelCurves), (std::vector<uint64_t>{500, 200}));
    for (const VCurve& c : ds.modelCurves.GetItems())
        EXPECT_TRUE(c.IsModel());
    EXPECT_TRUE(ds.modelCurves.IsLoaded());
    EXPECT_EQ(ds.changedTypes, (std::set<int32_t>{23}));
    EXPECT_TRUE(ds.IsLoaded(23));

    ds.CopyCurves(22);
    EXPECT_EQ(FirstPlanFrames(ds.curveMarks), (std::vector<uint64_t>{500, 200}));
    for (const VCurve& c : ds.curveMarks.GetItems())
        EXPECT_FALSE(c.IsModel());
    EXPECT_EQ(ds.changedTypes, (std::set<int32_t>{22, 23}));
}

TEST(CurveMarking, CopyCurvesWithABadCodeLogsTheEmptySourceThenRaises)
{
    ProgramOptions();
    VDataSet ds;
    VLogCapture log;
    try
    {
        ds.CopyCurves(24);
        FAIL() << "a bad code must raise";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Некорректный код параметра");
        EXPECT_EQ(e.GetDetails(), L"(24)");
    }
    const auto lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::make_pair(2, std::wstring(L"Исходная разметка отсутствует"))),
              lines.end());
    EXPECT_TRUE(ds.changedTypes.empty());
}

namespace
{
// A ride of 1000 frames 1 m apart with two curves: to the right from frame
// 150 (transitions of 50 m, R 800 m from 200 to 350, level 100 mm) and to the
// left from 600 (R 1000 m from 650 to 800, level -60 mm). The live chain's
// zero lines (odometer counts 10 per frame) mark them 10 m off, the plan
// values in the chain's own scale; the level line has the right curve only.
struct MarkedRide
{
    static constexpr uint64_t Frames = 1000;
    struct Shape
    {
        double begin, plan, level;
        double At(double f) const
        {
            const double d = f - begin;
            if (d <= 0 || d >= 250)
                return 0;
            return d < 50 ? d / 50 : d <= 200 ? 1 : (250 - d) / 50;
        }
    };
    static constexpr Shape Right{150, 62.5, 100};
    static constexpr Shape Left{600, -50, -60};
    static double Plan(double f) { return Right.plan * Right.At(f) + Left.plan * Left.At(f); }
    static double Level(double f) { return Right.level * Right.At(f) + Left.level * Left.At(f); }
    static double Noise(uint64_t i) { return std::sin(i * 12.9898) * std::cos(i * 4.1414); }
    static uint32_t Count(uint64_t frame) { return static_cast<uint32_t>(5000 + 10 * frame); }

    static void Line(VBaseDataFile& f, int32_t blockType,
                     const std::vector<std::pair<uint64_t, double>>& points)
    {
        std::vector<double> values = {0, 0};
        for (auto [frame, value] : points)
        {
            values.push_back(Count(frame));
            values.push_back(value);
        }
        values.push_back(0);
        values.push_back(0);
        EXPECT_TRUE(paramtest::SaveRecords<double>(f, blockType, values, VALUE_OTHER, 2, 16));
    }

    // curvature: the ride's file holds its curvature, from which the level
    // weight and so the weighted level are computed.
    explicit MarkedRide(bool curvature = false)
        : file(Frames, 60.0f,
               [curvature](VBaseDataFile& f)
               {
                   if (curvature)
                   {
                       std::vector<float> plan(Frames);
                       for (uint64_t i = 0; i < Frames; ++i)
                           plan[i] = static_cast<float>(Plan(static_cast<double>(i)));
                       EXPECT_TRUE(SaveType<float>(f, 30, plan));
                   }
                   std::vector<uint32_t> dpp(Frames);
                   for (uint64_t i = 0; i < Frames; ++i)
                       dpp[i] = Count(i);
                   EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(
                       f, GetDataTypeBlockType(10), dpp, VALUE_UINT32));
                   const double k = 1 / 1.4017381553125878;
                   Line(f, GetDataTypeBlockType(223),
                        {{140, 0}, {210, 62.5 * k}, {340, 62.5 * k}, {410, 0},
                         {590, 0}, {660, -50 * k}, {790, -50 * k}, {860, 0}});
                   // The left curve's level segment has another point count.
                   Line(f, GetDataTypeBlockType(224),
                        {{140, 0}, {210, 90}, {340, 90}, {410, 0},
                         {590, 0}, {660, -50}, {700, -55}, {790, -50}, {860, 0}});
               })
    {
    }

    // The inputs the marking reads from the chain, filled in memory.
    static void Fill(VParameter& p, const std::function<double(uint64_t)>& value)
    {
        p.Create(Frames, 0, 0.0f);
        for (uint64_t i = 0; i < Frames; ++i)
            p.GetItem(i) = static_cast<float>(value(i));
        p.ResetCache();
        p.SetLoaded(true);
    }

    void Open(VDataSet& ds, bool withCurvature) const
    {
        ds.OpenFile(file.Name(), 2);
        ASSERT_TRUE(ds.file.IsOpen());
        ASSERT_TRUE(ds.Load(4));
        ASSERT_TRUE(ds.Load(224));
        const double k = 50000.0;
        Fill(ds.GetParameter(29), [](uint64_t i) { return Level(i) + 3 * Noise(i + 7); });
        Fill(ds.GetParameter(140), [](uint64_t i) { return Level(i) + 3 * Noise(i + 7); });
        Fill(ds.GetParameter(119), [](uint64_t i) { return Plan(i); });
        if (withCurvature)
            Fill(ds.GetParameter(117), [](uint64_t i) { return Plan(i) + 1.5 * Noise(i); });
        double course = 0.2;
        Fill(ds.GetParameter(113),
             [&](uint64_t i)
             {
                 if (i > 0)
                     course += (Plan(i - 1) + Plan(i)) / 2 / k;
                 return course;
             });
        // Without the curvature the course must not give one either: a
        // course a frame longer than the ride still scales the marks, but
        // CURV_FROM_KURS refuses it.
        if (!withCurvature)
        {
            VParameter& c = ds.GetParameter(113);
            c.GetValues().push_back(c.GetValues().back());
        }
        // The a-priori speeds stand in for the ride's block: marked loaded,
        // so that a later request of the a-priori information keeps them.
        VAprinfoSpeedRecord speeds;
        speeds.base = 0;
        speeds.end = 2000;
        speeds.spd = VSpeeds(120, 90);
        ds.aprinfo.speedList.Add(speeds);
        ds.aprinfo.isLoaded = true;
    }

    RideFile file;
};

std::vector<std::pair<uint64_t, double>> MarkedMarks(const VCurveMarks& marks)
{
    std::vector<std::pair<uint64_t, double>> v;
    for (const VCurveMark& m : marks)
        v.emplace_back(m.index, m.value);
    return v;
}

// A progress that cancels at its n-th question.
struct CancellingProgress : VProgressInterface
{
    explicit CancellingProgress(int at) : at(at) {}
    void SetRange(uint64_t, int32_t) override {}
    void SetPosition(uint64_t, int32_t) override {}
    void Step(uint64_t) override {}
    void SetMessage(uint64_t, const wchar_t*) override {}
    void SetTitle(const wchar_t*) override {}
    bool IsAborted() override { return ++asked >= at; }
    bool Update() override { return true; }
    int at;
    int asked = 0;
};
} // namespace

TEST(CurveMarking, MarksFitsCopiesAndSavesBothListsFromTheZeroLines)
{
    ProgramOptions();
    MarkedRide ride;
    {
        // Without the curvature from the course the plan marks keep the
        // zero line's values, brought to the file's scale.
        VDataSet ds;
        ride.Open(ds, false);
        ds.MarkCurvesByZeroLines(nullptr, 22);
        ASSERT_EQ(ds.curveMarks.GetCount(), 2u);
        const std::vector<std::pair<uint64_t, double>> expected = {
            {140, 0}, {210, 62.5}, {340, 62.5}, {410, 0}};
        const auto marks = MarkedMarks(ds.curveMarks.GetItem(0).GetPlanMarks());
        ASSERT_EQ(marks.size(), expected.size());
        for (size_t i = 0; i < marks.size(); ++i)
        {
            EXPECT_EQ(marks[i].first, expected[i].first);
            EXPECT_NEAR(marks[i].second, expected[i].second, 1e-9);
        }
    }

    VDataSet ds;
    ride.Open(ds, true);
    ds.MarkCurvesByZeroLines(nullptr, 22);
    ASSERT_EQ(ds.curveMarks.GetCount(), 2u);
    // The fits take the rough marks (10 m off) closer; how close the fits
    // come is the curve models' test, here the search stops within 6 m.
    const MarkedRide::Shape shapes[] = {MarkedRide::Right, MarkedRide::Left};
    for (size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        const VCurve& curve = ds.curveMarks.GetItem(c);
        const double b = shapes[c].begin;
        const std::vector<double> truth = {b, b + 50, b + 200, b + 250};
        ASSERT_EQ(curve.GetPlanMarks().size(), 4u);
        ASSERT_EQ(curve.GetLevelMarks().size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(double(curve.GetPlanMarks()[i].index), truth[i], 6) << i;
            EXPECT_NEAR(double(curve.GetLevelMarks()[i].index), truth[i], 6) << i;
        }
        for (size_t i : {1, 2})
        {
            EXPECT_NEAR(curve.GetPlanMarks()[i].value, shapes[c].plan,
                        std::fabs(shapes[c].plan) * 0.03);
            EXPECT_EQ(curve.GetLevelMarks()[i].value, shapes[c].level);
        }
    }
    EXPECT_TRUE(ds.changedTypes.contains(22));

    // DIFF_LEVEL: the level less the curves' level line.
    ASSERT_TRUE(ds.diffLevel.IsLoaded());
    const VParameter& level = ds.GetParameter(29);
    for (uint64_t i : {50u, 275u, 500u, 725u, 950u})
        EXPECT_NEAR(ds.diffLevel.GetItem(i), level.GetItem(i) - MarkedRide::Level(i), 1e-3) << i;

    ds.CopyCurves(23);
    ASSERT_EQ(ds.modelCurves.GetCount(), 2u);
    for (size_t c = 0; c < 2; ++c)
    {
        const VCurve& model = ds.modelCurves.GetItem(c);
        EXPECT_TRUE(model.IsModel());
        EXPECT_EQ(MarkedMarks(model.GetPlanMarks()),
                  MarkedMarks(ds.curveMarks.GetItem(c).GetPlanMarks()));
        EXPECT_EQ(model.GetSpeeds().GetSpeed(0), 120);
        EXPECT_EQ(model.GetSpeeds().GetSpeed(1), 90);
    }
    ASSERT_TRUE(ds.Save(L"")) << ds.message;
    ds.file.Close();

    VDataSet back;
    back.OpenFile(ride.file.Name(), 1);
    ASSERT_TRUE(back.Load(22));
    ASSERT_TRUE(back.Load(23));
    for (int32_t type : {22, 23})
    {
        SCOPED_TRACE(type);
        const VCurveList& saved = ds.GetCurveList(type);
        const VCurveList& loaded = back.GetCurveList(type);
        ASSERT_EQ(loaded.GetCount(), saved.GetCount());
        for (size_t c = 0; c < saved.GetCount(); ++c)
        {
            const VCurve& a = saved.GetItem(c);
            const VCurve& b = loaded.GetItem(c);
            EXPECT_EQ(MarkedMarks(b.GetPlanMarks()), MarkedMarks(a.GetPlanMarks()));
            EXPECT_EQ(MarkedMarks(b.GetLevelMarks()), MarkedMarks(a.GetLevelMarks()));
            EXPECT_EQ(b.IsModel(), type == 23);
            EXPECT_EQ(b.GetSpeeds().GetSpeed(0), a.GetSpeeds().GetSpeed(0));
        }
    }
}

// The conversion only saves the lists: without the rebuild they are the
// same, and nothing the window shows of them is computed.
TEST(CurveMarking, MarkingForTheFileOnlyGivesTheSameListsWithoutThePlan)
{
    ProgramOptions();
    MarkedRide ride;
    // Per list, per curve: the plan marks, the level marks, the first speed.
    using Lists = std::vector<std::vector<std::tuple<std::vector<std::pair<uint64_t, double>>,
                                                     std::vector<std::pair<uint64_t, double>>,
                                                     int>>>;
    auto mark = [&](bool rebuild, Lists& lists)
    {
        VDataSet ds;
        ride.Open(ds, true);
        ds.MarkCurvesByZeroLines(nullptr, 22, rebuild);
        ds.CopyCurves(23, rebuild);
        for (int32_t type : {22, 23})
        {
            lists.emplace_back();
            for (const VCurve& c : ds.GetCurveList(type).GetItems())
                lists.back().emplace_back(MarkedMarks(c.GetPlanMarks()),
                                          MarkedMarks(c.GetLevelMarks()),
                                          c.GetSpeeds().GetSpeed(0));
        }
        EXPECT_TRUE(ds.changedTypes.contains(22));
        EXPECT_TRUE(ds.changedTypes.contains(23));
        for (int32_t type : {93, 97})
            EXPECT_EQ(ds.IsLoaded(type), rebuild) << type;
        for (int32_t type : {92, 95, 96, 109, 110})
        {
            if (!rebuild)
                EXPECT_FALSE(ds.IsLoaded(type)) << type;
        }
        EXPECT_EQ(ds.diffLevel.IsLoaded(), rebuild);
        EXPECT_EQ(ds.diffLevelModel.IsLoaded(), rebuild);
        ds.file.Close();
    };
    Lists shown, saved;
    mark(true, shown);
    mark(false, saved);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].size(), 2u);
    EXPECT_EQ(saved, shown);
}

// The weighted level computed by the marking itself, from the level, its
// moving mean, the curvature's and the curve sections: a marking for the
// file drops these again, but for what was held before it, and gives the
// same lists.
TEST(CurveMarking, MarkingForTheFileDropsTheRowsItComputedItsInputsFrom)
{
    ProgramOptions();
    MarkedRide ride(true);
    using Marks = std::vector<std::vector<std::pair<uint64_t, double>>>;
    auto mark = [&](bool rebuild, bool hold, Marks& marks)
    {
        SCOPED_TRACE(testing::Message() << "rebuild " << rebuild << ", hold " << hold);
        VDataSet ds;
        ride.Open(ds, true);
        ds.weightedLevel.Unload();
        if (hold)
            ASSERT_TRUE(ds.Load(78));
        ds.MarkCurvesByZeroLines(nullptr, 22, rebuild);
        for (const VCurve& c : ds.curveMarks.GetItems())
        {
            marks.push_back(MarkedMarks(c.GetPlanMarks()));
            marks.push_back(MarkedMarks(c.GetLevelMarks()));
        }
        EXPECT_TRUE(ds.IsLoaded(140));
        for (int32_t type : {138, 139, 79, 30})
        {
            EXPECT_EQ(ds.IsLoaded(type), rebuild) << type;
            EXPECT_EQ(ds.GetParameter(type).GetCount() > 0, rebuild) << type;
        }
        EXPECT_EQ(ds.IsLoaded(78), rebuild || hold);
        EXPECT_EQ(ds.midLevel.GetCount() > 0, rebuild || hold);
        ds.file.Close();
    };
    Marks shown, saved, savedHeld;
    mark(true, false, shown);
    mark(false, false, saved);
    mark(false, true, savedHeld);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(saved, shown);
    EXPECT_EQ(savedHeld, shown);
}

// Without the course and the curvature the curve sections, the level weight
// and the weighted level are refused: none keeps a ride's length of values.
TEST(CurveMarking, RefusedWeightedLevelKeepsNoValues)
{
    ProgramOptions();
    RideFile ride(50);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    EXPECT_FALSE(ds.Load(140));
    EXPECT_TRUE(ds.IsLoaded(29));
    for (int32_t type : {138, 139, 140})
    {
        EXPECT_FALSE(ds.GetParameter(type).IsLoaded()) << type;
        EXPECT_EQ(ds.GetParameter(type).GetCount(), 0u) << type;
    }
}

TEST(CurveMarking, ACancelledMarkingLeavesTheListAsItWas)
{
    ProgramOptions();
    MarkedRide ride;
    // Asked once per plan segment (2), then once per curve to optimise.
    for (int at : {1, 2, 3, 4})
    {
        SCOPED_TRACE(at);
        VDataSet ds;
        ride.Open(ds, true);
        ds.curveMarks.AddItem(PlanCurve(20, 60));
        ds.curveMarks.SetLoaded(true);
        const std::set<int32_t> changed = ds.changedTypes;
        auto progress = std::make_shared<CancellingProgress>(at);
        ds.MarkCurvesByZeroLines(progress, 22);
        EXPECT_EQ(progress->asked, at);
        EXPECT_EQ(FirstPlanFrames(ds.curveMarks), (std::vector<uint64_t>{20}));
        EXPECT_TRUE(ds.curveMarks.IsLoaded());
        EXPECT_EQ(ds.changedTypes, changed);
        EXPECT_FALSE(ds.diffLevel.IsLoaded());
    }
}
