/*
 * Checks the point providers through their common reading interface: count, coordinates, extents,
 * labels, flags and ranges by index. The vector and deque providers are filled by hand and must
 * keep their Y range after Clear and their points after a failed call. The constant line stores no
 * X of its own but reads the window of its axes at each call, so the axes are moved and then
 * destroyed under it. The coordinate marks are built from a list of kms and pickets, and the
 * expected tables follow the order in which the marks are laid out: each km, then its pickets.
 */
#include "grlib/point_providers.h"

#include "calclib/aprinfo/aprinfo.h"
#include "grlib/axes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The range of a provider without points is inverted, highest as minimum and lowest as maximum, so
// the first value added replaces both ends.
constexpr double kProvHighest = std::numeric_limits<double>::max();
constexpr double kProvLowest = std::numeric_limits<double>::lowest();

VAprinfoPkRecord ProvPicket(int32_t km, int32_t number, double base, double end)
{
    VAprinfoPkRecord pk;
    pk.km = km;
    pk.pk = number;
    pk.base = base;
    pk.end = end;
    pk.len = static_cast<float>(end - base);
    return pk;
}

// A km of 1000 m at base with two pickets numbered first and first + 1.
VAprinfoKmRecord ProvKm(int32_t number, double base, int32_t first = 1)
{
    VAprinfoKmRecord km;
    km.km = number;
    km.base = base;
    km.end = base + 1000;
    km.len = 1000;
    // The two pickets meet at base + 500 and together fill the km without a gap.
    km.pk = {ProvPicket(number, first, base, base + 500),
             ProvPicket(number, first + 1, base + 500, base + 1000)};
    return km;
}
} // namespace

TEST(PointProviders, DequePointReadBack)
{
    VDequeData p;
    // This overload takes each coordinate followed by its extent: X 100 with 5, then Y 2 with 0.5,
    // then label and flags.
    p.AddPoint(100, 5, 2, 0.5, L"A", 1);
    EXPECT_EQ(p.GetX(0), 100);
    EXPECT_EQ(p.GetSizeX(0), 5);
    EXPECT_EQ(p.GetY(0), 2);
    EXPECT_EQ(p.GetSizeY(0), 0.5);
    EXPECT_EQ(p.GetLabel(0), L"A");
    EXPECT_EQ(p.GetFlags(0), 1u);
    EXPECT_EQ(p.GetMinY(), 2); // the extents stay out of the Y range
    EXPECT_EQ(p.GetMaxY(), 2);
}

TEST(PointProviders, YRangeSurvivesClear)
{
    VVectorData v;
    VDequeData d;
    EXPECT_EQ(v.GetMinY(), kProvHighest);
    EXPECT_EQ(v.GetMaxY(), kProvLowest);
    v.AddPoint(0, 3, 0);
    v.AddPoint(VPoint(1, -1));
    d.AddPoint(0, 3, 0);
    d.Add(VPoint(1, -1));
    v.Clear();
    d.Clear();
    // The casts give the list one element type, so both providers pass the same checks. After
    // Clear the Y range is still -1 to 3, while the X range is 0 because no points are left.
    for (const VDataProvider* p : {static_cast<const VDataProvider*>(&v), static_cast<const VDataProvider*>(&d)})
    {
        EXPECT_EQ(p->GetCount(), 0u);
        EXPECT_EQ(p->GetMinY(), -1);
        EXPECT_EQ(p->GetMaxY(), 3);
        EXPECT_EQ(p->GetMinX(), 0.0);
        EXPECT_EQ(p->GetMaxX(), 0.0);
    }
}

TEST(PointProviders, PointsOfTheChainKeepTheirCorruptFlag)
{
    VVectorData v;
    VDequeData d;
    // The third argument of the point becomes bit 0 of the flags.
    v.AddPoint(VPoint(10, 1.5, true));
    v.AddPoint(VPoint(20, 2.5, false));
    d.Add(VPoint(10, 1.5, true));
    EXPECT_EQ(v.GetFlags(0), 1u);
    EXPECT_EQ(v.GetFlags(1), 0u);
    EXPECT_EQ(d.GetFlags(0), 1u);
    EXPECT_EQ(v.GetX(1), 20);
    EXPECT_EQ(v.GetY(1), 2.5);
    EXPECT_EQ(v.GetLabel(0), L"");
    EXPECT_EQ(v.GetSizeX(0), 0.0);
    EXPECT_EQ(v.GetMinX(), 10);
    EXPECT_EQ(v.GetMaxX(), 20);
}

TEST(PointProviders, IndexErrorsLeaveTheProviderUnchanged)
{
    VVectorData v;
    v.AddPoint(1, 2, 0);
    VDequeData d;
    d.AddPoint(1, 2, 0);
    using testing::HasSubstr;
    // The message has to name the provider and the bad index, since both containers throw the same
    // exception type.
    EXPECT_THAT([&] { v.GetY(1); }, testing::ThrowsMessage<std::out_of_range>(HasSubstr("VVectorData: index 1")));
    EXPECT_THAT([&] { d.GetLabel(3); }, testing::ThrowsMessage<std::out_of_range>(HasSubstr("VDequeData: index 3")));
    EXPECT_THROW(d.GetSizeY(1), std::out_of_range);
    EXPECT_THROW(v.GetFlags(1), std::out_of_range);
    EXPECT_EQ(v.GetCount(), 1u);
    EXPECT_EQ(d.GetCount(), 1u);

    // A size no vector can hold must fail before anything changes. The ordinary Reserve further
    // down may move the storage, and the point has to survive that too.
    EXPECT_THROW(v.Reserve(std::numeric_limits<uint64_t>::max()), std::length_error);
    EXPECT_EQ(v.GetCount(), 1u);
    EXPECT_EQ(v.GetX(0), 1);
    v.Reserve(10000);
    EXPECT_EQ(v.GetY(0), 2);
}

TEST(PointProviders, ConstantLineSpansTheVisibleWidthOfItsAxes)
{
    // 10 device units per cm, 10 cm wide, 100 m per cm from 1000 at the left.
    auto area = std::make_shared<VArea>();
    area->SetSize(100, 50);
    auto axes = std::make_shared<VAxes>(area, std::make_shared<VDrawingDevice>(10.0, 10.0));
    axes->SetScaleX(100);
    axes->SetOriginX(1000);
    // Asserted first because every X expected of the line below is taken from this window.
    ASSERT_DOUBLE_EQ(axes->GetMinX(), 1000);
    ASSERT_DOUBLE_EQ(axes->GetMaxX(), 2000);

    VYConstantData line(axes, 40, L"Норма");
    EXPECT_EQ(line.GetCount(), 2u);
    EXPECT_DOUBLE_EQ(line.GetX(0), 1000);
    EXPECT_DOUBLE_EQ(line.GetX(1), 2000);
    EXPECT_DOUBLE_EQ(line.GetX(7), 2000); // any index
    EXPECT_EQ(line.GetY(0), 40);
    EXPECT_EQ(line.GetY(1), 40);
    EXPECT_DOUBLE_EQ(line.GetValueAt(1500), 40);
    EXPECT_EQ(line.GetLabel(7), L"Норма");
    EXPECT_EQ(line.GetShortLabel(0), L"Норма");
    EXPECT_EQ(line.GetMinY(), 40);
    EXPECT_EQ(line.GetMaxY(), 40);
    // Neither end of the line lies between 1200 and 1300, yet both are returned: the line crosses
    // the window and needs its two points to be drawn.
    EXPECT_EQ(line.GetVisibleRange(1200, 0, 1300, 0), (std::vector<uint64_t>{0, 1}));

    // The window follows the axes.
    axes->SetOriginX(3000);
    EXPECT_DOUBLE_EQ(line.GetMinX(), 3000);
    EXPECT_DOUBLE_EQ(line.GetMaxX(), 4000);

    // This was the one reference the test held. X falling to 0 shows that the line does not keep
    // its axes alive; its constant value does not depend on them.
    axes.reset();
    EXPECT_EQ(line.GetX(0), 0.0);
    EXPECT_EQ(line.GetX(1), 0.0);
    EXPECT_EQ(line.GetValueAt(5), 40);
}

TEST(PointProviders, CoordinateMarksOfKmsAndPickets)
{
    VAprinfo aprinfo;
    aprinfo.kmList.Add(ProvKm(9, 0));
    aprinfo.kmList.Add(ProvKm(10, 1000));
    aprinfo.kmList.Add(ProvKm(11, 2000));
    VCoordinatesData marks(aprinfo, VOptionalRange(0, std::numeric_limits<double>::max()));

    // The low 32 bits hold the kind of mark, 2 for a picket, and the high bits count the pickets
    // within a km from zero.
    const uint64_t second = 2 + (uint64_t{1} << 32);
    // The kms show 3 for the first, 0 for km 10 as a multiple of 5, and 4 for the last.
    const std::vector<uint64_t> kinds = {3, 2, second, 0, 2, second, 4, 2, second};
    const std::vector<std::wstring> labels = {L"9", L"1", L"2", L"10", L"1", L"2", L"11", L"1", L"2"};
    const std::vector<double> xs = {0, 0, 500, 1000, 1000, 1500, 2000, 2000, 2500};
    const std::vector<double> extents = {1000, 500, 500, 1000, 500, 500, 1000, 500, 500};
    ASSERT_EQ(marks.GetCount(), 9u);
    for (uint64_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(marks.GetFlags(i), kinds[i]) << i;
        EXPECT_EQ(marks.GetLabel(i), labels[i]) << i;
        EXPECT_EQ(marks.GetX(i), xs[i]) << i;
        EXPECT_EQ(marks.GetSizeX(i), extents[i]) << i;
        EXPECT_EQ(marks.GetY(i), 0.0) << i;
    }
    EXPECT_EQ(marks.GetMinX(), 0);
    // The range ends at the start of the last mark, not at its end of 3000. The Y of the marks, 0,
    // does not enter the Y range, which stays inverted.
    EXPECT_EQ(marks.GetMaxX(), 2500);
    EXPECT_EQ(marks.GetMinY(), std::numeric_limits<double>::max());
    EXPECT_EQ(marks.GetMaxY(), std::numeric_limits<double>::lowest());
    // Picket marks 4 and 5 start at 1000 and 1500, the nearest ones on either side of the window.
    EXPECT_EQ(marks.GetVisibleRange(1200, 0, 1300, 0), (std::vector<uint64_t>{4, 5}));
    EXPECT_THAT([&] { marks.GetLabel(9); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VCoordinatesData: index 9")));

    // A range that holds only the middle km: it is the first; a km of a
    // longer run that is no multiple of 5 is an ordinary km.
    VCoordinatesData middle(aprinfo, VOptionalRange(1100, 1200));
    ASSERT_EQ(middle.GetCount(), 3u);
    // Km 10 is first, last and a multiple of 5 here, and being first wins. Its pickets come along
    // whole, even the one from 1500 that lies outside the range.
    EXPECT_EQ(middle.GetFlags(0), 3u);
    aprinfo.kmList.Add(ProvKm(12, 3000));
    aprinfo.kmList.Add(ProvKm(13, 4000));
    VCoordinatesData longer(aprinfo, VOptionalRange(0, 5000));
    // Three marks per km put the fourth km at index 9 and the fifth at index 12.
    EXPECT_EQ(longer.GetFlags(9), 1u);  // km 12
    EXPECT_EQ(longer.GetFlags(12), 4u); // km 13, the last

    VCoordinatesData none(aprinfo, VOptionalRange(10000, 20000));
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.GetMinX(), 0.0);
    EXPECT_EQ(none.GetMaxX(), 0.0);
}

TEST(PointProviders, NegativeKmAndPicketNumbersInBrackets)
{
    VAprinfo aprinfo;
    aprinfo.kmList.Add(ProvKm(-3, 0, -1));
    // A default range sets no limits. The brackets stand for the minus sign, so picket 0 has none.
    VCoordinatesData marks(aprinfo, VOptionalRange());
    ASSERT_EQ(marks.GetCount(), 3u);
    EXPECT_EQ(marks.GetLabel(0), L"(3)");
    EXPECT_EQ(marks.GetLabel(1), L"(1)");
    EXPECT_EQ(marks.GetLabel(2), L"0");
    EXPECT_EQ(marks.GetFlags(0), 3u); // a range of one km
}
