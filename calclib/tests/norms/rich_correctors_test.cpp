// Alignment correctors: the knot table, the plain corrector and the palette
// of "ЦП-617" (with its fifteen entries typed in here as the printed bands
// show them: speed band, then the lower curves of degrees 2, 3 and 4 as
// y10 / y20 / y40).
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/rich_correctors.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using normfix::Top;
using normfix::TopFreight;

namespace
{
// The raw string opens with a line break, so the first line the parser reads is empty and is
// skipped. A curve in a row serves twice: as the lower limit of its own degree and as the upper
// limit of the degree before it.
const char* const PALETTE = R"rows(
121-250 | 15.6 / 11.8 / 15.6 | 21.4 / 13.4 / 21 | 29 / 18.2 / 29.4
61-120 | 15.6 / 11.8 / 15.6 | 29 / 18.2 / 29.4 | 40.6 / 25.4 / 33.6
41-60 | 21.4 / 13.6 / 21 | 40.6 / 25.4 / 33.6 | 46.4 / 29 / 42
16-40 | 27.2 / 15.6 / 27.2 | 46.4 / 28.4 / 42 | 59.4 / 36.4 / 54.2
0-15 | 29 / 18.2 / 29.4 | 59.4 / 36.4 / 54.4 | 75.4 / 47 / 75.2
)rows";

class RichCorrectors : public normfix::NormOptionsTest
{
};

// True when the amplitude lies in no alignment band of any degree.
bool InNoAlignmentBand(double amplitude, const VSpeeds& speeds, double length)
{
    // Degree 1 is searched too, although the palette's entries start at degree 2, so a corrected
    // value landing in the band of degree 1 also counts as a hit.
    for (int64_t degree = 1; degree <= 4; ++degree)
        if (FindRichNorm(degree, speeds, length).Contains(amplitude))
            return false;
    return true;
}
} // namespace

TEST(RichCorrectionTable, ScalesByTheWaveLength)
{
    const VRichCorrectionTable table;
    struct
    {
        double length;
        double corrected;
    } cases[] = {{5, 8}, {8, 8}, {30, 14}, {45, 14}, {-20, 13}, {9, 8}, {100, 14}};
    // The table's result is a whole number. At length -20 the factor is 1 / 0.75, so 10 becomes
    // 13.33 and then 13; the sign of the length plays no part.
    for (const auto& c : cases)
        EXPECT_EQ(table.Correct(2, Top(100), 10, c.length), c.corrected) << c.length;
    // Length 9 takes the mean of two neighbouring factors, 0.7692 and 0.7874, which is about
    // 0.7783. Amplitude 10 then becomes 7.78, the 8 expected in the cases above.
    EXPECT_DOUBLE_EQ(VRichCorrectionTable::Coefficient(9), (1 / 1.3 + 1 / 1.27) / 2);
    EXPECT_DOUBLE_EQ(VRichCorrectionTable::Coefficient(20), 1 / 0.75);
    // A NaN length must give factor 0, not a NaN that would pass into the corrected amplitude.
    EXPECT_EQ(VRichCorrectionTable::Coefficient(std::nan("")), 0);

    const VRichCorrectorDefault plain;
    // The plain corrector just rounds to the nearest whole number, even with an empty speed set.
    EXPECT_EQ(plain.Correct(1, VSpeeds(), 12.4, 5), 12);
    EXPECT_EQ(plain.Correct(1, VSpeeds(), 12.6, 5), 13);
}

TEST_F(RichCorrectors, PaletteEntries)
{
    const VRichPalet palet;
    const auto& entries = palet.GetPalette();
    // Fatal on a mismatch, because the loop below indexes entries 0 to 14 without another check.
    ASSERT_EQ(entries.size(), 15u);
    std::istringstream in(PALETTE);
    std::string line;
    size_t i = 0;
    // Stream extraction skips the blanks, and the slashes are read into a throwaway char: "15.6 /
    // 11.8 / 15.6" gives y10 = 15.6, y20 = 11.8 and y40 = 15.6.
    auto curve = [](const std::string& text)
    {
        VRichPaletCurve c;
        char slash;
        std::istringstream(text) >> c.y10 >> slash >> c.y20 >> slash >> c.y40;
        return c;
    };
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, '|');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 4u);
        // std::stoi stops at the dash, so "121-250 " gives 121 here; the text after the dash gives
        // 250.
        const int low = std::stoi(cells[0]);
        const int high = std::stoi(cells[0].substr(cells[0].find('-') + 1));
        // The index i runs on across the rows, so row r (from 0) covers entries 3r to 3r + 2, for
        // degrees 2, 3 and 4.
        for (int d = 0; d < 3; ++d, ++i)
        {
            const VRichPaletEntry& e = entries[i];
            const std::string where = "entry " + std::to_string(i + 1);
            EXPECT_EQ(e.degree, 2 + d) << where;
            EXPECT_EQ(e.speeds.low, low) << where;
            EXPECT_EQ(e.speeds.high, high) << where;
            EXPECT_TRUE(e.speeds.lowIncluded && e.speeds.highIncluded) << where;
            const VRichPaletCurve lower = curve(cells[1 + d]);
            EXPECT_FALSE(e.lower.unbounded) << where;
            EXPECT_EQ(e.lower.y10, lower.y10) << where;
            EXPECT_EQ(e.lower.y20, lower.y20) << where;
            EXPECT_EQ(e.lower.y40, lower.y40) << where;
            // The upper curve is the next cell of the row. Degree 4 sits in the last cell and has
            // no next one, so its entry must be unbounded above.
            if (d < 2)
            {
                const VRichPaletCurve upper = curve(cells[2 + d]);
                EXPECT_FALSE(e.upper.unbounded) << where;
                EXPECT_EQ(e.upper.y10, upper.y10) << where;
                EXPECT_EQ(e.upper.y20, upper.y20) << where;
                EXPECT_EQ(e.upper.y40, upper.y40) << where;
            }
            else
                EXPECT_TRUE(e.upper.unbounded) << where;
        }
    }
    // Catches a table that was parsed into fewer rows than expected, which the loop alone would
    // let pass.
    EXPECT_EQ(i, 15u);
    // The curves: constant to 10 m, then straight to 20 m and to 40 m.
    const VRichPaletCurve& c = entries[0].lower;
    // With y10 = 15.6, y20 = 11.8 and y40 = 15.6, both 15 m and 30 m are midpoints of a straight
    // piece, and (15.6 + 11.8) / 2 = 13.7.
    EXPECT_EQ(c.Value(5), 15.6);
    EXPECT_DOUBLE_EQ(c.Value(15), 13.7);
    EXPECT_DOUBLE_EQ(c.Value(30), 13.7);
    // The range of lengths leaves out 0 and includes 40.
    EXPECT_FALSE(c.Contains(0));
    EXPECT_TRUE(c.Contains(40));
    EXPECT_FALSE(c.Contains(40.5));
}

TEST_F(RichCorrectors, PaletteMapsItsCurveOntoTheDegreeBound)
{
    UseOptions("ЦП-617");
    const VRichPalet palet;
    // 15.6 is the lower curve of degree 2 at 10 m in the 121-250 band, so it maps exactly onto 10.
    EXPECT_EQ(palet.Correct(2, Top(130), 15.6, 10), 10);
    // 18.2 at 20 m is both the end of degree 2 and the start of degree 3 in the 61-120 band; asked
    // for degree 3, it must give that degree's bound, 25.
    EXPECT_EQ(palet.Correct(3, Top(100), 18.2, 20), 25);
    // Each case misses the palette in some way: by degree, by speed above 250, by a length outside
    // the curves or by having no speeds.
    struct
    {
        const char* what;
        int64_t degree;
        VSpeeds speeds;
        double length;
    } nowhere[] = {
        {"degree 1", 1, Top(130), 10},
        {"highest speed 251", 2, Top(251), 10},
        {"260 found through the freight band", 2, TopFreight(260, 85), 10},
        {"degree 1, 251 km/h, 41 m", 1, Top(251), 41},
        {"length 0", 2, Top(130), 0},
        {"length 41", 2, Top(130), 41},
        {"no speeds", 2, VSpeeds(), 10},
    };
    for (const auto& c : nowhere)
    {
        const double corrected = palet.Correct(c.degree, c.speeds, 30, c.length);
        EXPECT_TRUE(InNoAlignmentBand(corrected, c.speeds, c.length))
            << c.what << ": " << corrected;
        // Checked again at 100 km/h and 10 m, because the check above would pass for nothing if
        // the case's own speeds or length had no norm at all.
        EXPECT_TRUE(InNoAlignmentBand(corrected, Top(100), 10)) << c.what << ": " << corrected;
    }
}
