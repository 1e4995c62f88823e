// Contents of the norm tables, row by row in the order their lookups search
// them. Each table is a function-local constant: built on its first read,
// under the thread-safe initialisation of statics, so that no table depends
// on the order in which another translation unit is initialised.
#include "calclib/norms/norm_rows.h"

#include <algorithm>

namespace norm_table_rows
{
// [a, b]
inline VInterval Closed(double a, double b)
{
    // Both ends count, so equal arguments give a band of a single value: Closed(8, 8) in the first
    // geometry row holds 8 and nothing else. The general tables use it mostly for a degree-1 band,
    // where the lowest value must already count, and the bands of the following degrees continue
    // with AboveTo from its upper end.
    return VInterval(a, b, true, true);
}

// (a, b]
inline VInterval AboveTo(double a, double b)
{
    // The open lower end lets neighbouring degrees share a limit without both claiming it: of
    // AboveTo(8, 13) and AboveTo(13, 18), a value of 13 belongs to the first alone. With NORM_MAX
    // as the upper end the band takes in every finite value above a. Equal arguments give a band
    // that holds nothing, since the shared end is excluded by the lower side.
    return VInterval(a, b, false, true);
}

// [a, b)
inline VInterval FromBelow(double a, double b)
{
    // Used for radius bands whose limit belongs to the band above. FromBelow(0, 3000) next to
    // Closed(3000, NORM_MAX) puts a radius of exactly 3000 into the second one, so the two neither
    // overlap nor leave a gap.
    return VInterval(a, b, true, false);
}

// The speeds a to b, both included.
constexpr SpeedRange Band(int32_t a, int32_t b)
{
    // Speeds are whole numbers, so bands such as 61 to 120 and 121 to 140 touch without a gap
    // although they share no end. When a band is split or moved, the next one has to start exactly
    // one above the end of the slower one, or a speed falls between the rows.
    return SpeedRange(a, true, b, true);
}

// The freight band of a row that has no freight alternative. BandsHold accepts a row when either
// its top band or its freight band holds, so this range must stay empty: if it held some speed,
// the row would match on that freight speed whatever the highest speed of the place is.
constexpr SpeedRange NO_BAND{};

// Pit, twist and level by band of the highest speed. Row 29 carries degree 0
// and a pit band only.
std::span<const VGeometryNormRow> GeometryGeneralRows()
{
    // The rows are aggregates, so the values follow the member order: pit, twist, level, freight,
    // top, degree. Freight stands before top here, while the narrowing, widening and alignment
    // rows take top first through their constructors. For a highest speed of 150 the eight rows
    // starting at 201 and 161 are skipped, and degree 3 then answers with pit (15, 18], twist (12,
    // 16] and level (16, 18]. EmptyNorm() can be called during this initialisation because its own
    // object is also built on first use.
    static const VGeometryNormRow rows[] = {
        {Closed(8, 8), Closed(7, 8), Closed(6, 7), NO_BAND, Band(201, 250), 1},
        {AboveTo(8, 13), AboveTo(8, 12), AboveTo(7, 13), NO_BAND, Band(201, 250), 2},
        {AboveTo(13, 18), AboveTo(12, 14), AboveTo(13, 16), NO_BAND, Band(201, 250), 3},
        {AboveTo(18, NORM_MAX), AboveTo(14, NORM_MAX), AboveTo(16, NORM_MAX), NO_BAND,
         Band(201, 250), 4},
        {Closed(9, 10), Closed(7, 9), Closed(8, 9), NO_BAND, Band(161, 200), 1},
        {AboveTo(10, 14), AboveTo(9, 12), AboveTo(9, 16), NO_BAND, Band(161, 200), 2},
        {AboveTo(14, 18), AboveTo(12, 15), AboveTo(16, 18), NO_BAND, Band(161, 200), 3},
        {AboveTo(18, NORM_MAX), AboveTo(15, NORM_MAX), AboveTo(18, NORM_MAX), NO_BAND,
         Band(161, 200), 4},
        {Closed(10, 11), Closed(7, 9), Closed(8, 9), NO_BAND, Band(141, 160), 1},
        {AboveTo(11, 15), AboveTo(9, 12), AboveTo(9, 16), NO_BAND, Band(141, 160), 2},
        {AboveTo(15, 18), AboveTo(12, 16), AboveTo(16, 18), NO_BAND, Band(141, 160), 3},
        {AboveTo(18, NORM_MAX), AboveTo(16, NORM_MAX), AboveTo(18, NORM_MAX), NO_BAND,
         Band(141, 160), 4},
        {Closed(10, 11), Closed(7, 9), Closed(8, 10), NO_BAND, Band(121, 140), 1},
        {AboveTo(11, 15), AboveTo(9, 12), AboveTo(10, 16), NO_BAND, Band(121, 140), 2},
        {AboveTo(15, 20), AboveTo(12, 16), AboveTo(16, 20), NO_BAND, Band(121, 140), 3},
        {AboveTo(20, NORM_MAX), AboveTo(16, NORM_MAX), AboveTo(20, NORM_MAX), NO_BAND,
         Band(121, 140), 4},
        {Closed(10, 12), Closed(9, 10), Closed(9, 12), Band(61, 90), Band(61, 120), 1},
        {AboveTo(12, 20), AboveTo(10, 16), AboveTo(12, 20), Band(61, 90), Band(61, 120), 2},
        {AboveTo(20, 25), AboveTo(16, 20), AboveTo(20, 25), Band(61, 90), Band(61, 120), 3},
        {AboveTo(25, NORM_MAX), AboveTo(20, NORM_MAX), AboveTo(25, NORM_MAX), Band(61, 90),
         Band(61, 120), 4},
        {Closed(11, 14), Closed(11, 14), Closed(11, 14), NO_BAND, Band(41, 60), 1},
        {AboveTo(14, 25), AboveTo(14, 20), AboveTo(14, 25), NO_BAND, Band(41, 60), 2},
        {AboveTo(25, 30), AboveTo(20, 25), AboveTo(25, 30), NO_BAND, Band(41, 60), 3},
        {AboveTo(30, NORM_MAX), AboveTo(25, NORM_MAX), AboveTo(30, NORM_MAX), NO_BAND, Band(41, 60),
         4},
        {Closed(13, 16), Closed(13, 16), Closed(13, 16), NO_BAND, Band(16, 40), 1},
        {AboveTo(16, 30), AboveTo(16, 25), AboveTo(16, 30), NO_BAND, Band(16, 40), 2},
        {AboveTo(30, 35), AboveTo(25, 30), AboveTo(30, 35), NO_BAND, Band(16, 40), 3},
        {AboveTo(35, NORM_MAX), AboveTo(30, NORM_MAX), AboveTo(35, NORM_MAX), NO_BAND, Band(16, 40),
         4},
        {AboveTo(18, 35), EmptyNorm(), EmptyNorm(), NO_BAND, Band(0, 15), 0},
        {AboveTo(35, 45), AboveTo(35, 50), AboveTo(35, 50), NO_BAND, Band(0, 15), 3},
        {AboveTo(45, NORM_MAX), AboveTo(50, NORM_MAX), AboveTo(50, NORM_MAX), NO_BAND, Band(0, 15),
         4},
    };
    // The span only points at the array and takes its length from it, so a row can be added
    // without touching a count. The array has to stay static: the lookups hand out references to
    // bands inside the rows, and those must outlive both this call and the lookup.
    return rows;
}

// No degree-1 rows; every row has a freight band.
std::span<const VGeometryNormRow> Geometry617Rows()
{
    // The top bands end at 140, and faster places are answered through the freight bands. With a
    // highest speed of 160 and a freight speed of 85, the first row fails on its top band but
    // holds on freight 81 to 90, so the degree-2 pit band is (10, 15]. With 100 and 85 the rows
    // starting at 121 are skipped first, and the row for 61 to 120 gives (10, 20]. The skip
    // therefore decides the answer and does more than save time: without it the freight speed of
    // 85 would pick the first row again.
    static const VGeometryNormRow rows[] = {
        {AboveTo(10, 15), AboveTo(8, 12), AboveTo(6, 16), Band(81, 90), Band(121, 140), 2},
        {AboveTo(15, 20), AboveTo(12, 16), AboveTo(16, 20), Band(81, 90), Band(121, 140), 3},
        {AboveTo(20, NORM_MAX), AboveTo(16, NORM_MAX), AboveTo(20, NORM_MAX), Band(81, 90),
         Band(121, 140), 4},
        {AboveTo(10, 20), AboveTo(10, 16), AboveTo(8, 20), Band(61, 80), Band(61, 120), 2},
        {AboveTo(20, 25), AboveTo(16, 20), AboveTo(20, 25), Band(61, 80), Band(61, 120), 3},
        {AboveTo(25, NORM_MAX), AboveTo(20, NORM_MAX), AboveTo(25, NORM_MAX), Band(61, 80),
         Band(61, 120), 4},
        {AboveTo(12, 25), AboveTo(12, 20), AboveTo(10, 25), Band(41, 60), Band(41, 60), 2},
        {AboveTo(25, 30), AboveTo(20, 25), AboveTo(25, 30), Band(41, 60), Band(41, 60), 3},
        {AboveTo(30, NORM_MAX), AboveTo(25, NORM_MAX), AboveTo(30, NORM_MAX), Band(41, 60),
         Band(41, 60), 4},
        {AboveTo(15, 30), AboveTo(14, 25), AboveTo(12, 30), Band(16, 40), Band(16, 40), 2},
        {AboveTo(30, 35), AboveTo(25, 30), AboveTo(30, 35), Band(16, 40), Band(16, 40), 3},
        {AboveTo(35, NORM_MAX), AboveTo(30, NORM_MAX), AboveTo(35, NORM_MAX), Band(16, 40),
         Band(16, 40), 4},
        {AboveTo(18, 35), AboveTo(16, 30), AboveTo(15, 35), Band(0, 15), Band(0, 15), 2},
        {AboveTo(35, 45), AboveTo(30, 50), AboveTo(35, 50), Band(0, 15), Band(0, 15), 3},
        {AboveTo(45, NORM_MAX), AboveTo(50, NORM_MAX), AboveTo(50, NORM_MAX), Band(0, 15),
         Band(0, 15), 4},
    };
    return rows;
}

// Pits at insulated joints, degrees 3 and 4, under every instruction.
std::span<const VJointPitNormRow> JointPitRows()
{
    // This table is searched from its first row without skipping faster rows, so a freight band
    // may select a row whose top band lies above the highest speed. At a highest speed of 100 with
    // freight 85, degree 3 stops at the first row through freight 81 to 90 and gets [11, 15]; with
    // freight 70 it goes on to the row for 61 to 120 and gets [11, 20]. Swapping the blocks would
    // change such answers. Degrees 1 and 2 have no row and get EmptyNorm().
    static const VJointPitNormRow rows[] = {
        {Closed(11, 15), Band(81, 90), Band(121, 140), 3},
        {AboveTo(15, NORM_MAX), Band(81, 90), Band(121, 140), 4},
        {Closed(11, 20), Band(61, 80), Band(61, 120), 3},
        {AboveTo(20, NORM_MAX), Band(61, 80), Band(61, 120), 4},
        {Closed(13, 25), Band(41, 60), Band(41, 60), 3},
        {AboveTo(25, NORM_MAX), Band(41, 60), Band(41, 60), 4},
        {Closed(16, 30), Band(16, 40), Band(16, 40), 3},
        {AboveTo(30, NORM_MAX), Band(16, 40), Band(16, 40), 4},
        {Closed(19, 35), Band(0, 15), Band(0, 15), 3},
        {AboveTo(35, NORM_MAX), Band(0, 15), Band(0, 15), 4},
    };
    return rows;
}

// Kept as measured practice has them: 1520 at 201-250 has a degree-1 band
// that holds nothing, and 1530 at 101-120 has a degree-2 band overlapping
// degree 3.
std::span<const VNarrowNormRow> NarrowGeneralRows()
{
    // Rows are grouped by gauge first and by speed second, and the search starts at the first row,
    // so the order inside a gauge decides when two rows hold. At gauge 1520, a highest speed of
    // 150 and a freight speed of 80, degree 2 stops at the row for 141 to 160 with (5, 7]; the
    // later row for 0 to 140 would also hold through freight 0 to 90 and would give (6, 7]. The
    // faster blocks must therefore stay ahead of the slower ones.
    static const VNarrowNormRow rows[] = {
        VNarrowNormRow(1, Band(201, 250), NO_BAND, 1520, AboveTo(3, 3)),
        VNarrowNormRow(2, Band(201, 250), NO_BAND, 1520, AboveTo(3, 5)),
        VNarrowNormRow(3, Band(201, 250), NO_BAND, 1520, AboveTo(5, 6)),
        VNarrowNormRow(4, Band(201, 250), NO_BAND, 1520, AboveTo(6, NORM_MAX)),
        VNarrowNormRow(1, Band(161, 200), NO_BAND, 1520, AboveTo(3, 4)),
        VNarrowNormRow(2, Band(161, 200), NO_BAND, 1520, AboveTo(4, 6)),
        VNarrowNormRow(3, Band(161, 200), NO_BAND, 1520, AboveTo(6, 8)),
        VNarrowNormRow(4, Band(161, 200), NO_BAND, 1520, AboveTo(8, NORM_MAX)),
        VNarrowNormRow(1, Band(141, 160), NO_BAND, 1520, AboveTo(4, 5)),
        VNarrowNormRow(2, Band(141, 160), NO_BAND, 1520, AboveTo(5, 7)),
        VNarrowNormRow(3, Band(141, 160), NO_BAND, 1520, AboveTo(7, 8)),
        VNarrowNormRow(4, Band(141, 160), NO_BAND, 1520, AboveTo(8, NORM_MAX)),
        VNarrowNormRow(1, Band(0, 140), Band(0, 90), 1520, Closed(4, 6)),
        VNarrowNormRow(2, Band(0, 140), Band(0, 90), 1520, AboveTo(6, 7)),
        VNarrowNormRow(3, Band(0, 140), Band(0, 90), 1520, AboveTo(7, 8)),
        VNarrowNormRow(4, Band(0, 140), Band(0, 90), 1520, AboveTo(8, NORM_MAX)),
        VNarrowNormRow(1, Band(121, 140), NO_BAND, 1524, Closed(4, 8)),
        VNarrowNormRow(2, Band(121, 140), NO_BAND, 1524, AboveTo(8, 10)),
        VNarrowNormRow(3, Band(121, 140), NO_BAND, 1524, AboveTo(10, 12)),
        VNarrowNormRow(4, Band(121, 140), NO_BAND, 1524, AboveTo(12, NORM_MAX)),
        VNarrowNormRow(1, Band(61, 120), Band(61, 90), 1524, Closed(4, 10)),
        VNarrowNormRow(2, Band(61, 120), Band(61, 90), 1524, AboveTo(10, 11)),
        VNarrowNormRow(3, Band(61, 120), Band(61, 90), 1524, AboveTo(11, 12)),
        VNarrowNormRow(4, Band(61, 120), Band(61, 90), 1524, AboveTo(12, NORM_MAX)),
        VNarrowNormRow(1, Band(0, 60), Band(0, 60), 1524, Closed(4, 10)),
        VNarrowNormRow(2, Band(0, 60), Band(0, 60), 1524, AboveTo(10, 11)),
        VNarrowNormRow(3, Band(0, 60), Band(0, 60), 1524, AboveTo(11, 12)),
        VNarrowNormRow(4, Band(0, 60), Band(0, 60), 1524, AboveTo(12, NORM_MAX)),
        VNarrowNormRow(1, Band(101, 120), Band(81, 90), 1530, Closed(4, 10)),
        VNarrowNormRow(2, Band(101, 120), Band(81, 90), 1530, AboveTo(10, 15)),
        VNarrowNormRow(3, Band(101, 120), Band(81, 90), 1530, AboveTo(14, 15)),
        VNarrowNormRow(4, Band(101, 120), Band(81, 90), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(1, Band(61, 100), Band(61, 80), 1530, Closed(4, 10)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1530, AboveTo(10, 14)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1530, AboveTo(14, 15)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(1, Band(26, 60), Band(26, 60), 1530, Closed(4, 10)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1530, AboveTo(10, 14)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1530, AboveTo(14, 15)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(1, Band(0, 25), Band(0, 25), 1530, Closed(4, 12)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1530, AboveTo(12, 16)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1530, AboveTo(16, 18)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1530, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(1, Band(121, 140), Band(81, 90), 1535, Closed(4, 8)),
        VNarrowNormRow(2, Band(121, 140), Band(81, 90), 1535, AboveTo(8, 12)),
        VNarrowNormRow(3, Band(121, 140), Band(81, 90), 1535, AboveTo(12, 15)),
        VNarrowNormRow(4, Band(121, 140), Band(81, 90), 1535, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(1, Band(101, 120), Band(81, 90), 1535, Closed(4, 12)),
        VNarrowNormRow(2, Band(101, 120), Band(81, 90), 1535, AboveTo(12, 16)),
        VNarrowNormRow(3, Band(101, 120), Band(81, 90), 1535, AboveTo(16, 18)),
        VNarrowNormRow(4, Band(101, 120), Band(81, 90), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(1, Band(61, 100), Band(61, 80), 1535, Closed(4, 12)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1535, AboveTo(12, 16)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1535, AboveTo(16, 18)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(1, Band(26, 60), Band(26, 60), 1535, Closed(4, 14)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1535, AboveTo(14, 16)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1535, AboveTo(16, 18)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(1, Band(0, 25), Band(0, 25), 1535, Closed(4, 14)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1535, AboveTo(14, 16)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1535, AboveTo(16, 23)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1535, AboveTo(23, NORM_MAX)),
        VNarrowNormRow(1, Band(121, 140), Band(81, 90), 1540, Closed(4, 16)),
        VNarrowNormRow(2, Band(121, 140), Band(81, 90), 1540, AboveTo(16, 18)),
        VNarrowNormRow(3, Band(121, 140), Band(81, 90), 1540, AboveTo(18, 20)),
        VNarrowNormRow(4, Band(121, 140), Band(81, 90), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(1, Band(101, 120), Band(81, 90), 1540, Closed(4, 16)),
        VNarrowNormRow(2, Band(101, 120), Band(81, 90), 1540, AboveTo(16, 18)),
        VNarrowNormRow(3, Band(101, 120), Band(81, 90), 1540, AboveTo(18, 20)),
        VNarrowNormRow(4, Band(101, 120), Band(81, 90), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(1, Band(61, 100), Band(61, 80), 1540, Closed(4, 16)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1540, AboveTo(16, 18)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1540, AboveTo(18, 20)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(1, Band(26, 60), Band(26, 60), 1540, Closed(4, 16)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1540, AboveTo(16, 18)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1540, AboveTo(18, 20)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(1, Band(0, 25), Band(0, 25), 1540, Closed(4, 16)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1540, AboveTo(16, 20)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1540, AboveTo(20, 28)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1540, AboveTo(28, NORM_MAX)),
    };
    return rows;
}

// Holds degrees 2 to 4 only, so a question for degree 1 ends in EmptyNorm(). The value bands have
// open lower ends throughout: a narrowing of exactly 4 at gauge 1520 and a highest speed of 100
// belongs to no degree here, while the general table counts it as degree 1 through its closed band
// [4, 6].
std::span<const VNarrowNormRow> Narrow617Rows()
{
    // As in the general table, the first row that holds wins and a freight band can reach a faster
    // row. At gauge 1530, a highest speed of 100 and freight 85, degree 3 stops at the row for 101
    // to 140 with (10, 12]; with freight 70 it passes on to the row for 61 to 100 with (10, 15].
    // Gauge 1540 starts at the band 61 to 100, so a highest speed of 120 finds a row there only
    // through a freight speed of at most 80.
    static const VNarrowNormRow rows[] = {
        VNarrowNormRow(2, Band(0, 140), Band(0, 90), 1520, AboveTo(4, 6)),
        VNarrowNormRow(3, Band(0, 140), Band(0, 90), 1520, AboveTo(6, 8)),
        VNarrowNormRow(4, Band(0, 140), Band(0, 90), 1520, AboveTo(8, NORM_MAX)),
        VNarrowNormRow(2, Band(0, 140), Band(0, 90), 1524, AboveTo(4, 10)),
        VNarrowNormRow(3, Band(0, 140), Band(0, 90), 1524, AboveTo(10, 12)),
        VNarrowNormRow(4, Band(0, 140), Band(0, 90), 1524, AboveTo(12, NORM_MAX)),
        VNarrowNormRow(2, Band(101, 140), Band(81, 90), 1530, AboveTo(4, 10)),
        VNarrowNormRow(3, Band(101, 140), Band(81, 90), 1530, AboveTo(10, 12)),
        VNarrowNormRow(4, Band(101, 140), Band(81, 90), 1530, AboveTo(12, NORM_MAX)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1530, AboveTo(4, 10)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1530, AboveTo(10, 15)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1530, AboveTo(4, 10)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1530, AboveTo(10, 15)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1530, AboveTo(4, 10)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1530, AboveTo(10, 15)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1530, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(2, Band(101, 140), Band(81, 90), 1535, AboveTo(4, 12)),
        VNarrowNormRow(3, Band(101, 140), Band(81, 90), 1535, AboveTo(12, 15)),
        VNarrowNormRow(4, Band(101, 140), Band(81, 90), 1535, AboveTo(15, NORM_MAX)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1535, AboveTo(4, 12)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1535, AboveTo(12, 18)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1535, AboveTo(4, 12)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1535, AboveTo(12, 18)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1535, AboveTo(4, 12)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1535, AboveTo(12, 18)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1535, AboveTo(18, NORM_MAX)),
        VNarrowNormRow(2, Band(61, 100), Band(61, 80), 1540, AboveTo(4, 15)),
        VNarrowNormRow(3, Band(61, 100), Band(61, 80), 1540, AboveTo(15, 20)),
        VNarrowNormRow(4, Band(61, 100), Band(61, 80), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(2, Band(26, 60), Band(26, 60), 1540, AboveTo(4, 15)),
        VNarrowNormRow(3, Band(26, 60), Band(26, 60), 1540, AboveTo(15, 20)),
        VNarrowNormRow(4, Band(26, 60), Band(26, 60), 1540, AboveTo(20, NORM_MAX)),
        VNarrowNormRow(2, Band(0, 25), Band(0, 25), 1540, AboveTo(4, 15)),
        VNarrowNormRow(3, Band(0, 25), Band(0, 25), 1540, AboveTo(15, 20)),
        VNarrowNormRow(4, Band(0, 25), Band(0, 25), 1540, AboveTo(20, NORM_MAX)),
    };
    return rows;
}

// Only 1520 in the bands 141-200 tells radii apart.
std::span<const VWidenNormRow> WidenGeneralRows()
{
    // The low ends of the top bands must not rise from one row to the next, over all gauges
    // together, because FindWidenNorm finds its starting row by halving; a faster row inserted
    // further down would break that search. Inside one speed band the gauges may stand in any
    // order, as their keys differ. At gauge 1520 and a highest speed of 150, degree 2 is (8, 13]
    // for a radius of 3000 and (10, 16] for 2999. Some blocks go from degree 2 straight to degree
    // 4: gauge 1530 at 26 to 60 does so at 16, and gauge 1540 at 8.
    static const VWidenNormRow rows[] = {
        VWidenNormRow(1, Band(201, 250), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(5, 6)),
        VWidenNormRow(2, Band(201, 250), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(6, 10)),
        VWidenNormRow(3, Band(201, 250), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(10, 14)),
        VWidenNormRow(4, Band(201, 250), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(14, NORM_MAX)),
        VWidenNormRow(1, Band(161, 200), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(6, 7)),
        VWidenNormRow(2, Band(161, 200), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(7, 12)),
        VWidenNormRow(3, Band(161, 200), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(12, 14)),
        VWidenNormRow(4, Band(161, 200), NO_BAND, 1520, Closed(3000, NORM_MAX),
                      AboveTo(14, NORM_MAX)),
        VWidenNormRow(1, Band(161, 200), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(8, 9)),
        VWidenNormRow(2, Band(161, 200), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(9, 14)),
        VWidenNormRow(3, Band(161, 200), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(14, 16)),
        VWidenNormRow(4, Band(161, 200), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(141, 160), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(7, 8)),
        VWidenNormRow(2, Band(141, 160), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(8, 13)),
        VWidenNormRow(3, Band(141, 160), NO_BAND, 1520, Closed(3000, NORM_MAX), AboveTo(13, 16)),
        VWidenNormRow(4, Band(141, 160), NO_BAND, 1520, Closed(3000, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(141, 160), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(8, 10)),
        VWidenNormRow(2, Band(141, 160), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(10, 16)),
        VWidenNormRow(3, Band(141, 160), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(16, 18)),
        VWidenNormRow(4, Band(141, 160), NO_BAND, 1520, FromBelow(0, 3000), AboveTo(18, NORM_MAX)),
        VWidenNormRow(1, Band(121, 140), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(121, 140), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(3, Band(121, 140), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(16, 20)),
        VWidenNormRow(4, Band(121, 140), NO_BAND, 1520, Closed(0, NORM_MAX), AboveTo(20, NORM_MAX)),
        VWidenNormRow(1, Band(121, 140), NO_BAND, 1524, Closed(0, NORM_MAX), AboveTo(9, 10)),
        VWidenNormRow(2, Band(121, 140), NO_BAND, 1524, Closed(0, NORM_MAX), AboveTo(10, 14)),
        VWidenNormRow(3, Band(121, 140), NO_BAND, 1524, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(121, 140), NO_BAND, 1524, Closed(0, NORM_MAX), AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(121, 140), NO_BAND, 1530, Closed(0, NORM_MAX), AboveTo(9, 10)),
        VWidenNormRow(2, Band(121, 140), NO_BAND, 1530, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(3, Band(121, 140), NO_BAND, 1530, Closed(0, NORM_MAX), AboveTo(11, 12)),
        VWidenNormRow(4, Band(121, 140), NO_BAND, 1530, Closed(0, NORM_MAX), AboveTo(12, NORM_MAX)),
        VWidenNormRow(1, Band(101, 120), Band(81, 90), 1535, Closed(0, NORM_MAX), AboveTo(5, 9)),
        VWidenNormRow(2, Band(101, 120), Band(81, 90), 1535, Closed(0, NORM_MAX), AboveTo(9, 10)),
        VWidenNormRow(3, Band(101, 120), Band(81, 90), 1535, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(4, Band(101, 120), Band(81, 90), 1535, Closed(0, NORM_MAX),
                      AboveTo(11, NORM_MAX)),
        VWidenNormRow(1, Band(101, 120), Band(81, 90), 1520, Closed(0, NORM_MAX), AboveTo(9, 16)),
        VWidenNormRow(2, Band(101, 120), Band(81, 90), 1520, Closed(0, NORM_MAX), AboveTo(16, 18)),
        VWidenNormRow(3, Band(101, 120), Band(81, 90), 1520, Closed(0, NORM_MAX), AboveTo(18, 22)),
        VWidenNormRow(4, Band(101, 120), Band(81, 90), 1520, Closed(0, NORM_MAX),
                      AboveTo(22, NORM_MAX)),
        VWidenNormRow(1, Band(101, 120), Band(81, 90), 1524, Closed(0, NORM_MAX), AboveTo(9, 12)),
        VWidenNormRow(2, Band(101, 120), Band(81, 90), 1524, Closed(0, NORM_MAX), AboveTo(12, 14)),
        VWidenNormRow(3, Band(101, 120), Band(81, 90), 1524, Closed(0, NORM_MAX), AboveTo(14, 18)),
        VWidenNormRow(4, Band(101, 120), Band(81, 90), 1524, Closed(0, NORM_MAX),
                      AboveTo(18, NORM_MAX)),
        VWidenNormRow(1, Band(101, 120), Band(81, 90), 1530, Closed(0, NORM_MAX), AboveTo(9, 12)),
        VWidenNormRow(2, Band(101, 120), Band(81, 90), 1530, Closed(0, NORM_MAX), AboveTo(12, 14)),
        VWidenNormRow(3, Band(101, 120), Band(81, 90), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(101, 120), Band(81, 90), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX), AboveTo(9, 18)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX), AboveTo(18, 20)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX), AboveTo(20, 24)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX),
                      AboveTo(24, NORM_MAX)),
        VWidenNormRow(1, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX), AboveTo(16, 20)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX),
                      AboveTo(20, NORM_MAX)),
        VWidenNormRow(1, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX), AboveTo(9, 12)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX), AboveTo(12, 14)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX), AboveTo(5, 9)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX), AboveTo(9, 10)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX),
                      AboveTo(11, NORM_MAX)),
        VWidenNormRow(1, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX), AboveTo(9, 18)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX), AboveTo(18, 22)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX), AboveTo(22, 26)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX),
                      AboveTo(26, NORM_MAX)),
        VWidenNormRow(1, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX), AboveTo(16, 22)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX),
                      AboveTo(22, NORM_MAX)),
        VWidenNormRow(1, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(1, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX), AboveTo(5, 10)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX), AboveTo(11, 13)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX),
                      AboveTo(13, NORM_MAX)),
        VWidenNormRow(1, Band(26, 60), Band(26, 60), 1540, Closed(0, NORM_MAX), AboveTo(5, 7)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1540, Closed(0, NORM_MAX), AboveTo(7, 8)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1540, Closed(0, NORM_MAX),
                      AboveTo(8, NORM_MAX)),
        VWidenNormRow(1, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX), AboveTo(9, 18)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX), AboveTo(18, 26)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX), AboveTo(26, 28)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX),
                      AboveTo(28, NORM_MAX)),
        VWidenNormRow(1, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX), AboveTo(14, 22)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX), AboveTo(22, 24)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX),
                      AboveTo(24, NORM_MAX)),
        VWidenNormRow(1, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX), AboveTo(9, 14)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX), AboveTo(16, 18)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX),
                      AboveTo(18, NORM_MAX)),
        VWidenNormRow(1, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX), AboveTo(5, 10)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX), AboveTo(11, 13)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX),
                      AboveTo(13, NORM_MAX)),
        VWidenNormRow(1, Band(0, 25), Band(0, 25), 1540, Closed(0, NORM_MAX), AboveTo(5, 7)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1540, Closed(0, NORM_MAX), AboveTo(7, 8)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1540, Closed(0, NORM_MAX), AboveTo(8, NORM_MAX)),
    };
    return rows;
}

// Holds degrees 2 to 4, and every row accepts any radius from 0 up, so unlike in the general table
// the radius never separates two rows here; a negative radius still matches none. Gauge 1540 has
// no degree-3 rows. In its fastest and its slowest band it has degree 4 alone, starting above 6 at
// 101 to 140 and above 8 at 0 to 25.
std::span<const VWidenNormRow> Widen617Rows()
{
    // The order by falling low speeds matters for the answer as well as for the halving search. At
    // gauge 1520, a highest speed of 90 and freight 85, the rows starting at 101 are skipped and
    // degree 2 gets (8, 18] from the band 61 to 100. At a highest speed of 180 with the same
    // freight speed nothing is skipped, the first row holds through freight 81 to 90, and degree 2
    // gets (8, 14].
    static const VWidenNormRow rows[] = {
        VWidenNormRow(2, Band(101, 140), Band(81, 90), 1520, Closed(0, NORM_MAX), AboveTo(8, 14)),
        VWidenNormRow(3, Band(101, 140), Band(81, 90), 1520, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(101, 140), Band(81, 90), 1520, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(2, Band(101, 140), Band(81, 90), 1524, Closed(0, NORM_MAX), AboveTo(8, 14)),
        VWidenNormRow(3, Band(101, 140), Band(81, 90), 1524, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(101, 140), Band(81, 90), 1524, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(2, Band(101, 140), Band(81, 90), 1530, Closed(0, NORM_MAX), AboveTo(8, 14)),
        VWidenNormRow(3, Band(101, 140), Band(81, 90), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(101, 140), Band(81, 90), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(2, Band(101, 140), Band(81, 90), 1535, Closed(0, NORM_MAX), AboveTo(6, 9)),
        VWidenNormRow(3, Band(101, 140), Band(81, 90), 1535, Closed(0, NORM_MAX), AboveTo(9, 11)),
        VWidenNormRow(4, Band(101, 140), Band(81, 90), 1535, Closed(0, NORM_MAX),
                      AboveTo(11, NORM_MAX)),
        VWidenNormRow(4, Band(101, 140), Band(81, 90), 1540, Closed(0, NORM_MAX),
                      AboveTo(6, NORM_MAX)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX), AboveTo(8, 18)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX), AboveTo(18, 22)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1520, Closed(0, NORM_MAX),
                      AboveTo(22, NORM_MAX)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX), AboveTo(8, 16)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX), AboveTo(16, 20)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1524, Closed(0, NORM_MAX),
                      AboveTo(20, NORM_MAX)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX), AboveTo(8, 14)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX), AboveTo(6, 9)),
        VWidenNormRow(3, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX), AboveTo(9, 11)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1535, Closed(0, NORM_MAX),
                      AboveTo(11, NORM_MAX)),
        VWidenNormRow(2, Band(61, 100), Band(61, 80), 1540, Closed(0, NORM_MAX), AboveTo(6, 8)),
        VWidenNormRow(4, Band(61, 100), Band(61, 80), 1540, Closed(0, NORM_MAX),
                      AboveTo(8, NORM_MAX)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX), AboveTo(8, 20)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX), AboveTo(20, 26)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1520, Closed(0, NORM_MAX),
                      AboveTo(26, NORM_MAX)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX), AboveTo(8, 16)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX), AboveTo(16, 22)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1524, Closed(0, NORM_MAX),
                      AboveTo(22, NORM_MAX)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX), AboveTo(8, 14)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX), AboveTo(14, 16)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1530, Closed(0, NORM_MAX),
                      AboveTo(16, NORM_MAX)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX), AboveTo(8, 11)),
        VWidenNormRow(3, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX), AboveTo(11, 13)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1535, Closed(0, NORM_MAX),
                      AboveTo(13, NORM_MAX)),
        VWidenNormRow(2, Band(26, 60), Band(26, 60), 1540, Closed(0, NORM_MAX), AboveTo(6, 8)),
        VWidenNormRow(4, Band(26, 60), Band(26, 60), 1540, Closed(0, NORM_MAX),
                      AboveTo(8, NORM_MAX)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX), AboveTo(10, 26)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX), AboveTo(26, 28)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1520, Closed(0, NORM_MAX),
                      AboveTo(28, NORM_MAX)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX), AboveTo(10, 22)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX), AboveTo(22, 24)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1524, Closed(0, NORM_MAX),
                      AboveTo(24, NORM_MAX)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX), AboveTo(10, 16)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX), AboveTo(16, 18)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1530, Closed(0, NORM_MAX),
                      AboveTo(18, NORM_MAX)),
        VWidenNormRow(2, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX), AboveTo(10, 11)),
        VWidenNormRow(3, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX), AboveTo(11, 13)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1535, Closed(0, NORM_MAX),
                      AboveTo(13, NORM_MAX)),
        VWidenNormRow(4, Band(0, 25), Band(0, 25), 1540, Closed(0, NORM_MAX), AboveTo(8, NORM_MAX)),
    };
    return rows;
}

// The general alignment table has no freight bands.
std::span<const VRichNormRow> RichGeneralRows()
{
    // The length band is a key beside the degree and the speed, and a length of 20 still belongs
    // to the short base: at a highest speed of 130, degree 2 is (12, 15] for a length of 20 and
    // (20, 25] for 25. Only the blocks above 140 reach lengths up to 60; from 140 down, a length
    // over 40 finds no row. A length of 0 matches nowhere, as the short band is open at 0. Speeds
    // up to 15 have degrees 3 and 4 alone. Low ends of the top bands must not rise from row to
    // row, since FindRichNorm skips by halving.
    static const VRichNormRow rows[] = {
        VRichNormRow(1, Band(201, 250), NO_BAND, AboveTo(0, 20), Closed(9, 10)),
        VRichNormRow(2, Band(201, 250), NO_BAND, AboveTo(0, 20), AboveTo(10, 14)),
        VRichNormRow(3, Band(201, 250), NO_BAND, AboveTo(0, 20), AboveTo(14, 18)),
        VRichNormRow(4, Band(201, 250), NO_BAND, AboveTo(0, 20), AboveTo(18, NORM_MAX)),
        VRichNormRow(1, Band(201, 250), NO_BAND, AboveTo(20, 40), Closed(11, 12)),
        VRichNormRow(2, Band(201, 250), NO_BAND, AboveTo(20, 40), AboveTo(12, 18)),
        VRichNormRow(3, Band(201, 250), NO_BAND, AboveTo(20, 40), AboveTo(18, 24)),
        VRichNormRow(4, Band(201, 250), NO_BAND, AboveTo(20, 40), AboveTo(24, NORM_MAX)),
        VRichNormRow(1, Band(201, 250), NO_BAND, AboveTo(40, 60), Closed(12, 15)),
        VRichNormRow(2, Band(201, 250), NO_BAND, AboveTo(40, 60), AboveTo(15, 19)),
        VRichNormRow(3, Band(201, 250), NO_BAND, AboveTo(40, 60), AboveTo(19, 27)),
        VRichNormRow(4, Band(201, 250), NO_BAND, AboveTo(40, 60), AboveTo(27, NORM_MAX)),
        VRichNormRow(1, Band(161, 200), NO_BAND, AboveTo(0, 20), Closed(9, 10)),
        VRichNormRow(2, Band(161, 200), NO_BAND, AboveTo(0, 20), AboveTo(10, 15)),
        VRichNormRow(3, Band(161, 200), NO_BAND, AboveTo(0, 20), AboveTo(15, 20)),
        VRichNormRow(4, Band(161, 200), NO_BAND, AboveTo(0, 20), AboveTo(20, NORM_MAX)),
        VRichNormRow(1, Band(161, 200), NO_BAND, AboveTo(20, 40), Closed(12, 15)),
        VRichNormRow(2, Band(161, 200), NO_BAND, AboveTo(20, 40), AboveTo(15, 20)),
        VRichNormRow(3, Band(161, 200), NO_BAND, AboveTo(20, 40), AboveTo(20, 27)),
        VRichNormRow(4, Band(161, 200), NO_BAND, AboveTo(20, 40), AboveTo(27, NORM_MAX)),
        VRichNormRow(1, Band(161, 200), NO_BAND, AboveTo(40, 60), Closed(15, 20)),
        VRichNormRow(2, Band(161, 200), NO_BAND, AboveTo(40, 60), AboveTo(20, 23)),
        VRichNormRow(3, Band(161, 200), NO_BAND, AboveTo(40, 60), AboveTo(23, 30)),
        VRichNormRow(4, Band(161, 200), NO_BAND, AboveTo(40, 60), AboveTo(30, NORM_MAX)),
        VRichNormRow(1, Band(141, 160), NO_BAND, AboveTo(0, 20), Closed(9, 10)),
        VRichNormRow(2, Band(141, 160), NO_BAND, AboveTo(0, 20), AboveTo(10, 15)),
        VRichNormRow(3, Band(141, 160), NO_BAND, AboveTo(0, 20), AboveTo(15, 22)),
        VRichNormRow(4, Band(141, 160), NO_BAND, AboveTo(0, 20), AboveTo(22, NORM_MAX)),
        VRichNormRow(1, Band(141, 160), NO_BAND, AboveTo(20, 40), Closed(12, 15)),
        VRichNormRow(2, Band(141, 160), NO_BAND, AboveTo(20, 40), AboveTo(15, 23)),
        VRichNormRow(3, Band(141, 160), NO_BAND, AboveTo(20, 40), AboveTo(23, 30)),
        VRichNormRow(4, Band(141, 160), NO_BAND, AboveTo(20, 40), AboveTo(30, NORM_MAX)),
        VRichNormRow(1, Band(141, 160), NO_BAND, AboveTo(40, 60), Closed(15, 20)),
        VRichNormRow(2, Band(141, 160), NO_BAND, AboveTo(40, 60), AboveTo(20, 25)),
        VRichNormRow(3, Band(141, 160), NO_BAND, AboveTo(40, 60), AboveTo(25, 35)),
        VRichNormRow(4, Band(141, 160), NO_BAND, AboveTo(40, 60), AboveTo(35, NORM_MAX)),
        VRichNormRow(1, Band(121, 140), NO_BAND, AboveTo(0, 20), Closed(10, 12)),
        VRichNormRow(2, Band(121, 140), NO_BAND, AboveTo(0, 20), AboveTo(12, 15)),
        VRichNormRow(3, Band(121, 140), NO_BAND, AboveTo(0, 20), AboveTo(15, 25)),
        VRichNormRow(4, Band(121, 140), NO_BAND, AboveTo(0, 20), AboveTo(25, NORM_MAX)),
        VRichNormRow(1, Band(121, 140), NO_BAND, AboveTo(20, 40), Closed(16, 20)),
        VRichNormRow(2, Band(121, 140), NO_BAND, AboveTo(20, 40), AboveTo(20, 25)),
        VRichNormRow(3, Band(121, 140), NO_BAND, AboveTo(20, 40), AboveTo(25, 35)),
        VRichNormRow(4, Band(121, 140), NO_BAND, AboveTo(20, 40), AboveTo(35, NORM_MAX)),
        VRichNormRow(1, Band(61, 120), NO_BAND, AboveTo(0, 20), Closed(10, 15)),
        VRichNormRow(2, Band(61, 120), NO_BAND, AboveTo(0, 20), AboveTo(15, 25)),
        VRichNormRow(3, Band(61, 120), NO_BAND, AboveTo(0, 20), AboveTo(25, 35)),
        VRichNormRow(4, Band(61, 120), NO_BAND, AboveTo(0, 20), AboveTo(35, NORM_MAX)),
        VRichNormRow(1, Band(61, 120), NO_BAND, AboveTo(20, 40), Closed(16, 20)),
        VRichNormRow(2, Band(61, 120), NO_BAND, AboveTo(20, 40), AboveTo(20, 35)),
        VRichNormRow(3, Band(61, 120), NO_BAND, AboveTo(20, 40), AboveTo(35, 40)),
        VRichNormRow(4, Band(61, 120), NO_BAND, AboveTo(20, 40), AboveTo(40, NORM_MAX)),
        VRichNormRow(1, Band(41, 60), NO_BAND, AboveTo(0, 20), Closed(18, 20)),
        VRichNormRow(2, Band(41, 60), NO_BAND, AboveTo(0, 20), AboveTo(20, 35)),
        VRichNormRow(3, Band(41, 60), NO_BAND, AboveTo(0, 20), AboveTo(35, 40)),
        VRichNormRow(4, Band(41, 60), NO_BAND, AboveTo(0, 20), AboveTo(40, NORM_MAX)),
        VRichNormRow(1, Band(41, 60), NO_BAND, AboveTo(20, 40), Closed(25, 30)),
        VRichNormRow(2, Band(41, 60), NO_BAND, AboveTo(20, 40), AboveTo(30, 40)),
        VRichNormRow(3, Band(41, 60), NO_BAND, AboveTo(20, 40), AboveTo(40, 50)),
        VRichNormRow(4, Band(41, 60), NO_BAND, AboveTo(20, 40), AboveTo(50, NORM_MAX)),
        VRichNormRow(1, Band(16, 40), NO_BAND, AboveTo(0, 20), Closed(18, 20)),
        VRichNormRow(2, Band(16, 40), NO_BAND, AboveTo(0, 20), AboveTo(20, 40)),
        VRichNormRow(3, Band(16, 40), NO_BAND, AboveTo(0, 20), AboveTo(40, 50)),
        VRichNormRow(4, Band(16, 40), NO_BAND, AboveTo(0, 20), AboveTo(50, NORM_MAX)),
        VRichNormRow(1, Band(16, 40), NO_BAND, AboveTo(20, 40), Closed(25, 30)),
        VRichNormRow(2, Band(16, 40), NO_BAND, AboveTo(20, 40), AboveTo(30, 50)),
        VRichNormRow(3, Band(16, 40), NO_BAND, AboveTo(20, 40), AboveTo(50, 65)),
        VRichNormRow(4, Band(16, 40), NO_BAND, AboveTo(20, 40), AboveTo(65, NORM_MAX)),
        VRichNormRow(3, Band(0, 15), NO_BAND, AboveTo(0, 20), AboveTo(50, 65)),
        VRichNormRow(4, Band(0, 15), NO_BAND, AboveTo(0, 20), AboveTo(65, NORM_MAX)),
        VRichNormRow(3, Band(0, 15), NO_BAND, AboveTo(20, 40), AboveTo(65, 90)),
        VRichNormRow(4, Band(0, 15), NO_BAND, AboveTo(20, 40), AboveTo(90, NORM_MAX)),
    };
    return rows;
}

// Holds degrees 2 to 4 for lengths up to 40 at every speed, and each row has a freight band, which
// FindRichNorm consults only when the instruction flag is true. The flag given to that lookup
// therefore has to be the one that selected the table; it passes the same value to both.
std::span<const VRichNormRow> Rich617Rows()
{
    // At a highest speed of 160 no top band holds, but with freight 85 and a length of 30, degree
    // 3 answers (25, 35] through the freight band 81 to 90. In the block for 16 to 40 the long
    // base stands before the short one; this changes no answer, because the two length bands do
    // not overlap and both groups have the same low speed, which keeps the order needed for
    // skipping.
    static const VRichNormRow rows[] = {
        VRichNormRow(2, Band(121, 140), Band(81, 90), AboveTo(0, 20), AboveTo(10, 15)),
        VRichNormRow(3, Band(121, 140), Band(81, 90), AboveTo(0, 20), AboveTo(15, 25)),
        VRichNormRow(4, Band(121, 140), Band(81, 90), AboveTo(0, 20), AboveTo(25, NORM_MAX)),
        VRichNormRow(2, Band(121, 140), Band(81, 90), AboveTo(20, 40), AboveTo(15, 25)),
        VRichNormRow(3, Band(121, 140), Band(81, 90), AboveTo(20, 40), AboveTo(25, 35)),
        VRichNormRow(4, Band(121, 140), Band(81, 90), AboveTo(20, 40), AboveTo(35, NORM_MAX)),
        VRichNormRow(2, Band(61, 120), Band(61, 80), AboveTo(0, 20), AboveTo(10, 25)),
        VRichNormRow(3, Band(61, 120), Band(61, 80), AboveTo(0, 20), AboveTo(25, 35)),
        VRichNormRow(4, Band(61, 120), Band(61, 80), AboveTo(0, 20), AboveTo(35, NORM_MAX)),
        VRichNormRow(2, Band(61, 120), Band(61, 80), AboveTo(20, 40), AboveTo(15, 35)),
        VRichNormRow(3, Band(61, 120), Band(61, 80), AboveTo(20, 40), AboveTo(35, 40)),
        VRichNormRow(4, Band(61, 120), Band(61, 80), AboveTo(20, 40), AboveTo(40, NORM_MAX)),
        VRichNormRow(2, Band(41, 60), Band(41, 60), AboveTo(0, 20), AboveTo(15, 35)),
        VRichNormRow(3, Band(41, 60), Band(41, 60), AboveTo(0, 20), AboveTo(35, 40)),
        VRichNormRow(4, Band(41, 60), Band(41, 60), AboveTo(0, 20), AboveTo(40, NORM_MAX)),
        VRichNormRow(2, Band(41, 60), Band(41, 60), AboveTo(20, 40), AboveTo(25, 40)),
        VRichNormRow(3, Band(41, 60), Band(41, 60), AboveTo(20, 40), AboveTo(40, 50)),
        VRichNormRow(4, Band(41, 60), Band(41, 60), AboveTo(20, 40), AboveTo(50, NORM_MAX)),
        VRichNormRow(2, Band(16, 40), Band(16, 40), AboveTo(20, 40), AboveTo(30, 50)),
        VRichNormRow(3, Band(16, 40), Band(16, 40), AboveTo(20, 40), AboveTo(50, 65)),
        VRichNormRow(4, Band(16, 40), Band(16, 40), AboveTo(20, 40), AboveTo(65, NORM_MAX)),
        VRichNormRow(2, Band(16, 40), Band(16, 40), AboveTo(0, 20), AboveTo(20, 40)),
        VRichNormRow(3, Band(16, 40), Band(16, 40), AboveTo(0, 20), AboveTo(40, 50)),
        VRichNormRow(4, Band(16, 40), Band(16, 40), AboveTo(0, 20), AboveTo(50, NORM_MAX)),
        VRichNormRow(2, Band(0, 15), Band(0, 15), AboveTo(0, 20), AboveTo(25, 50)),
        VRichNormRow(3, Band(0, 15), Band(0, 15), AboveTo(0, 20), AboveTo(50, 65)),
        VRichNormRow(4, Band(0, 15), Band(0, 15), AboveTo(0, 20), AboveTo(65, NORM_MAX)),
        VRichNormRow(2, Band(0, 15), Band(0, 15), AboveTo(20, 40), AboveTo(35, 65)),
        VRichNormRow(3, Band(0, 15), Band(0, 15), AboveTo(20, 40), AboveTo(65, 90)),
        VRichNormRow(4, Band(0, 15), Band(0, 15), AboveTo(20, 40), AboveTo(90, NORM_MAX)),
    };
    return rows;
}

// Gauge taper: the bands start at 1 km/h, so a highest speed of 0 finds none.
std::span<const VSpeedNormRow> OtvodWidthGeneralRows()
{
    // FindSpeedRow compares the highest speed alone, so these rows have no freight band and no
    // degree. The lower ends are closed: at a highest speed of 120 a taper of 3 is already an
    // overstep, while 2.9 is not. The bands do not overlap, so at most one row can answer, and a
    // highest speed above 250 gets EmptyNorm().
    static const VSpeedNormRow rows[] = {
        {Closed(2, NORM_MAX), Band(141, 250)}, {Closed(2.5, NORM_MAX), Band(121, 140)},
        {Closed(3, NORM_MAX), Band(101, 120)}, {Closed(3.5, NORM_MAX), Band(81, 100)},
        {Closed(4, NORM_MAX), Band(61, 80)},   {Closed(4.5, NORM_MAX), Band(26, 60)},
        {Closed(5, NORM_MAX), Band(1, 25)},
    };
    return rows;
}

// Differs from the general taper table only above 140 km/h. The five slower bands carry the same
// limits in both, so a change to one of those has to be weighed for the other table too.
std::span<const VSpeedNormRow> OtvodWidth617Rows()
{
    // The first row covers everything from 121 to 250 with one limit. At a highest speed of 160 a
    // taper of 2.2 is within the norm here, while the general table, whose limit for 141 to 250 is
    // 2, counts it as an overstep; at 130 both tables answer with 2.5.
    static const VSpeedNormRow rows[] = {
        {Closed(2.5, NORM_MAX), Band(121, 250)}, {Closed(3, NORM_MAX), Band(101, 120)},
        {Closed(3.5, NORM_MAX), Band(81, 100)},  {Closed(4, NORM_MAX), Band(61, 80)},
        {Closed(4.5, NORM_MAX), Band(26, 60)},   {Closed(5, NORM_MAX), Band(1, 25)},
    };
    return rows;
}

// Deviation of the level from its passport value; the lower ends are open.
std::span<const VSpeedNormRow> PassportLevelRows()
{
    // Unlike the taper tables, the slowest band starts at 0, so a highest speed of 0 does find a
    // norm. The open lower ends mean that the limit itself is still allowed: at a highest speed of
    // 140 a deviation of 15 is not in the interval and 15.1 is. The four bands join without a gap
    // from 0 to 250, and above that nothing is found.
    static const VSpeedNormRow rows[] = {
        {AboveTo(10, NORM_MAX), Band(141, 250)},
        {AboveTo(15, NORM_MAX), Band(101, 140)},
        {AboveTo(20, NORM_MAX), Band(61, 100)},
        {AboveTo(25, NORM_MAX), Band(0, 60)},
    };
    return rows;
}

// Two blocks of six rows, one for radii up to 350 and one for larger radii. FindWearNorm walks
// them from the last row to the first. The radius blocks exclude each other and the top bands
// inside a block do not overlap, so at most one row can match; an overlapping row added later
// would win or lose by its place counted from the end.
std::span<const VWearNormRow> WearRows()
{
    // The blocks differ only between 61 and 80 km/h: at a highest speed of 70 a radius of 300
    // gives 18 and a radius of 1000 gives 20, while at 90 both give 18. NORM_MAX in the rows for 0
    // to 50 means no limit, the same answer as when no row is found. A radius of 0 falls into that
    // second case, because the first block is open at 0.
    static const VWearNormRow rows[] = {
        {4, AboveTo(0, 350), NO_BAND, Band(201, 250)},
        {6, AboveTo(0, 350), NO_BAND, Band(141, 200)},
        {15, AboveTo(0, 350), NO_BAND, Band(101, 140)},
        {18, AboveTo(0, 350), Band(61, 80), Band(61, 100)},
        {20, AboveTo(0, 350), Band(51, 60), Band(51, 60)},
        {NORM_MAX, AboveTo(0, 350), Band(0, 50), Band(0, 50)},
        {4, AboveTo(350, NORM_MAX), NO_BAND, Band(201, 250)},
        {6, AboveTo(350, NORM_MAX), NO_BAND, Band(141, 200)},
        {15, AboveTo(350, NORM_MAX), NO_BAND, Band(101, 140)},
        {18, AboveTo(350, NORM_MAX), Band(61, 80), Band(81, 100)},
        {20, AboveTo(350, NORM_MAX), Band(51, 60), Band(51, 80)},
        {NORM_MAX, AboveTo(350, NORM_MAX), Band(0, 50), Band(0, 50)},
    };
    return rows;
}

// Rate of change, close to unsafe, horizontal and plain unbalanced
// acceleration norms, radius band, category.
std::span<const VAnpNormRow> AnpRows()
{
    // The plain norm is the fourth number, after rate of change, close to unsafe and horizontal;
    // in each row the horizontal norm is the plain one plus 0.2. For category 4 a radius of 1600
    // already takes the second row, with 0.8. Category 6 with a radius above 400 is answered from
    // the option LST_ANP_NORMA before FindAnpNorm and its two companions search here; an option of
    // 0.9 gives the numbers of that row, 0.87 and 1.1 included. GetPsiNorm answers from its own
    // constants, so a new rate of change has to be entered there too.
    static const VAnpNormRow rows[] = {
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 0},       // 0 "пасс"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 1},       // 1 "груз"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 2},       // 2 "прж"
        {0.6, 0.3, 0.5, 0.3, Closed(0, NORM_MAX), 3},        // 3 "ср взв"
        {0.6, 0.67, 0.9, 0.7, FromBelow(0, 1600), 4},        // 4 "сапсан"
        {0.6, 0.77, 1.0, 0.8, FromBelow(1600, 3000), 4},     // 4 "сапсан"
        {0.6, 0.87, 1.1, 0.9, FromBelow(3000, NORM_MAX), 4}, // 4 "сапсан"
        {0.6, 1.1, 1.4, 1.2, Closed(0, NORM_MAX), 5},        // 5 "стриж"
        {0.6, 0.67, 0.9, 0.7, AboveTo(0, 400), 6},           // 6 "ласточка"
        {0.6, 0.87, 1.1, 0.9, AboveTo(400, NORM_MAX), 6},    // 6 "ласточка"
        {0.6, 0.95, 1.2, 1.0, Closed(0, NORM_MAX), 7},       // 7 "аллегро"
        {0.9, 1.4, 1.7, 1.5, Closed(0, NORM_MAX), 8},        // 8 "аллегро с нк"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 9},       // 9 "н.эксп."
        {0.6, 0.95, 1.2, 1.0, Closed(0, NORM_MAX), 10},      // 10 "тальго"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 11},      // 11 "груз. до 120"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 12},      // 12 "груз. до 140"
        {0.6, 0.65, 0.9, 0.7, Closed(0, NORM_MAX), 13},      // 13 "эксперимент"
    };
    return rows;
}

// Speeds of categories 12, 11, the other categories and the passenger-type
// ones, and the tap norm. Every speed column is non-increasing.
std::span<const VTapNormRow> TapRows()
{
    // FindTapNorm takes the last row whose column is still at least the speed. In the passenger
    // column 105 is covered down to the row with 110, which gives 1.5. Runs of equal speeds
    // resolve to their last row: 90 in the column of the other categories gives 1.7, and 120 in
    // that of category 11 gives 1.2, while 121 there is above the whole column and gives 0. A
    // speed below 25 gets the last row, 3.2. A column that rose anywhere would break the halving
    // search.
    static const VTapNormRow rows[] = {
        {140, 120, 90, 250, 0.7}, {140, 120, 90, 220, 0.8}, {140, 120, 90, 200, 0.9},
        {140, 120, 90, 180, 1.0}, {140, 120, 90, 160, 1.1}, {140, 120, 90, 140, 1.2},
        {90, 90, 90, 120, 1.4},   {90, 90, 90, 110, 1.5},   {90, 90, 90, 100, 1.6},
        {90, 90, 90, 95, 1.7},    {85, 85, 85, 90, 1.8},    {80, 80, 80, 85, 1.9},
        {75, 75, 75, 80, 2.1},    {70, 70, 70, 75, 2.3},    {65, 65, 65, 70, 2.5},
        {60, 60, 60, 65, 2.7},    {55, 55, 55, 55, 2.9},    {50, 50, 50, 50, 3.0},
        {40, 40, 40, 40, 3.1},    {25, 25, 25, 25, 3.2},
    };
    return rows;
}

// Alignment over bases above 20 m, alignment up to 20 m, pit, twist, level,
// and the restriction speed; the largest thresholds come first.
std::span<const VLimitNormRow> LimitRows()
{
    // FindLimit walks from the first row and stops at the first threshold strictly below the
    // value, so the severest restriction has to stay on top; in reverse order every large value
    // would stop at 120. A pit of 28 is not above 34 or 30 but is above 25, which gives 40, while
    // a twist of 28 is above 25 in the second row and gives 15. A pit of exactly 15 exceeds no
    // threshold and gets the unset speed, which must not be confused with the 0 of the first row.
    // Each threshold column has to fall from row to row.
    static const VLimitNormRow rows[] = {
        {64, 49, 34, 34, 34, 0},  {50, 40, 30, 25, 30, 15},  {40, 35, 25, 20, 25, 40},
        {35, 25, 20, 16, 20, 60}, {25, 15, 15, 12, 16, 120},
    };
    return rows;
}

// Built at compile time: the category set is complete before any table is
// read.
constexpr VTrainCategory TAP_PASSENGER_CATEGORIES[] = {0, 4, 5, 6, 7, 8, 9, 10, 13};
} // namespace norm_table_rows

// The choice rests on the argument alone; the tables know nothing of the detection option, so a
// caller that has read the instruction once can pass it for many points. Pit, twist and level
// share these rows, and one question for a degree and a set of speeds selects the same row for all
// three.
std::span<const VGeometryNormRow> GeometryNormTable(bool instruction617)
{
    // The two variants live in separate functions with a static array each, so asking for one does
    // not build the other. The first request for a variant pays for its construction, and later
    // ones only wrap the finished array.
    if (instruction617)
        return norm_table_rows::Geometry617Rows();
    return norm_table_rows::GeometryGeneralRows();
}

// Takes no flag, which is why FindJointPitNorm is the one degree lookup that never reads the
// instruction. The order is by falling speed, but the lookup depends on a walk from the first row;
// starting further down would change the answers that come from a freight band.
std::span<const VJointPitNormRow> JointPitNormTable()
{
    return norm_table_rows::JointPitRows();
}

// Both variants restart at a high speed band whenever the gauge changes: the general table goes
// from 0 to 140 at gauge 1520 to 121 to 140 at gauge 1524. The low speeds are thus not sorted over
// the whole span, and it must be walked from the beginning; SkipFasterRows would not be valid on
// it.
std::span<const VNarrowNormRow> NarrowNormTable(bool instruction617)
{
    if (instruction617)
        return norm_table_rows::Narrow617Rows();
    return norm_table_rows::NarrowGeneralRows();
}

// Both variants are sorted by falling low speed over all gauges together, as SkipFasterRows
// requires. A caller still has to test gauge and radius on each row that is left, because several
// gauges share one speed band.
std::span<const VWidenNormRow> WidenNormTable(bool instruction617)
{
    if (instruction617)
        return norm_table_rows::Widen617Rows();
    return norm_table_rows::WidenGeneralRows();
}

// Both variants keep the order that SkipFasterRows needs, but their freight bands differ in
// meaning for a caller: in the general table they are all empty, so only the highest speed can
// select a row, while in the other one either speed can.
std::span<const VRichNormRow> RichNormTable(bool instruction617)
{
    if (instruction617)
        return norm_table_rows::Rich617Rows();
    return norm_table_rows::RichGeneralRows();
}

// Both variants begin at 1 km/h and end at 250, and neither has overlapping bands, so a caller may
// take the first row that holds the highest speed without looking further.
std::span<const VSpeedNormRow> OtvodWidthNormTable(bool instruction617)
{
    if (instruction617)
        return norm_table_rows::OtvodWidth617Rows();
    return norm_table_rows::OtvodWidthGeneralRows();
}

// One table whatever the instruction is, so FindPassportLevelNorm needs no detection option and
// can answer before the options are loaded.
std::span<const VSpeedNormRow> PassportLevelNormTable()
{
    return norm_table_rows::PassportLevelRows();
}

// Also independent of the instruction. A caller has to test both the top band and the radius,
// since each block covers the speeds from 0 to 250 again.
std::span<const VWearNormRow> WearNormTable()
{
    return norm_table_rows::WearRows();
}

// Categories 4 and 6 have several rows, split by radius, and the others one row each, so a row's
// position is not its category number: category 5 stands in the eighth row. A search has to
// compare the category and the radius of each row, and a category above 13 finds none, which
// leaves the callers to their default norms.
std::span<const VAnpNormRow> AnpNormTable()
{
    return norm_table_rows::AnpRows();
}

// The caller chooses one speed column by category and must use that same column for the whole
// search, since the order holds within each column and the columns reach different top speeds: 250
// for the passenger group, 140 for category 12, 120 for category 11 and 90 for the rest.
std::span<const VTapNormRow> TapNormTable()
{
    return norm_table_rows::TapRows();
}

// One table serves five lookups, each comparing its own threshold column and returning the shared
// speed. Changing the speed of a row therefore shifts the restriction for pit, twist, level and
// both alignment bases at once, while a threshold affects one kind only.
std::span<const VLimitNormRow> LimitNormTable()
{
    return norm_table_rows::LimitRows();
}

// Returned by reference because the interval lookups return references into the tables and need an
// object of the same lifetime for the case of nothing found. It also fills the twist and level
// places of the degree-0 geometry row, so finding that row and finding none look the same to a
// caller asking for those two.
const VInterval& EmptyNorm()
{
    // Both ends have to be open: a closed interval from 0 to 0 would hold the value 0, and a
    // measurement of exactly 0 would then pass for a deviation of the degree asked for.
    static const VInterval empty(0, 0, false, false);
    return empty;
}

// FindTapNorm asks this before it looks at categories 11 and 12, so adding either of them to the
// set would hide its own speed column. Categories outside the set other than those two, such as 1,
// 2 and 3 or a number above 13, fall to the column for the other categories, whose highest speed
// is 90.
bool IsTapPassengerCategory(VTrainCategory category)
{
    // Bound by reference so that the name keeps its array type; a plain auto copy would decay to a
    // pointer, and std::begin and std::end could no longer tell the length.
    const auto& set = norm_table_rows::TAP_PASSENGER_CATEGORIES;
    // A linear search, so the entries of the set need no particular order and a category can be
    // added at any place in it.
    return std::find(std::begin(set), std::end(set), category) != std::end(set);
}
