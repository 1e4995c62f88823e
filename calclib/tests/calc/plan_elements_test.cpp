// The element list of a ride built from curves, side ways and straight marks
// held in memory.
#include "calclib/calc/plan_elements.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// n frames 1 m apart from 1000 m: frame i lies at 1 km i m.
struct PlanElementRide
{
    // The lists start empty but flagged loaded, so a test adds only the curves, marks or side ways
    // it needs, and an empty list reads as a ride without such elements. With the default of 100
    // frames the last one is frame 99, at 1099 m.
    explicit PlanElementRide(uint64_t n = 100)
    {
        coords.Create(n, 0, 0.0);
        for (uint64_t i = 0; i < n; ++i)
            coords.GetItem(i) = 1000.0 + static_cast<double>(i);
        coords.SetLoaded(true);
        // This flag alone is enough for the coordinate conversion in these tests: 1040 m comes out
        // as 1 km 40 m. Clearing it makes the build refuse to start.
        aprinfo.isLoaded = true;
        curves.SetLoaded(true);
        marks.SetLoaded(true);
        sideways.SetLoaded(true);
    }

    // The first and last marks get the value 0 and those between them 500, so {30, 40, 50, 60}
    // gives 0, 500, 500, 0. The frames must be passed in ascending order, since the outer two
    // become the bounds of the whole curve.
    void AddCurve(const std::vector<uint64_t>& frames)
    {
        VCurve c;
        for (size_t i = 0; i < frames.size(); ++i)
            c.AddPlanMark(frames[i], (i == 0 || i + 1 == frames.size()) ? 0 : 500);
        curves.AddItem(c);
    }
    // The kind here is the side way's own type, not the kind of the resulting plan element: type 1
    // becomes element kind 5, type 2 becomes kind 4, and type 3 yields no element.
    void AddSideway(uint64_t first, uint64_t last, int32_t kind)
    {
        VSideway s;
        s.first = first;
        s.last = last;
        s.kind = kind;
        sideways.AddItem(s);
    }
    void AddMark(uint64_t frame)
    {
        VLineMark m;
        m.index = frame;
        marks.AddItem(m);
    }
    // The default way section sets no limit here, so the elements cover the ride from its first
    // frame to its last. The result is the list's own success flag; on failure the reason is left
    // in the list's status.
    bool Build(VPlanElemList& list, bool splitCurves, bool splitStraights) const
    {
        return list.BuildFrom(VWaySection(), curves, marks, sideways, aprinfo, coords,
                              splitCurves, splitStraights);
    }

    VAbsCoordData coords;
    VAprinfo aprinfo;
    VCurveList curves;
    VLineMarkList marks;
    VSidewayList sideways;
};

// (kind, first, last) of each element.
using PlanElementShape = std::vector<std::tuple<int32_t, uint32_t, uint32_t>>;

// The elements are taken in list order, so comparing two shapes checks the order as well as the
// kinds and bounds.
PlanElementShape PlanElementShapeOf(const VPlanElemList& list)
{
    PlanElementShape shape;
    for (const VPlanElement& e : list.GetItems())
        shape.emplace_back(e.kind, e.first, e.last);
    return shape;
}
} // namespace

// Neighbouring straights share their boundary frame, as in 0 to 40 and 40 to 70. Unsplit, marks
// inside the straight turn it into one compound straight of kind 2, while marks on frames 0 and 99
// divide nothing and leave the plain kind 0.
TEST(PlanElements, StraightsCoverARideWithoutCurves)
{
    struct Case
    {
        const char* name;
        std::vector<uint64_t> marks;
        bool split;
        PlanElementShape expected;
    };
    const Case cases[] = {
        {"no marks", {}, true, {{0, 0, 99}}},
        {"marks, unsplit", {40, 70}, false, {{2, 0, 99}}},
        {"marks, split", {40, 70}, true, {{0, 0, 40}, {0, 40, 70}, {0, 70, 99}}},
        {"marks only at the ends", {0, 99}, true, {{0, 0, 99}}},
        {"marks only at the ends, unsplit", {0, 99}, false, {{0, 0, 99}}},
    };
    for (const Case& c : cases)
    {
        PlanElementRide ride;
        for (uint64_t m : c.marks)
            ride.AddMark(m);
        VPlanElemList list;
        EXPECT_TRUE(ride.Build(list, false, c.split)) << c.name;
        EXPECT_TRUE(list.IsLoaded()) << c.name;
        EXPECT_EQ(list.GetStatus(), L"") << c.name;
        EXPECT_EQ(PlanElementShapeOf(list), c.expected) << c.name;
    }

    // The elements carry their coordinates, way coordinates and no curve.
    PlanElementRide ride;
    ride.AddMark(40);
    VPlanElemList list;
    ASSERT_TRUE(ride.Build(list, false, true));
    // The mark at 40 cuts the ride into 0 to 40 and 40 to 99, so item 1 starts at 1040 m and ends
    // at 1099 m.
    const VPlanElement& second = list.GetItem(1);
    EXPECT_EQ(second.absFirst, 1040.0);
    EXPECT_EQ(second.absLast, 1099.0);
    EXPECT_EQ(second.wayRange, VWaySection(VWayCoord(1, 40), VWayCoord(1, 99)));
    EXPECT_EQ(second.wayRange.rangeTag, 20);
    // -1 stands for no curve, because 0 is already a valid index: that of the first curve in the
    // list.
    EXPECT_EQ(second.curve, -1);
}

TEST(PlanElements, CurvesWholeOrSplitAndSideWaysByType)
{
    PlanElementRide ride;
    ride.AddCurve({10, 20, 30, 40, 50, 60});
    ride.AddSideway(70, 80, 1);
    // This side way leaves no trace in the list: the straight from 80 to 88 runs across its frames
    // 82 to 85.
    ride.AddSideway(82, 85, 3);
    ride.AddSideway(88, 99, 2);

    VPlanElemList whole;
    ASSERT_TRUE(ride.Build(whole, false, true)) << whole.GetStatus();
    // The side way of type 2 ends on the last frame, yet the list is still closed by a straight,
    // which then holds frame 99 alone.
    EXPECT_EQ(PlanElementShapeOf(whole), (PlanElementShape{{0, 0, 10},
                                                 {3, 10, 60},
                                                 {0, 60, 70},
                                                 {5, 70, 80},
                                                 {0, 80, 88},
                                                 {4, 88, 99},
                                                 {0, 99, 99}}));
    EXPECT_EQ(whole.GetItem(1).curve, 0);

    VPlanElemList split;
    ASSERT_TRUE(ride.Build(split, true, true)) << split.GetStatus();
    std::vector<int32_t> parts;
    // The one-frame straights between the parts are skipped here, so only the curve's own pieces
    // are compared. Each piece keeps the index of the curve it came from.
    for (const VPlanElement& e : split.GetItems())
        if (e.kind == 6 || e.kind == 7)
        {
            parts.push_back(e.kind);
            EXPECT_EQ(e.curve, 0);
        }
    // Six marks make five parts of alternating kind. The stretch from 30 to 40 is a transition,
    // kind 7, although both its marks hold 500.
    EXPECT_EQ(parts, (std::vector<int32_t>{7, 6, 7, 6, 7}));
    // Parts that meet get a straight of one frame between them.
    EXPECT_EQ(std::get<0>(PlanElementShapeOf(split)[2]), 0);
    // Item 0 is the straight up to frame 10 and item 1 the transition from 10 to 20, so item 2 is
    // the joint at frame 20.
    EXPECT_EQ(split.GetItem(2).first, 20u);
    EXPECT_EQ(split.GetItem(2).last, 20u);
}

// Side ways ahead of the curves, split straights between all of them: the
// list comes out in ride order, and every element carries the coordinates and
// way coordinates of its own end frames.
TEST(PlanElements, MixedElementsInRideOrderWithTheWayCoordinatesOfTheirEnds)
{
    PlanElementRide ride;
    ride.AddCurve({30, 40, 50, 60});
    ride.AddSideway(5, 12, 1);
    ride.AddSideway(70, 80, 2);
    // Each mark falls in a different gap between elements and cuts only that gap: 12 to 30 becomes
    // 12 to 20 and 20 to 30.
    for (uint64_t m : {20, 65, 90})
        ride.AddMark(m);

    VPlanElemList list;
    ASSERT_TRUE(ride.Build(list, true, true)) << list.GetStatus();
    EXPECT_EQ(PlanElementShapeOf(list), (PlanElementShape{{0, 0, 5},
                                                {5, 5, 12},
                                                {0, 12, 20},
                                                {0, 20, 30},
                                                {7, 30, 40},
                                                {0, 40, 40},
                                                {6, 40, 50},
                                                {0, 50, 50},
                                                {7, 50, 60},
                                                {0, 60, 65},
                                                {0, 65, 70},
                                                {4, 70, 80},
                                                {0, 80, 90},
                                                {0, 90, 99}}));
    // The coordinates are checked against each element's own frames, so an element that changed
    // place in the list without its coordinates would show up here.
    for (const VPlanElement& e : list.GetItems())
    {
        EXPECT_EQ(e.absFirst, ride.coords.GetItem(e.first)) << e.first;
        EXPECT_EQ(e.absLast, ride.coords.GetItem(e.last)) << e.first;
        EXPECT_EQ(e.wayRange, VWaySection(ride.aprinfo.GetRealCoord(e.absFirst),
                                          ride.aprinfo.GetRealCoord(e.absLast)))
            << e.first;
    }
}

TEST(PlanElements, OverlapsAndTheEndOfTheRideFailWithTheirText)
{
    {
        PlanElementRide ride;
        ride.AddCurve({10, 15, 35, 40});
        ride.AddSideway(30, 50, 1);
        ride.AddSideway(60, 70, 1);
        VPlanElemList list;
        EXPECT_FALSE(ride.Build(list, false, true));
        EXPECT_FALSE(list.IsLoaded());
        // The text names the end of the earlier element and the start of the later one: the curve
        // ends at 40 m, past the side way's start at 30 m.
        EXPECT_EQ(list.GetStatus(), L"Элементы плана пересекаются: кривая (конец 1 км 40 м) и "
                                    L"боковой путь (начало 1 км 30 м)");
        // What was added before the failure stays.
        EXPECT_EQ(PlanElementShapeOf(list), (PlanElementShape{{3, 10, 40}, {5, 30, 50}, {5, 60, 70},
                                                   {0, 0, 10}}));
    }
    {
        // The end frame past the last frame: reported, not read past.
        PlanElementRide ride(50);
        // With 50 frames the last is 49, so only the closing mark at 60 lies outside the ride.
        ride.AddCurve({10, 20, 40, 60});
        VPlanElemList list;
        EXPECT_FALSE(ride.Build(list, false, true));
        EXPECT_FALSE(list.IsLoaded());
        EXPECT_EQ(list.GetStatus(), L"Элемент плана пересекается с концом пути");
    }
    {
        // Nothing to build on.
        PlanElementRide ride;
        ride.aprinfo.isLoaded = false;
        VPlanElemList list;
        EXPECT_FALSE(ride.Build(list, false, true));
        EXPECT_EQ(list.GetStatus(), L"Необходимый параметр не загружен");
        // Unlike the overlap, this failure comes before any element is added.
        EXPECT_EQ(list.GetCount(), 0u);
    }
}

TEST(PlanElements, QueriesAnswerFromTheFirstElementHoldingTheCoordinate)
{
    PlanElementRide ride;
    ride.AddCurve({10, 12, 18, 20});
    ride.AddSideway(20, 30, 2);
    ride.AddCurve({50, 52, 58, 99});
    VPlanElemList list;
    ASSERT_TRUE(ride.Build(list, false, true)) << list.GetStatus();
    EXPECT_EQ(PlanElementShapeOf(list), (PlanElementShape{{0, 0, 10},
                                                {3, 10, 20},
                                                {0, 20, 20},
                                                {4, 20, 30},
                                                {0, 30, 50},
                                                {3, 50, 99},
                                                {0, 99, 99}}));

    struct Case
    {
        double x;
        bool curve, side;
    };
    // Shared frames decide the edge cases. 1010 m belongs to the straight 0 to 10 first, so it is
    // not on the curve; 1020 m belongs to the curve before the side way; 1099 m to the curve
    // before the closing straight. 1200 m lies past the ride and matches nothing.
    for (const Case& c : {Case{1005, false, false}, Case{1010, false, false},
                          Case{1015, true, false}, Case{1020, true, false},
                          Case{1025, false, true}, Case{1040, false, false},
                          Case{1099, true, false}, Case{1200, false, false}})
    {
        EXPECT_EQ(list.IsOnCurve(c.x), c.curve) << c.x;
        EXPECT_EQ(list.IsOnSideElement(c.x), c.side) << c.x;
    }

    struct Span
    {
        VInterval interval;
        bool curve, side;
    };
    // An interval is not limited to the first element it meets: 1005 to 1010 begins on a straight
    // and only touches the curve at 1010 m, yet counts as meeting it. 1028 to 1035 meets the side
    // way through its last frames, up to 1030 m.
    for (const Span& s : {Span{VInterval(1000, 1009), false, false},
                          Span{VInterval(1005, 1010, true, false), true, false},
                          Span{VInterval(1031, 1049), false, false},
                          Span{VInterval(1028, 1035), false, true},
                          Span{VInterval(1060, 1070), true, false}})
    {
        EXPECT_EQ(list.IntersectsCurve(s.interval), s.curve) << s.interval.begin;
        EXPECT_EQ(list.IntersectsSideElement(s.interval), s.side) << s.interval.begin;
    }
}

TEST(PlanElements, KindNames)
{
    // Kinds 0 to 7 each have a name; the values just outside, -1 and 8, both fall back to the text
    // for an unknown type.
    const std::vector<std::pair<int32_t, std::wstring>> names = {
        {0, L"прямая"},          {1, L"неполная прямая"},   {2, L"сложная прямая"},
        {3, L"кривая"},          {4, L"неполная кривая"},   {5, L"боковой путь"},
        {6, L"круговая кривая"}, {7, L"переходная кривая"}, {8, L"неизвестный тип"},
        {-1, L"неизвестный тип"}};
    for (const auto& [kind, name] : names)
        EXPECT_EQ(GetPlanElementKindName(kind), name) << kind;
}
