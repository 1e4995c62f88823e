// Beacon marks of both rails paired into the rail-movement list of a ride
// written to a measurement file.
#include "calclib/oversteps/rail_movement.h"

#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

namespace
{
// Saves a beacon list of marks (frame, value) into the block of the type.
void SaveBeacons(VBaseDataFile& f, int32_t blockType,
                 const std::vector<std::pair<uint64_t, float>>& marks)
{
    VUgonList list;
    for (const auto& [frame, value] : marks)
        list.AddItem({frame, value, frame == 13});
    list.SetLoaded(true);
    EXPECT_TRUE(list.Save(f, blockType));
}

compfix::Ride BeaconRide(const std::vector<std::pair<uint64_t, float>>& left,
                         const std::vector<std::pair<uint64_t, float>>& right)
{
    return compfix::Ride(60, {},
                         [&](VBaseDataFile& f)
                         {
                             SaveBeacons(f, 275, left);
                             SaveBeacons(f, 276, right);
                         });
}
} // namespace

TEST(RailMovement, MarksPairedWithinFiveMetresInCoordinateOrder)
{
    // Left marks at 110, 130, 150 and 152 m; right marks at 113, 114, 135
    // and 151 m.
    compfix::Ride ride = BeaconRide({{10, 1.0f}, {30, 2.0f}, {50, 3.0f}, {52, 4.0f}},
                                    {{13, -1.0f}, {14, -2.0f}, {35, -3.0f}, {51, -4.0f}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(255)) << ds.message;
    struct Expected
    {
        double coord;
        bool hasLeft;
        double left;
        bool hasRight;
        double right;
    } expected[] = {
        {111.5, true, 110, true, 113}, // the nearer right mark pairs
        {114, false, 0, true, 114},    // a right mark left over
        {130, true, 130, false, 0},    // 5 m exactly is too far
        {135, false, 0, true, 135},
        {150.5, true, 150, true, 151}, // the first left mark takes it
        {152, true, 152, false, 0},
    };
    const auto& records = ds.railMovement.GetRecords();
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t k = 0; k < records.size(); ++k)
    {
        const VRailMovementRecord& r = records[k];
        const Expected& e = expected[k];
        EXPECT_DOUBLE_EQ(r.GetMeanCoord(), e.coord) << k;
        EXPECT_EQ(r.hasLeft, e.hasLeft) << k;
        EXPECT_EQ(r.hasRight, e.hasRight) << k;
        if (e.hasLeft)
            EXPECT_EQ(r.left.coord, e.left) << k;
        if (e.hasRight)
            EXPECT_EQ(r.right.coord, e.right) << k;
        EXPECT_EQ(r.radius, 50000) << k;
        EXPECT_EQ(r.wayCoord.km, 4) << k;
    }
    EXPECT_EQ(records[0].left.value, 1.0f);
    EXPECT_EQ(records[0].right.value, -1.0f);
    EXPECT_EQ(records[0].right.flag, 1);
    EXPECT_EQ(records[0].left.flag, 0);
}

TEST(RailMovement, MissingSourcesAndBadFramesFail)
{
    compfix::Ride none(60, {});
    VDataSet ds;
    compfix::Open(ds, none);
    EXPECT_FALSE(ds.Load(255));
    EXPECT_EQ(ds.message,
              dsfix::NotLoadedText(255, L"Не загружены исходные данные для расчёта"));

    compfix::Ride bad = BeaconRide({{10, 1.0f}}, {{60, 1.0f}});
    VDataSet beyond;
    compfix::Open(beyond, bad);
    EXPECT_FALSE(beyond.Load(255));
    EXPECT_EQ(beyond.message, dsfix::NotLoadedText(255, L"Некорректная запись в файле"));
    EXPECT_TRUE(beyond.railMovement.GetRecords().empty());
}
