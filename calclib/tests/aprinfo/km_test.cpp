/*
 * Checks how a VAprinfo turns absolute coordinates into a km number with metres and back, and
 * which kms and pickets it returns for a point or a range. Km and WithKms build small lists, with
 * the section's bounds given apart from the records, so a list may reach past its section. Beyond
 * the list's ends the expected kms are made up, 1000 long each; RefRealCoord and RefKm walk to
 * them one step at a time, in the direction RefDirection gives. Other cases cover empty lists, NaN
 * and gaps.
 */
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// FillPickets comes last, once the number, bounds and length are set. The sign of len tells which
// way the metres run: negative means they fall as the coordinate rises.
VAprinfoKmRecord Km(int32_t number, double base, double end, float len, float startM = 0)
{
    VAprinfoKmRecord r;
    r.km = number;
    r.base = base;
    r.end = end;
    r.len = len;
    r.start_m = startM;
    r.FillPickets();
    return r;
}

// The bounds are not derived from the records, so a caller must pass values that fit them, or
// differ on purpose.
VAprinfo WithKms(const std::vector<VAprinfoKmRecord>& kms, double base, double end)
{
    VAprinfo a;
    for (const auto& k : kms)
        a.kmList.Add(k);
    a.absCoordBase = base;
    a.absCoordEnd = end;
    return a;
}

// km 1 [0, 1000), km 2 [1000, 1800) of 800 m, km 3 [1800, 2800).
VAprinfo UpList()
{
    return WithKms({Km(1, 0, 1000, 1000), Km(2, 1000, 1800, 800), Km(3, 1800, 2800, 1000)}, 0,
                   2800);
}

// km 5 [0, 1000), km 4 [1000, 2000).
VAprinfo DownList()
{
    return WithKms({Km(5, 0, 1000, 1000), Km(4, 1000, 2000, 1000)}, 0, 2000);
}

void ExpectCoord(const VWayCoord& c, int32_t km, float m)
{
    EXPECT_EQ(c.km, km);
    // Metres are floats computed from double coordinates, so values such as 345.6 are compared
    // with a tolerance of a few units in the last place.
    EXPECT_FLOAT_EQ(c.m, m);
}

// The made-up kms stepped one by one from the section's or the list's ends,
// the slow way the results must agree with.
int32_t RefDirection(const VAprinfo& a)
{
    const auto& f = *a.kmList.begin();
    const auto& l = *(a.kmList.end() - 1);
    // Different end numbers settle the direction. With equal ones, as in a list of one km, the
    // signs of number and length decide: 7 with length -1000 gives -1, -7 with -1000 gives 1. The
    // list must not be empty.
    if (l.km != f.km)
        return l.km > f.km ? 1 : -1;
    return f.km >= 0 ? (f.len > 0 ? 1 : -1) : (f.len < 0 ? 1 : -1);
}

// x must lie outside [absCoordBase, absCoordEnd): the loops only move away from the list and would
// not stop for a point inside it. For x = 5100 in UpList the walk goes from km 4 at 2800 through
// km 5 at 3800 to km 6 at 4800, which leaves 300 m.
VWayCoord RefRealCoord(const VAprinfo& a, double x)
{
    const int32_t d = RefDirection(a);
    double base;
    int32_t km;
    if (x >= a.absCoordEnd)
    {
        base = a.absCoordEnd;
        km = (a.kmList.end() - 1)->km + d;
        while (!(base <= x && x < base + 1000))
        {
            base += 1000;
            km += d;
        }
    }
    else
    {
        base = a.absCoordBase - 1000;
        km = a.kmList.begin()->km - d;
        while (!(base <= x && x < base + 1000))
        {
            base -= 1000;
            km -= d;
        }
    }
    // Metres rise with the coordinate when direction and number agree in sign, zero included. In
    // UpList x = -1250 falls in km -1, [-2000, -1000), where they fall: -1000 + 1250 = 250.
    const bool rising = int64_t(d) * km >= 0;
    return VWayCoord(km, float(rising ? x - base : base + 1000 - x));
}

// k must be a number outside the list, since the walk starts next to an end and moves outward. It
// starts from the records' own bounds, while RefRealCoord starts from the section's; the two agree
// only where these coincide, as in UpList and DownList.
VAprinfoKmRecord RefKm(const VAprinfo& a, int32_t k)
{
    const int32_t d = RefDirection(a);
    const auto& f = *a.kmList.begin();
    const auto& l = *(a.kmList.end() - 1);
    VAprinfoKmRecord r;
    if ((d > 0 && k > l.km) || (d < 0 && k < f.km))
    {
        r.km = l.km + d;
        r.base = l.end;
        while (r.km != k)
        {
            r.km += d;
            r.base += 1000;
        }
    }
    else
    {
        r.km = f.km - d;
        r.base = f.base - 1000;
        while (r.km != k)
        {
            r.km -= d;
            r.base -= 1000;
        }
    }
    r.end = r.base + 1000;
    // The length carries the same sign rule as the metres in RefRealCoord, so km -1 of an upward
    // list gets -1000.
    r.len = int64_t(d) * r.km >= 0 ? 1000.0f : -1000.0f;
    return r;
}

} // namespace

TEST(AprinfoKm, WayCoordinatesInsideAndBeyondAnUpwardList)
{
    const VAprinfo a = UpList();
    EXPECT_EQ(a.GetKmDirection(), 1);
    const struct
    {
        double x;
        int32_t km;
        float m;
    } cases[] = {{1500, 2, 500}, {1800, 3, 0},   {2800, 4, 0},
                 {5100, 6, 300}, {-250, 0, 750}, {-1250, -1, 250}};
    // A km owns its base but not its end: 1800 is already metre 0 of km 3, and 2800, the end of
    // the list, is metre 0 of the made-up km 4.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        ExpectCoord(a.GetRealCoord(c.x), c.km, c.m);
    }

    // Made-up kms continue from the last end: km 4 starts at 2800, so km 5 covers [3800, 4800).
    const VAprinfoKmRecord k5 = a.GetKm(5);
    EXPECT_EQ(k5.km, 5);
    EXPECT_EQ(k5.base, 3800);
    EXPECT_EQ(k5.end, 4800);
    EXPECT_EQ(k5.len, 1000);
    EXPECT_EQ(k5.signature, 0u);
    EXPECT_TRUE(k5.pk.empty());
    const VAprinfoKmRecord km1 = a.GetKm(-1);
    EXPECT_EQ(km1.base, -2000);
    EXPECT_EQ(km1.end, -1000);
    EXPECT_EQ(km1.len, -1000);
    EXPECT_EQ(a.GetKmLength(2), 800);
    EXPECT_EQ(a.GetKmLength(7), 1000);

    const VWaySection range = a.GetRealCoordRange(VCoordRange(1500, 2800));
    EXPECT_EQ(range.rangeTag, 20);
    ExpectCoord(range.start, 2, 500);
    ExpectCoord(range.end, 4, 0);
    // The section's end, 2800, belongs to the next km, so the text names km 4 although the list
    // stops at km 3.
    EXPECT_EQ(a.GetSectionDescription(), L"1 км 0 м - 4 км 0 м");
}

TEST(AprinfoKm, DownwardListAnswersFromItsRecords)
{
    const VAprinfo down = DownList();
    EXPECT_EQ(down.GetKmDirection(), -1);
    // 2300 lies in the made-up km 3, [2000, 3000). Numbers go down while the km is positive, so
    // metres are counted back from its end: 3000 - 2300 = 700.
    ExpectCoord(down.GetRealCoord(2300), 3, 700);
    const VAprinfoKmRecord k6 = down.GetKm(6);
    EXPECT_EQ(k6.base, -1000);
    EXPECT_EQ(k6.end, 0);
    EXPECT_EQ(k6.len, -1000);

    // A record of its own length tells the list's answer from a made-up one.
    const VAprinfo a =
        WithKms({Km(5, 0, 900, 900), Km(4, 900, 1900, 1000), Km(3, 1900, 2900, 1000)}, 0, 2900);
    EXPECT_EQ(a.GetKm(5).end, 900);
    EXPECT_EQ(a.GetKm(3).base, 1900);
    // The listed lengths are positive, so metres are added to the base even though the numbers go
    // down: 1900 + 300 = 2200 for km 3.
    EXPECT_EQ(a.GetAbsCoord(VWayCoord(5, 300)), 300);
    EXPECT_EQ(a.GetAbsCoord(VWayCoord(3, 300)), 2200);
    EXPECT_EQ(a.GetKmLength(5), 900);
    EXPECT_TRUE(a.IsFirstKm(5));
    EXPECT_FALSE(a.IsFirstKm(3));
    EXPECT_TRUE(a.IsLastKm(3));
    for (int32_t k : {5, 4, 3})
        EXPECT_TRUE(a.IsKmInside(k)) << k;
    for (int32_t k : {6, 2})
        EXPECT_FALSE(a.IsKmInside(k)) << k;
}

TEST(AprinfoKm, AbsoluteCoordinateOfMetresWithAndWithoutClamp)
{
    const VAprinfo up = WithKms({Km(10, 9000, 10000, 1000)}, 9000, 10000);
    EXPECT_EQ(up.GetAbsCoord(VWayCoord(10, 250), false), 9250);
    // Without the flag, metres are held within the km: 1200 stops at the end, 10000, and -5 at the
    // base, 9000. With it they run on, 9000 + 1200 = 10200.
    EXPECT_EQ(up.GetAbsCoord(VWayCoord(10, 1200), false), 10000);
    EXPECT_EQ(up.GetAbsCoord(VWayCoord(10, 1200), true), 10200);
    EXPECT_EQ(up.GetAbsCoord(VWayCoord(10, -5), false), 9000);
    // Km 12 is beyond the list: km 11 takes [10000, 11000), so 250 m into km 12 is 11250.
    EXPECT_EQ(up.GetAbsCoord(VWayCoord(12, 250), false), 11250);

    const VAprinfo falling = WithKms({Km(10, 9000, 10000, -1000)}, 9000, 10000);
    EXPECT_EQ(falling.GetAbsCoord(VWayCoord(10, 250), false), 9750);
}

TEST(AprinfoKm, DirectionOfASingleKmFollowsTheSignOfItsNumberAndLength)
{
    // One km has no neighbour to compare with, so the product of the two signs decides.
    EXPECT_EQ(WithKms({Km(7, 0, 1000, -1000)}, 0, 1000).GetKmDirection(), -1);
    EXPECT_EQ(WithKms({Km(-7, 0, 1000, -1000)}, 0, 1000).GetKmDirection(), 1);
    EXPECT_EQ(WithKms({Km(7, 0, 1000, 1000)}, 0, 1000).GetKmDirection(), 1);
}

TEST(AprinfoKm, EmptyListCountsPlainThousands)
{
    const VAprinfo a;
    ExpectCoord(a.GetRealCoord(12345.6), 12, 345.6f);
    // With no records the number is cut toward zero, not down, so -500 stays in km 0 with negative
    // metres.
    ExpectCoord(a.GetRealCoord(-500), 0, -500);
    // The number is kept in 16 bits.
    EXPECT_EQ(a.GetRealCoord(40000500.0).km, 40000 - 65536);
    const VAprinfoKmRecord k = a.GetKm(12);
    EXPECT_EQ(k.base, 12000);
    EXPECT_EQ(k.end, 13000);
    EXPECT_EQ(k.len, 1000);
    // An empty list has no direction, and its km length is 0 although GetKm(12) above still gives
    // a km of 1000.
    EXPECT_EQ(a.GetKmDirection(), 0);
    EXPECT_EQ(a.GetKmLength(12), 0);
    EXPECT_FALSE(a.IsKmInside(0));
    EXPECT_FALSE(a.IsFirstKm(0));
    EXPECT_TRUE(a.GetKmRecords(0, 5000, true).empty());
    EXPECT_EQ(a.GetPk(500).recordTag, 0);
}

TEST(AprinfoKm, FarBeyondEitherEndMatchesTheKmByKmWalk)
{
    for (const VAprinfo& a : {UpList(), DownList()})
    {
        const auto& first = *a.kmList.begin();
        const auto& last = *(a.kmList.end() - 1);
        for (int i = 0; i < 120; ++i)
        {
            // Up to 1000 km beyond each end, at quarter metres.
            const double offset = i * 8333.25 + (i % 7) * 0.25;
            // The extra 0.25 keeps the lower point outside the list even when offset is 0, because
            // the base itself belongs to the first km. The upper point needs no such shift, as the
            // end is exclusive.
            for (double x : {a.absCoordEnd + offset, a.absCoordBase - 0.25 - offset})
            {
                SCOPED_TRACE(x);
                const VWayCoord expected = RefRealCoord(a, x);
                const VWayCoord got = a.GetRealCoord(x);
                EXPECT_EQ(got.km, expected.km);
                // Quarter metres are exact in both double and float at these sizes, so exact
                // equality is a fair demand.
                EXPECT_EQ(got.m, expected.m);
            }
            const int32_t d = a.GetKmDirection();
            for (int32_t k : {last.km + d * (1 + i * 8), first.km - d * (1 + i * 8)})
            {
                SCOPED_TRACE(k);
                const VAprinfoKmRecord expected = RefKm(a, k);
                const VAprinfoKmRecord got = a.GetKm(k);
                EXPECT_EQ(got.km, k);
                EXPECT_EQ(got.base, expected.base);
                EXPECT_EQ(got.end, expected.end);
                EXPECT_EQ(got.len, expected.len);
                // The sign here follows the direction alone, unlike the len of GetKm. For km -7 of
                // UpList GetKm gives -1000, but GetKmLength gives 1000.
                EXPECT_EQ(a.GetKmLength(k), float(d * 1000));
            }
        }
    }
}

TEST(AprinfoKm, PicketsOfAPointAndOfARange)
{
    const VAprinfo a = UpList();
    // 1550 is 550 m into km 2, which is its sixth picket, as pickets are numbered from 1.
    const VPkInfo inside = a.GetPk(1550);
    EXPECT_EQ(inside.recordTag, 52);
    EXPECT_EQ(inside.km, 2);
    EXPECT_EQ(inside.pk, 6);
    EXPECT_LE(inside.absStart, 1550);
    EXPECT_GT(inside.absEnd, 1550);

    // A made-up km has no pickets, so points beyond the list get the same blank answer as NaN:
    // recordTag 0 and zero fields, with rangeTag still 20.
    for (double x : {5100.0, -250.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const VPkInfo none = a.GetPk(x);
        EXPECT_EQ(none.recordTag, 0);
        EXPECT_EQ(none.rangeTag, 20);
        EXPECT_EQ(none.km, 0);
        EXPECT_EQ(none.absEnd, 0);
    }

    const std::vector<VPkInfo> clipped = a.GetKmRecords(1550, 2250, true);
    ASSERT_FALSE(clipped.empty());
    EXPECT_EQ(clipped.front().km, 2);
    EXPECT_EQ(clipped.front().absStart, 1550);
    ExpectCoord(clipped.front().wayStart, 2, 550);
    EXPECT_EQ(clipped.back().km, 3);
    EXPECT_EQ(clipped.back().absEnd, 2250);
    ExpectCoord(clipped.back().wayEnd, 3, 450);
    // Pickets of km 2 first, then those of km 3, in the order of the way.
    for (size_t i = 1; i < clipped.size(); ++i)
    {
        EXPECT_LE(clipped[i - 1].km, clipped[i].km) << i;
        EXPECT_LT(clipped[i - 1].absStart, clipped[i].absStart) << i;
    }

    // Clipping only trims the outer pickets and drops none, so both results have the same size.
    // Unclipped, the range widens from [1550, 2250) to [1500, 2300).
    const std::vector<VPkInfo> whole = a.GetKmRecords(1550, 2250, false);
    ASSERT_EQ(whole.size(), clipped.size());
    EXPECT_EQ(whole.front().absStart, 1500);
    ExpectCoord(whole.front().wayStart, 2, 500);
    EXPECT_EQ(whole.back().absEnd, 2300);
    ExpectCoord(whole.back().wayEnd, 3, 500);

    // Far beyond the list on both sides only the list's pickets come back.
    EXPECT_EQ(a.GetKmRecords(-1.0e9, 1.0e9, false).size(),
              a.GetKmPickets(1).size() + a.GetKmPickets(2).size() + a.GetKmPickets(3).size());
    // A reversed range, and one wholly past the list, both give an empty result and no error.
    EXPECT_TRUE(a.GetKmRecords(2250, 1550, true).empty());
    EXPECT_TRUE(a.GetKmRecords(5000, 9000, true).empty());

    // A downward list walks its kms downward.
    const std::vector<VPkInfo> down = DownList().GetKmRecords(900, 1100, false);
    // The range takes in the last 100 m of km 5 and the first 100 m of km 4, one picket from each.
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down.front().km, 5);
    EXPECT_EQ(down.back().km, 4);

    const std::vector<VPkInfo> pickets = a.GetKmPickets(2);
    ASSERT_EQ(pickets.size(), a.kmList.GetItem(1).GetPkInfos().size());
    EXPECT_EQ(pickets.front().km, 2);
    EXPECT_TRUE(a.GetKmPickets(9).empty());
}

TEST(AprinfoKm, KmListsOfARangeAndOfTheSection)
{
    VAprinfo a = UpList();
    // These records are added after the bounds were set, so absCoordEnd stays 2800 while the list
    // now runs to 4800.
    a.kmList.Add(Km(4, 2800, 3800, -1000));
    a.kmList.Add(Km(5, 3800, 4800, 1000));

    const auto kms = a.GetKms(1500, 4000, true);
    ASSERT_EQ(kms.GetCount(), 3u); // km 4 with its negative length is left out
    EXPECT_EQ(kms.GetItem(0).km, 2);
    EXPECT_EQ(kms.GetItem(0).base, 1500);
    EXPECT_EQ(kms.GetItem(2).km, 5);
    EXPECT_EQ(kms.GetItem(2).end, 4000);
    EXPECT_EQ(a.GetKms(1500, 4000, false).GetItem(0).base, 1000);

    // Km 4 only touches the section's end and km 5 starts past it, so neither is returned.
    const auto section = a.GetSectionKms();
    ASSERT_EQ(section.GetCount(), 3u);
    EXPECT_EQ(section.GetItem(0).km, 1);
    EXPECT_EQ(section.GetItem(2).km, 3);
}

TEST(AprinfoKm, BadInputGetsADefinedAnswer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExpectCoord(UpList().GetRealCoord(nan), 0, 0);
    ExpectCoord(VAprinfo().GetRealCoord(nan), 0, 0);
    EXPECT_TRUE(UpList().GetKmRecords(nan, 100, false).empty());

    // A gap in the coordinates: the km before it, clamped to its end.
    const VAprinfo gap = WithKms({Km(1, 0, 1000, 1000), Km(2, 1500, 2500, 1000)}, 0, 2500);
    // 1200 lies between 1000 and 1500. Km 1 would give 1200 m, which is held at 1000; with falling
    // metres in the next case the same point gives 1000 - 1200 = -200, held at 0.
    ExpectCoord(gap.GetRealCoord(1200), 1, 1000);
    const VAprinfo gapDown = WithKms({Km(8, 0, 1000, -1000), Km(7, 1500, 2500, -1000)}, 0, 2500);
    ExpectCoord(gapDown.GetRealCoord(1200), 8, 0);

    // A gap in the numbering: a made-up km after the record before it, and
    // the length query refuses the number.
    const VAprinfo missing = WithKms({Km(1, 0, 1000, 1000), Km(3, 1000, 2000, 1000)}, 0, 2000);
    // The made-up km 2 starts at the end of km 1, so it covers the same coordinates as the listed
    // km 3.
    const VAprinfoKmRecord k2 = missing.GetKm(2);
    EXPECT_EQ(k2.km, 2);
    EXPECT_EQ(k2.base, 1000);
    EXPECT_EQ(k2.end, 2000);
    EXPECT_EQ(k2.len, 1000);
    try
    {
        missing.GetKmLength(2);
        // Reached only if the call above returned, so a missing exception fails the test instead
        // of passing unnoticed.
        ADD_FAILURE() << "no exception";
    }
    catch (const VException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Выход за пределы массива");
    }
    EXPECT_EQ(missing.GetKmRecords(0, 2000, false).size(),
              missing.GetKmPickets(1).size() + missing.GetKmPickets(3).size());
}
