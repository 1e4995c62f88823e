#include "baselib/tests/log_capture.h"
#include "calclib/calc/curve_calculations.h"
#include "baselib/progress_interface.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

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
