/*
 * Feeds shuffled records to an ascending and a descending arranger and checks what leaves, when
 * and in what order. Putting a record stores it, while putting a number reports the current
 * position, which lets records far enough behind it become ready. Tests alternate Ready, Front and
 * Pop for the gated path and use DrainAll to take the rest without that gate. The order tests
 * check the comparators and sorts for whole-metre ties, NaN and null pointers.
 */
#include "calclib/detection/overstep_arranger.h"
#include "calclib/detection/overstep_order.h"

#include "baselib/tests/log_capture.h"
#include "calclib/tests/detection/framework_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
const double kArrangerNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the order given, so a caller can hand over an unsorted list and any order seen later comes
// from the code under test.
std::vector<VBasicOverstepPtr> ArrangerRecordsAt(const std::vector<double>& xs)
{
    std::vector<VBasicOverstepPtr> records;
    for (double x : xs)
        records.push_back(framekit::At(x));
    return records;
}
} // namespace

TEST(VOverstepArranger, ReleasesOnlyRecordsMoreThan150MetresBehind)
{
    VAscendingOverstepArranger ascending;
    for (const auto& r : ArrangerRecordsAt({851, 800, 850}))
        ascending.Put(r);
    // The position 1000 puts 800 at 200 m behind, which is enough, while 850 and 851 are still
    // held.
    ascending.Put(1000.0);
    ASSERT_TRUE(ascending.Ready());
    EXPECT_EQ(ascending.Front()->GetAbsCoord(), 800);
    ascending.Pop();
    // 850 lies exactly 150 m behind: not yet.
    EXPECT_FALSE(ascending.Ready());
    EXPECT_FALSE(ascending.Empty());
    ascending.Put(1000.5);
    EXPECT_TRUE(ascending.Ready());
    // At 1000.5 the record 850 is 150.5 m behind but 851 just 149.5 m, so 851 comes out here
    // because the drain does not wait for Ready.
    EXPECT_EQ(framekit::Coords(framekit::DrainAll(ascending)), (std::vector<double>{850, 851}));

    VDescendingOverstepArranger descending;
    for (const auto& r : ArrangerRecordsAt({1180, 1200}))
        descending.Put(r);
    // Travel runs downwards here, so behind means a larger coordinate: 1200 is 151 m behind 1049,
    // and 1180 is 131 m behind.
    descending.Put(1049.0);
    ASSERT_TRUE(descending.Ready());
    EXPECT_EQ(descending.Front()->GetAbsCoord(), 1200);
    descending.Pop();
    EXPECT_FALSE(descending.Ready());

    // Flush and Finish release nothing by themselves.
    descending.Flush();
    descending.Finish();
    EXPECT_FALSE(descending.Ready());
    EXPECT_EQ(framekit::Coords(framekit::DrainAll(descending)), (std::vector<double>{1180}));
}

TEST(VOverstepArranger, DrainsInTheOrderOfTravel)
{
    // 250.4 and 99.6 read back as 250 and 100, so 99.6 ties with the record at 100.
    const auto records = ArrangerRecordsAt({300, 100, 250.4, 200, 99.6});
    VAscendingOverstepArranger ascending;
    VDescendingOverstepArranger descending;
    for (const auto& r : records)
    {
        ascending.Put(r);
        descending.Put(r);
    }
    EXPECT_EQ(framekit::Coords(framekit::DrainAll(ascending)),
              (std::vector<double>{100, 100, 200, 250, 300}));
    EXPECT_EQ(framekit::Coords(framekit::DrainAll(descending)),
              (std::vector<double>{300, 250, 200, 100, 100}));
    // Both arrangers are drained by now, so the Empty check after the throw shows that the null
    // record was not stored.
    EXPECT_THROW(ascending.Put(VBasicOverstepPtr()), std::runtime_error);
    EXPECT_TRUE(ascending.Empty());
}

TEST(VOverstepArranger, NaNRecordNeverHoldsOthersBackAndLeavesInTheFinalDrain)
{
    VAscendingOverstepArranger ascending;
    VDescendingOverstepArranger descending;
    // NaN compares false with every number, so a plain comparison would give the heap no
    // consistent order; one NaN goes in first and one between finite records.
    for (const auto& r : ArrangerRecordsAt({kArrangerNaN, 400, 100, kArrangerNaN, 300}))
    {
        ascending.Put(r);
        descending.Put(r);
    }
    // Both positions lie far past every finite record in their own direction of travel, so
    // whatever stays behind stays because of its NaN coordinate.
    ascending.Put(2000.0);
    descending.Put(-2000.0);
    std::vector<double> up, down;
    while (ascending.Ready())
    {
        up.push_back(ascending.Front()->GetAbsCoord());
        ascending.Pop();
    }
    while (descending.Ready())
    {
        down.push_back(descending.Front()->GetAbsCoord());
        descending.Pop();
    }
    EXPECT_EQ(up, (std::vector<double>{100, 300, 400}));
    EXPECT_EQ(down, (std::vector<double>{400, 300, 100}));
    for (VOverstepArranger* arranger : std::vector<VOverstepArranger*>{&ascending, &descending})
    {
        const auto rest = framekit::DrainAll(*arranger);
        ASSERT_EQ(rest.size(), 2u);
        EXPECT_TRUE(std::isnan(rest[0]->GetAbsCoord()) && std::isnan(rest[1]->GetAbsCoord()));
    }
}

TEST(OverstepOrder, RoundedCoordinatesOrderNaNLast)
{
    // 100.4 and 99.6 both round to 100: equivalent in both heap orders.
    const auto a = framekit::At(100.4);
    const auto b = framekit::At(99.6);
    for (bool less : {true, false})
    {
        const auto before = [&](const VBasicOverstepPtr& x, const VBasicOverstepPtr& y)
        { return less ? VOverstepCoordLess()(x, y) : VOverstepCoordGreater()(x, y); };
        // Neither record going before the other is what makes them equivalent to a heap or a sort.
        EXPECT_FALSE(before(a, b));
        EXPECT_FALSE(before(b, a));
        EXPECT_THROW(before(a, nullptr), std::runtime_error);
    }

    std::deque<VBasicOverstepPtr> list;
    for (const auto& r : ArrangerRecordsAt({400, kArrangerNaN, 100.4, 300, 99.6}))
        list.push_back(r);
    SortOversteps(list.begin(), list.end());
    const auto sorted = framekit::Coords({list.begin(), list.end()});
    // NaN is unequal to itself, so a comparison of whole vectors would fail; the four finite
    // values are compared here and the last one is tested apart.
    EXPECT_EQ(std::vector<double>(sorted.begin(), sorted.begin() + 4),
              (std::vector<double>{100, 100, 300, 400}));
    EXPECT_TRUE(std::isnan(sorted[4]));

    list.push_back(nullptr);
    // Copies the pointers before the failing sort, to show that the null is found before any
    // element has moved.
    const auto unsorted = list;
    EXPECT_THROW(SortOversteps(list.begin(), list.end()), std::runtime_error);
    EXPECT_EQ(list, unsorted);
}

// Direction 1 gives descending coordinates and -1 ascending ones. With 0 the finite records keep
// their places and the NaN still moves to the end. 400 and 400.2 round alike, so tag 3 stays ahead
// of tag 5 in each case.
TEST(OverstepOrder, AgainstTravelByDirectionStableOnTies)
{
    struct Case
    {
        int32_t direction;
        std::vector<uint32_t> tags;
    };
    // Tags: 1 at 500, 2 at 300, 3 at 400, 4 at NaN, 5 at 400.2.
    for (const Case& c : {Case{1, {1, 3, 5, 2, 4}}, Case{-1, {2, 3, 5, 1, 4}}, Case{0, {1, 2, 3, 5, 4}}})
    {
        std::deque<VBasicOverstepPtr> list{framekit::At(500, 1), framekit::At(300, 2), framekit::At(400, 3),
                                           framekit::At(kArrangerNaN, 4), framekit::At(400.2, 5)};
        SortOverstepsAgainstTravel(list, c.direction);
        EXPECT_EQ(framekit::Tags({list.begin(), list.end()}), c.tags) << "direction " << c.direction;
    }
}

TEST(VOverstepArranger, DestroyedHoldingRecordsLogsItsLine)
{
    // Declared outside the inner block so that it is still capturing when both arrangers are
    // destroyed; the emptied one must add no second line.
    VLogCapture log;
    {
        VAscendingOverstepArranger ascending;
        ascending.Put(framekit::At(10));
        VDescendingOverstepArranger quiet;
        quiet.Put(framekit::At(10));
        quiet.Pop();
    }
    EXPECT_EQ(log.At(1), std::vector<std::wstring>{L"VOverstepArrangerImpl: Необработанные данные..."});
}
