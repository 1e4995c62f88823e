// The record cursor answers as the list's own search for every coordinate
// of a pass, including steps back and coordinates that are no number.
#include "calclib/calc/record_cursor.h"

#include "calclib/aprinfo/section_records.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(RecordCursor, AnswersAsTheSearchAlongAPassWithStepsBack)
{
    // Gaps, records touching at 20, a present record inside a longer one
    // (ordered by base and end) and a record of zero length at 70.
    VAprinfoParameter<VAprinfoControlAreaRecord> list;
    struct R
    {
        double base, end;
        bool there;
    } records[] = {{5, 10, true},  {10, 20, false}, {20, 30, true}, {40, 45, true},
                   {42, 60, false}, {70, 70, true},  {80, 95, true}};
    for (const R& r : records)
    {
        auto rec = sitfix::Range<VAprinfoControlAreaRecord>(r.base, r.end);
        rec.isThere = r.there;
        list.Add(rec);
    }
    VRecordCursor<VAprinfoControlAreaRecord> cursor(list);
    std::vector<double> xs;
    for (double x = 0; x <= 100; x += 0.5)
        xs.push_back(x);
    // Back to the start, a jump into the middle, a number that is no number.
    for (double x : {3.0, 44.0, 41.0, std::numeric_limits<double>::quiet_NaN(), 42.0, 20.0, 96.0})
        xs.push_back(x);
    for (double x : xs)
    {
        SCOPED_TRACE(x);
        const size_t i = list.FindItem(x);
        const VAprinfoControlAreaRecord* want = i == BAD_INDEX ? nullptr : &list.GetItem(i);
        EXPECT_EQ(cursor.Find(x), want);
    }
}
