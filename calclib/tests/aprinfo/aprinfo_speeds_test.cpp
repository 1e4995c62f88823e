/*
 * Checks the speed queries of VAprinfo on small record lists built by hand: smoothed speeds,
 * values at a point, extremes over a range, cut and uncut record lists, speed gaps, temporary
 * restrictions and test runs. Each test fills its own VAprinfo, so the tests share no state and
 * can run in any order. The smoothed speed is compared with fixed values and also with a plain
 * reference calculation over a long list. Many cases sit on record bounds, where the queries
 * differ in whether a mere touch counts. A missing speed is expected as -1 or as an empty VSpeeds.
 */
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Sets category 0 alone; the tests rely on the other categories staying unset.
VSpeeds Passenger(int32_t speed)
{
    VSpeeds s;
    s.SetSpeed(0, speed);
    return s;
}

VAprinfoSpeedRecord SpeedRecord(double base, double end, const VSpeeds& spd)
{
    VAprinfoSpeedRecord r;
    r.base = base;
    r.end = end;
    r.spd = spd;
    return r;
}

// [0, 1000) 120, [1000, 3000) 60, [3000, 5000) 120 for passenger trains.
VAprinfo ThreeSections()
{
    VAprinfo a;
    a.speedList.Add(SpeedRecord(0, 1000, Passenger(120)));
    a.speedList.Add(SpeedRecord(1000, 3000, Passenger(60)));
    a.speedList.Add(SpeedRecord(3000, 5000, Passenger(120)));
    a.absCoordEnd = 5000;
    return a;
}

// The smoothed speed with the neighbour searches running the whole way.
int32_t RefSmoothedSpeed(const VAprinfo& a, VTrainCategory c, double x)
{
    // The speed ramps from the neighbours' speeds and is capped by the record's own. For x = 3010
    // in ThreeSections, v is 120 and the record before has 60: the slope 60 / 2000 is raised to
    // 0.5, so rise is 60 + 0.5 * 10 = 65, which is below v and is the answer.
    const size_t i = a.speedList.FindItem(x);
    if (i == BAD_INDEX)
        return -1;
    const size_t n = a.speedList.GetCount();
    auto speed = [&](size_t j) { return int32_t(a.speedList.GetItem(j).spd.GetSpeed(c)); };
    // SpeedLess instead of < leaves the ranking of an unset -1 to the program's own order.
    auto lower = [](int32_t p, int32_t q) { return SpeedLess(p, q) ? p : q; };
    const auto& r = a.speedList.GetItem(i);
    const int32_t v = speed(i);
    // The nearest earlier record with another speed; record 0 is the fallback and needs no test of
    // its own. For i = 0 the index j wraps around, but i > 0 ends the loop before it is used.
    size_t p = 0;
    for (size_t j = i - 1; i > 0 && j >= 1; --j)
        if (speed(j) != v)
        {
            p = j;
            break;
        }
    // The same search forwards, with the last record as fallback, or i itself when nothing
    // follows. With a single record, j + 2 <= n fails first, so n - 2 is never reached with n
    // below 2.
    size_t q = i + 1 < n ? n - 1 : i;
    for (size_t j = i + 1; j + 2 <= n - 1 + 1 && j <= n - 2 && n >= 2; ++j)
        if (speed(j) != v)
        {
            q = j;
            break;
        }
    const double len = std::fabs(r.end - r.base);
    const auto& rp = a.speedList.GetItem(p);
    const auto& rq = a.speedList.GetItem(q);
    const double s1 = std::max(std::fabs(double(v - speed(p))) / len, 0.5);
    const double s2 = std::max(std::fabs(double(v - speed(q))) / len, 0.5);
    // The ramp starts at the end of the record with the other speed, even when records of equal
    // speed lie between; so it runs on across such a run instead of starting anew at each record.
    const double rise = lower(speed(p), v) + s1 * (x - std::min(rp.end, r.base));
    const double fall = lower(speed(q), v) - s2 * (x - std::max(rq.base, r.end));
    return int32_t(std::nearbyint(std::min({rise, fall, double(v)})));
}

} // namespace

TEST(AprinfoSpeeds, SmoothedSpeedRampsDownToLowerNeighbours)
{
    // The ramp up after 3000 gains 0.5 per metre: 110 at 3100, and the full 120 from 3120 on.
    // Before 1000 it falls the same way, to 65 at 990. 5000 is the open end of the last record and
    // belongs to none.
    const VAprinfo a = ThreeSections();
    const struct
    {
        double x;
        int32_t speed;
    } cases[] = {{2000, 60},   {2990, 60}, {3010, 65}, {3100, 110}, {3200, 120},
                 {990, 65},   {500, 120}, {5000, -1}, {-1, -1},    {1000, 60},
                 {3000.5, 60}, {3001, 60}, {3003, 62}}; // 60.5 and 61.5 round to even
    for (const auto& c : cases)
        EXPECT_EQ(a.GetSmoothedSpeed(0, c.x), c.speed) << c.x;
    // No speed for the category.
    EXPECT_EQ(a.GetSmoothedSpeed(1, 2000), -1);
    // NaN lies in no record and answers like a coordinate outside the list.
    EXPECT_EQ(a.GetSmoothedSpeed(0, std::numeric_limits<double>::quiet_NaN()), -1);
}

TEST(AprinfoSpeeds, SmoothedSpeedOverLongRunsMatchesTheFullSearch)
{
    // Long runs of equal speeds of short records, unset speeds and steep
    // steps: the bounded searches must answer as the full ones.
    VAprinfo a;
    // Each entry holds for three records, so the first four make a run of twelve records at 100.
    // Next to 40, a 20 m record gets a slope of 60 / 20 = 3, well above the 0.5 minimum, while a
    // 170 m record falls back to 0.5.
    const int32_t pattern[] = {100, 100, 100, 100, 40, 40, 140, 140, 140, -1, -1, 80, 200, 200};
    double base = 0;
    for (int i = 0; i < 140; ++i)
    {
        const double length = 20.0 + (i % 5) * 37.5;
        a.speedList.Add(SpeedRecord(base, base + length, Passenger(pattern[(i / 3) % 14])));
        base += length;
    }
    // The step is smaller than the shortest record (20 m), so each record is sampled several
    // times; the 10 m at either end compare the answers outside the list.
    for (double x = -10; x < base + 10; x += 3.75)
        ASSERT_EQ(a.GetSmoothedSpeed(0, x), RefSmoothedSpeed(a, 0, x)) << x;
}

TEST(AprinfoSpeeds, PointQueries)
{
    const VAprinfo a = ThreeSections();
    EXPECT_EQ(a.GetSpeeds(1500), Passenger(60));
    EXPECT_TRUE(a.GetSpeeds(6000).IsEmpty());
    EXPECT_EQ(a.GetSpeed(0, 1000), 60); // the later record wins at a shared bound
    EXPECT_EQ(a.GetSpeed(1, 1500), -1);
    EXPECT_EQ(a.GetSpeed(0, -5), -1);
}

TEST(AprinfoSpeeds, HighestAndLowestOverARange)
{
    const VAprinfo a = ThreeSections();
    EXPECT_EQ(a.GetMaxSpeed(0, 500, 1000), 120); // the second record only touches
    EXPECT_EQ(a.GetMinSpeed(0, 500, 1000), 120);
    EXPECT_EQ(a.GetMaxSpeed(0, 500, 1500), 120);
    EXPECT_EQ(a.GetMinSpeed(0, 500, 1500), 60);
    EXPECT_EQ(a.GetMaxSpeed(0, 6000, 7000), -1);
    EXPECT_EQ(a.GetMinSpeed(1, 0, 5000), -1);

    // The combined query fills just the categories that some record in the range sets.
    const VSpeeds max = a.GetMaxSpeeds(500, 1500);
    EXPECT_EQ(max.GetSpeed(0), 120);
    for (VTrainCategory c = 1; c < 14; ++c)
        EXPECT_FALSE(max.Contains(c)) << c;
    EXPECT_EQ(a.GetMinSpeeds(500, 1500), Passenger(60));

    // A record without a speed must be ignored: taken as a number, its -1 would become the
    // minimum.
    VAprinfo mixed;
    mixed.speedList.Add(SpeedRecord(0, 100, VSpeeds(-1)));
    mixed.speedList.Add(SpeedRecord(100, 200, Passenger(80)));
    EXPECT_EQ(mixed.GetMaxSpeed(0, 0, 200), 80);
    EXPECT_EQ(mixed.GetMinSpeed(0, 0, 200), 80);

    // The first constructor argument goes to category 0, the second to category 1. Over 0 to 100
    // category 1 gives 80, not 90, because the second record only touches the range. An empty
    // category list has no speed to give.
    VAprinfo two;
    two.speedList.Add(SpeedRecord(0, 100, VSpeeds(120, 80)));
    two.speedList.Add(SpeedRecord(100, 200, VSpeeds(100, 90)));
    EXPECT_EQ(two.GetMaxSpeedOf({0, 1}, 0, 200), 120);
    EXPECT_EQ(two.GetMinSpeedOf({0, 1}, 0, 200), 80);
    EXPECT_EQ(two.GetMaxSpeedOf({1}, 0, 100), 80);
    EXPECT_EQ(two.GetMinSpeedOf({1, 7}, 100, 200), 90); // 7 unset everywhere
    EXPECT_EQ(two.GetMinSpeedOf({}, 0, 200), -1);
}

TEST(AprinfoSpeeds, RecordListsOfARangeAndOfTheSection)
{
    VAprinfo a = ThreeSections();
    // With the flag true the outer records are trimmed to the range; with false the last one keeps
    // its own end, 3000.
    const auto cut = a.GetSpeedRecords(500, 1500, true);
    ASSERT_EQ(cut.GetCount(), 2u);
    EXPECT_EQ(cut.GetItem(0).base, 500);
    EXPECT_EQ(cut.GetItem(1).end, 1500);
    EXPECT_EQ(a.GetSpeedRecords(500, 1500, false).GetItem(1).end, 3000);
    // The section now equals the middle record, and the neighbours that touch it at 1000 and 3000
    // must not appear.
    a.absCoordBase = 1000;
    a.absCoordEnd = 3000;
    const auto section = a.GetSectionSpeedRecords();
    ASSERT_EQ(section.GetCount(), 1u);
    EXPECT_EQ(section.GetItem(0).base, 1000);
}

TEST(AprinfoSpeeds, HighSpeedTrainsAndSpeedGaps)
{
    VSpeeds high = Passenger(120);
    high.SetSpeed(5, 200);
    // Here a touch does count: a record starting exactly at 1000 is found in the range 0 to 1000,
    // unlike in the highest and lowest speed queries. The query without a range finds it in both
    // cases.
    for (const auto& [base, expected] : {std::pair{1000.0, true}, std::pair{1500.0, false}})
    {
        VAprinfo a;
        a.speedList.Add(SpeedRecord(0, base, Passenger(120)));
        a.speedList.Add(SpeedRecord(base, 3000, high));
        EXPECT_EQ(a.HasHighSpeedTrainsOn(0, 1000), expected) << base;
        EXPECT_TRUE(a.HasHighSpeedTrains());
    }
    EXPECT_FALSE(ThreeSections().HasHighSpeedTrains());

    VAprinfo gaps;
    // A record with a speed for category 2 alone is still a gap, like one with no speeds at all.
    VSpeeds emptyOnly;
    emptyOnly.SetSpeed(2, 40);
    gaps.speedList.Add(SpeedRecord(0, 500, Passenger(100)));
    gaps.speedList.Add(SpeedRecord(500, 900, emptyOnly));
    gaps.speedList.Add(SpeedRecord(900, 1000, VSpeeds()));
    const auto found = gaps.GetSpeedGaps(VCoordRange(0, 700));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].begin, 500);
    EXPECT_EQ(found[0].end, 700);
    // The two gaps meet at 900 but stay separate, one per record, and the stretch from 1000 to
    // 2000, which has no record, is not reported.
    const auto all = gaps.GetSpeedGaps(VCoordRange(0, 2000));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].begin, 900);
    EXPECT_EQ(all[1].end, 1000);
}

TEST(AprinfoSpeeds, TemporaryRestrictionsAndTestRuns)
{
    VAprinfo a;
    VAprinfoTempSpeedRecord t;
    t.base = 100;
    t.end = 200;
    t.spd = VSpeeds(40, 30);
    t.reason_id = 7;
    a.speedTmpList.Add(t);
    // Copied from t and then stripped of its main speeds, so that category 2 is the only one left.
    VAprinfoTempSpeedRecord noMain = t;
    noMain.base = 200;
    noMain.end = 300;
    noMain.spd = VSpeeds();
    noMain.spd.SetSpeed(2, 25);
    noMain.reason_id = 8;
    a.speedTmpList.Add(noMain);

    EXPECT_EQ(a.GetTempSpeeds(150), VSpeeds(40, 30));
    EXPECT_TRUE(a.GetTempSpeeds(50).IsEmpty());
    EXPECT_EQ(a.GetTempSpeedReasonId(250), 8);
    // 0 is the answer where no restriction applies.
    EXPECT_EQ(a.GetTempSpeedReasonId(350), 0);
    EXPECT_EQ(a.GetMinTempSpeed(0, 0, 1000), 40);
    EXPECT_EQ(a.GetMinTempSpeed(2, 0, 1000), 25);
    EXPECT_EQ(a.GetMinTempSpeed(0, 300, 1000), -1);
    const VSpeeds mins = a.GetMinTempSpeeds(0, 1000);
    EXPECT_EQ(mins.GetSpeed(1), 30);
    EXPECT_EQ(mins.GetSpeed(2), 25);
    EXPECT_FALSE(mins.Contains(3));
    const auto records = a.GetTempSpeedRecords(150, 1000, true);
    ASSERT_EQ(records.GetCount(), 1u); // the one without a main speed is left out
    EXPECT_EQ(records.GetItem(0).base, 150);
    EXPECT_EQ(records.GetItem(0).reason_id, 7);

    VAprinfoTestrunRecord run;
    run.base = 1000;
    run.end = 2000;
    run.isThere = true;
    run.machine = 3;
    run.spd = Passenger(160);
    a.testrunList.Add(run);
    // Differs from run in isThere: its machine is still reported at 2500, but GetTestruns leaves
    // the record out.
    VAprinfoTestrunRecord absent = run;
    absent.base = 2000;
    absent.end = 3000;
    absent.isThere = false;
    absent.machine = 4;
    a.testrunList.Add(absent);
    EXPECT_EQ(a.GetTestrunSpeeds(1500), Passenger(160));
    EXPECT_TRUE(a.GetTestrunSpeeds(500).IsEmpty());
    EXPECT_EQ(a.GetTestrunMachine(2500), 4);
    EXPECT_EQ(a.GetTestrunMachine(500), 0);
    const auto runs = a.GetTestruns(1500, 2500);
    ASSERT_EQ(runs.GetCount(), 1u);
    EXPECT_EQ(runs.GetItem(0).base, 1000); // uncut
    // The run starts at 1000 and only touches this range, so it is not listed.
    EXPECT_TRUE(a.GetTestruns(0, 1000).Empty());
}
