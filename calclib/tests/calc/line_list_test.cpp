// The straights of the plan cut at the line marks, numbered within their
// section.
#include "calclib/calc/curves.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using LinePieces = std::vector<std::tuple<uint32_t, uint32_t, int>>;

// Turns each section into a plain tuple of first frame, last frame and number, which can be
// compared and printed as a whole.
LinePieces LinePiecesOf(const VLineList& list)
{
    LinePieces out;
    for (const VLineSection& s : list.GetItems())
        out.emplace_back(s.first, s.last, static_cast<int>(s.value));
    return out;
}

// Four plan marks of equal value, the inner two 10 frames in from the ends. The curve has to be
// more than 20 frames long for the marks to stay in order.
VCurve LineCurve(uint64_t first, uint64_t last)
{
    VCurve curve(true);
    for (uint64_t frame : {first, first + 10, last - 10, last})
        curve.AddPlanMark(frame, 125.0);
    return curve;
}
} // namespace

TEST(LineList, PiecesOfAStraightAreNumberedTheNextStraightStartsAgain)
{
    VAbsCoordData c;
    c.Create(1200, 0, 0.0);
    // Coordinates equal frame numbers.
    for (uint64_t i = 0; i < 1200; ++i)
        c.GetValues()[i] = static_cast<double>(i);
    VCurveList curves;
    curves.AddItem(LineCurve(20, 100));
    curves.AddItem(LineCurve(900, 1000));
    curves.SetLoaded(true);
    VLineMarkList marks;
    // The marks at 300 and 600 cut the straight between the curves into pieces 0, 1 and 2. The one
    // at 1100 cuts the last straight, whose numbers begin at 0 again.
    for (uint64_t m : {300, 600, 1100})
        marks.AddItem(VLineMark{m});
    marks.SetLoaded(true);
    VSidewayList sideways;
    sideways.SetLoaded(true);
    const VAprinfo a = sitfix::MakeAprinfo();

    VLineList lines;
    ASSERT_TRUE(lines.Build(curves, marks, sideways, a, c));
    EXPECT_TRUE(lines.IsLoaded());
    // Neighbouring pieces share the frame of the mark, and a straight shares its end frames with
    // the curves. The last piece ends on the last frame, 1199.
    EXPECT_EQ(LinePiecesOf(lines), (LinePieces{{0, 20, 0},
                                               {100, 300, 0},
                                               {300, 600, 1},
                                               {600, 900, 2},
                                               {1000, 1100, 0},
                                               {1100, 1199, 1}}));

    VAprinfo none;
    VLineList missing;
    // Only the aprinfo differs from the successful call above.
    EXPECT_FALSE(missing.Build(curves, marks, sideways, none, c));
    EXPECT_EQ(missing.GetStatus(), L"Необходимый параметр не загружен");
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(LineList, LoadedThroughTheDataSet)
{
    dsfix::ProgramOptions();
    const dsfix::RideFile ride(80);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    ds.aprinfo = sitfix::MakeAprinfo();
    // Without curves the 80 frames are a single straight, 0 to 79, which this mark cuts in two.
    ds.lineMarks.AddItem(VLineMark{40});
    ds.lineMarks.SetLoaded(true);
    // Loading 110 fills ds.lines.
    ASSERT_TRUE(ds.Load(110)) << ds.message;
    EXPECT_EQ(LinePiecesOf(ds.lines), (LinePieces{{0, 40, 0}, {40, 79, 1}}));
}
