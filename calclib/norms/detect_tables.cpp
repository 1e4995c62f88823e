// Contents of the penalty tables, group by group in the order the lookup
// walks them: where two rows overlap, the earlier wins.
#include "calclib/norms/detect_tables.h"

#include "baselib/singleton.h"
#include "calclib/norms/norm_rows.h"

#include <initializer_list>

namespace penalty_table_rows
{
// A value band: from its bound (included) up to the next band's bound.
struct VPenaltyBand
{
    // Bounds must rise along a group's list, because the next entry's bound closes this band.
    double from;
    int32_t penalty;
};

// Every value.
VInterval PenaltyAny()
{
    // Stands for "no condition" on length or radius; both ends are included, so the extreme values
    // pass too.
    return VInterval(-NORM_MAX, NORM_MAX, true, true);
}

// [0, largest double)
VInterval PenaltyNotNegative()
{
    // Unlike PenaltyAny it turns away negative lengths and NORM_MAX itself.
    return VInterval(0, NORM_MAX, true, false);
}

// Excludes a and includes b: as a length, AboveTo(0, 20) refuses 0 and accepts exactly 20.
VInterval AboveTo(double a, double b)
{
    return VInterval(a, b, false, true);
}

// Excludes both ends, so it can follow AboveTo without overlap: 3000 belongs to AboveTo(0, 3000)
// and not to OpenRange(3000, NORM_MAX).
VInterval OpenRange(double a, double b)
{
    return VInterval(a, b, false, false);
}

// One row per band, sharing norm, speeds, length and radius; each value
// band is [from, next from), the last one [from, end).
void AddPenaltyGroup(VPenaltyTable& rows, int32_t norm, int32_t lowSpeed, int32_t highSpeed,
                     const VInterval& length, const VInterval& radius,
                     std::initializer_list<VPenaltyBand> bands, double end)
{
    // For the bands {0, 100}, {1512, 18}, {1513, 5}, {1514, 1} with end 1515 this adds [0, 1512)
    // with 100, [1512, 1513) with 18, [1513, 1514) with 5 and [1514, 1515) with 1. An empty list
    // adds nothing.
    for (auto band = bands.begin(); band != bands.end(); ++band)
    {
        // The last band is recognised before its successor is read, since there is no entry behind
        // it.
        const double to = band + 1 == bands.end() ? end : (band + 1)->from;
        VPenaltyRow row;
        row.penalty = band->penalty;
        // The range holds exactly one number. The tables built with norm 0 therefore answer only a
        // lookup that passes 0 as the norm.
        row.norm = VIntRange{norm, true, norm, true};
        // Speeds are whole numbers and both ends count, so groups such as 161 to 200 and 201 to
        // 250 meet without a gap or an overlap.
        row.speed = VIntRange{lowSpeed, true, highSpeed, true};
        // Half-open bands leave no gap for fractional values: with bounds 1530 and 1531, a value
        // of 1530.7 falls in the first band.
        row.value = VInterval(band->from, to, true, false);
        row.length = length;
        row.radius = radius;
        rows.push_back(row);
    }
}

// clang-format off
VPenaltyTable WidenPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 1520, 201, 250, PenaltyAny(), PenaltyAny(),
        {{1527, 1}, {1528, 2}, {1529, 3}, {1530, 5}, {1531, 10}, {1532, 18}, {1533, 24}, {1534, 32}, {1535, 100}}, NORM_MAX);
    // From 141 to 200 the 1520 rows also depend on the radius. At speed 180 a value of 1535 costs
    // 100 with radius 4000 but 18 with radius 2500; a radius of exactly 3000 takes the second,
    // milder group. A radius of 0 or less fits neither, and these groups also refuse a negative
    // length.
    AddPenaltyGroup(rows, 1520, 161, 200, PenaltyNotNegative(), OpenRange(3000, NORM_MAX),
        {{1528, 1}, {1529, 2}, {1531, 3}, {1532, 5}, {1533, 18}, {1534, 24}, {1535, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1520, 161, 200, PenaltyNotNegative(), AboveTo(0, 3000),
        {{1530, 1}, {1532, 2}, {1533, 3}, {1534, 5}, {1535, 18}, {1536, 24}, {1537, 100}}, NORM_MAX);
    // The same split with milder bands: at speed 150 a value of 1536 costs 32 above radius 3000
    // and 5 up to it.
    AddPenaltyGroup(rows, 1520, 141, 160, PenaltyNotNegative(), OpenRange(3000, NORM_MAX),
        {{1529, 1}, {1531, 2}, {1532, 3}, {1533, 5}, {1534, 18}, {1535, 24}, {1536, 32}, {1537, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1520, 141, 160, PenaltyNotNegative(), AboveTo(0, 3000),
        {{1531, 1}, {1533, 2}, {1535, 3}, {1536, 5}, {1537, 18}, {1538, 24}, {1539, 100}}, NORM_MAX);
    // From here down the radius and length no longer matter. A bound left out of a list widens the
    // band before it: there is no 1539 here, so 1539.5 still costs 24.
    AddPenaltyGroup(rows, 1520, 121, 140, PenaltyAny(), PenaltyAny(),
        {{1535, 1}, {1536, 2}, {1537, 18}, {1538, 24}, {1540, 32}, {1541, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1520, 101, 120, PenaltyAny(), PenaltyAny(),
        {{1537, 1}, {1538, 2}, {1539, 5}, {1540, 18}, {1541, 24}, {1542, 32}, {1543, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1520, 61, 100, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1540, 2}, {1541, 5}, {1542, 18}, {1543, 24}, {1544, 32}, {1545, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1520, 26, 60, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1541, 2}, {1542, 3}, {1543, 5}, {1544, 18}, {1545, 24}, {1546, 32}, {1547, 100}}, NORM_MAX);
    // The slowest group tolerates most: 1546 costs 5 here, against 32 in the group for 26 to 60.
    AddPenaltyGroup(rows, 1520, 0, 25, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1542, 2}, {1544, 3}, {1546, 5}, {1547, 18}, {1548, 24}, {1549, 100}}, NORM_MAX);
    // Norm 1524 needs its own rows even where the bands equal those of 1520 (0 to 25, 61 to 100,
    // 101 to 120), because the norm must match exactly. The other two groups differ: at speed 50 a
    // value of 1543 costs 18 here and 5 for 1520. Its groups end at 140, so a faster lookup finds
    // no row.
    AddPenaltyGroup(rows, 1524, 121, 140, PenaltyAny(), PenaltyAny(),
        {{1535, 1}, {1537, 2}, {1538, 5}, {1539, 18}, {1540, 24}, {1541, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1524, 101, 120, PenaltyAny(), PenaltyAny(),
        {{1537, 1}, {1538, 2}, {1539, 5}, {1540, 18}, {1541, 24}, {1542, 32}, {1543, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1524, 61, 100, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1540, 2}, {1541, 5}, {1542, 18}, {1543, 24}, {1544, 32}, {1545, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1524, 26, 60, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1541, 2}, {1542, 5}, {1543, 18}, {1545, 24}, {1546, 32}, {1547, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1524, 0, 25, PenaltyAny(), PenaltyAny(),
        {{1539, 1}, {1542, 2}, {1544, 3}, {1546, 5}, {1547, 18}, {1548, 24}, {1549, 100}}, NORM_MAX);
    // The steps need not be gradual: at speed 130 a value of 1541 costs 1, 1542 costs 32 and 1543
    // costs 100.
    AddPenaltyGroup(rows, 1530, 121, 140, PenaltyAny(), PenaltyAny(),
        {{1541, 1}, {1542, 32}, {1543, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1530, 26, 120, PenaltyAny(), PenaltyAny(),
        {{1543, 1}, {1544, 2}, {1545, 18}, {1546, 24}, {1547, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1530, 0, 25, PenaltyAny(), PenaltyAny(),
        {{1545, 1}, {1546, 2}, {1547, 18}, {1548, 24}, {1549, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1535, 121, 140, PenaltyAny(), PenaltyAny(),
        {{1545, 18}, {1546, 24}, {1547, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1535, 61, 120, PenaltyAny(), PenaltyAny(),
        {{1545, 1}, {1546, 24}, {1547, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1535, 0, 60, PenaltyAny(), PenaltyAny(),
        {{1546, 1}, {1547, 18}, {1548, 24}, {1549, 100}}, NORM_MAX);
    // A single band makes this a plain threshold: 0 below 1547, 100 from there on.
    AddPenaltyGroup(rows, 1540, 61, 140, PenaltyAny(), PenaltyAny(),
        {{1547, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 1540, 0, 60, PenaltyAny(), PenaltyAny(),
        {{1548, 1}, {1549, 100}}, NORM_MAX);
    return rows;
}

// The direction is reversed against the widening rows: the penalty grows as the value falls. Most
// of each list therefore reads from worst to mildest, and the last argument is the value from
// which nothing is charged. For norm 1520 at speed 120, 1511.9 gives 100, 1512 gives 18, 1513
// gives 1 and 1514 gives 0.
VPenaltyTable NarrowPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 1520, 201, 250, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1514, 18}, {1515, 2}, {1516, 1}}, 1517);
    AddPenaltyGroup(rows, 1520, 161, 200, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 24}, {1513, 18}, {1514, 2}, {1515, 1}}, 1516);
    AddPenaltyGroup(rows, 1520, 141, 160, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 18}, {1513, 2}, {1514, 1}}, 1515);
    AddPenaltyGroup(rows, 1520, 0, 140, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 18}, {1513, 1}}, 1514);
    AddPenaltyGroup(rows, 1524, 121, 140, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 24}, {1513, 18}, {1514, 2}, {1515, 1}}, 1516);
    AddPenaltyGroup(rows, 1524, 101, 120, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 18}, {1513, 5}, {1514, 1}}, 1515);
    AddPenaltyGroup(rows, 1524, 0, 100, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 18}, {1513, 1}}, 1514);
    AddPenaltyGroup(rows, 1530, 26, 140, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1515, 24}, {1516, 5}, {1517, 3}, {1518, 2}, {1519, 1}}, 1520);
    // The band from 1516 reaches to 1518, so 1517 costs 2 here, while the faster group above
    // charges 3 for it.
    AddPenaltyGroup(rows, 1530, 0, 25, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 32}, {1513, 18}, {1514, 5}, {1515, 3}, {1516, 2}, {1518, 1}}, 1520);
    AddPenaltyGroup(rows, 1535, 61, 140, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1517, 24}, {1518, 18}, {1519, 5}, {1520, 3}, {1521, 2}, {1522, 1}}, 1523);
    // Must stay before the group for 0 to 60 below, which overlaps it for speeds 26 to 60. At
    // speed 40 a value of 1515 meets this group first and costs 100; with the order reversed it
    // would cost 18.
    AddPenaltyGroup(rows, 1535, 26, 60, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1517, 24}, {1518, 18}, {1519, 2}, {1520, 1}}, 1521);
    // Covers only values below 1514 for the slowest speeds; the next group continues from 1514, so
    // the two together form one scale for 0 to 25.
    AddPenaltyGroup(rows, 1535, 0, 25, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 32}}, 1514);
    // Takes effect only for speeds 0 to 25, because the group for 26 to 60 already covers each
    // value listed here. At speed 20 a value of 1515 costs 18.
    AddPenaltyGroup(rows, 1535, 0, 60, PenaltyAny(), PenaltyAny(),
        {{1514, 24}, {1515, 18}, {1516, 5}, {1517, 3}, {1518, 2}, {1519, 1}}, 1521);
    AddPenaltyGroup(rows, 1540, 26, 120, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1520, 32}, {1521, 18}, {1522, 2}, {1523, 1}}, 1524);
    // Steps of two units make the slow group milder: 1521 costs 2 here and 18 at speeds 26 to 120.
    AddPenaltyGroup(rows, 1540, 0, 25, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 32}, {1514, 24}, {1516, 18}, {1518, 5}, {1520, 2}, {1522, 1}}, 1524);
    return rows;
}

// A milder alternative to the 1520 rows of the narrowing table, kept apart because in one table
// the earlier rows would hide the later. At speed 100 a value of 1511 costs 18 here and 100 there;
// at speed 180, 1513 costs 5 here and 18 there. There is no row above speed 200.
VPenaltyTable Narrow1520PenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 1520, 161, 200, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1512, 18}, {1513, 5}, {1514, 1}}, 1515);
    AddPenaltyGroup(rows, 1520, 0, 160, PenaltyAny(), PenaltyAny(),
        {{0, 100}, {1510, 24}, {1511, 18}, {1512, 5}, {1513, 1}}, 1514);
    return rows;
}

// These rows take norm 0 and a length above 0 and up to 20; a longer or zero length gives no
// penalty. Slower speeds shift the scale upwards: a value of 20 costs 55 at speed 100 but 6 at
// speed 50.
VPenaltyTable DistortionPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 0, 201, 250, AboveTo(0, 20), PenaltyAny(),
        {{9, 1}, {10, 2}, {11, 3}, {12, 6}, {13, 19}, {14, 36}, {15, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 161, 200, AboveTo(0, 20), PenaltyAny(),
        {{10, 1}, {11, 3}, {12, 6}, {13, 19}, {14, 26}, {15, 55}, {16, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 141, 160, AboveTo(0, 20), PenaltyAny(),
        {{10, 1}, {11, 3}, {12, 6}, {13, 19}, {14, 22}, {15, 36}, {16, 55}, {17, 100}}, NORM_MAX);
    // Differs from the group for 141 to 160 in one band only: 15 costs 26 here and 36 there.
    AddPenaltyGroup(rows, 0, 121, 140, AboveTo(0, 20), PenaltyAny(),
        {{10, 1}, {11, 3}, {12, 6}, {13, 19}, {14, 22}, {15, 26}, {16, 55}, {17, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 61, 120, AboveTo(0, 20), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 4}, {14, 6}, {15, 19}, {16, 22}, {17, 26}, {19, 36}, {20, 55}, {21, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 41, 60, AboveTo(0, 20), PenaltyAny(),
        {{15, 1}, {18, 3}, {19, 4}, {20, 6}, {21, 19}, {22, 22}, {23, 26}, {24, 36}, {25, 55}, {26, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 16, 40, AboveTo(0, 20), PenaltyAny(),
        {{17, 1}, {19, 2}, {21, 3}, {23, 4}, {25, 6}, {26, 19}, {27, 22}, {28, 26}, {29, 36}, {30, 55}, {31, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 0, 15, AboveTo(0, 20), PenaltyAny(),
        {{17, 1}, {21, 2}, {26, 3}, {30, 4}, {34, 6}, {35, 19}, {39, 22}, {43, 26}, {47, 36}, {50, 55}, {51, 100}}, NORM_MAX);
    return rows;
}

// Its lengths, above 0 and below 10, also fit the distortion table, so the table passed to the
// lookup decides the answer. Up to a value of 14 both agree; from 15 this one is harsher: at speed
// 100 a value of 19 costs 100 here and 36 there.
VPenaltyTable ShortDistortionPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 0, 61, 120, OpenRange(0, 10), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 4}, {14, 6}, {15, 22}, {16, 28}, {17, 40}, {18, 60}, {19, 100}}, NORM_MAX);
    return rows;
}

// Only speed and value matter here, besides norm 0. A value of 22.5 costs 20 at speed 80 and 2 at
// speed 40.
VPenaltyTable PitPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 0, 201, 250, PenaltyAny(), PenaltyAny(),
        {{9, 1}, {10, 2}, {11, 3}, {12, 5}, {13, 7}, {14, 12}, {15, 20}, {16, 30}, {17, 45}, {18, 60}, {19, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 161, 200, PenaltyAny(), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 5}, {14, 7}, {15, 12}, {16, 20}, {17, 30}, {18, 60}, {19, 100}}, NORM_MAX);
    // The three fastest groups all reach 100 at 19 and differ below it: 16 costs 30 from 201, 20
    // from 161 and 12 here.
    AddPenaltyGroup(rows, 0, 141, 160, PenaltyAny(), PenaltyAny(),
        {{12, 1}, {13, 2}, {14, 3}, {15, 7}, {16, 12}, {17, 30}, {18, 60}, {19, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 121, 140, PenaltyAny(), PenaltyAny(),
        {{12, 1}, {13, 2}, {14, 3}, {15, 7}, {16, 12}, {17, 20}, {18, 30}, {19, 45}, {20, 60}, {21, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 61, 120, PenaltyAny(), PenaltyAny(),
        {{13, 1}, {15, 2}, {16, 3}, {17, 5}, {19, 7}, {21, 12}, {22, 20}, {23, 30}, {24, 45}, {25, 60}, {26, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 41, 60, PenaltyAny(), PenaltyAny(),
        {{15, 1}, {19, 2}, {21, 3}, {23, 5}, {25, 7}, {26, 12}, {27, 20}, {28, 30}, {29, 45}, {30, 60}, {31, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 16, 40, PenaltyAny(), PenaltyAny(),
        {{17, 1}, {20, 2}, {23, 3}, {26, 5}, {29, 7}, {31, 12}, {32, 20}, {33, 30}, {34, 45}, {35, 60}, {36, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 0, 15, PenaltyAny(), PenaltyAny(),
        {{17, 1}, {20, 2}, {24, 3}, {28, 5}, {32, 7}, {36, 12}, {38, 20}, {40, 30}, {42, 45}, {44, 60}, {46, 100}}, NORM_MAX);
    return rows;
}

// Like the pit rows these ignore length and radius, but speeds 141 to 200 share one group: 15
// costs 18 at both 150 and 190.
VPenaltyTable LevelPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 0, 201, 250, PenaltyAny(), PenaltyAny(),
        {{8, 1}, {10, 2}, {11, 3}, {12, 4}, {13, 6}, {14, 18}, {15, 24}, {16, 50}, {17, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 141, 200, PenaltyAny(), PenaltyAny(),
        {{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 6}, {15, 18}, {16, 20}, {17, 24}, {18, 32}, {19, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 121, 140, PenaltyAny(), PenaltyAny(),
        {{11, 1}, {13, 2}, {14, 3}, {15, 4}, {16, 6}, {17, 18}, {18, 20}, {19, 24}, {20, 50}, {21, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 61, 120, PenaltyAny(), PenaltyAny(),
        {{13, 1}, {15, 2}, {17, 3}, {19, 4}, {20, 6}, {21, 18}, {22, 20}, {23, 24}, {24, 32}, {25, 50}, {26, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 41, 60, PenaltyAny(), PenaltyAny(),
        {{15, 1}, {19, 2}, {21, 3}, {23, 4}, {25, 6}, {26, 18}, {27, 20}, {28, 24}, {29, 32}, {30, 50}, {31, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 16, 40, PenaltyAny(), PenaltyAny(),
        {{17, 1}, {20, 2}, {23, 3}, {26, 4}, {29, 6}, {31, 18}, {32, 20}, {33, 24}, {34, 32}, {35, 50}, {36, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 0, 15, PenaltyAny(), PenaltyAny(),
        {{17, 1}, {21, 2}, {25, 3}, {30, 4}, {33, 6}, {35, 18}, {39, 20}, {43, 24}, {47, 32}, {49, 50}, {51, 100}}, NORM_MAX);
    return rows;
}

// The same value costs less the longer the stretch. Above speed 140 lengths fall into three
// classes, up to 20, up to 40 and beyond; at speed 150 a value of 22 costs 65 at length 15, 4 at
// length 30 and 2 at length 50. A length of 0 fits none of them.
VPenaltyTable RichPenaltyRows()
{
    VPenaltyTable rows;
    AddPenaltyGroup(rows, 0, 201, 250, AboveTo(0, 20), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 5}, {14, 7}, {15, 20}, {16, 24}, {17, 44}, {18, 65}, {19, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 201, 250, AboveTo(20, 40), PenaltyAny(),
        {{13, 1}, {15, 2}, {16, 3}, {17, 4}, {18, 6}, {19, 19}, {21, 22}, {22, 26}, {23, 36}, {24, 55}, {25, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 201, 250, OpenRange(40, NORM_MAX), PenaltyAny(),
        {{16, 1}, {17, 2}, {18, 4}, {19, 6}, {20, 18}, {22, 20}, {24, 24}, {26, 32}, {27, 50}, {28, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 161, 200, AboveTo(0, 20), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 3}, {14, 5}, {15, 7}, {16, 20}, {17, 24}, {18, 30}, {19, 44}, {20, 65}, {21, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 161, 200, AboveTo(20, 40), PenaltyAny(),
        {{16, 1}, {17, 2}, {18, 3}, {19, 4}, {20, 6}, {21, 19}, {22, 22}, {23, 26}, {24, 36}, {26, 55}, {28, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 161, 200, OpenRange(40, NORM_MAX), PenaltyAny(),
        {{21, 1}, {22, 3}, {23, 6}, {24, 18}, {26, 20}, {28, 24}, {29, 32}, {30, 50}, {31, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 141, 160, AboveTo(0, 20), PenaltyAny(),
        {{11, 1}, {12, 2}, {13, 3}, {14, 5}, {15, 7}, {16, 20}, {18, 24}, {20, 30}, {21, 44}, {22, 65}, {23, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 141, 160, AboveTo(20, 40), PenaltyAny(),
        {{16, 1}, {18, 2}, {20, 3}, {22, 4}, {23, 6}, {24, 19}, {25, 22}, {26, 26}, {27, 36}, {29, 55}, {31, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 141, 160, OpenRange(40, NORM_MAX), PenaltyAny(),
        {{21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 6}, {26, 18}, {28, 20}, {30, 24}, {32, 32}, {34, 50}, {36, 100}}, NORM_MAX);
    // From here down there are two length classes. At speed 130 a value of 26 costs 100 at length
    // 20 and 19 just above it.
    AddPenaltyGroup(rows, 0, 121, 140, AboveTo(0, 20), PenaltyAny(),
        {{13, 1}, {14, 3}, {15, 6}, {16, 19}, {18, 22}, {20, 28}, {22, 40}, {24, 60}, {26, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 121, 140, OpenRange(20, NORM_MAX), PenaltyAny(),
        {{21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 6}, {26, 19}, {28, 22}, {30, 26}, {32, 36}, {34, 55}, {36, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 61, 120, AboveTo(0, 20), PenaltyAny(),
        {{16, 1}, {17, 2}, {19, 3}, {21, 4}, {23, 6}, {26, 19}, {28, 22}, {30, 28}, {32, 40}, {34, 60}, {36, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 61, 120, OpenRange(20, NORM_MAX), PenaltyAny(),
        {{21, 1}, {24, 2}, {27, 3}, {30, 4}, {33, 6}, {36, 19}, {37, 22}, {38, 26}, {39, 36}, {40, 55}, {41, 100}}, NORM_MAX);
    // Uses the same bounds as the long class of the group before, but charges more from 38 to
    // below 41: 28, 40 and 60 instead of 26, 36 and 55.
    AddPenaltyGroup(rows, 0, 41, 60, AboveTo(0, 20), PenaltyAny(),
        {{21, 1}, {24, 2}, {27, 3}, {30, 4}, {33, 6}, {36, 19}, {37, 22}, {38, 28}, {39, 40}, {40, 60}, {41, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 41, 60, OpenRange(20, NORM_MAX), PenaltyAny(),
        {{31, 1}, {33, 2}, {35, 3}, {37, 4}, {39, 6}, {41, 19}, {43, 22}, {45, 26}, {47, 36}, {49, 55}, {51, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 16, 40, AboveTo(0, 20), PenaltyAny(),
        {{21, 1}, {25, 2}, {29, 3}, {33, 4}, {37, 6}, {41, 19}, {43, 22}, {45, 28}, {47, 40}, {49, 60}, {51, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 16, 40, OpenRange(20, NORM_MAX), PenaltyAny(),
        {{31, 1}, {35, 2}, {40, 3}, {45, 4}, {48, 6}, {51, 19}, {54, 22}, {57, 26}, {60, 36}, {63, 55}, {66, 100}}, NORM_MAX);
    AddPenaltyGroup(rows, 0, 0, 15, AboveTo(0, 20), PenaltyAny(),
        {{31, 1}, {35, 2}, {40, 3}, {45, 4}, {48, 6}, {51, 19}, {54, 22}, {57, 28}, {60, 40}, {63, 60}, {66, 100}}, NORM_MAX);
    // The mildest rows of this table: at speed 10 and length 30 a value of 66 costs 19, where a
    // length of 20 would cost 100.
    AddPenaltyGroup(rows, 0, 0, 15, OpenRange(20, NORM_MAX), PenaltyAny(),
        {{41, 1}, {46, 2}, {51, 3}, {56, 4}, {61, 6}, {66, 19}, {71, 22}, {76, 26}, {81, 36}, {86, 55}, {91, 100}}, NORM_MAX);
    return rows;
}

// clang-format on
} // namespace penalty_table_rows

// Each table is filled by its own function that reads no other member, so the order in which the
// members are initialised does not matter.
VDetectTables::VDetectTables()
    : widen(penalty_table_rows::WidenPenaltyRows()),
      narrow(penalty_table_rows::NarrowPenaltyRows()),
      narrow1520(penalty_table_rows::Narrow1520PenaltyRows()),
      distortion(penalty_table_rows::DistortionPenaltyRows()),
      shortDistortion(penalty_table_rows::ShortDistortionPenaltyRows()),
      pit(penalty_table_rows::PitPenaltyRows()), level(penalty_table_rows::LevelPenaltyRows()),
      rich(penalty_table_rows::RichPenaltyRows())
{
}

VDetectTables& VDetectTables::Instance()
{
    return VSingleton<VDetectTables>::Instance();
}

// Scans from the top and returns at the first row whose five ranges all hold, so row order is part
// of the data. With the narrowing table, norm 1535, speed 40 and value 1515, the rows for 26 to 60
// answer 100 before those for 0 to 60 are reached.
int32_t VDetectTables::FindPenalty(const VPenaltyTable& table, int32_t norm, int32_t speed,
                                   double value, double length, double radius)
{
    for (const VPenaltyRow& row : table)
        if (row.norm.Contains(norm) && row.speed.Contains(speed) && row.value.Contains(value) &&
            row.length.Contains(length) && row.radius.Contains(radius))
            return row.penalty;
    // No row in these tables carries 0, so 0 means that none matched: the value is within its
    // limits, or the norm, speed, length or radius has no row.
    return 0;
}

// Writes only the flag and no rows, so calling it again leaves the tables as they were.
void LoadDetectTables()
{
    // The rows were complete when the object was made and never change;
    // publishing the flag with release order lets a reader that sees it
    // loaded read every row.
    VDetectTables::Instance().SetInitialized(true);
}
