/*
 * Checks VRecordCache, which finds the record that accepts a coordinate and remembers the index of
 * its last hit. Records builds the input, and Scan is the plain linear search that serves as the
 * reference answer. The tests cover both range forms, half-open and closed, and what happens to
 * the last hit after a miss, a copy and an assignment.
 */
#include "calclib/aprinfo/record_basis.h"
#include "calclib/aprinfo/record_cache.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Keeps the given order and does not sort, because unordered lists are part of what is tested.
std::vector<VAprinfoBasicRecord> Records(const std::vector<std::pair<double, double>>& ranges)
{
    std::vector<VAprinfoBasicRecord> out;
    for (auto [b, e] : ranges)
    {
        VAprinfoBasicRecord r;
        r.base = b;
        r.end = e;
        out.push_back(r);
    }
    return out;
}

// The first record in list order that accepts x.
size_t Scan(const std::vector<VAprinfoBasicRecord>& rs, double x, bool closed)
{
    // Going forward matters when records overlap: the earliest accepting one is the expected
    // answer.
    for (size_t i = 0; i < rs.size(); ++i)
        if (rs[i].base <= x && (closed ? x <= rs[i].end : x < rs[i].end))
            return i;
    return BAD_INDEX;
}
} // namespace

TEST(RecordCache, LastHitIsKeptWhileItAcceptsAndForgottenOnAMiss)
{
    VRecordCache<VAprinfoBasicRecord> cache(Records({{0, 100}, {100, 200}, {200, 300}}));
    EXPECT_EQ(cache.GetLastHit(), BAD_INDEX);
    EXPECT_EQ(cache.FindIndex(150, false), 1u);
    EXPECT_EQ(cache.GetLastHit(), 1u);
    EXPECT_EQ(cache.FindIndex(199, false), 1u);
    EXPECT_EQ(cache.FindIndex(-1, false), BAD_INDEX);
    EXPECT_EQ(cache.GetLastHit(), BAD_INDEX);
    // A miss still yields a record to read from, with zero bounds.
    EXPECT_EQ(cache.Find(-1, false).end, 0.0); // the empty record
    EXPECT_EQ(cache.FindIndex(std::numeric_limits<double>::quiet_NaN(), true), BAD_INDEX);
}

TEST(RecordCache, SharedBoundaryHalfOpenTakesTheLaterClosedTheLastHitOrTheEarlier)
{
    VRecordCache<VAprinfoBasicRecord> cache(Records({{0, 100}, {100, 200}}));
    // Half-open, 100 is no longer in 0..100, so only the second record accepts it.
    EXPECT_EQ(cache.FindIndex(100, false), 1u);
    EXPECT_EQ(cache.FindIndex(100, true), 1u); // last hit accepts
    EXPECT_EQ(cache.FindIndex(50, true), 0u);
    // The same query as two lines above now gives 0, because the search for 50 moved the last hit
    // to the first record, and that one accepts 100 as well when closed.
    EXPECT_EQ(cache.FindIndex(100, true), 0u);
    EXPECT_EQ(cache.FindIndex(300, true), BAD_INDEX);
    EXPECT_EQ(cache.FindIndex(100, true), 0u); // after a miss: list order
}

TEST(RecordCache, HalvingAnswersLikeAScanFromTheFirstRecord)
{
    // Ordered lists with gaps, touching and zero-length records, and lists
    // that are not ordered (scanned).
    const std::vector<std::vector<std::pair<double, double>>> lists = {
        {{0, 100}, {100, 100}, {100, 250}, {300, 400}, {400, 400}, {400, 1000}},
        {{0, 50}, {0, 60}, {10, 70}, {70, 80}},
        {{500, 600}, {0, 100}, {50, 550}},
        {}};
    for (const auto& ranges : lists)
    {
        auto rs = Records(ranges);
        for (bool closed : {false, true})
        {
            VRecordCache<VAprinfoBasicRecord> cache(rs);
            // The step 2.5 is exact in binary and lands on all the bounds used in the lists, so
            // the edge cases are truly hit.
            for (double x = -20; x <= 1020; x += 2.5)
            {
                // Fresh searches (no last hit) must equal the scan.
                VRecordCache<VAprinfoBasicRecord> fresh(rs);
                ASSERT_EQ(fresh.FindIndex(x, closed), Scan(rs, x, closed))
                    << "x=" << x << " closed=" << closed;
                // This cache keeps its last hit between steps, so on a shared or overlapping range
                // it may rightly return another index than the scan. Hence only acceptance of x is
                // checked, and that a miss is a miss for the scan too.
                size_t i = cache.FindIndex(x, closed);
                if (i != BAD_INDEX)
                    ASSERT_TRUE(rs[i].base <= x && (closed ? x <= rs[i].end : x < rs[i].end));
                else
                    ASSERT_EQ(Scan(rs, x, closed), BAD_INDEX);
            }
        }
    }
}

TEST(RecordCache, CopyHasNoLastHit)
{
    VRecordCache<VAprinfoBasicRecord> cache(Records({{0, 100}}));
    // Gives the source a last hit, so that there is something the copy could wrongly take over.
    cache.FindIndex(5, false);
    VRecordCache<VAprinfoBasicRecord> copy(cache);
    EXPECT_EQ(copy.GetLastHit(), BAD_INDEX);
    copy = cache;
    EXPECT_EQ(copy.GetLastHit(), BAD_INDEX);
    EXPECT_EQ(copy.FindIndex(5, false), 0u);
}
