/*
 * Checks speed values, the per-category speed set built on them, its text and packed forms, and a
 * few coordinate helpers against worked numbers. A speed of -1 means unset, and many results turn
 * on whether an entry is absent, present with -1, or holds a speed. Sets are built by Make or a
 * constructor, changed or converted, then compared with an expected set. That comparison ignores
 * codes above 13, so such codes are read back with GetSpeed.
 */
#include "calclib/aprinfo/speeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace
{

// Writes through operator[], so a -1 in the list becomes a present but unset entry; SetSpeed with
// -1 would add nothing for an absent code. A code listed twice keeps its last value.
VSpeeds Make(std::initializer_list<std::pair<VTrainCategory, int>> entries)
{
    VSpeeds s;
    for (auto [c, v] : entries)
        s[c] = v;
    return s;
}

} // namespace

TEST(SpeedValue, ComparisonsTreatUnsetAsNoLimit)
{
    EXPECT_FALSE(SpeedLess(-1, 50));
    EXPECT_TRUE(SpeedLess(50, -1));
    EXPECT_FALSE(SpeedLess(-1, -1));
    EXPECT_TRUE(SpeedLess(40, 50));
    // IsSpeedHigher is not SpeedLess with its arguments swapped: -1 ranks above 50 in SpeedLess,
    // yet is not higher than 50 here. Exchanging one for the other changes results when a speed is
    // unset.
    EXPECT_FALSE(IsSpeedHigher(-1, 50));
    EXPECT_TRUE(IsSpeedHigher(50, -1));
    EXPECT_TRUE(VSpeedValue(60).SpeedHigherThan(VSpeedValue(50)));
    EXPECT_FALSE(VSpeedValue().SpeedHigherThan(VSpeedValue(50)));
    // MaxSpeed passes over an unset argument and returns the set one, whereas GetMaxSpeed gives -1
    // when an entry of the set is unset.
    EXPECT_EQ(MaxSpeed(-1, 50), 50);
    EXPECT_EQ(MaxSpeed(50, -1), 50);
    EXPECT_EQ(MaxSpeed(50, 60), 60);
    EXPECT_EQ(MaxSpeed(60, 50), 60);
    EXPECT_EQ(VSpeedValue().value, -1);
    EXPECT_EQ(SpeedToString(-1), L"-");
    EXPECT_EQ(SpeedToString(0), L"0");
}

TEST(TrainCategory, NamesAndBits)
{
    struct Row
    {
        VTrainCategory c;
        const wchar_t* name;
        uint32_t bit;
    };
    // Code and bit agree up to 9 and then part: category 10 uses bit 13, while 11, 12 and 13 use
    // bits 10, 11 and 12. The bit therefore cannot be computed as 1 << code.
    const Row rows[] = {
        {0, L"пасс", 1u << 0},
        {1, L"груз", 1u << 1},
        {2, L"прж", 1u << 2},
        {3, L"ср взв", 1u << 3},
        {4, L"сапсан", 1u << 4},
        {5, L"стриж", 1u << 5},
        {6, L"ласточка", 1u << 6},
        {7, L"аллегро", 1u << 7},
        {8, L"аллегро с нк", 1u << 8},
        {9, L"н.эксп.", 1u << 9},
        {10, L"тальго", 1u << 13},
        {11, L"груз. до 120", 1u << 10},
        {12, L"груз. до 140", 1u << 11},
        {13, L"эксперимент", 1u << 12},
        {14, L"", 0},
        {0xFFFF, L"", 0},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(TrainCategoryToString(r.c), r.name) << r.c;
        EXPECT_EQ(TrainCategoryBit(r.c), r.bit) << r.c;
    }
    EXPECT_EQ(MakeTrainCategorySet(false), AllTrainCategories);
    // This selection takes in freight categories 11 and 12, which HighSpeedCategories, used in the
    // constructor test, leaves out.
    EXPECT_EQ(MakeTrainCategorySet(true), (VTrainCategorySet{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(GetAllTrainCategories(), AllTrainCategories);
    EXPECT_EQ(&HighSpeedTrainCategories, &HighSpeedCategories);
}

TEST(Speeds, Texts)
{
    VSpeeds hs(150, 90, 80, 200);
    struct Row
    {
        VSpeeds s;
        const wchar_t* text;
        const wchar_t* shortText;
        const wchar_t* longText;
    };
    // In the normal text high-speed labels end with a slash and the labels for 11 and 12 begin
    // with one, so a double slash appears where the two kinds meet. The short text drops
    // categories 2 and 3; once 11 or 12 is set it lists 0, 12, 11 and 1 in that order, with a dash
    // for a missing one, so 140, 90 and a category 11 speed of 90 give 140/-/90/90.
    const Row rows[] = {
        {VSpeeds(), L"-/-", L"-/-", L"-/-"},
        {VSpeeds(140, 90), L"140/90", L"140/90", L"140/90"},
        // The "c" of "/cр." is Latin.
        {Make({{0, 140}, {1, 90}, {3, 60}}), L"140/90/c\u0440.60", L"140/90", L"140/90/Средн.(60)"},
        {Make({{0, 140}, {1, 90}, {2, 80}}), L"140/90/80", L"140/90", L"140/90/80"},
        // Category 3 wins over 2.
        {Make({{0, 140}, {1, 90}, {2, 80}, {3, 60}}), L"140/90/c\u0440.60", L"140/90",
         L"140/90/Средн.(60)"},
        {Make({{0, 140}, {1, 90}, {4, 250}}), L"сапс250/140/90", L"сапс250/140/90",
         L"140/90/Сапсан(250)"},
        {Make({{0, 140}, {1, 90}, {11, 90}}), L"/гр120(90)140/90", L"140/-/90/90",
         L"140/90/Груз. до 120(90)"},
        // The "C" of "/Cтриж(" is Latin; "эскпресс" is spelt as shown.
        {Make({{5, 200}, {9, 180}, {10, 160}, {13, 120}, {12, 100}}),
         L"стр200/н.э.180/тлг160/эксп.120//гр140(100)-/-",
         L"стр200/н.э.180/тлг160/эксп.120/-/100/-/-",
         L"-/-/C\u0442риж(200)/Невский эскпресс(180)/Тальго(160)/Эксперимент(120)/Груз. до "
         L"140(100)"},
        {Make({{6, 1}, {7, 2}, {8, 3}}), L"лст1/алгр2/алгр(нк)3/-/-", L"лст1/алгр2/алгр(нк)3/-/-",
         L"-/-/Ласточка(1)/Аллегро(2)/Аллегро с наклоном кузова(3)"},
        {hs,
         L"сапс200/стр200/лст200/алгр200/алгр(нк)200/н.э.200/тлг200/эксп.200//гр120(120)/гр140(140)"
         L"150/90/80",
         L"сапс200/стр200/лст200/алгр200/алгр(нк)200/н.э.200/тлг200/эксп.200/150/140/120/90",
         L"150/90/80/Сапсан(200)/Cтриж(200)/Ласточка(200)/Аллегро(200)/Аллегро с наклоном "
         L"кузова(200)/Невский эскпресс(200)/Тальго(200)/Эксперимент(200)/Груз. до 120(120)/Груз. "
         L"до 140(140)"},
        // Unset entries and codes above 13 show nothing.
        {Make({{0, 140}, {1, 90}, {4, -1}, {11, -1}, {20, 70}}), L"140/90", L"140/90", L"140/90"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.s.ToString(), r.text);
        EXPECT_EQ(r.s.ToShortString(), r.shortText);
        EXPECT_EQ(r.s.ToLongString(), r.longText);
    }
    // Byte-for-byte: Latin c (0x63) and C (0x43), not Cyrillic.
    EXPECT_EQ(Make({{3, 1}}).ToString()[4], L'c');
    EXPECT_EQ(Make({{5, 1}}).ToLongString()[4], L'C');
}

TEST(Speeds, EmptySet)
{
    const VSpeeds s;
    for (VTrainCategory c : {0, 1, 5, 13, 14, 100})
        EXPECT_EQ(s.GetSpeed(c), -1);
    EXPECT_EQ(s.GetMaxSpeed(), -1);
    EXPECT_EQ(s.GetMinSpeed(), -1);
    EXPECT_EQ(s.GetMaxMainSpeed(), -1);
    EXPECT_EQ(s.GetMax(true), -1);
    EXPECT_EQ(s.GetMax(false), -1);
    uint16_t buf[VSpeeds::MAX_PACKED_WORDS];
    // The non-zero fill proves that Pack writes both mask words itself, even when no speed follows
    // them.
    std::memset(buf, 0xAB, sizeof(buf));
    EXPECT_EQ(s.Pack(buf), 2u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
    VSpeeds r = s;
    EXPECT_FALSE(r.Restrict(50));
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_FALSE(s.HasMainSpeed());
    EXPECT_FALSE(s.HasHighSpeedCategory());
    EXPECT_FALSE(s != VSpeeds());
}

TEST(Speeds, Constructors)
{
    VSpeeds a(150, 90, 80, 200);
    VSpeeds expected = Make({{0, 150}, {1, 90}, {2, 80}, {11, 120}, {12, 140}});
    for (VTrainCategory c : HighSpeedCategories)
        expected[c] = 200;
    EXPECT_EQ(a, expected);

    // Categories 11 and 12 take the lower of the first speed and their caps: min(100, 120) and
    // min(100, 140) are both 100.
    VSpeeds b(100, 90, 80, 200);
    EXPECT_EQ(b.GetSpeed(11), 100);
    EXPECT_EQ(b.GetSpeed(12), 100);

    // With the first speed unset, 11 and 12 are not stored at their caps either, and the -1
    // arguments leave no entries behind.
    VSpeeds c(-1, 90, -1, -1);
    EXPECT_EQ(c, Make({{1, 90}}));
    EXPECT_FALSE(c.Contains(11));
    EXPECT_FALSE(c.Contains(12));
    EXPECT_FALSE(c.Contains(0));
    EXPECT_FALSE(c.Contains(2));

    VSpeeds d(-1, -1, -1, 200);
    for (VTrainCategory k : AllTrainCategories)
        EXPECT_EQ(d.HasSpeed(k), k >= 4 && k != 11 && k != 12) << k;

    EXPECT_EQ(VSpeeds(140, -1), Make({{0, 140}}));
    EXPECT_EQ(VSpeeds(140, 90, 70), Make({{0, 140}, {1, 90}, {2, 70}}));

    VSpeeds all(60);
    // The one-speed form stores even -1, so these categories are present without a speed; the two-
    // and four-speed forms leave them absent.
    VSpeeds unset(-1);
    for (VTrainCategory k : AllTrainCategories)
    {
        EXPECT_EQ(all.GetSpeed(k), 60);
        EXPECT_TRUE(unset.Contains(k));
        EXPECT_FALSE(unset.HasSpeed(k));
    }
    EXPECT_FALSE(all.Contains(14));
}

TEST(Speeds, Queries)
{
    VSpeeds s = Make({{0, 140}, {1, 90}, {5, 200}, {12, 60}});
    EXPECT_EQ(s.GetMaxSpeed(), 200);
    EXPECT_EQ(s.GetMinSpeed(), 60);
    EXPECT_EQ(s.GetMaxMainSpeed(), 140);
    EXPECT_EQ(s.GetMax(false), 140);
    EXPECT_EQ(s.GetMax(true), 200);
    EXPECT_TRUE(s.HasMainSpeed());
    EXPECT_TRUE(s.HasHighSpeedCategory());
    EXPECT_TRUE(s.HasRestrictedFreight());

    // An unset entry ranks above every set speed.
    VSpeeds u = Make({{0, 140}, {3, -1}});
    // This -1 means no limit, while an empty set returns the same -1 for having no entries; the
    // value alone cannot tell them apart.
    EXPECT_EQ(u.GetMaxSpeed(), -1);
    EXPECT_EQ(u.GetMinSpeed(), 140);
    EXPECT_EQ(Make({{3, -1}}).GetMinSpeed(), -1);
    EXPECT_FALSE(Make({{0, -1}, {1, -1}}).HasMainSpeed());
    EXPECT_EQ(Make({{1, 90}}).GetMaxMainSpeed(), 90);

    // Category 11 alone is enough for the high-speed flag.
    EXPECT_TRUE(Make({{11, 90}}).HasHighSpeedCategory());
    EXPECT_FALSE(Make({{3, 90}}).HasHighSpeedCategory());

    // Codes above 13 ride along: counted by the max and min, ignored elsewhere.
    VSpeeds x = Make({{0, 50}, {20, 300}});
    EXPECT_EQ(x.GetSpeed(20), 300);
    EXPECT_EQ(x.GetMaxSpeed(), 300);
    EXPECT_FALSE(x.HasHighSpeedCategory());
    EXPECT_FALSE(x != Make({{0, 50}}));

    // One lower category is enough: 100 is below 120 while 90 ties. Against 100 and 80 the answer
    // is false, because 100 ties and 90 is above 80.
    VSpeeds lower = Make({{0, 100}, {1, 90}});
    EXPECT_TRUE(lower.HasLowerSpeed(Make({{0, 120}, {1, 90}})));
    EXPECT_TRUE(lower.HasLowerSpeed(Make({{1, 90}}))); // other unset = no limit
    EXPECT_FALSE(lower.HasLowerSpeed(Make({{0, 100}, {1, 80}})));
    EXPECT_FALSE(VSpeeds().HasLowerSpeed(lower));
}

TEST(Speeds, Comparison)
{
    // Equality tells a present -1 from an absent entry, although GetSpeed returns -1 for both.
    EXPECT_TRUE(Make({{0, 140}}) != Make({{0, 140}, {1, -1}}));
    EXPECT_FALSE(Make({{0, 140}, {1, 90}}) != Make({{1, 90}, {0, 140}}));
    EXPECT_TRUE(Make({{0, 140}}) != Make({{0, 130}}));
    EXPECT_TRUE(Make({{13, 1}}) != VSpeeds());
    EXPECT_FALSE(Make({{14, 1}}) != VSpeeds());
}

TEST(Speeds, SetSpeedAndInsertingAccess)
{
    VSpeeds s;
    // Indexing inserts a missing code with -1, so even a read through it changes the set; GetSpeed
    // looks without inserting.
    EXPECT_EQ(s[3], -1);
    EXPECT_TRUE(s.Contains(3));
    s.SetSpeed(3, -1); // present unset: left alone
    EXPECT_TRUE(s.Contains(3));
    s.SetSpeed(3, 70);
    EXPECT_EQ(s.GetSpeed(3), 70);
    s.SetSpeed(3, -1); // set: removed
    EXPECT_FALSE(s.Contains(3));
    s.SetSpeed(40, 30);
    EXPECT_EQ(s.GetSpeed(40), 30);
    s.SetSpeed(40, -1);
    EXPECT_FALSE(s.Contains(40));
    s.SetSpeed(41, -1);
    EXPECT_FALSE(s.Contains(41));
}

TEST(Speeds, Restrictions)
{
    // Restrict cuts every set speed above the limit.
    VSpeeds a = Make({{0, 160}, {1, 90}, {2, 80}});
    EXPECT_TRUE(a.Restrict(100));
    EXPECT_EQ(a, Make({{0, 100}, {1, 90}, {2, 80}}));
    EXPECT_FALSE(a.Restrict(100));
    EXPECT_FALSE(a.Restrict(200));

    VSpeeds b = Make({{0, 160}, {1, 90}});
    // A limit of -1 is not read as "no limit" here: negative limits act as 0, and the speeds
    // become 0, not unset.
    EXPECT_TRUE(b.Restrict(-1));
    EXPECT_EQ(b, Make({{0, 0}, {1, 0}}));
    VSpeeds b2 = Make({{0, 160}, {1, 90}});
    EXPECT_TRUE(b2.Restrict(-30));
    EXPECT_EQ(b2, Make({{0, 0}, {1, 0}}));

    // A present unset entry makes the maximum unset: nothing changes.
    VSpeeds c = Make({{0, 160}, {4, -1}});
    EXPECT_FALSE(c.Restrict(50));
    c.ReduceMax(50);
    EXPECT_EQ(c, Make({{0, 160}, {4, -1}}));

    VSpeeds d = Make({{0, 160}, {1, 90}, {20, 150}});
    // The new limit is the maximum less the reduction, 160 - 20 = 140. It also cuts the 150 of
    // code 20, and leaves 90 alone.
    d.ReduceMax(20);
    EXPECT_EQ(d, Make({{0, 140}, {1, 90}}));
    EXPECT_EQ(d.GetSpeed(20), 140);
    d.ReduceMax(500);
    EXPECT_EQ(d, Make({{0, 0}, {1, 0}}));

    VSpeeds e = Make({{1, 90}});
    // Unlike Restrict, this call with -1 keeps the speed at 90 and still returns true, so true
    // does not prove a change.
    EXPECT_TRUE(e.RestrictCategory(1, -1));
    EXPECT_EQ(e.GetSpeed(1), 90);
    EXPECT_TRUE(e.RestrictCategory(1, 40));
    EXPECT_EQ(e.GetSpeed(1), 40);
    EXPECT_FALSE(e.RestrictCategory(1, 40));
    EXPECT_FALSE(e.RestrictCategory(0, 10));
    EXPECT_FALSE(e.Contains(0));

    VSpeeds f = Make({{1, 90}, {2, 80}});
    // Category 1 drops to 90 - 30 = 60, and that result also caps category 2, from 80 to 60. A
    // speed already below it, like the 50 further down, stays, and 20 - 30 stops at 0.
    f.ReduceCategory(1, 30);
    EXPECT_EQ(f, Make({{1, 60}, {2, 60}}));
    VSpeeds g = Make({{1, 20}});
    g.ReduceCategory(1, 30);
    EXPECT_EQ(g.GetSpeed(1), 0);
    VSpeeds h = Make({{1, 90}, {2, 50}});
    h.ReduceCategory(1, 30);
    EXPECT_EQ(h, Make({{1, 60}, {2, 50}}));
    VSpeeds i = Make({{0, -1}});
    i.ReduceCategory(0, 10);
    i.ReduceCategory(5, 10);
    EXPECT_EQ(i, Make({{0, -1}}));
}

TEST(Speeds, MinAndReduction)
{
    VSpeeds a = Make({{0, 140}, {1, 90}, {4, 200}});
    VSpeeds b = Make({{0, 120}, {1, 100}, {2, 60}});
    // A category set on one side keeps that speed, since unset means no limit: 2 takes 60 from b
    // and 4 takes 200 from a.
    EXPECT_EQ(VSpeeds::Min(a, b), Make({{0, 120}, {1, 90}, {2, 60}, {4, 200}}));
    EXPECT_EQ(VSpeeds::Min(a, b, Make({{4, 100}, {3, -1}})),
              Make({{0, 120}, {1, 90}, {2, 60}, {4, 100}}));
    // Unset in both stays absent; codes above 13 are dropped.
    EXPECT_TRUE(VSpeeds::Min(Make({{3, -1}, {30, 5}}), Make({{3, -1}})).IsEmpty());

    // b lower than a, or unset where a is set: b's value.
    VSpeeds red = VSpeeds::GetReduction(a, b);
    // Category 1 is left out because 100 is above 90, and category 2 because a has no speed there
    // to reduce.
    EXPECT_EQ(red, Make({{0, 120}}));
    EXPECT_FALSE(red.Contains(4)); // b unset -> SetSpeed(-1) adds nothing
    EXPECT_TRUE(VSpeeds::GetReduction(VSpeeds(), a).IsEmpty());
}

TEST(Speeds, PackedForm)
{
    // Two mask words come first, then one word per speed, five in total. Bits 0, 1 and 13 give the
    // mask 0x2003. The expected bytes hold the low byte of each word first, so the comparison
    // relies on a little-endian machine.
    VSpeeds s = Make({{0, 140}, {1, 90}, {10, 160}});
    uint16_t buf[VSpeeds::MAX_PACKED_WORDS] = {};
    ASSERT_EQ(s.Pack(buf), 5u);
    const uint8_t expected[] = {0x03, 0x20, 0x00, 0x00, 0x8C, 0x00, 0x5A, 0x00, 0xA0, 0x00};
    EXPECT_EQ(std::memcmp(buf, expected, sizeof(expected)), 0);

    VSpeeds r = Make({{5, 1}});
    EXPECT_EQ(r.Unpack(buf), 5u);
    EXPECT_EQ(r, s);
    EXPECT_FALSE(r.Contains(5));

    // Category order, not bit order: category 10 (bit 13) comes between 9
    // and 11.
    VSpeeds big(150, 90, 80, 200);
    // The constructor leaves out category 3; adding it fills the fourteen categories, so the form
    // takes 2 + 14 = 16 words and category k sits at word 2 + k.
    big[3] = 70;
    uint16_t full[VSpeeds::MAX_PACKED_WORDS] = {};
    ASSERT_EQ(big.Pack(full), 16u);
    EXPECT_EQ(full[0], 0x3FFF);
    EXPECT_EQ(full[2 + 9], 200);
    // This word tells the two orders apart: in bit order it would hold the 120 of category 11.
    EXPECT_EQ(full[2 + 10], 200);
    EXPECT_EQ(full[2 + 11], 120);
    EXPECT_EQ(full[2 + 12], 140);
    VSpeeds back;
    EXPECT_EQ(back.Unpack(full), 16u);
    EXPECT_EQ(back, big);

    // Unset entries and codes above 13 are not packed.
    uint16_t some[VSpeeds::MAX_PACKED_WORDS] = {};
    EXPECT_EQ(Make({{2, -1}, {20, 10}, {12, 55}}).Pack(some), 3u);
    EXPECT_EQ(some[0], 1u << 11);
    EXPECT_EQ(some[2], 55);

    // A negative word leaves its category absent; mask bits above 15 and
    // the bits 14 and 15, which name no category, are ignored.
    uint16_t neg[VSpeeds::MAX_PACKED_WORDS] = {0x0003 | 0xC000, 0xFFFF, 0xFFFF, 90};
    VSpeeds n;
    EXPECT_EQ(n.Unpack(neg), 4u);
    EXPECT_EQ(n, Make({{1, 90}}));

    // Speeds are cut to 16 bits.
    uint16_t wide[VSpeeds::MAX_PACKED_WORDS] = {};
    Make({{0, 70000}}).Pack(wide);
    EXPECT_EQ(wide[2], uint16_t(70000 & 0xFFFF));
}

TEST(Speeds, CopiesAreIndependent)
{
    VSpeeds a = Make({{0, 140}, {20, 5}});
    VSpeeds b = a;
    b[0] = 100;
    b[20] = 6;
    EXPECT_EQ(a.GetSpeed(0), 140);
    EXPECT_EQ(a.GetSpeed(20), 5);
    VSpeeds c;
    c = a;
    EXPECT_EQ(c.GetSpeed(20), 5);
    c = VSpeeds();
    EXPECT_TRUE(c.IsEmpty());
    VSpeeds m = std::move(a);
    EXPECT_EQ(m.GetSpeed(20), 5);
    EXPECT_EQ(m.GetSpeed(0), 140);
    // The source of a move must end up empty, which is more than C++ asks of moves in general.
    EXPECT_TRUE(a.IsEmpty());
    VSpeeds n;
    n = std::move(m);
    EXPECT_EQ(n.GetSpeed(0), 140);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(CoordRange, Basics)
{
    // The range is half-open: 100 belongs to it and 200 does not, so ranges that touch share no
    // point.
    VCoordRange r(100, 200);
    EXPECT_DOUBLE_EQ(r.GetLength(), 100);
    EXPECT_TRUE(r.IsValid());
    EXPECT_TRUE(r.Contains(100));
    EXPECT_FALSE(r.Contains(200));
    EXPECT_FALSE(r.IsZero());
    EXPECT_TRUE(VCoordRange().IsZero());
    EXPECT_FALSE(VCoordRange(NAN, 0).IsZero());
    VCoordRange i = r.Intersect(VCoordRange(150, 300));
    EXPECT_EQ(i.begin, 150);
    EXPECT_EQ(i.end, 200);
    EXPECT_FALSE(r.Intersect(VCoordRange(300, 400)).IsValid());
    EXPECT_FALSE(VCoordRange(5, 5).IsValid());
    EXPECT_EQ(VSpeedStat().speed, -1);
}

TEST(DirectionSign, Table)
{
    // The third column is the expected factor. The pairs 1, -1 and -1, 1 negate the value; it is
    // not a product of the signs, since 0 with 1 and 2 with -1 leave 7.5 unchanged.
    const int rows[][3] = {{1, -1, -1}, {-1, 1, -1}, {1, 1, 1}, {-1, -1, 1},
                           {0, 1, 1},   {1, 0, 1},   {0, 0, 1}, {2, -1, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(ApplyDirectionSign(7.5, r[0], r[1]), 7.5 * r[2]) << r[0] << "," << r[1];
}

TEST(WayCoord, StreamOutput)
{
    std::wostringstream os;
    // Metres are rounded, not cut: 345.5 gives 346, while 0.4 gives 0.
    os << VWayCoord(12, 345.5f) << L";" << VWayCoord(-3, 0.4f);
    EXPECT_EQ(os.str(), L"12 км 346 м;-3 км 0 м");
}
