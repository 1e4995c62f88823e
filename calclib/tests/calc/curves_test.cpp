// The curve record (marks, checks, values, limits, copies) and the curve
// list (lookups, editing, copy between coordinates).
#include "calclib/calc/curves.h"

#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Bound at namespace scope, so Profile() is called during static initialisation, before the test
// bodies run.
const std::filesystem::path& curvesProfile = testprofile::Profile();

// Builds a curve from (frame, value) pairs and gives it plan marks only. Tests that need level
// marks add them with AddLevel or use Both.
VCurve Plan(const std::vector<std::pair<uint64_t, double>>& marks, bool model = false)
{
    VCurve c(model);
    for (const auto& [frame, value] : marks)
        c.AddPlanMark(frame, value);
    return c;
}

// Changes the curve in place, so it also works on an element of GetItems() that already sits in a
// list.
void AddLevel(VCurve& c, const std::vector<std::pair<uint64_t, double>>& marks)
{
    for (const auto& [frame, value] : marks)
        c.AddLevelMark(frame, value);
}

// Plan and level marks on frames 10, 20, ... with the given values.
VCurve Both(const std::vector<double>& plan, const std::vector<double>& level)
{
    VCurve c;
    // The index starts at 0 but frames start at 10, so four values land on frames 10, 20, 30 and
    // 40. The two loops are independent: an empty or shorter level list is allowed and leaves the
    // curve with fewer level marks.
    for (size_t i = 0; i < plan.size(); ++i)
        c.AddPlanMark(10 * (i + 1), plan[i]);
    for (size_t i = 0; i < level.size(); ++i)
        c.AddLevelMark(10 * (i + 1), level[i]);
    return c;
}

// n frames, frame i at coordinate step * i.
void Coords(VAbsCoordData& coords, uint64_t n, double step = 1)
{
    coords.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        coords.GetItem(i) = step * static_cast<double>(i);
    // The value and radius getters give only their fallbacks for coordinates that are not loaded,
    // so the series must be flagged before a curve reads it.
    coords.SetLoaded(true);
}

// Works on the process-wide options object, so the chosen instruction stays in force after the
// calling test ends. Call it before constructing the curve whose instruction is to be examined.
void DetectOptions(const wchar_t* instruction)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // Defaults go first, so that the INSTRUCTION value set last is the one that stands.
    options.SetDefaults();
    options.SetInitialized(true);
    options.SetValue(L"INSTRUCTION", instruction);
}
} // namespace

// Feeds one value list to both plan and level, so a single table drives both validators. The count
// must be zero or an even number from four up: two and five marks fail. With the argument true,
// neighbouring marks may not have opposite signs either.
TEST(CurveRecord, MarkSequencesAndSides)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        bool valid;
        // Expected result when the argument is true. It differs from valid only in the last row,
        // where 20 is followed directly by -20; in the row above, a 0 between them makes the
        // change of side acceptable.
        bool validWithSides;
    };
    const Case cases[] = {
        {"none", {}, true, true},
        {"two", {0, 0}, false, false},
        {"five", {0, 1, 1, 1, 0}, false, false},
        {"four", {0, 100, 100, 0}, true, true},
        {"+20, 0, -20", {20, 0, -20, 0}, true, true},
        {"+20 beside -20", {0, 20, -20, 0}, true, false},
    };
    for (const Case& c : cases)
    {
        const VCurve curve = Both(c.values, c.values);
        EXPECT_EQ(curve.IsPlanMarkupValid(false), c.valid) << c.name;
        EXPECT_EQ(curve.IsPlanMarkupValid(true), c.validWithSides) << c.name;
        EXPECT_EQ(curve.IsLevelMarkupValid(true), c.validWithSides) << c.name;
    }
    // A second mark on a frame changes nothing.
    VCurve once = Plan({{10, 1}});
    once.AddPlanMark(10, 2);
    // ASSERT rather than EXPECT, because the next line indexes the first mark.
    ASSERT_EQ(once.GetPlanMarks().size(), 1u);
    EXPECT_EQ(once.GetPlanMarks()[0].value, 1);
}

// IsValid compares the two mark lists with each other, on top of what the separate markup checks
// see. With no marks at all it is false, although both markup checks accept an empty list.
TEST(CurveRecord, ValidityOfPlanAgainstLevel)
{
    struct Case
    {
        const char* name;
        std::vector<double> plan, level;
        bool valid;
    };
    // Inner levels pass at 150 and fail at 151, while the 200 on an end mark is accepted. Against
    // plan 0 the sign still matters: 5 passes and -5 fails. In the row with differing counts, four
    // and six marks are each a valid count alone, so the mismatch itself is what fails.
    const Case cases[] = {
        {"inner level 150", {0, 100, 100, 0}, {0, 150, 150, 0}, true},
        {"inner level 151", {0, 100, 100, 0}, {0, 151, 151, 0}, false},
        {"level 0 against a left plan", {0, -100, -100, 0}, {0, 0, 0, 0}, true},
        {"level 0 against plan 0", {0, 0, 0, 0}, {0, 0, 0, 0}, true},
        {"-5 against plan 0", {0, 0, 0, 0}, {0, -5, -5, 0}, false},
        {"+5 against plan 0", {0, 0, 0, 0}, {0, 5, 5, 0}, true},
        {"level against the other side", {0, 100, 100, 0}, {0, -20, -20, 0}, false},
        {"end levels are not judged", {0, 100, 100, 0}, {200, 20, 20, 0}, true},
        {"counts differ", {0, 100, 100, 0}, {0, 20, 20, 20, 20, 0}, false},
        {"no marks", {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Both(c.plan, c.level).IsValid(true), c.valid) << c.name;
}

TEST(CurveRecord, ValuesRadiusAndSideAlongTheCurve)
{
    VAbsCoordData coords;
    // A step of 2 separates coordinates from frame numbers, so interpolating by frame instead of
    // by coordinate would give other values.
    Coords(coords, 100, 2);
    // Frames 20 and 30 share one coordinate.
    for (uint64_t i = 21; i <= 30; ++i)
        coords.GetItem(i) = 40;
    // The plan marks at frames 10, 20, 30 and 40 lie at coordinates 20, 40, 40 and 80. The second
    // and third coincide, which leaves a piece of zero length to interpolate over.
    const VCurve curve = Both({0, 100, 200, 0}, {0, 50, 50, 0});
    struct Case
    {
        uint64_t frame;
        double plan, radius;
    };
    // The radius here is 50000 divided by the larger plan value of the piece, or 50000 where that
    // value is 0. Frame 35 lies at 70, so (70 - 40) / (80 - 40) = 0.75 of the way down from 200,
    // which leaves 50; its radius is 50000 / 200 = 250. Counting frames would give 100 instead of
    // 50. Frame 10 starts a transition to 100 but counts as the mark itself, hence 50000.
    const Case cases[] = {
        {5, 0, 50000},    // before the first mark: its value
        {10, 0, 50000},   // on it
        {15, 50, 500},    // halfway on the transition; the larger end decides the radius
        {25, 150, 250},   // two marks on one coordinate: the mean
        {35, 50, 250},    // three quarters back to 0 from 200 (by coordinate)
        {40, 0, 50000},   // the last mark
        {60, 0, 50000},   // after it
        {100, 0, 50000},  // beyond the coordinates
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(curve.GetPlanValue(c.frame, coords), c.plan) << c.frame;
        EXPECT_DOUBLE_EQ(curve.GetRadius(c.frame, coords), c.radius) << c.frame;
    }
    EXPECT_DOUBLE_EQ(curve.GetLevelValue(15, coords), 25);
    // The side is the sign of the plan values: 1, -1, or 0 for a curve without marks.
    EXPECT_EQ(curve.GetSide(), 1);
    EXPECT_EQ(Both({0, -5, -5, 0}, {}).GetSide(), -1);
    EXPECT_EQ(VCurve().GetSide(), 0);

    // Three marks, or coordinates not loaded, give nothing.
    const VCurve three = Both({0, 100, 0}, {});
    // Frame 15 lies halfway between marks of 0 and 100, yet the result is 0 and not 50, because an
    // odd number of marks is not evaluated.
    EXPECT_EQ(three.GetPlanValue(15, coords), 0);
    EXPECT_EQ(three.GetRadius(15, coords), 50000);
    VAbsCoordData unloaded;
    EXPECT_EQ(curve.GetPlanValue(15, unloaded), 0);
    EXPECT_EQ(curve.GetRadius(15, unloaded), 50000);
}

// GetElementMarkIndex returns positions in the plan mark list. For element e the circular part
// runs from mark 2e + 1 (which = 1) to mark 2e + 2 (which = 2); which = 0 and 3 are the outer ends
// of the transitions belonging to it.
TEST(CurveRecord, ElementMarkIndices)
{
    struct Case
    {
        std::vector<double> plan;
        // Counts circular parts from 0; -1 stands for the curve as a whole and gives its first two
        // and last two marks.
        int32_t element;
        std::vector<size_t> marks; // which = 0, 1, 2, 3
    };
    // In 0, 100, 100, 200, 200, 0 the transition between marks 2 and 3 goes to the 200 element.
    // Element 0 therefore has no exit transition and its outer end falls back to mark 2, while
    // element 1 starts at mark 2. With 200 before 100 it is the reverse: element 1 starts at mark
    // 3, both for which = 0 and for which = 1.
    const Case cases[] = {
        {{0, 100, 100, 0}, 0, {0, 1, 2, 3}},
        {{0, 100, 100, 0}, -1, {0, 1, 2, 3}},
        {{0, 100, 100, 200, 200, 0}, -1, {0, 1, 4, 5}},
        // The connecting transition belongs to the element with the larger
        // curvature.
        {{0, 100, 100, 200, 200, 0}, 0, {0, 1, 2, 2}},
        {{0, 100, 100, 200, 200, 0}, 1, {2, 3, 4, 5}},
        {{0, 200, 200, 100, 100, 0}, 0, {0, 1, 2, 3}},
        {{0, 200, 200, 100, 100, 0}, 1, {3, 3, 4, 5}},
        {{0, 100, 100, 200, 200, 300, 300, 0}, 1, {2, 3, 4, 4}},
        {{0, 100, 100, 200, 200, 300, 300, 0}, 2, {4, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        const VCurve curve = Both(c.plan, {});
        for (int32_t which = 0; which < 4; ++which)
            EXPECT_EQ(curve.GetElementMarkIndex(c.element, which), c.marks[static_cast<size_t>(which)])
                << c.plan.size() << " marks, element " << c.element << ", which " << which;
        // A which outside 0 to 3 gives 0 and does not throw, so the result looks like a real first
        // mark.
        EXPECT_EQ(curve.GetElementMarkIndex(c.element, 7), 0u);
    }
    // An element past the marks reads a mark that is not there.
    EXPECT_THROW(Both({0, 100, 100, 200, 200, 0}, {}).GetElementMarkIndex(3, 0), std::out_of_range);
    // Without marks every frame is inside.
    for (uint64_t frame : {0, 5, 1000})
        EXPECT_EQ(VCurve().ComparePlanPosition(frame), 0);
    // The span is 10 to 40 with both ends included: -1 is before it, 1 after it.
    const VCurve curve = Both({0, 1, 1, 0}, {});
    EXPECT_EQ(curve.ComparePlanPosition(9), -1);
    EXPECT_EQ(curve.ComparePlanPosition(10), 0);
    EXPECT_EQ(curve.ComparePlanPosition(40), 0);
    EXPECT_EQ(curve.ComparePlanPosition(41), 1);
}

// The copy constructor and the assignment differ on purpose-relevant state: both carry marks,
// status, comment, speeds and the model flag, but only the copy takes the instruction of its
// source. A copy starts with empty histories, whereas assignment leaves the histories and traits
// of the target alone.
TEST(CurveRecord, CopyCarriesTheRecordAssignmentKeepsTheTarget)
{
    DetectOptions(L"ЦП-617");
    VCurve source(true);
    EXPECT_EQ(source.GetInstruction(), 3);
    EXPECT_FALSE(source.GetPlanTraits().IsScaled());
    EXPECT_EQ(source.GetSpeeds().GetSpeed(0).value, 100);
    EXPECT_EQ(source.GetSpeeds().GetSpeed(1).value, 80);
    EXPECT_EQ(source.GetSpeeds().GetSpeed(3).value, 60);
    source.SetStatus(2);
    source.SetComment(L"кривая");
    source.SetSpeeds(VSpeeds(140, 90));
    source.AddPlanMark(5, 10);
    source.AddLevelMark(6, 20);
    // One entry in each history, so that a copy or an assignment that took them over would show.
    source.GetPlanHistory().push_back({{1, 1}});
    source.GetLevelHistory().push_back({{2, 2}});

    VCurve copy(source);
    EXPECT_EQ(copy.GetStatus(), 2);
    EXPECT_EQ(copy.GetComment(), L"кривая");
    EXPECT_TRUE(copy.GetSpeeds() == VSpeeds(140, 90));
    EXPECT_TRUE(copy.IsModel());
    EXPECT_EQ(copy.GetInstruction(), 3);
    EXPECT_EQ(copy.GetPlanMarks().size(), 1u);
    EXPECT_EQ(copy.GetLevelMarks().size(), 1u);
    EXPECT_TRUE(copy.GetPlanHistory().empty());
    EXPECT_TRUE(copy.GetLevelHistory().empty());
    // The source is not scaled, so this shows that the copy does not take over the traits of its
    // source.
    EXPECT_TRUE(copy.GetPlanTraits().IsScaled());

    // Switched before the target is constructed, so source and target have different instructions,
    // 3 and 2, and a copied one would be noticed.
    DetectOptions(L"ЦДИ-436/р");
    VCurve target;
    // An empty entry, while the source has an entry with one mark. Both histories have size 1, so
    // the later check that the entry is empty is what tells them apart.
    target.GetPlanHistory().push_back({});
    target = source;
    EXPECT_EQ(target.GetStatus(), 2);
    EXPECT_EQ(target.GetComment(), L"кривая");
    EXPECT_TRUE(target.GetSpeeds() == VSpeeds(140, 90));
    EXPECT_TRUE(target.IsModel());
    EXPECT_EQ(target.GetPlanMarks()[0].index, 5u);
    EXPECT_EQ(target.GetInstruction(), 2) << "its own instruction";
    EXPECT_EQ(target.GetPlanHistory().size(), 1u) << "its own history";
    EXPECT_TRUE(target.GetPlanHistory()[0].empty());
    EXPECT_TRUE(target.GetLevelHistory().empty());
    EXPECT_FALSE(target.GetPlanTraits().IsScaled()) << "its own traits";
}

// The bounds come from the curves next to the current one: the last mark of the previous curve and
// the first mark of the next. Where there is no such curve, or it has no marks of that kind, the
// minimum is 0 and the maximum is the argument.
TEST(CurveList, NeighbourBoundsOfTheCurrentCurve)
{
    VCurveList list;
    list.AddItem(Plan({{10, 0}, {20, 1}, {30, 1}, {40, 0}}));
    list.AddItem(Plan({{100, 0}, {120, 1}, {130, 1}, {140, 0}}));
    list.AddItem(Plan({{200, 0}, {220, 1}, {230, 1}, {240, 0}}));
    // Only the first curve gets level marks, at 12 and 38 instead of its plan ends 10 and 40, so a
    // mix-up of plan and level would show.
    AddLevel(list.GetItems()[0], {{12, 0}, {38, 0}});
    struct Case
    {
        int64_t current;
        uint64_t planMin, planMax, levelMin, levelMax;
    };
    // An index outside the list has no neighbours at all: 3 does not take the curve at 2 as its
    // previous one, and -1 does not take the curve at 0 as its next.
    const Case cases[] = {
        {0, 0, 100, 0, 999},    // the first; the next has no level marks
        {1, 40, 200, 38, 999},  // between the two
        {2, 140, 999, 0, 999},  // the last
        {3, 0, 999, 0, 999},    // beyond the list
        {-1, 0, 999, 0, 999},   // none
    };
    for (const Case& c : cases)
    {
        list.SetCurrentIndex(c.current);
        EXPECT_EQ(list.GetPlanMarkMin(), c.planMin) << c.current;
        EXPECT_EQ(list.GetPlanMarkMax(999), c.planMax) << c.current;
        EXPECT_EQ(list.GetLevelMarkMin(), c.levelMin) << c.current;
        EXPECT_EQ(list.GetLevelMarkMax(999), c.levelMax) << c.current;
    }
}

// A lookup tries the curve found last and then scans from number 0. The curves overlap on frames
// 30 to 50, so the answers there depend on the calls before them, and the order of these lines
// matters.
TEST(CurveList, LookupsTakeTheLowerNumberUnlessCached)
{
    VAbsCoordData coords;
    Coords(coords, 200);
    VCurveList list;
    list.AddItem(Plan({{10, 0}, {20, 100}, {40, 100}, {50, 0}}));
    list.AddItem(Plan({{30, 0}, {40, -250}, {70, -250}, {80, 0}}));

    // Nothing found yet, so the scan returns curve 0. Frame 60 then moves the cache to curve 1,
    // which also covers 45 and is returned for it next time.
    EXPECT_EQ(list.FindPlanCurve(45), 0);
    EXPECT_EQ(list.FindPlanCurve(60), 1);
    EXPECT_EQ(list.FindPlanCurve(45), 1) << "the cached curve still covers it";
    EXPECT_EQ(list.FindPlanCurve(150), -1);
    EXPECT_EQ(list.FindPlanCurve(35), 1) << "a miss leaves the cache";
    EXPECT_EQ(list.FindPlanCurve(15), 0);

    EXPECT_EQ(list.GetSide(15), 1);
    EXPECT_EQ(list.GetSide(75), -1);
    EXPECT_EQ(list.GetSide(150), 0);
    EXPECT_DOUBLE_EQ(list.GetRadius(25, coords), 500);
    // The list gives 0 here, unlike a single curve, which gives 50000 beyond its marks.
    EXPECT_EQ(list.GetRadius(150, coords), 0) << "outside every curve";
    // The level lookup has its own cache and its own marks.
    AddLevel(list.GetItems()[0], {{10, 0}, {20, 80}, {40, 80}, {50, 0}});
    AddLevel(list.GetItems()[1], {{30, 0}, {40, -60}, {70, -60}, {80, 0}});
    // Frame 15 is halfway up to 80, hence 40. The lookup of frame 60 leaves curve 1 in the level
    // cache, which is why FindCurve(45) then returns 1 and not 0.
    EXPECT_DOUBLE_EQ(list.GetLevel(15, coords), 40);
    EXPECT_DOUBLE_EQ(list.GetLevel(60, coords), -60);
    EXPECT_EQ(list.FindCurve(45), 1);
    EXPECT_EQ(list.GetLevel(150, coords), 0);

    // A curve without plan marks captures every frame the scan reaches.
    list.Clear();
    list.AddItem(Plan({{10, 0}, {20, 100}, {40, 100}, {50, 0}}));
    list.AddItem(VCurve());
    list.AddItem(Plan({{60, 0}, {65, 100}, {70, 100}, {80, 0}}));
    // The scan stops at the empty curve 1 and does not reach curve 2, although that one covers 75.
    // The cached curve 1 then also wins for frame 15, which curve 0 covers.
    EXPECT_EQ(list.FindPlanCurve(75), 1);
    EXPECT_EQ(list.FindPlanCurve(5), 1);
    EXPECT_EQ(list.FindPlanCurve(15), 1) << "cached";
}

// Being inside the current curve is decisive: the answer is false even where another curve
// overlaps it. Elsewhere the frame is tested against the spans of the other curves, ends included.
TEST(CurveList, OtherCurveTestSkipsTheCurrentCurve)
{
    VCurveList list;
    list.AddItem(Plan({{10, 0}, {20, 100}, {40, 100}, {50, 0}}));
    list.AddItem(Plan({{30, 0}, {40, 100}, {70, 100}, {80, 0}}));
    list.AddItem(Plan({{100, 0}, {110, 100}, {120, 100}, {130, 0}}));
    list.SetCurrentIndex(1);
    EXPECT_FALSE(list.IsInPlanSpan(40)) << "inside the current curve, though curve 0 covers it";
    EXPECT_TRUE(list.IsInPlanSpan(15));
    EXPECT_TRUE(list.IsInPlanSpan(130));
    EXPECT_FALSE(list.IsInPlanSpan(90));
    EXPECT_FALSE(list.IsInPlanSpan(5));
    EXPECT_FALSE(list.IsInPlanSpan(131));
    // With no current curve nothing is exempt, so frame 40 now counts as covered.
    list.SetCurrentIndex(-1);
    EXPECT_TRUE(list.IsInPlanSpan(40));
}

TEST(CurveList, EraseKeepsTheCurrentCurveAndDropsTheCaches)
{
    VCurveList list;
    for (uint64_t first : {10, 100, 200, 300})
        list.AddItem(Plan({{first, 0}, {first + 10, 1}, {first + 20, 1}, {first + 30, 0}}));
    list.SetCurrentIndex(2);
    // These two lookups fill the plan and level caches before the first erase. A plan cache still
    // at 3 would point past the three curves that remain.
    EXPECT_EQ(list.FindPlanCurve(315), 3);
    EXPECT_EQ(list.FindCurve(5), 0) << "no level marks: the first curve";

    // Erasing below the current curve shifts its index from 2 to 1. Erasing above it leaves the
    // index alone, and erasing the curve itself resets it to -1.
    list.Erase(0);
    EXPECT_EQ(list.GetCurrentIndex(), 1) << "still the curve at 200";
    EXPECT_EQ(list.GetItem(1).GetPlanMarks()[0].index, 200u);
    EXPECT_EQ(list.FindPlanCurve(315), 2);
    list.Erase(2);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    list.Erase(1);
    EXPECT_EQ(list.GetCurrentIndex(), -1) << "the current curve is gone";
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.FindPlanCurve(315), -1);
    // One curve is left, so index 1 equals the count and is already out of range.
    EXPECT_THROW(list.Erase(1), std::out_of_range);

    // Histories move with their record.
    VCurveList kept;
    kept.AddItem(Plan({{10, 0}, {20, 1}, {30, 1}, {40, 0}}));
    kept.AddItem(Plan({{50, 0}, {60, 1}, {70, 1}, {80, 0}}));
    // Copy construction drops histories, so closing the gap in the list must not go through plain
    // copies. The frame 55 identifies the entry afterwards.
    kept.GetItems()[1].GetPlanHistory().push_back({{55, 0}});
    kept.Erase(0);
    ASSERT_EQ(kept.GetItems()[0].GetPlanHistory().size(), 1u);
    EXPECT_EQ(kept.GetItems()[0].GetPlanHistory()[0][0].index, 55u);
}

TEST(CurveList, BackupRestoreAndClosingTheCurrentCurve)
{
    VCurveList list;
    list.AddItem(Plan({{10, 0}, {20, 1}, {30, 1}, {40, 0}}));
    list.SaveBackup();
    // Edits the live curve after the backup; the restored curve must have four marks again, so the
    // backup may not share marks with the list.
    list.GetItems()[0].AddPlanMark(50, 0);
    list.AddItem(Plan({{100, 0}, {110, 1}, {120, 1}, {130, 0}}));
    // Puts curve 1 into the cache. After the restore only curve 0 exists, so the same lookup must
    // not use that number.
    EXPECT_EQ(list.FindPlanCurve(115), 1);
    list.RestoreBackup();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetItem(0).GetPlanMarks().size(), 4u);
    EXPECT_EQ(list.FindPlanCurve(115), -1);

    list.SetCurrentIndex(0);
    list.GetItems()[0].AddPlanMark(5, 0); // five marks: not closed
    list.CloseCurrentIfValid();
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    // Six marks make the plan markup valid and the curve is closed, which sets the current index
    // to -1. That it has no level marks does not keep it open.
    list.GetItems()[0].AddPlanMark(45, 0);
    list.CloseCurrentIfValid();
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    list.SetCurrentIndex(4);
    list.CloseCurrentIfValid();
    EXPECT_EQ(list.GetCurrentIndex(), 4) << "beyond the list: left alone";
    list.Clear();
    list.SetCurrentIndex(4);
    list.CloseCurrentIfValid();
    EXPECT_EQ(list.GetCurrentIndex(), -1) << "an empty list";
}

// Each mark is moved by coordinate: its frame is looked up in the first series and the matching
// frame in the second. One mark without a match drops the entire curve, and the remaining curves
// close up in their old order.
TEST(CurveList, CopyBetweenCoordinatesDropsUnmappableCurves)
{
    VAbsCoordData from, to;
    Coords(from, 10);
    Coords(to, 10);
    // The target starts 2 lower, so source frame f maps to f + 2: frame 1 at 101 becomes 3, and
    // frame 3 at 103 becomes 5. The target ends at 107, so source frames 8 and 9 have no match.
    for (size_t i = 0; i < 10; ++i)
    {
        from.GetItem(i) = 100.0 + static_cast<double>(i);
        to.GetItem(i) = 98.0 + static_cast<double>(i);
    }
    VCurveList source, target;
    VCurve kept(true);
    kept.AddPlanMark(1, 5);
    kept.AddLevelMark(3, 7);
    kept.SetStatus(2);
    kept.SetComment(L"оставлена");
    kept.SetSpeeds(VSpeeds(60, 50));
    VCurve dropped;
    // This plan mark would map to frame 4; the level mark alone is what rules the curve out.
    dropped.AddPlanMark(2, 1);
    dropped.AddLevelMark(9, 8); // 109 lies past the target's 107
    VCurve last;
    last.AddPlanMark(0, 3); // 100 maps to frame 2
    source.AddItem(kept);
    source.AddItem(dropped);
    source.AddItem(last);
    // Gives the target a curve, a current index and a status, so that the checks below can see
    // them replaced or reset.
    target.AddItem(Plan({{0, 0}}));
    target.SetCurrentIndex(0);
    target.SetStatus(L"что-то");

    target.CopyFrom(source, from, to);
    ASSERT_EQ(target.GetCount(), 2u);
    const VCurve& moved = target.GetItem(0);
    EXPECT_TRUE(moved.IsModel());
    EXPECT_EQ(moved.GetStatus(), 2);
    EXPECT_EQ(moved.GetComment(), L"оставлена");
    EXPECT_TRUE(moved.GetSpeeds() == VSpeeds(60, 50));
    EXPECT_TRUE(moved.GetPlanTraits().IsScaled());
    EXPECT_EQ(moved.GetPlanMarks()[0].index, 3u);
    EXPECT_EQ(moved.GetPlanMarks()[0].value, 5);
    EXPECT_EQ(moved.GetLevelMarks()[0].index, 5u);
    EXPECT_EQ(target.GetItem(1).GetPlanMarks()[0].index, 2u);
    EXPECT_TRUE(target.IsLoaded());
    EXPECT_EQ(target.GetStatus(), L"");
    EXPECT_EQ(target.GetCurrentIndex(), -1);

    // One coordinate series on both sides keeps the frames that exist.
    VCurveList same;
    same.CopyFrom(source, from, from);
    ASSERT_EQ(same.GetCount(), 3u);
    EXPECT_EQ(same.GetItem(1).GetLevelMarks()[0].index, 9u);
    // A list copied into itself.
    same.CopyFrom(same, from, to);
    // The list is both source and target, so its curves must be read before they are cleared;
    // otherwise the count would be 0 and not 2.
    EXPECT_EQ(same.GetCount(), 2u);
}

TEST(CurveRecord, MarkLimitsKeepThePieceLengthsAndWalkOverFreeFrames)
{
    VDataSet ds;
    // At 1 m per frame, lengths in metres and frame differences are the same number. The last
    // frame is 999.
    Coords(ds.absCoord, 1000);
    // Must be a reference to the list held by ds: the limit methods receive only ds and find the
    // neighbours and the current index through it.
    VCurveList& list = ds.GetCurveList(22);
    list.AddItem(Plan({{50, 0}, {60, 1}, {80, 1}, {90, 0}}));
    list.AddItem(Plan({{100, 0}, {120, 1}, {180, 1}, {200, 0}}));
    list.AddItem(Plan({{300, 0}, {320, 1}, {380, 1}, {400, 0}}));
    for (VCurve& c : list.GetItems())
        AddLevel(c, {{c.GetPlanMarks().front().index, 0}, {c.GetPlanMarks().back().index, 0}});
    list.SetCurrentIndex(1);
    const VCurve& curve = list.GetItem(1);
    // Transitions and circular parts keep 5 m each.
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 1), 105u);
    // Each limit is 5 away from the neighbouring mark of the same curve: 120 + 5 = 125 and 180 + 5
    // = 185 downwards, 120 - 5 = 115, 180 - 5 = 175 and 200 - 5 = 195 upwards.
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 2), 125u);
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 3), 185u);
    EXPECT_EQ(curve.GetPlanMarkMaxIndex(ds, 0), 115u);
    EXPECT_EQ(curve.GetPlanMarkMaxIndex(ds, 1), 175u);
    EXPECT_EQ(curve.GetPlanMarkMaxIndex(ds, 2), 195u);
    // The ends walk to the neighbours.
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 0), 91u);
    // The next curve starts at 300, so 299 is the last free frame; the previous one ends at 90,
    // which gives 91 above.
    EXPECT_EQ(curve.GetPlanMarkMaxIndex(ds, 3), 299u);
    EXPECT_EQ(curve.GetLevelMarkMaxIndex(ds, 1), 299u);
    // The last curve walks to the last frame; a mark there stays.
    list.SetCurrentIndex(2);
    EXPECT_EQ(list.GetItem(2).GetPlanMarkMaxIndex(ds, 3), 999u);
    // Becomes mark 4, the new end of the curve, with no frame left to walk to.
    list.GetItems()[2].AddPlanMark(999, 0);
    EXPECT_EQ(list.GetItem(2).GetPlanMarkMaxIndex(ds, 4), 999u);
    // A limit beyond the ride is clamped to it.
    EXPECT_EQ(Plan({{990, 0}, {996, 1}, {998, 1}}).GetPlanMarkMinIndex(ds, 2), 999u);
}

// Tuning values are read once per process: checked in a child of its own.
TEST(CurveRecord, CircularLengthFromTheDebugFile)
{
    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "MIN_LENGTH_CIRC=20\n");
    // EXPECT lets the test go on after a failure, so the temporary folder is still removed.
    EXPECT_EQ(testprofile::RunChildTest("CurveRecordChild.DISABLED_CircularLength", root), 0);
    std::filesystem::remove_all(root);
}

// GoogleTest skips names starting with DISABLED_ in a normal run, so this body is left to the
// parent test, which supplies the profile it depends on.
TEST(CurveRecordChild, DISABLED_CircularLength)
{
    VDataSet ds;
    Coords(ds.absCoord, 1000);
    const VCurve curve = Plan({{100, 0}, {120, 1}, {180, 1}, {200, 0}});
    // The circular part now keeps 20: 120 + 20 = 140 and 180 - 20 = 160. The curve is not in a
    // list of ds, which is enough here because inner marks are limited by their own neighbours.
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 2), 140u);
    EXPECT_EQ(curve.GetPlanMarkMaxIndex(ds, 1), 160u);
    EXPECT_EQ(curve.GetPlanMarkMinIndex(ds, 1), 105u) << "transitions keep 5 m";
    // An exit code of 0 does not prove that this body ran, since GoogleTest by default also
    // returns 0 when a filter matches no test.
    testprofile::MarkChildRan();
}
