// The norm lookups at the edges of their bands: values exactly at a bound,
// just above and just below, speeds at the ends of a band, and the answers for
// nothing found.
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/norm_rows.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using normfix::Top;
using normfix::TopFreight;

namespace
{
// A NaN compares false with every number, itself included. The cases below pass it as a length,
// gauge, radius and measured value to pin down the answer that a failed comparison leads to.
constexpr double NaNValue = std::numeric_limits<double>::quiet_NaN();

using DegreeLookup = std::function<const VInterval&(int64_t degree)>;

// The degrees 0 to 4 whose band holds the value, as "2,3"; "" when none.
std::string DegreesOf(double value, const DegreeLookup& lookup)
{
    // Asking the lookup for each degree and joining the hits shows gaps and overlaps as well as
    // matches. On gauge 1530 with speeds 110/85, a narrowing of 14.5 lies in both (10, 15] and
    // (14, 15], so the answer is "2,3".
    std::string degrees;
    // Degree 0 has to be asked for too: row 29 of the general geometry table carries it, and a
    // walk from 1 would miss the pit of 20 at speed 15.
    for (int64_t degree = 0; degree <= 4; ++degree)
        if (lookup(degree).Contains(value))
            degrees += (degrees.empty() ? "" : ",") + std::to_string(degree);
    return degrees;
}

// Intervals are compared as text so that a failure prints readable bounds and a single comparison
// covers both ends and their closedness.
std::string Text(const VInterval& i)
{
    // Only zero bounds with both ends open count as empty. The band (3, 3] holds no value either,
    // but it prints with its bounds, which lets a test tell a row that was found from no row at
    // all.
    if (i.begin == 0 && i.end == 0 && !i.beginClosed && !i.endClosed)
        return "empty";
    // std::to_string writes six decimals, so bounds that differ by less than that would look equal
    // here. The tables use steps of 0.5 or more for these bands.
    auto number = [](double v) { return v == NORM_MAX ? std::string("MAX") : std::to_string(v); };
    return std::string(i.beginClosed ? "[" : "(") + number(i.begin) + ", " + number(i.end) +
           (i.endClosed ? "]" : ")");
}

// Expected values go through the same formatter as actual ones, so both sides agree on decimals,
// on MAX and on the word for the empty band.
std::string Text(double a, double b, bool beginClosed, bool endClosed)
{
    return Text(VInterval(a, b, beginClosed, endClosed));
}

// (a, b]
std::string AboveTo(double a, double b)
{
    return Text(a, b, false, true);
}

// With equal arguments this is a band of a single value: Closed(8, 8) holds 8 and nothing else.
std::string Closed(double a, double b)
{
    return Text(a, b, true, true);
}

// Must stay equal to what Text returns for the empty norm. The gate test also uses it to choose
// between its two expectations.
const std::string EMPTY = "empty";

// The base loads "ЦДИ-436/р" with the Anp norm 0.7 before each test and unloads it afterwards. The
// options are one process-wide object, so a test may switch instruction or unload them without
// affecting the next test.
class NormLookups : public normfix::NormOptionsTest
{
};
} // namespace

// Needs no options, hence a plain TEST without the fixture.
TEST(SpeedRange, Contains)
{
    // A high end of -1 means there is no upper limit. The speed -1 itself counts as above 140 and
    // is held, while 140 is left out because the low end is open.
    const SpeedRange aboveOpen(140, false, -1, true);
    const SpeedRange closed(0, true, 15, true);
    // The default range holds no speed, neither 0 nor -1. The tables use it where a row has no
    // freight band.
    const SpeedRange empty;
    struct
    {
        // Refers to the ranges declared above, which outlive the array.
        const SpeedRange& range;
        int32_t speed;
        bool holds;
    } cases[] = {
        {aboveOpen, 160, true}, {aboveOpen, -1, true}, {aboveOpen, 140, false},
        {aboveOpen, 141, true}, {closed, 0, true},     {closed, 15, true},
        {closed, -1, false},    {closed, 16, false},   {empty, -1, false},
        {empty, 0, false},      {empty, 250, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.range.Contains(c.speed), c.holds)
            << c.range.low << "/" << c.range.high << " at " << c.speed;
}

// Runs under "ЦДИ-436/р" from the fixture. The cases sit on band edges: a pit of 12 is degree 1 at
// speed 120, where the band is [10, 12], but degree 2 at 121, where it is (11, 15].
TEST_F(NormLookups, GeometryDegreesGeneral)
{
    struct
    {
        const char* what;
        VSpeeds speeds;
        double value;
        // The expected DegreesOf text; "" means that no degree's band holds the value.
        std::string degrees;
    } pits[] = {
        {"250: [8, 8] holds 8", Top(250), 8, "1"},
        {"250: above 8 is degree 2", Top(250), 8.5, "2"},
        {"250: 7 has no degree", Top(250), 7, ""},
        {"120 uses the 61-120 rows", Top(120), 12, "1"},
        {"121 uses the 121-140 rows", Top(121), 12, "2"},
        {"15: degree 0 of row 29", Top(15), 20, "0"},
        {"15: degree 3", Top(15), 40, "3"},
        {"15: nothing below degree 0's band", Top(15), 14, ""},
        {"260 with freight 80: the freight band", TopFreight(260, 80), 15, "2"},
        {"251 without freight: nothing", Top(251), 15, ""},
    };
    // The lambda spells out its reference return type. Without it the lambda would return a copy,
    // and the std::function would hand out a reference to a temporary that is already gone. The
    // length 1 passes the pit gate.
    for (const auto& c : pits)
        EXPECT_EQ(DegreesOf(c.value,
                            [&](int64_t d) -> const VInterval&
                            { return FindPitNorm(d, c.speeds, 1); }),
                  c.degrees)
            << c.what;

    EXPECT_EQ(Text(FindPitNorm(1, Top(250), 1)), Closed(8, 8)) << "first row of the table";
    // No top band reaches 260, so the row is found through freight 80, which lies in the freight
    // band [61, 90] of the 61-120 rows.
    EXPECT_EQ(Text(FindPitNorm(2, TopFreight(260, 80), 1)), AboveTo(12, 20));
    // The 0-15 band has rows for degrees 0, 3 and 4 only, so degrees 1 and 2 find nothing for any
    // of the three measures.
    for (int64_t degree : {1, 2})
    {
        EXPECT_EQ(Text(FindPitNorm(degree, Top(15), 1)), EMPTY);
        EXPECT_EQ(Text(FindGeometryNorm(degree, Top(15), 1)), EMPTY);
        EXPECT_EQ(Text(FindLevelNorm(degree, Top(15))), EMPTY);
    }
    // Row 29 has a pit band but empty twist and level bands, so degree 0 gives an answer for pits
    // alone.
    EXPECT_EQ(Text(FindPitNorm(0, Top(15), 1)), AboveTo(18, 35));
    EXPECT_EQ(Text(FindGeometryNorm(0, Top(15), 1)), EMPTY) << "row 29 has no twist band";
    EXPECT_EQ(Text(FindLevelNorm(0, Top(15))), EMPTY) << "row 29 has no level band";
    // In the 0-15 band the limits part at degree 3: a pit ends at 45, twist and level at 50. A
    // lookup reading the wrong column would show here.
    EXPECT_EQ(Text(FindGeometryNorm(3, Top(15), 1)), AboveTo(35, 50));
    EXPECT_EQ(Text(FindLevelNorm(4, Top(15))), AboveTo(50, NORM_MAX));
    // 20 is the greatest length that the twist lookup accepts.
    EXPECT_EQ(Text(FindGeometryNorm(2, Top(170), 20)), AboveTo(9, 12));
    EXPECT_EQ(Text(FindLevelNorm(1, Top(130))), Closed(8, 10));
}

// Under "ЦП-617" the top bands end at 140 and there is no degree 1. A faster train is judged only
// if its freight speed falls in a freight band.
TEST_F(NormLookups, GeometryUnder617)
{
    UseOptions("ЦП-617");
    EXPECT_EQ(Text(FindPitNorm(2, TopFreight(141, 85), 1)), AboveTo(10, 15))
        << "141 found through the freight band of the 121-140 rows";
    // The same top speed without a freight speed matches neither band.
    EXPECT_EQ(Text(FindPitNorm(2, Top(141), 1)), EMPTY);
    // Freight 90 is the last speed inside [81, 90].
    EXPECT_EQ(Text(FindPitNorm(3, TopFreight(160, 90), 1)), AboveTo(15, 20));
    EXPECT_EQ(Text(FindPitNorm(3, Top(160), 1)), EMPTY);
    // One speed from each of three different bands shows that degree 1 is missing from the table
    // as a whole, not from one band.
    for (int top : {15, 60, 130})
        EXPECT_EQ(Text(FindPitNorm(1, Top(top), 1)), EMPTY) << "no degree 1 at " << top;
    EXPECT_EQ(Text(FindLevelNorm(2, Top(130))), AboveTo(6, 16));
}

// The gates answer before the instruction is read: with the options never
// loaded, a gated question still answers the empty norm and one past the
// gate raises the singleton's error.
TEST_F(NormLookups, LengthGatesAnswerWithoutTheOptions)
{
    // Degree 2 at speed 130 is row 14 of the general table; the two expected bands are its twist
    // and pit columns.
    const std::string twist = AboveTo(9, 12);
    const std::string pit = AboveTo(11, 15);
    struct
    {
        const char* what;
        // Each case stores its call instead of its result, because the same lookup has to run
        // twice, with the options loaded and then unloaded.
        std::function<const VInterval&()> lookup;
        std::string answer;
    } cases[] = {
        {"twist at 20", []() -> const VInterval& { return FindGeometryNorm(2, Top(130), 20); },
         twist},
        {"twist at 20.5", []() -> const VInterval& { return FindGeometryNorm(2, Top(130), 20.5); },
         EMPTY},
        {"twist at 0", []() -> const VInterval& { return FindGeometryNorm(2, Top(130), 0); },
         EMPTY},
        {"twist at -1", []() -> const VInterval& { return FindGeometryNorm(2, Top(130), -1); },
         EMPTY},
        {"twist at NaNValue", []() -> const VInterval& { return FindGeometryNorm(2, Top(130), NaNValue); },
         EMPTY},
        {"pit at 0", []() -> const VInterval& { return FindPitNorm(2, Top(130), 0); }, pit},
        {"pit at 6", []() -> const VInterval& { return FindPitNorm(2, Top(130), 6); }, pit},
        {"pit at 6.01", []() -> const VInterval& { return FindPitNorm(2, Top(130), 6.01); }, EMPTY},
        {"pit at -0.5", []() -> const VInterval& { return FindPitNorm(2, Top(130), -0.5); }, EMPTY},
    };
    // The accepted lengths are 0 < length <= 20 for twist and 0 <= length <= 6 for pits, so a
    // length of 0 is refused by the first and taken by the second.
    for (const auto& c : cases)
    {
        // Needed in every round, because the previous case left the options unloaded.
        UseOptions("ЦДИ-436/р");
        EXPECT_EQ(Text(c.lookup()), c.answer) << c.what;
        UnloadOptions();
        // A gated case has to give the same empty norm again. It then skips the error check below,
        // since it does not get as far as reading the instruction.
        if (c.answer == EMPTY)
        {
            EXPECT_EQ(Text(c.lookup()), EMPTY) << c.what;
            continue;
        }
        // Written as try and catch instead of EXPECT_THROW because the message is checked as well
        // as the type.
        try
        {
            c.lookup();
            // Reached only when the lookup returned normally. The failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": no error without the options";
        }
        catch (const std::exception& e)
        {
            // The text is searched for letter by letter, so its spelling has to match the message
            // that the singleton raises.
            EXPECT_NE(
                std::string(e.what()).find("Object class VDetectOptions is not initialaized."),
                std::string::npos)
                << e.what();
        }
    }
}

// Speed 100 falls in the 61-120 rows, which have degree 3 as [11, 20] and degree 4 above 20. A
// value under 11 has no degree.
TEST_F(NormLookups, JointPits)
{
    struct
    {
        double value;
        std::string degrees;
    } cases[] = {{11, "3"}, {20, "3"}, {20.5, "4"}, {10.9, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DegreesOf(c.value,
                            [](int64_t d) -> const VInterval&
                            { return FindJointPitNorm(d, Top(100)); }),
                  c.degrees)
            << c.value;
}

// Gauges are matched to the nominal values in the table, so 1522 finds nothing, as does NaN. At
// speed 230 the degree 1 band is (3, 3], which is why a value of exactly 3 yields no degree.
TEST_F(NormLookups, Narrowing)
{
    struct
    {
        const char* instruction;
        double gauge;
        VSpeeds speeds;
        double value;
        std::string degrees;
    } cases[] = {
        {"ЦДИ-436/р", 1520, Top(120), 4, "1"},
        {"ЦДИ-436/р", 1520, Top(120), 6, "1"},
        {"ЦДИ-436/р", 1520, Top(120), 6.5, "2"},
        {"ЦДИ-436/р", 1520, Top(120), 8, "3"},
        {"ЦДИ-436/р", 1520, Top(120), 8.01, "4"},
        {"ЦДИ-436/р", 1520, Top(230), 3, ""},
        {"ЦДИ-436/р", 1520, Top(230), 3.5, "2"},
        {"ЦДИ-436/р", 1520, Top(230), 6.2, "4"},
        {"ЦДИ-436/р", 1530, TopFreight(110, 85), 14.5, "2,3"},
        {"ЦДИ-436/р", 1522, Top(120), 6, ""},
        {"ЦДИ-436/р", NaNValue, Top(120), 6, ""},
        {"ЦП-617", 1520, Top(120), 4, ""},
        {"ЦП-617", 1520, Top(120), 4.01, "2"},
        {"ЦП-617", 1540, TopFreight(110, 85), 10, ""},
        {"ЦП-617", 1540, TopFreight(110, 85), 30, ""},
        {"ЦП-617", 1522, Top(120), 6, ""},
    };
    for (const auto& c : cases)
    {
        // The cases mix both instructions, so each one loads its own before asking.
        UseOptions(c.instruction);
        EXPECT_EQ(DegreesOf(c.value,
                            [&](int64_t d) -> const VInterval&
                            { return FindNarrowNorm(d, c.speeds, c.gauge); }),
                  c.degrees)
            << c.instruction << " " << c.gauge << " at " << c.value;
    }
    // The loop ended with "ЦП-617" loaded.
    UseOptions("ЦДИ-436/р");
    // Freight 85 fits both the 121-140 and the 101-120 lines. The first one in table order wins,
    // giving (8, 12] and not (12, 16], so reordering these rows would change the norm.
    EXPECT_EQ(Text(FindNarrowNorm(2, TopFreight(110, 85), 1535)), AboveTo(8, 12))
        << "the 121-140 line answers first through its freight band";
    // A row was found although its band holds no value, so the answer differs from the empty norm.
    EXPECT_EQ(Text(FindNarrowNorm(1, Top(230), 1520)), AboveTo(3, 3));
    // Near 1520 neighbouring doubles are about 2.3e-13 apart. One such step still matches the
    // gauge and, as the next check shows, two steps do not.
    EXPECT_EQ(Text(FindNarrowNorm(2, Top(120), std::nextafter(1520.0, 2000.0))), AboveTo(6, 7))
        << "one representable step above the gauge still equals it";
    EXPECT_EQ(
        Text(FindNarrowNorm(2, Top(120), std::nextafter(std::nextafter(1520.0, 2000.0), 2000.0))),
        EMPTY);
    UseOptions("ЦП-617");
    EXPECT_EQ(Text(FindNarrowNorm(1, Top(120), 1520)), EMPTY);
}

// Radius matters only for the 161-200 and 141-160 lines of the general table, which split at 3000.
// At speed 170 a widening of 15 is degree 3 on radius 2000, in (14, 16], and degree 4 on radius
// 5000, above 14.
TEST_F(NormLookups, Widening)
{
    struct
    {
        const char* instruction;
        double gauge;
        double radius;
        VSpeeds speeds;
        double value;
        std::string degrees;
    } cases[] = {
        {"ЦДИ-436/р", 1520, 2999.5, Top(170), 8.5, "1"},
        {"ЦДИ-436/р", 1520, 3000, Top(170), 6.5, "1"},
        {"ЦДИ-436/р", 1520, 2000, Top(170), 15, "3"},
        {"ЦДИ-436/р", 1520, 5000, Top(170), 15, "4"},
        {"ЦДИ-436/р", 1520, 1000, Top(250), 5, ""},
        {"ЦДИ-436/р", 1520, 1000, Top(250), 5.5, "1"},
        {"ЦДИ-436/р", 1520, 1000, Top(250), 14, "3"},
        {"ЦДИ-436/р", 1520, 1000, Top(250), 14.01, "4"},
        {"ЦДИ-436/р", 1530, 1000, Top(50), 15, "2"},
        {"ЦДИ-436/р", 1530, 1000, Top(50), 16.5, "4"},
        {"ЦДИ-436/р", 1535, 1000, TopFreight(130, 85), 7, "1"},
        {"ЦДИ-436/р", 1535, 1000, Top(130), 7, ""},
        {"ЦДИ-436/р", 1540, 1000, TopFreight(100, 80), 9, ""},
        {"ЦДИ-436/р", 1520, 1000, Top(251), 30, ""},
        {"ЦДИ-436/р", 1520, -1, Top(130), 30, ""},
        {"ЦДИ-436/р", 1520, NaNValue, Top(130), 30, ""},
        {"ЦП-617", 1540, 1000, Top(120), 6, ""},
        {"ЦП-617", 1540, 1000, Top(120), 6.5, "4"},
        {"ЦП-617", 1520, 1000, Top(251), 30, ""},
        {"ЦП-617", 1520, 1000, Top(120), 9, "2"},
    };
    for (const auto& c : cases)
    {
        UseOptions(c.instruction);
        EXPECT_EQ(DegreesOf(c.value,
                            [&](int64_t d) -> const VInterval&
                            { return FindWidenNorm(d, c.speeds, c.gauge, c.radius); }),
                  c.degrees)
            << c.instruction << " " << c.gauge << " r " << c.radius << " at " << c.value;
    }
    UseOptions("ЦДИ-436/р");
    // The split is half open: 2999.5 takes the [0, 3000) line, while 3000 already belongs to the
    // other one.
    EXPECT_EQ(Text(FindWidenNorm(1, Top(170), 1520, 2999.5)), AboveTo(8, 9));
    EXPECT_EQ(Text(FindWidenNorm(1, Top(170), 1520, 3000)), AboveTo(6, 7));
    // This line has no degree 3 row. Degree 2 ends at 16 and degree 4 starts there, so 16.5 goes
    // straight to degree 4.
    EXPECT_EQ(Text(FindWidenNorm(3, Top(50), 1530, 1000)), EMPTY);
    UseOptions("ЦП-617");
    // For gauge 1540 at this speed, "ЦП-617" has only degree 4, starting above 6.
    for (int64_t degree : {1, 2, 3})
        EXPECT_EQ(Text(FindWidenNorm(degree, Top(120), 1540, 1000)), EMPTY) << degree;
    EXPECT_EQ(Text(FindWidenNorm(1, Top(60), 1520, 1000)), EMPTY);
}

// Length selects the line together with speed. Lengths over 40 have lines only from speed 141 up
// and only in the general table, so length 45 at speed 130 finds nothing under either instruction.
// The general rows have no freight band, so 260/85 finds nothing there.
TEST_F(NormLookups, Alignment)
{
    struct
    {
        const char* instruction;
        VSpeeds speeds;
        double length;
        double value;
        std::string degrees;
    } cases[] = {
        {"ЦДИ-436/р", Top(220), 15, 8.9, ""},
        {"ЦДИ-436/р", Top(220), 15, 9, "1"},
        {"ЦДИ-436/р", Top(220), 15, 10, "1"},
        {"ЦДИ-436/р", Top(220), 15, 10.5, "2"},
        {"ЦДИ-436/р", Top(220), 15, 18, "3"},
        {"ЦДИ-436/р", Top(220), 15, 18.5, "4"},
        {"ЦДИ-436/р", Top(10), 10, 60, "3"},
        {"ЦДИ-436/р", Top(10), 10, 66, "4"},
        {"ЦДИ-436/р", Top(10), 10, 20, ""},
        {"ЦДИ-436/р", TopFreight(260, 85), 10, 30, ""},
        {"ЦДИ-436/р", Top(130), 45, 30, ""},
        {"ЦДИ-436/р", Top(220), 0, 30, ""},
        {"ЦДИ-436/р", Top(220), 61, 30, ""},
        {"ЦП-617", Top(100), 30, 15, ""},
        {"ЦП-617", Top(100), 30, 15.5, "2"},
        {"ЦП-617", Top(100), 30, 36, "3"},
        {"ЦП-617", Top(100), 30, 41, "4"},
        {"ЦП-617", TopFreight(160, 85), 10, 12, "2"},
        {"ЦП-617", TopFreight(160, 95), 10, 12, ""},
        {"ЦП-617", Top(160), 10, 12, ""},
        {"ЦП-617", Top(130), 45, 30, ""},
    };
    for (const auto& c : cases)
    {
        UseOptions(c.instruction);
        EXPECT_EQ(DegreesOf(c.value,
                            [&](int64_t d) -> const VInterval&
                            { return FindRichNorm(d, c.speeds, c.length); }),
                  c.degrees)
            << c.instruction << " " << c.speeds.GetMaxSpeed() << " len " << c.length << " at "
            << c.value;
    }
    UseOptions("ЦДИ-436/р");
    // Lengths 20, 21 and 45 fall into (0, 20], (20, 40] and (40, 60], each with its own degree 1
    // band.
    EXPECT_EQ(Text(FindRichNorm(1, Top(220), 20)), Closed(9, 10));
    EXPECT_EQ(Text(FindRichNorm(1, Top(220), 21)), Closed(11, 12));
    EXPECT_EQ(Text(FindRichNorm(1, Top(220), 45)), Closed(12, 15));
    // At speeds 0-15 the general table starts with degree 3.
    EXPECT_EQ(Text(FindRichNorm(1, Top(10), 10)), EMPTY);
    EXPECT_EQ(Text(FindRichNorm(2, Top(10), 10)), EMPTY);
    UseOptions("ЦП-617");
    EXPECT_EQ(Text(FindRichNorm(1, Top(100), 30)), EMPTY);
    // Top speed 160 is above every band here; freight 85 finds the 121-140 line.
    EXPECT_EQ(Text(FindRichNorm(2, TopFreight(160, 85), 10)), AboveTo(10, 15));
}

TEST_F(NormLookups, TaperAndPassportLevel)
{
    struct
    {
        const char* instruction;
        // Chooses the lookup: true for FindOtvodWidthNorm, false for FindPassportLevelNorm.
        bool taper;
        VSpeeds speeds;
        std::string norm;
    } cases[] = {
        {"ЦДИ-436/р", true, Top(141), Text(2, NORM_MAX, true, true)},
        {"ЦДИ-436/р", true, Top(140), Text(2.5, NORM_MAX, true, true)},
        {"ЦДИ-436/р", true, Top(251), EMPTY},
        {"ЦДИ-436/р", true, Top(0), EMPTY},
        {"ЦДИ-436/р", true, Top(1), Text(5, NORM_MAX, true, true)},
        {"ЦП-617", true, Top(160), Text(2.5, NORM_MAX, true, true)},
        {"ЦП-617", true, Top(250), Text(2.5, NORM_MAX, true, true)},
        {"ЦП-617", true, Top(251), EMPTY},
        {"ЦП-617", true, Top(0), EMPTY},
        {"ЦДИ-436/р", false, Top(140), AboveTo(15, NORM_MAX)},
        {"ЦДИ-436/р", false, Top(141), AboveTo(10, NORM_MAX)},
        {"ЦДИ-436/р", false, Top(60), AboveTo(25, NORM_MAX)},
        {"ЦДИ-436/р", false, Top(0), AboveTo(25, NORM_MAX)},
        {"ЦДИ-436/р", false, Top(251), EMPTY},
        {"ЦДИ-436/р", false, VSpeeds(), EMPTY},
        {"ЦП-617", false, Top(140), AboveTo(15, NORM_MAX)},
    };
    // Speed 0 separates the two lookups: the lowest taper band starts at 1 and gives nothing, the
    // lowest passport band starts at 0 and gives (25, MAX]. The passport norm is the same under
    // both instructions.
    for (const auto& c : cases)
    {
        UseOptions(c.instruction);
        const VInterval& norm =
            c.taper ? FindOtvodWidthNorm(c.speeds) : FindPassportLevelNorm(c.speeds);
        EXPECT_EQ(Text(norm), c.norm)
            << c.instruction << (c.taper ? " taper " : " passport ") << c.speeds.GetMaxSpeed();
    }
    UseOptions("ЦДИ-436/р");
    // Taper bands are closed at their lower bound, passport bands are open: 2 is inside the first,
    // 15 is outside the second.
    EXPECT_TRUE(FindOtvodWidthNorm(Top(141)).Contains(2));
    EXPECT_FALSE(FindOtvodWidthNorm(Top(141)).Contains(1.99));
    EXPECT_FALSE(FindPassportLevelNorm(Top(140)).Contains(15));
    EXPECT_TRUE(FindPassportLevelNorm(Top(140)).Contains(16));
}

TEST_F(NormLookups, WearTapAndLimits)
{
    struct
    {
        VSpeeds speeds;
        double radius;
        // NORM_MAX comes back in two situations: from a row that has no finite norm, as at speed
        // 50, and when no row matches, as at speed 251 or radius 0. The caller cannot tell them
        // apart.
        double norm;
    } wear[] = {
        {Top(70), 300, 18},       {Top(70), 400, 20},        {Top(90), 400, 18},
        {Top(50), 300, NORM_MAX}, {Top(70), 350, 18},        {Top(70), 350.1, 20},
        {Top(250), 100, 4},       {Top(251), 100, NORM_MAX}, {Top(70), 0, NORM_MAX},
        {Top(70), -10, NORM_MAX}, {Top(70), NaNValue, NORM_MAX},  {VSpeeds(), 300, NORM_MAX},
    };
    for (const auto& c : wear)
        EXPECT_EQ(FindWearNorm(c.speeds, c.radius), c.norm)
            << c.speeds.GetMaxSpeed() << " r " << c.radius;

    // The last row whose speed is not below the asked one gives the norm. For category 0, speed 96
    // stops at the row for 100 and gives 1.6, while 95 reaches the next row and gives 1.7. A speed
    // above the first row, or a negative one, gives 0.
    struct
    {
        VTrainCategory category;
        int32_t speed;
        double norm;
    } tap[] = {
        {0, 100, 1.6}, {0, 96, 1.6},   {0, 95, 1.7},  {0, 251, 0},  {0, 250, 0.7},  {0, 0, 3.2},
        {0, -1, 0},    {12, 100, 1.2}, {12, 141, 0},  {11, 121, 0}, {11, 120, 1.2}, {1, 91, 0},
        {1, 90, 1.7},  {1, 85, 1.8},   {6, 100, 1.6}, {3, 90, 1.7}, {14, 90, 1.7},
    };
    for (const auto& c : tap)
        EXPECT_EQ(FindTapNorm(c.category, c.speed), c.norm)
            << "category " << c.category << " at " << c.speed;

    // A value must be strictly above a limit to count, and the largest limit exceeded sets the
    // speed. A pit of 34 is not above 34 but is above 30, so the speed is 15. When no limit is
    // exceeded, or the value is NaN, the answer is -1; 0 is a real speed from the first row.
    struct
    {
        const char* what;
        // The five lookups share one signature, so a plain function pointer is enough.
        int32_t (*lookup)(double);
        double value;
        int32_t speed;
    } limits[] = {
        {"pit", FindPitLimitNorm, 34, 15},
        {"pit", FindPitLimitNorm, 34.5, 0},
        {"pit", FindPitLimitNorm, 15, -1},
        {"pit", FindPitLimitNorm, 15.01, 120},
        {"twist", FindLimitNorm, 12, -1},
        {"twist", FindLimitNorm, 12.1, 120},
        {"twist", FindLimitNorm, 34, 15},
        {"level", FindLevelLimitNorm, 16, -1},
        {"level", FindLevelLimitNorm, 16.5, 120},
        {"level", FindLevelLimitNorm, 30, 40},
        {"level", FindLevelLimitNorm, NaNValue, -1},
        {"short alignment", FindRichShortLimitNorm, 26, 60},
        {"short alignment", FindRichShortLimitNorm, 49, 15},
        {"short alignment", FindRichShortLimitNorm, 49.5, 0},
        {"long alignment", FindRichLimitNorm, 26, 120},
        {"long alignment", FindRichLimitNorm, 25, -1},
        {"long alignment", FindRichLimitNorm, 64.5, 0},
    };
    for (const auto& c : limits)
        EXPECT_EQ(c.lookup(c.value), c.speed) << c.what << " " << c.value;
}

TEST_F(NormLookups, UnbalancedAccelerationPsiAndGaps)
{
    struct
    {
        // Written to the option file as text; it affects category 6 on radii above 400.
        const char* lstAnpNorma;
        VTrainCategory category;
        double radius;
        double anp, close, horizontal;
    } cases[] = {
        {"0.9", 6, 400, 0.7, 0.67, 0.9},    {"0.9", 6, 400.5, 0.9, 0.87, 1.1},
        {"0.7", 6, 400.5, 0.7, 0.67, 0.9},  {"0.9", 6, 0, 0.7, 0.65, 0.9},
        {"0.7", 4, 1599.9, 0.7, 0.67, 0.9}, {"0.7", 4, 1600, 0.8, 0.77, 1.0},
        {"0.7", 4, 3000, 0.9, 0.87, 1.1},   {"0.7", 14, 500, 0.7, 0.65, 0.9},
        {"0.7", 3, -1, 0.7, 0.65, 0.9},     {"0.7", 3, 0, 0.3, 0.3, 0.5},
        {"0.7", 8, 300, 1.5, 1.4, 1.7},     {"0.9", 6, NaNValue, 0.7, 0.65, 0.9},
    };
    // A radius that fits no row, such as 0 for category 6, -1 or NaN, falls back to 0.7, 0.65 and
    // 0.9, and so does category 14, which has no row. Category 3 at radius 0 does match its row
    // and gives 0.3.
    for (const auto& c : cases)
    {
        UseOptions("ЦДИ-436/р", c.lstAnpNorma);
        // EXPECT_DOUBLE_EQ tolerates a difference in the last few bits, unlike the exact
        // comparisons of the wear and tap norms.
        EXPECT_DOUBLE_EQ(FindAnpNorm(c.category, c.radius), c.anp) << c.category << " " << c.radius;
        EXPECT_DOUBLE_EQ(FindAnpCloseToUnsafeNorm(c.category, c.radius), c.close)
            << c.category << " " << c.radius;
        EXPECT_DOUBLE_EQ(FindAnpHorizontalNorm(c.category, c.radius), c.horizontal)
            << c.category << " " << c.radius;
    }
    // Category 8 is the one row with 0.9. Category 14 has no row and still gets 0.6.
    EXPECT_EQ(GetPsiNorm(8), 0.9);
    EXPECT_EQ(GetPsiNorm(0), 0.6);
    EXPECT_EQ(GetPsiNorm(14), 0.6);

    // The steps lie between 100 and 101, 60 and 61, and 25 and 26. Speeds that were not set count
    // as the slowest and get 36.
    struct
    {
        VSpeeds speeds;
        double norm;
    } gaps[] = {{Top(101), 25}, {Top(100), 27}, {Top(61), 27},  {Top(60), 31},
                {Top(26), 31},  {Top(25), 36},  {VSpeeds(), 36}};
    for (const auto& c : gaps)
        EXPECT_EQ(GetZazorNorm(c.speeds), c.norm) << c.speeds.GetMaxSpeed();

    // Only category 6 above 400 m reads the option.
    UnloadOptions();
    // Radius 400 still belongs to the row (0, 400], whose norm is fixed, so the missing options do
    // not matter.
    EXPECT_EQ(FindAnpNorm(6, 400), 0.7);
    EXPECT_EQ(FindAnpNorm(4, 5000), 0.9);
    EXPECT_THROW(FindAnpNorm(6, 400.5), std::exception);
}

// Speed sets that no band holds, and lookups that never read an option.
TEST_F(NormLookups, BadSpeedsAndUnloadedOptions)
{
    VSpeeds outside;
    // Only index 20 is set. The lookups below answer as they do for an empty set, so a speed at
    // this index does not count.
    outside.SetSpeed(20, 100);
    for (const VSpeeds& speeds : {VSpeeds(), outside})
    {
        for (int64_t degree = 0; degree <= 4; ++degree)
        {
            EXPECT_EQ(Text(FindPitNorm(degree, speeds, 1)), EMPTY);
            EXPECT_EQ(Text(FindGeometryNorm(degree, speeds, 1)), EMPTY);
            EXPECT_EQ(Text(FindLevelNorm(degree, speeds)), EMPTY);
            EXPECT_EQ(Text(FindJointPitNorm(degree, speeds)), EMPTY);
            EXPECT_EQ(Text(FindNarrowNorm(degree, speeds, 1520)), EMPTY);
            EXPECT_EQ(Text(FindWidenNorm(degree, speeds, 1520, 1000)), EMPTY);
            EXPECT_EQ(Text(FindRichNorm(degree, speeds, 10)), EMPTY);
        }
        EXPECT_EQ(Text(FindOtvodWidthNorm(speeds)), EMPTY);
        // Without a usable speed the wear norm is unbounded and the gap norm is the widest one, so
        // neither of them signals an error.
        EXPECT_EQ(FindWearNorm(speeds, 300), NORM_MAX);
        EXPECT_EQ(GetZazorNorm(speeds), 36);
    }
    VSpeeds unset;
    unset.SetSpeed(0, 60);
    unset[3]; // present, but unset: ranks above every set speed
    // The unset entry outranks the 60 and makes the maximum -1. No table band holds that, hence
    // the empty level norm on the next line.
    EXPECT_EQ(GetNormMaxSpeed(unset), -1);
    EXPECT_EQ(Text(FindLevelNorm(3, unset)), EMPTY);

    // The lookups down to GetZazorNorm still answer without options. The last five throw, although
    // speed 100 has rows in their tables, because they need the instruction to choose a table.
    UnloadOptions();
    EXPECT_EQ(Text(FindJointPitNorm(3, Top(100))), Closed(11, 20));
    EXPECT_EQ(Text(FindPassportLevelNorm(Top(100))), AboveTo(20, NORM_MAX));
    EXPECT_EQ(FindWearNorm(Top(70), 300), 18);
    EXPECT_EQ(FindTapNorm(0, 100), 1.6);
    EXPECT_EQ(FindPitLimitNorm(40), 0);
    EXPECT_EQ(GetZazorNorm(Top(70)), 27);
    EXPECT_THROW(FindLevelNorm(1, Top(100)), std::exception);
    EXPECT_THROW(FindNarrowNorm(1, Top(100), 1520), std::exception);
    EXPECT_THROW(FindWidenNorm(1, Top(100), 1520, 1000), std::exception);
    EXPECT_THROW(FindRichNorm(1, Top(100), 10), std::exception);
    EXPECT_THROW(FindOtvodWidthNorm(Top(100)), std::exception);
}

// Guards against a lookup remembering the instruction from an earlier call: the answers have to
// follow the options there and back again.
TEST_F(NormLookups, InstructionIsReadAtEveryCall)
{
    EXPECT_EQ(Text(FindPitNorm(1, Top(130), 1)), Closed(10, 11));
    EXPECT_EQ(Text(FindNarrowNorm(2, Top(120), 1520)), AboveTo(6, 7));
    UseOptions("ЦП-617");
    EXPECT_EQ(Text(FindPitNorm(1, Top(130), 1)), EMPTY);
    EXPECT_EQ(Text(FindNarrowNorm(2, Top(120), 1520)), AboveTo(4, 6));
    // Going back must restore the first answer, not keep the empty norm of "ЦП-617".
    UseOptions("ЦДИ-436/р");
    EXPECT_EQ(Text(FindPitNorm(1, Top(130), 1)), Closed(10, 11));
}
