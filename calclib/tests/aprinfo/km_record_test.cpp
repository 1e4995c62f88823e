/*
 * Tests the arithmetic of a km record: how its length is cut into pickets, when it counts as
 * regular, and how positions along the way turn into metres and back. The sign of the length runs
 * through it all, since a negative one means that the metres fall as the position rises. The Km
 * helper builds a record without pickets, so tests that need them call FillPickets or add them by
 * hand. The last test turns pickets into descriptors, which take their positions from the km that
 * owns them.
 */
#include "calclib/aprinfo/km_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// The end is passed separately from the length and nothing ties the two together, so a test has to
// choose values that agree, such as 1000 to 2000 with a length of 1000 or -1000.
VAprinfoKmRecord Km(double base, double end, float start_m, float len, int32_t km = 5)
{
    VAprinfoKmRecord r;
    r.base = base;
    r.end = end;
    r.start_m = start_m;
    r.len = len;
    r.km = km;
    return r;
}

struct PkSpec
{
    int32_t pk;
    float len;
    float start;
    double base;
    double end;
};

// The sizes are asserted first, so that the loop cannot index past the shorter list. A failed
// ASSERT leaves only this helper, and the calling test carries on.
void ExpectPickets(const VAprinfoKmRecord& km, const std::vector<PkSpec>& expected)
{
    ASSERT_EQ(km.pk.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const VAprinfoPkRecord& p = km.pk[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.km, km.km);
        EXPECT_EQ(p.pk, expected[i].pk);
        EXPECT_FLOAT_EQ(p.len, expected[i].len);
        EXPECT_FLOAT_EQ(p.start, expected[i].start);
        EXPECT_DOUBLE_EQ(p.base, expected[i].base);
        EXPECT_DOUBLE_EQ(p.end, expected[i].end);
        EXPECT_EQ(p.signature, 0u);
    }
}

} // namespace

// The km runs over metres 0 to 999, and metre 0 belongs to no picket. Picket 1 covers metres 1 to
// 100 and picket 10 covers 901 to 999, so the last is 99 m long and the pickets end at 1999, not
// at 2000.
TEST(FillPickets, StandardKmLeavesMetreZeroOut)
{
    VAprinfoKmRecord km = Km(1000, 2000, 0, 1000);
    km.FillPickets();
    std::vector<PkSpec> up;
    for (int c = 1; c <= 9; ++c)
        up.push_back({c, 100, float((c - 1) * 100 + 1), 1000.0 + (c - 1) * 100, 1000.0 + c * 100});
    up.push_back({10, 99, 901, 1900, 1999});
    ExpectPickets(km, up);
    EXPECT_FALSE(km.IsRegular());

    VAprinfoKmRecord down = Km(1000, 2000, 0, -1000);
    down.FillPickets();
    // With falling metres the short picket 10 comes first, from 1000 to 1099, and picket 1 ends at
    // 1999. The lengths turn negative, but start still names the lowest metre of the picket.
    std::vector<PkSpec> dn = {{10, -99, 901, 1000, 1099}};
    for (int c = 9; c >= 1; --c)
    {
        double b = 1099.0 + (9 - c) * 100;
        dn.push_back({c, -100, float((c - 1) * 100 + 1), b, b + 100});
    }
    ExpectPickets(down, dn);
    EXPECT_FALSE(down.IsRegular());
}

TEST(FillPickets, ShortEndPiecesJoinTheirNeighbour)
{
    // Metres 1 to 119 give 100 m in picket 1 and 19 m in picket 2. The short piece is added to
    // picket 1, which then has 119 m.
    VAprinfoKmRecord a = Km(0, 120, 0, 120);
    a.FillPickets();
    ExpectPickets(a, {{1, 119, 1, 0, 119}});

    VAprinfoKmRecord b = Km(0, 120, 0, -120);
    b.FillPickets();
    ExpectPickets(b, {{1, -119, 1, 0, 119}});

    // Picket 10 (31 m) joins picket 11, which keeps its own start metre.
    VAprinfoKmRecord c = Km(500, 560, 970, 60);
    c.FillPickets();
    ExpectPickets(c, {{11, 60, 1001, 500, 560}});

    // Both ends short.
    VAprinfoKmRecord d = Km(0, 300, 60, 260);
    d.FillPickets();
    ExpectPickets(d, {{2, 141, 101, 0, 141}, {3, 119, 201, 141, 260}});

    // A single short picket stays.
    VAprinfoKmRecord e = Km(0, 30, 0, 30);
    e.FillPickets();
    ExpectPickets(e, {{1, 29, 1, 0, 29}});
}

TEST(FillPickets, RebuildsAndGuardsBrokenRecords)
{
    VAprinfoKmRecord km = Km(0, 1000, 0, 1000);
    // The three blank pickets have to be dropped before the new ones are added; otherwise the
    // count would be 13.
    km.pk.resize(3);
    km.FillPickets();
    EXPECT_EQ(km.pk.size(), 10u);

    // No pickets, and no endless division, for lengths or starts that are
    // not numbers or beyond any real km.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only the first element names its type. The braces after it take the same type, which the
    // compiler could not work out from them alone.
    for (auto [start, len] : {std::pair{0.0f, nan},
                              {nan, 1000.0f},
                              {0.0f, inf},
                              {0.0f, -inf},
                              {0.0f, 1e30f},
                              {1e30f, 1000.0f}})
    {
        VAprinfoKmRecord broken = Km(0, 1000, start, len);
        // Stale pickets are put in first, so a guard that returned early without clearing them
        // would fail.
        broken.pk.resize(2);
        broken.FillPickets();
        EXPECT_TRUE(broken.pk.empty()) << start << " " << len;
    }

    VAprinfoKmRecord zero = Km(0, 0, 0, 0);
    zero.FillPickets();
    EXPECT_TRUE(zero.pk.empty());
}

TEST(KmRecord, IsRegular)
{
    // The pickets are made by hand because FillPickets gives this km one of 99 m, and such a km is
    // not regular. Here all ten have 100 m, with the sign of the km length.
    auto make = [](float len, bool descending)
    {
        VAprinfoKmRecord km = Km(0, 1000, 0, len);
        for (int i = 0; i < 10; ++i)
        {
            VAprinfoPkRecord p;
            p.pk = descending ? 10 - i : i + 1;
            p.len = len > 0 ? 100.0f : -100.0f;
            km.pk.push_back(p);
        }
        return km;
    };
    // The picket numbers have to run the same way as the metres: rising for a positive length and
    // falling for a negative one.
    EXPECT_TRUE(make(1000, false).IsRegular());
    EXPECT_TRUE(make(-1000, true).IsRegular());
    EXPECT_FALSE(make(1000, true).IsRegular());
    EXPECT_FALSE(make(-1000, false).IsRegular());
    // Each of the three records below departs from a regular km in one point: the start metre, the
    // number of pickets or the length.
    VAprinfoKmRecord off = make(1000, false);
    off.start_m = 1;
    EXPECT_FALSE(off.IsRegular());
    VAprinfoKmRecord nine = make(1000, false);
    nine.pk.pop_back();
    EXPECT_FALSE(nine.IsRegular());
    VAprinfoKmRecord longer = make(1000, false);
    longer.len = 1001;
    EXPECT_FALSE(longer.IsRegular());
}

TEST(KmConversions, RisingAndFallingMetres)
{
    const VAprinfoKmRecord up = Km(1000, 2000, 0, 1000, 12);
    // Inside the km the metre is the distance from the base, so 1500 gives 500. Positions outside
    // are held to the nearest end: 900 gives 0 and 2100 gives 1000.
    const std::pair<double, float> upReal[] = {{1000, 0}, {1500, 500},  {2000, 1000},
                                               {900, 0},  {2100, 1000}, {1000.25, 0.25f}};
    for (auto [x, m] : upReal)
    {
        VWayCoord w = up.GetRealCoord(x);
        EXPECT_EQ(w.km, 12);
        EXPECT_FLOAT_EQ(w.m, m) << x;
    }
    struct Abs
    {
        float m;
        bool noClamp;
        double x;
    };
    // Without clamping the line simply goes on past the ends, so metre -5 gives 995 and metre 1200
    // gives 2200. With clamping they give 1000 and 2000.
    const Abs upAbs[] = {{500, false, 1500}, {-5, false, 1000},  {1200, false, 2000},
                         {-5, true, 995},    {1200, true, 2200}, {1000, false, 2000}};
    for (const Abs& a : upAbs)
        EXPECT_DOUBLE_EQ(up.GetAbsCoord(a.m, a.noClamp), a.x) << a.m << " " << a.noClamp;

    // Here start_m is the lowest metre and lies at the far end: position 1000 has metre 1000 and
    // position 1950 has metre 50. Position 1475 therefore gives 1000 - 475 = 525.
    const VAprinfoKmRecord down = Km(1000, 1950, 50, -950);
    const std::pair<double, float> downReal[] = {
        {1000, 1000}, {1950, 50}, {900, 1000}, {2100, 50}, {1475, 525}};
    for (auto [x, m] : downReal)
        EXPECT_FLOAT_EQ(down.GetRealCoord(x).m, m) << x;
    const Abs downAbs[] = {{50, false, 1950},   {1000, false, 1000}, {40, false, 1950},
                           {1010, false, 1000}, {40, true, 1960},    {1010, true, 990}};
    for (const Abs& a : downAbs)
        EXPECT_DOUBLE_EQ(down.GetAbsCoord(a.m, a.noClamp), a.x) << a.m << " " << a.noClamp;
}

TEST(KmConversions, ZeroLengthAndNaN)
{
    // A km without length has one position and one metre, so each query gives 500 or 300,
    // whichever side it comes from. Scaling by the length would divide by zero here.
    const VAprinfoKmRecord point = Km(500, 500, 300, 0);
    for (double x : {400.0, 500.0, 600.0})
        EXPECT_FLOAT_EQ(point.GetRealCoord(x).m, 300) << x;
    EXPECT_DOUBLE_EQ(point.GetAbsCoord(250, false), 500);
    EXPECT_DOUBLE_EQ(point.GetAbsCoord(300, false), 500);
    EXPECT_DOUBLE_EQ(point.GetAbsCoord(301, false), 500);

    // A NaN coordinate passes through as NaN metres, without a trap.
    const VAprinfoKmRecord up = Km(1000, 2000, 0, 1000, 3);
    VWayCoord w = up.GetRealCoord(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(w.km, 3);
    EXPECT_TRUE(std::isnan(w.m));
    EXPECT_TRUE(std::isnan(up.GetAbsCoord(std::numeric_limits<float>::quiet_NaN(), false)));
}

TEST(PkInfo, DescriptorsOfPickets)
{
    // A new descriptor has record tag 0, while one made from a picket has 52. The range tag is 20
    // in both.
    const VPkInfo none;
    EXPECT_EQ(none.recordTag, 0);
    EXPECT_EQ(none.rangeTag, 20);
    EXPECT_EQ(none.absStart, 0.0);
    EXPECT_EQ(none.wayStart, VWayCoord());

    VAprinfoKmRecord km = Km(1000, 2000, 0, 1000, 44);
    km.FillPickets();
    const VPkInfo info = km.pk[1].GetPkInfo(km);
    EXPECT_EQ(info.recordTag, 52);
    EXPECT_EQ(info.rangeTag, 20);
    EXPECT_EQ(info.km, 44);
    EXPECT_EQ(info.pk, 2);
    EXPECT_EQ(info.len, 100.0f);
    EXPECT_EQ(info.absStart, 1100.0);
    EXPECT_EQ(info.absEnd, 1200.0);
    // Picket 2 begins at position 1100, which is metre 100 of the km, although its own start field
    // says 101. The way coordinates match the positions and not that field.
    EXPECT_EQ(info.wayStart, VWayCoord(44, 100));
    EXPECT_EQ(info.wayEnd, VWayCoord(44, 200));

    // Only a length of exactly 0 takes a picket out of the list. A NaN is not equal to 0, so
    // picket 3 stays and moves up to index 1, and nine descriptors remain.
    km.pk[1].len = 0.0f;
    km.pk[2].len = std::numeric_limits<float>::quiet_NaN();
    std::vector<VPkInfo> infos = km.GetPkInfos();
    ASSERT_EQ(infos.size(), 9u);
    EXPECT_EQ(infos[0].pk, 1);
    EXPECT_EQ(infos[1].pk, 3);
    EXPECT_TRUE(std::isnan(infos[1].len));
    EXPECT_EQ(infos[8].pk, 10);
    for (const VPkInfo& i : infos)
    {
        EXPECT_EQ(i.recordTag, 52);
        EXPECT_EQ(i.rangeTag, 20);
    }
}
