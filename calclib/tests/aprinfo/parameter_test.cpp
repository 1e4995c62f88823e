/*
 * Checks VAprinfoParameter, the ordered list of records behind the way's data: finding the record
 * at a point, selecting records or labels in a range, filtering by a predicate, index errors and
 * copying. Records cover [base, end) for a point search, and a range takes those that truly
 * overlap it, while labels count on both bounds. Selections return new lists in the order of
 * adding, and clipping changes only these.
 */
#include "calclib/aprinfo/parameter.h"
#include "calclib/aprinfo/predicates.h"
#include "calclib/tests/aprinfo/samples.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using aprsample::Coded;

namespace
{

// Any record type with base and end will do. The ranges are added as given, neither sorted nor
// checked, so a test can also build disordered lists.
template <class T = VAprinfoIndexRecord>
VAprinfoParameter<T> Sections(std::initializer_list<std::pair<double, double>> ranges)
{
    VAprinfoParameter<T> list;
    for (auto [b, e] : ranges)
    {
        T r;
        r.base = b;
        r.end = e;
        list.Add(r);
    }
    return list;
}

} // namespace

TEST(AprinfoParameter, FindItemCoversFromBaseUpToEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto contiguous = Sections({{0, 100}, {100, 200}});
    const auto gap = Sections({{0, 100}, {150, 200}});
    const VAprinfoParameter<VAprinfoIndexRecord> empty;
    struct Case
    {
        const VAprinfoParameter<VAprinfoIndexRecord>* list;
        double x;
        size_t expected;
    } cases[] = {
        {&contiguous, 0, 0},
        {&contiguous, 99.999, 0},
        {&contiguous, 100, 1}, // the later record wins at a shared boundary
        {&contiguous, 199.5, 1},
        {&contiguous, 200, BAD_INDEX},
        {&contiguous, -0.5, BAD_INDEX},
        {&contiguous, nan, BAD_INDEX},
        {&gap, 120, BAD_INDEX},
        {&gap, 150, 1},
        {&gap, 100, BAD_INDEX},
        {&empty, 0, BAD_INDEX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.list->FindItem(c.x), c.expected) << "x = " << c.x;
}

TEST(AprinfoParameter, FindItemOnLongOrderedList)
{
    VAprinfoParameter<VAprinfoIndexRecord> list;
    // Each third record is 5 long and leaves a hole before the next. For i = 3 the record is [30,
    // 35), so 32.5 is found and 37.5 is not; for i = 4, [40, 50), both points are found.
    for (int i = 0; i < 1000; ++i)
        list.Add(Coded(i * 10.0, i * 10.0 + (i % 3 == 0 ? 5.0 : 10.0), i));
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(list.FindItem(i * 10.0 + 2.5), static_cast<size_t>(i));
        EXPECT_EQ(list.FindItem(i * 10.0 + 7.5), i % 3 == 0 ? BAD_INDEX : static_cast<size_t>(i));
    }
}

// Records the loader never makes still get an answer, and no fault.
TEST(AprinfoParameter, UnorderedOverlappingAndEmptyRecordsAreKeptAndSearchable)
{
    auto list = Sections({{300, 400}, {0, 100}, {50, 250}, {120, 120}, {500, 450}});
    ASSERT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(list.GetItem(3).base, 120);
    EXPECT_EQ(list.GetItem(4).end, 450);
    for (double x : {-10.0, 0.0, 60.0, 120.0, 260.0, 350.0, 460.0, 1e9})
    {
        size_t i = list.FindItem(x);
        // With disorder and overlaps it is left open which record is found, or whether one is
        // found at all. A returned index must still point to a record that really covers x.
        if (i != BAD_INDEX)
        {
            EXPECT_LE(list.GetItem(i).base, x);
            EXPECT_LT(x, list.GetItem(i).end);
        }
    }
    // Every record overlaps [0, 1000] by the strict test, the empty and the
    // reversed one included.
    EXPECT_EQ(list.GetItems(0, 1000, false).GetCount(), 5u);
    EXPECT_EQ(list.GetItems(0, 1000, true).GetCount(), 5u);
}

TEST(AprinfoParameter, GetItemsTakesOverlapsOnlyAndClipsOnRequest)
{
    const auto list = Sections({{0, 100}, {100, 200}});

    auto clipped = list.GetItems(100, 150, true);
    ASSERT_EQ(clipped.GetCount(), 1u); // [0, 100) only touches the range
    EXPECT_EQ(clipped.GetItem(0).base, 100);
    EXPECT_EQ(clipped.GetItem(0).end, 150);

    auto whole = list.GetItems(50, 150, false);
    ASSERT_EQ(whole.GetCount(), 2u);
    EXPECT_EQ(whole.GetItem(0).base, 0);
    EXPECT_EQ(whole.GetItem(0).end, 100);
    EXPECT_EQ(whole.GetItem(1).base, 100);
    EXPECT_EQ(whole.GetItem(1).end, 200);

    // Both outer records are trimmed, [0, 100) to [50, 100) and [100, 200) to [100, 150), while
    // the boundary between them stays.
    auto cut = list.GetItems(50, 150, true);
    ASSERT_EQ(cut.GetCount(), 2u);
    EXPECT_EQ(cut.GetItem(0).base, 50);
    EXPECT_EQ(cut.GetItem(0).end, 100);
    EXPECT_EQ(cut.GetItem(1).base, 100);
    EXPECT_EQ(cut.GetItem(1).end, 150);

    // The range starts exactly at the last record's exclusive end, so nothing overlaps it.
    EXPECT_EQ(list.GetItems(200, 300, false).GetCount(), 0u);
    EXPECT_EQ(list.GetItem(0).base, 0); // the list itself is untouched
}

TEST(AprinfoParameter, GetLabelsIncludesBothEnds)
{
    VAprinfoParameter<VAprinfoCrossing> list;
    for (double c : {5.0, 10.0, 15.0, 20.0, 25.0})
    {
        VAprinfoCrossing l;
        l.coord = c;
        l.name = L"п" + std::to_wstring(static_cast<int>(c));
        list.Add(l);
    }
    // Labels exactly at 10 and 20 are both taken, unlike records that merely touch a range.
    auto found = list.GetLabels(10, 20);
    ASSERT_EQ(found.GetCount(), 3u);
    EXPECT_EQ(found.GetItem(0).coord, 10);
    EXPECT_EQ(found.GetItem(0).name, L"п10");
    EXPECT_EQ(found.GetItem(2).coord, 20);
}

TEST(AprinfoParameter, PredicatesOfTheContainerQueries)
{
    VAprinfoParameter<VAprinfoIndexRecord> coded;
    for (int32_t v : {0, 1, 2, 3, -1})
        coded.Add(Coded(v * 10.0 + 10, v * 10.0 + 20, v));
    auto values = [](const VAprinfoParameter<VAprinfoIndexRecord>& l)
    {
        std::vector<int32_t> out;
        for (const auto& r : l)
            out.push_back(r.value);
        return out;
    };
    EXPECT_EQ(values(coded.GetItems(-100, 100, VNonZeroValue(), false)),
              (std::vector<int32_t>{1, 2, 3, -1}));
    EXPECT_EQ(values(coded.GetItems(-100, 100, VValueOne(), false)), (std::vector<int32_t>{1}));
    EXPECT_EQ(values(coded.GetItems(-100, 100, VValueOneOrTwo(), false)),
              (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(coded.GetItems(-100, 100, VAnyRecord(), false).GetCount(), 5u);

    VAprinfoParameter<VAprinfoKmRecord> kms;
    for (float len : {1000.0f, 0.0f, -1000.0f, 200.0f})
    {
        VAprinfoKmRecord k;
        // GetCount is read before Add, so each record's number and place follow from its index:
        // the fourth is km 3 at [3000, 4000).
        k.base = kms.GetCount() * 1000.0;
        k.end = k.base + 1000;
        k.km = static_cast<int32_t>(kms.GetCount());
        k.len = len;
        kms.Add(k);
    }
    auto positive = kms.GetItems(0, 4000, VPositiveKmLength(), false);
    // Zero length is not positive, so it is dropped along with -1000.
    ASSERT_EQ(positive.GetCount(), 2u);
    EXPECT_EQ(positive.GetItem(0).km, 0);
    EXPECT_EQ(positive.GetItem(1).km, 3);

    VAprinfoParameter<VAprinfoSpeedRecord> speeds;
    for (VSpeeds s : {VSpeeds(), VSpeeds(80, -1), VSpeeds(-1, 60), VSpeeds(-1, -1, 40)})
    {
        VAprinfoSpeedRecord r;
        r.base = 0;
        r.end = 100;
        r.spd = s;
        speeds.Add(r);
    }
    // One of the first two speeds is enough. -1 stands for a speed that isn't set, so the default
    // value and the one with only its third speed set are rejected.
    auto main = speeds.GetItems(0, 100, VHasMainSpeed(), false);
    ASSERT_EQ(main.GetCount(), 2u);
    EXPECT_EQ(main.GetItem(0).spd, VSpeeds(80, -1));
    EXPECT_EQ(main.GetItem(1).spd, VSpeeds(-1, 60));
}

TEST(AprinfoParameter, IndexErrorsAndAccess)
{
    auto list = Sections({{0, 100}, {100, 200}});
    const auto& constList = list;
    auto expectThrow = [](auto&& call, const wchar_t* message)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const VException& e)
        {
            EXPECT_EQ(e.GetMessage(), message);
            EXPECT_EQ(e.GetDetails(), L"");
            // The location must name the header with a line, which shows that the list itself
            // raised the error.
            EXPECT_NE(e.GetLocation().find(L"parameter.h:"), std::wstring::npos);
        }
    };
    expectThrow([&] { list.GetItem(2); }, L"Выход за пределы массива");
    // BAD_INDEX from a failed FindItem may reach GetItem unchecked; it is refused like any index
    // past the end.
    expectThrow([&] { constList.GetItem(BAD_INDEX); }, L"Выход за пределы массива");
    EXPECT_EQ(list.GetItem(1).base, 100);
    EXPECT_EQ(constList.GetLastItem().end, 200);
    // The non-const call returns a reference into the list, so writing through it changes the
    // stored record.
    list.GetLastItem().end = 250;
    EXPECT_EQ(list.GetItem(1).end, 250);

    VAprinfoParameter<VAprinfoIndexRecord> empty;
    const auto& constEmpty = empty;
    // An empty list has its own message for the last item, while GetItem(0) reports a bad index.
    expectThrow([&] { empty.GetLastItem(); }, L"Список пуст");
    expectThrow([&] { constEmpty.GetLastItem(); }, L"Список пуст");
    expectThrow([&] { empty.GetItem(0); }, L"Выход за пределы массива");
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST(AprinfoParameter, AddClearsDefaultAndCopiesCarryRecordsAndFlag)
{
    VAprinfoParameter<VAprinfoWobRecord> list;
    EXPECT_FALSE(list.isDefault);
    list.isDefault = true;
    VAprinfoWobRecord r;
    r.base = 1;
    r.end = 2;
    r.num = L"плеть 7";
    r.labels.resize(2);
    r.labels[1].fixTemp = 35;
    list.Add(r);
    EXPECT_FALSE(list.isDefault);

    // Add has just cleared the flag, so it is set again to see whether both kinds of copy carry
    // it.
    list.isDefault = true;
    VAprinfoParameter<VAprinfoWobRecord> copy(list);
    VAprinfoParameter<VAprinfoWobRecord> assigned;
    assigned = list;
    // The source is changed and then cleared before the copies are examined. If they shared its
    // records or the nested labels, they would show 0 or nothing instead of 35.
    list.GetItem(0).labels[1].fixTemp = 0;
    list.Clear();
    EXPECT_TRUE(list.isDefault); // clearing keeps the flag
    for (const auto* l : {&copy, &assigned})
    {
        EXPECT_TRUE(l->isDefault);
        ASSERT_EQ(l->GetCount(), 1u);
        EXPECT_EQ(l->GetItem(0).num, L"плеть 7");
        EXPECT_EQ(l->GetItem(0).labels[1].fixTemp, 35);
    }
}
