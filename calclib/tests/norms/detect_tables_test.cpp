// The penalty tables row by row against the same tables typed in here in
// their printed group notation (norm | speed | length | radius | bands, with
// "a: p" a band [a, next) worth p, "a+: p" a band open upwards, "to b" the
// excluded end of the last band), their lookup at the band edges, the
// loaded flag, and the raising of penalties by overstep length.
#include "calclib/norms/detect_tables.h"
#include "calclib/norms/penalty_escalation.h"

#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Stands for an unbounded end, and Expand also uses it to tell a last band that is open upwards
// from one closed by "to". Bounds are compared for exact equality later, so the loaded tables must
// hold this same value at their open ends, not infinity.
constexpr double BIG = std::numeric_limits<double>::max();
// Comparisons with NaN are false, so it lies in no band. The cases below use it to pin what
// lookups and escalation return for a missing measurement.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each line is one group and yields one expected row per band, in the order written, so moving a
// line or band breaks the comparison by index. The first group has nine bands and gives rows 1 to
// 9. At 141-200 the 1520 groups also split by radius, with 3000 itself on the curve side.
const char* const WIDEN_PENALTIES = R"rows(
1520 | 201-250 | *any* | *any* | 1527: 1 · 1528: 2 · 1529: 3 · 1530: 5 · 1531: 10 · 1532: 18 · 1533: 24 · 1534: 32 · 1535+: 100
1520 | 161-200 | *0+* | *over 3000* | 1528: 1 · 1529: 2 · 1531: 3 · 1532: 5 · 1533: 18 · 1534: 24 · 1535+: 100
1520 | 161-200 | *0+* | *(0, 3000]* | 1530: 1 · 1532: 2 · 1533: 3 · 1534: 5 · 1535: 18 · 1536: 24 · 1537+: 100
1520 | 141-160 | *0+* | *over 3000* | 1529: 1 · 1531: 2 · 1532: 3 · 1533: 5 · 1534: 18 · 1535: 24 · 1536: 32 · 1537+: 100
1520 | 141-160 | *0+* | *(0, 3000]* | 1531: 1 · 1533: 2 · 1535: 3 · 1536: 5 · 1537: 18 · 1538: 24 · 1539+: 100
1520 | 121-140 | *any* | *any* | 1535: 1 · 1536: 2 · 1537: 18 · 1538: 24 · 1540: 32 · 1541+: 100
1520 | 101-120 | *any* | *any* | 1537: 1 · 1538: 2 · 1539: 5 · 1540: 18 · 1541: 24 · 1542: 32 · 1543+: 100
1520 | 61-100 | *any* | *any* | 1539: 1 · 1540: 2 · 1541: 5 · 1542: 18 · 1543: 24 · 1544: 32 · 1545+: 100
1520 | 26-60 | *any* | *any* | 1539: 1 · 1541: 2 · 1542: 3 · 1543: 5 · 1544: 18 · 1545: 24 · 1546: 32 · 1547+: 100
1520 | 0-25 | *any* | *any* | 1539: 1 · 1542: 2 · 1544: 3 · 1546: 5 · 1547: 18 · 1548: 24 · 1549+: 100
1524 | 121-140 | *any* | *any* | 1535: 1 · 1537: 2 · 1538: 5 · 1539: 18 · 1540: 24 · 1541+: 100
1524 | 101-120 | *any* | *any* | 1537: 1 · 1538: 2 · 1539: 5 · 1540: 18 · 1541: 24 · 1542: 32 · 1543+: 100
1524 | 61-100 | *any* | *any* | 1539: 1 · 1540: 2 · 1541: 5 · 1542: 18 · 1543: 24 · 1544: 32 · 1545+: 100
1524 | 26-60 | *any* | *any* | 1539: 1 · 1541: 2 · 1542: 5 · 1543: 18 · 1545: 24 · 1546: 32 · 1547+: 100
1524 | 0-25 | *any* | *any* | 1539: 1 · 1542: 2 · 1544: 3 · 1546: 5 · 1547: 18 · 1548: 24 · 1549+: 100
1530 | 121-140 | *any* | *any* | 1541: 1 · 1542: 32 · 1543+: 100
1530 | 26-120 | *any* | *any* | 1543: 1 · 1544: 2 · 1545: 18 · 1546: 24 · 1547+: 100
1530 | 0-25 | *any* | *any* | 1545: 1 · 1546: 2 · 1547: 18 · 1548: 24 · 1549+: 100
1535 | 121-140 | *any* | *any* | 1545: 18 · 1546: 24 · 1547+: 100
1535 | 61-120 | *any* | *any* | 1545: 1 · 1546: 24 · 1547+: 100
1535 | 0-60 | *any* | *any* | 1546: 1 · 1547: 18 · 1548: 24 · 1549+: 100
1540 | 61-140 | *any* | *any* | 1547+: 100
1540 | 0-60 | *any* | *any* | 1548: 1 · 1549+: 100
)rows";

// These bands run the other way from the widening ones: the penalty falls as the value grows and
// stops at the excluded "to" end. For norm 1535 the 26-60 and 0-60 groups overlap from 1514 to
// 1521. At speed 40 and value 1515 they give 100 and 18, and the edge cases expect 100, the
// earlier and higher row.
const char* const NARROW_PENALTIES = R"rows(
1520 | 201-250 | *any* | *any* | 0: 100 · 1514: 18 · 1515: 2 · 1516: 1 · to 1517
1520 | 161-200 | *any* | *any* | 0: 100 · 1512: 24 · 1513: 18 · 1514: 2 · 1515: 1 · to 1516
1520 | 141-160 | *any* | *any* | 0: 100 · 1512: 18 · 1513: 2 · 1514: 1 · to 1515
1520 | 0-140 | *any* | *any* | 0: 100 · 1512: 18 · 1513: 1 · to 1514
1524 | 121-140 | *any* | *any* | 0: 100 · 1512: 24 · 1513: 18 · 1514: 2 · 1515: 1 · to 1516
1524 | 101-120 | *any* | *any* | 0: 100 · 1512: 18 · 1513: 5 · 1514: 1 · to 1515
1524 | 0-100 | *any* | *any* | 0: 100 · 1512: 18 · 1513: 1 · to 1514
1530 | 26-140 | *any* | *any* | 0: 100 · 1515: 24 · 1516: 5 · 1517: 3 · 1518: 2 · 1519: 1 · to 1520
1530 | 0-25 | *any* | *any* | 0: 100 · 1512: 32 · 1513: 18 · 1514: 5 · 1515: 3 · 1516: 2 · 1518: 1 · to 1520
1535 | 61-140 | *any* | *any* | 0: 100 · 1517: 24 · 1518: 18 · 1519: 5 · 1520: 3 · 1521: 2 · 1522: 1 · to 1523
1535 | 26-60 | *any* | *any* | 0: 100 · 1517: 24 · 1518: 18 · 1519: 2 · 1520: 1 · to 1521
1535 | 0-25 | *any* | *any* | 0: 100 · 1512: 32 · to 1514
1535 | 0-60 | *any* | *any* | 1514: 24 · 1515: 18 · 1516: 5 · 1517: 3 · 1518: 2 · 1519: 1 · to 1521
1540 | 26-120 | *any* | *any* | 0: 100 · 1520: 32 · 1521: 18 · 1522: 2 · 1523: 1 · to 1524
1540 | 0-25 | *any* | *any* | 0: 100 · 1512: 32 · 1514: 24 · 1516: 18 · 1518: 5 · 1520: 2 · 1522: 1 · to 1524
)rows";

// Only norm 1520 has rows here, and they forgive more than the main narrowing table. At speed 150
// a value of 1510.5 costs 24 here, while NARROW_PENALTIES still gives 100 for anything below 1512.
const char* const NARROW_1520_PENALTIES = R"rows(
1520 | 161-200 | *any* | *any* | 0: 100 · 1512: 18 · 1513: 5 · 1514: 1 · to 1515
1520 | 0-160 | *any* | *any* | 0: 100 · 1510: 24 · 1511: 18 · 1512: 5 · 1513: 1 · to 1514
)rows";

// The norm cell 0 is a plain key and not a wildcard, so callers have to pass norm 0. The length
// band leaves out 0 and includes 20: a value of 31 at speed 30 costs 100 over 20 m, but nothing
// over 20.5 m or 0 m.
const char* const DISTORTION_PENALTIES = R"rows(
0 | 201-250 | *(0, 20]* | *any* | 9: 1 · 10: 2 · 11: 3 · 12: 6 · 13: 19 · 14: 36 · 15+: 100
0 | 161-200 | *(0, 20]* | *any* | 10: 1 · 11: 3 · 12: 6 · 13: 19 · 14: 26 · 15: 55 · 16+: 100
0 | 141-160 | *(0, 20]* | *any* | 10: 1 · 11: 3 · 12: 6 · 13: 19 · 14: 22 · 15: 36 · 16: 55 · 17+: 100
0 | 121-140 | *(0, 20]* | *any* | 10: 1 · 11: 3 · 12: 6 · 13: 19 · 14: 22 · 15: 26 · 16: 55 · 17+: 100
0 | 61-120 | *(0, 20]* | *any* | 11: 1 · 12: 2 · 13: 4 · 14: 6 · 15: 19 · 16: 22 · 17: 26 · 19: 36 · 20: 55 · 21+: 100
0 | 41-60 | *(0, 20]* | *any* | 15: 1 · 18: 3 · 19: 4 · 20: 6 · 21: 19 · 22: 22 · 23: 26 · 24: 36 · 25: 55 · 26+: 100
0 | 16-40 | *(0, 20]* | *any* | 17: 1 · 19: 2 · 21: 3 · 23: 4 · 25: 6 · 26: 19 · 27: 22 · 28: 26 · 29: 36 · 30: 55 · 31+: 100
0 | 0-15 | *(0, 20]* | *any* | 17: 1 · 21: 2 · 26: 3 · 30: 4 · 34: 6 · 35: 19 · 39: 22 · 43: 26 · 47: 36 · 50: 55 · 51+: 100
)rows";

// Both ends of the length band are excluded, so 9.9 m matches and 10 m does not. Only speeds
// 61-120 have rows. Value 15 at speed 100 costs 22 here against 19 in the longer table.
const char* const SHORT_DISTORTION_PENALTIES = R"rows(
0 | 61-120 | *(0, 10)* | *any* | 11: 1 · 12: 2 · 13: 4 · 14: 6 · 15: 22 · 16: 28 · 17: 40 · 18: 60 · 19+: 100
)rows";

// Length and radius do not restrict these rows, so the lookups may pass any ordinary number for
// them. The speed groups meet at whole numbers: value 16 costs 12 at speed 160 and 20 at speed
// 161.
const char* const PIT_PENALTIES = R"rows(
0 | 201-250 | *any* | *any* | 9: 1 · 10: 2 · 11: 3 · 12: 5 · 13: 7 · 14: 12 · 15: 20 · 16: 30 · 17: 45 · 18: 60 · 19+: 100
0 | 161-200 | *any* | *any* | 11: 1 · 12: 2 · 13: 5 · 14: 7 · 15: 12 · 16: 20 · 17: 30 · 18: 60 · 19+: 100
0 | 141-160 | *any* | *any* | 12: 1 · 13: 2 · 14: 3 · 15: 7 · 16: 12 · 17: 30 · 18: 60 · 19+: 100
0 | 121-140 | *any* | *any* | 12: 1 · 13: 2 · 14: 3 · 15: 7 · 16: 12 · 17: 20 · 18: 30 · 19: 45 · 20: 60 · 21+: 100
0 | 61-120 | *any* | *any* | 13: 1 · 15: 2 · 16: 3 · 17: 5 · 19: 7 · 21: 12 · 22: 20 · 23: 30 · 24: 45 · 25: 60 · 26+: 100
0 | 41-60 | *any* | *any* | 15: 1 · 19: 2 · 21: 3 · 23: 5 · 25: 7 · 26: 12 · 27: 20 · 28: 30 · 29: 45 · 30: 60 · 31+: 100
0 | 16-40 | *any* | *any* | 17: 1 · 20: 2 · 23: 3 · 26: 5 · 29: 7 · 31: 12 · 32: 20 · 33: 30 · 34: 45 · 35: 60 · 36+: 100
0 | 0-15 | *any* | *any* | 17: 1 · 20: 2 · 24: 3 · 28: 5 · 32: 7 · 36: 12 · 38: 20 · 40: 30 · 42: 45 · 44: 60 · 46+: 100
)rows";

// Each penalty used here also needs an entry in EscalateLevelPenaltyByLength, which the last test
// checks. A new penalty value in this table therefore means a change there too.
const char* const LEVEL_PENALTIES = R"rows(
0 | 201-250 | *any* | *any* | 8: 1 · 10: 2 · 11: 3 · 12: 4 · 13: 6 · 14: 18 · 15: 24 · 16: 50 · 17+: 100
0 | 141-200 | *any* | *any* | 10: 1 · 11: 2 · 12: 3 · 13: 4 · 14: 6 · 15: 18 · 16: 20 · 17: 24 · 18: 32 · 19+: 100
0 | 121-140 | *any* | *any* | 11: 1 · 13: 2 · 14: 3 · 15: 4 · 16: 6 · 17: 18 · 18: 20 · 19: 24 · 20: 50 · 21+: 100
0 | 61-120 | *any* | *any* | 13: 1 · 15: 2 · 17: 3 · 19: 4 · 20: 6 · 21: 18 · 22: 20 · 23: 24 · 24: 32 · 25: 50 · 26+: 100
0 | 41-60 | *any* | *any* | 15: 1 · 19: 2 · 21: 3 · 23: 4 · 25: 6 · 26: 18 · 27: 20 · 28: 24 · 29: 32 · 30: 50 · 31+: 100
0 | 16-40 | *any* | *any* | 17: 1 · 20: 2 · 23: 3 · 26: 4 · 29: 6 · 31: 18 · 32: 20 · 33: 24 · 34: 32 · 35: 50 · 36+: 100
0 | 0-15 | *any* | *any* | 17: 1 · 21: 2 · 25: 3 · 30: 4 · 33: 6 · 35: 18 · 39: 20 · 43: 24 · 47: 32 · 49: 50 · 51+: 100
)rows";

// Length takes part in the choice, and a longer one is judged more mildly. Value 21 at speed 180
// costs 100 over 20 m, 19 over 30 m or 40 m, and 1 over 50 m. Above speed 140 there are three
// length classes, below that two, and a length of 0 or less matches none.
const char* const RICH_PENALTIES = R"rows(
0 | 201-250 | *(0, 20]* | *any* | 11: 1 · 12: 2 · 13: 5 · 14: 7 · 15: 20 · 16: 24 · 17: 44 · 18: 65 · 19+: 100
0 | 201-250 | *(20, 40]* | *any* | 13: 1 · 15: 2 · 16: 3 · 17: 4 · 18: 6 · 19: 19 · 21: 22 · 22: 26 · 23: 36 · 24: 55 · 25+: 100
0 | 201-250 | *over 40* | *any* | 16: 1 · 17: 2 · 18: 4 · 19: 6 · 20: 18 · 22: 20 · 24: 24 · 26: 32 · 27: 50 · 28+: 100
0 | 161-200 | *(0, 20]* | *any* | 11: 1 · 12: 2 · 13: 3 · 14: 5 · 15: 7 · 16: 20 · 17: 24 · 18: 30 · 19: 44 · 20: 65 · 21+: 100
0 | 161-200 | *(20, 40]* | *any* | 16: 1 · 17: 2 · 18: 3 · 19: 4 · 20: 6 · 21: 19 · 22: 22 · 23: 26 · 24: 36 · 26: 55 · 28+: 100
0 | 161-200 | *over 40* | *any* | 21: 1 · 22: 3 · 23: 6 · 24: 18 · 26: 20 · 28: 24 · 29: 32 · 30: 50 · 31+: 100
0 | 141-160 | *(0, 20]* | *any* | 11: 1 · 12: 2 · 13: 3 · 14: 5 · 15: 7 · 16: 20 · 18: 24 · 20: 30 · 21: 44 · 22: 65 · 23+: 100
0 | 141-160 | *(20, 40]* | *any* | 16: 1 · 18: 2 · 20: 3 · 22: 4 · 23: 6 · 24: 19 · 25: 22 · 26: 26 · 27: 36 · 29: 55 · 31+: 100
0 | 141-160 | *over 40* | *any* | 21: 1 · 22: 2 · 23: 3 · 24: 4 · 25: 6 · 26: 18 · 28: 20 · 30: 24 · 32: 32 · 34: 50 · 36+: 100
0 | 121-140 | *(0, 20]* | *any* | 13: 1 · 14: 3 · 15: 6 · 16: 19 · 18: 22 · 20: 28 · 22: 40 · 24: 60 · 26+: 100
0 | 121-140 | *over 20* | *any* | 21: 1 · 22: 2 · 23: 3 · 24: 4 · 25: 6 · 26: 19 · 28: 22 · 30: 26 · 32: 36 · 34: 55 · 36+: 100
0 | 61-120 | *(0, 20]* | *any* | 16: 1 · 17: 2 · 19: 3 · 21: 4 · 23: 6 · 26: 19 · 28: 22 · 30: 28 · 32: 40 · 34: 60 · 36+: 100
0 | 61-120 | *over 20* | *any* | 21: 1 · 24: 2 · 27: 3 · 30: 4 · 33: 6 · 36: 19 · 37: 22 · 38: 26 · 39: 36 · 40: 55 · 41+: 100
0 | 41-60 | *(0, 20]* | *any* | 21: 1 · 24: 2 · 27: 3 · 30: 4 · 33: 6 · 36: 19 · 37: 22 · 38: 28 · 39: 40 · 40: 60 · 41+: 100
0 | 41-60 | *over 20* | *any* | 31: 1 · 33: 2 · 35: 3 · 37: 4 · 39: 6 · 41: 19 · 43: 22 · 45: 26 · 47: 36 · 49: 55 · 51+: 100
0 | 16-40 | *(0, 20]* | *any* | 21: 1 · 25: 2 · 29: 3 · 33: 4 · 37: 6 · 41: 19 · 43: 22 · 45: 28 · 47: 40 · 49: 60 · 51+: 100
0 | 16-40 | *over 20* | *any* | 31: 1 · 35: 2 · 40: 3 · 45: 4 · 48: 6 · 51: 19 · 54: 22 · 57: 26 · 60: 36 · 63: 55 · 66+: 100
0 | 0-15 | *(0, 20]* | *any* | 31: 1 · 35: 2 · 40: 3 · 45: 4 · 48: 6 · 51: 19 · 54: 22 · 57: 28 · 60: 40 · 63: 60 · 66+: 100
0 | 0-15 | *over 20* | *any* | 41: 1 · 46: 2 · 51: 3 · 56: 4 · 61: 6 · 66: 19 · 71: 22 · 76: 26 · 81: 36 · 86: 55 · 91+: 100
)rows";

// Strips spaces only; tabs would stay.
std::string TrimText(const std::string& s)
{
    // For an empty or all-blank string both searches give npos, and substr at npos would throw,
    // hence the check before cutting.
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Returns one part more than there are separators, and keeps empty parts, so a blank cell does not
// shift the columns after it. The separator is a string because the middle dot between bands takes
// more than one byte in UTF-8.
std::vector<std::string> SplitText(const std::string& s, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    // The search result is assigned and tested in the same condition, and the next search starts
    // behind the whole separator, so a long separator is never matched from its middle.
    for (size_t at; (at = s.find(separator, from)) != std::string::npos;
         from = at + separator.size())
        parts.push_back(TrimText(s.substr(from, at - from)));
    // The text behind the last separator is a part as well. Without any separator this is the
    // whole string.
    parts.push_back(TrimText(s.substr(from)));
    return parts;
}

// Turns a length or radius cell into an interval. The closed flags matter as much as the numbers,
// because the tests compare them too.
VInterval Band(const std::string& s)
{
    // Closed at both ends and starting at -BIG, so zero and negative numbers match as well, unlike
    // the two open-ended forms below.
    if (s == "*any*")
        return VInterval(-BIG, BIG, true, true);
    // Zero belongs to the band, while the upper end is marked as excluded. The loaded rows must
    // carry the same flags.
    if (s == "*0+*")
        return VInterval(0, BIG, true, false);
    // A search with rfind from position 0 is a prefix test. The prefix has six characters, so
    // "*over 3000*" leaves "3000*", and stod stops at the asterisk. The bound itself is excluded:
    // 3000 does not match, 3001 does.
    if (s.rfind("*over ", 0) == 0)
        return VInterval(std::stod(s.substr(6)), BIG, false, false);
    // "*(a, b]*" and the like
    const auto comma = s.find(", ");
    // For "*(0, 3000]*" the comma is at 3 and the size is 11: the lower bound is one character
    // from 2, the upper bound 11 - 3 - 4 = 4 characters from 5. The brackets sit next to the
    // asterisks, at index 1 and size - 2, and a square one means the bound is included.
    return VInterval(std::stod(s.substr(2, comma - 2)),
                     std::stod(s.substr(comma + 2, s.size() - comma - 4)), s[1] == '[',
                     s[s.size() - 2] == ']');
}

// The rows a table text stands for, in order.
std::vector<VPenaltyRow> Expand(const char* text)
{
    std::vector<VPenaltyRow> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // The raw strings begin with a line break, so the first line read is empty and has to be
        // skipped before the cells are indexed.
        if (TrimText(line).empty())
            continue;
        // Five cells in fixed order: norm, speeds, length, radius and bands. The indices below
        // rely on it.
        const auto cells = SplitText(line, "|");
        const int32_t norm = std::stoi(cells[0]);
        const auto speeds = SplitText(cells[1], "-");
        auto bands = SplitText(cells[4], "·");
        // Upper end of the group's last band; it stays unbounded unless the list closes with "to".
        double end = BIG;
        if (bands.back().rfind("to ", 0) == 0)
        {
            // "to 1517" only closes the band before it, so it is taken off the list and yields no
            // row. For "1516: 1 · to 1517" the result is the single band [1516, 1517).
            end = std::stod(bands.back().substr(3));
            bands.pop_back();
        }
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto colon = bands[i].find(':');
            // The plus sign, if there is one, stands directly before the colon, as in "1535+:
            // 100".
            const bool open = bands[i][colon - 1] == '+';
            // Checks the typed text itself: a plus must stand on the last band of a group without
            // "to", and nowhere else. A slip is reported with its line, and the expansion goes on.
            EXPECT_EQ(open, i + 1 == bands.size() && end == BIG) << line;
            VPenaltyRow row;
            // stoi skips the space after the colon.
            row.penalty = std::stoi(bands[i].substr(colon + 1));
            // A single norm becomes a range closed at both ends, so only exactly that number
            // matches; norm 1522 finds nothing between 1520 and 1524.
            row.norm = {norm, true, norm, true};
            row.speed = {std::stoi(speeds[0]), true, std::stoi(speeds[1]), true};
            // Each band ends where the next begins. stod reads the leading number and stops at the
            // colon or plus, so "1527: 1 · 1528: 2" makes the first band end at 1528.
            const double to = i + 1 < bands.size() ? std::stod(bands[i + 1]) : end;
            // Including the lower and excluding the upper bound lets neighbouring bands meet
            // without a gap or an overlap: 1528 belongs to the second band alone.
            row.value = VInterval(std::stod(bands[i]), to, true, false);
            row.length = Band(cells[2]);
            row.radius = Band(cells[3]);
            rows.push_back(row);
        }
    }
    return rows;
}

// Compares bound by bound, so a failure names the very field that differs, with the table and row
// in the message.
void ExpectRange(const VIntRange& a, const VIntRange& e, const std::string& where)
{
    EXPECT_EQ(a.lower, e.lower) << where;
    EXPECT_EQ(a.lowerIncluded, e.lowerIncluded) << where;
    EXPECT_EQ(a.upper, e.upper) << where;
    EXPECT_EQ(a.upperIncluded, e.upperIncluded) << where;
}

// Exact equality is right for these doubles: the bounds are whole numbers or BIG and come from no
// rounding arithmetic.
void ExpectRange(const VInterval& a, const VInterval& e, const std::string& where)
{
    EXPECT_EQ(a.begin, e.begin) << where;
    EXPECT_EQ(a.beginClosed, e.beginClosed) << where;
    EXPECT_EQ(a.end, e.end) << where;
    EXPECT_EQ(a.endClosed, e.endClosed) << where;
}

// Loads before asking, since CheckInitialized throws while the loaded flag is clear. Doing so in
// each test that needs the tables keeps them independent of the order they run in, even though one
// test below clears the flag.
const VDetectTables& LoadedTables()
{
    LoadDetectTables();
    return VSingleton<VDetectTables>::CheckInitialized(VDetectTables::Instance());
}
} // namespace

// Expands each typed text and compares it with the loaded table row by row. Order counts here, not
// just content, because rows are paired by index.
TEST(DetectTables, EveryRowAgainstItsTwin)
{
    const VDetectTables& t = LoadedTables();
    struct
    {
        const char* name;
        const VPenaltyTable& table;
        const char* text;
        // The count is written out as a third witness, so a row missing from both the table and
        // its text still shows.
        size_t rows;
    } tables[] = {
        {"widen", t.GetWidenTable(), WIDEN_PENALTIES, 133},
        {"narrow", t.GetNarrowTable(), NARROW_PENALTIES, 73},
        {"narrow 1520", t.GetNarrow1520Table(), NARROW_1520_PENALTIES, 9},
        {"distortion", t.GetDistortionTable(), DISTORTION_PENALTIES, 72},
        {"short distortion", t.GetShortDistortionTable(), SHORT_DISTORTION_PENALTIES, 9},
        {"pit", t.GetPitTable(), PIT_PENALTIES, 82},
        {"level", t.GetLevelTable(), LEVEL_PENALTIES, 73},
        {"rich", t.GetRichTable(), RICH_PENALTIES, 202},
    };
    size_t total = 0;
    for (const auto& c : tables)
    {
        const auto expected = Expand(c.text);
        // Both sizes are asserted before the loop, as it indexes both lists up to this count and a
        // shorter one would be read past its end.
        ASSERT_EQ(c.table.size(), c.rows) << c.name;
        ASSERT_EQ(expected.size(), c.rows) << c.name;
        for (size_t i = 0; i < c.rows; ++i)
        {
            // Rows are counted from 1 in messages, in the order of the expanded bands.
            const std::string where = std::string(c.name) + " row " + std::to_string(i + 1);
            EXPECT_EQ(c.table[i].penalty, expected[i].penalty) << where;
            ExpectRange(c.table[i].norm, expected[i].norm, where + " norm");
            ExpectRange(c.table[i].speed, expected[i].speed, where + " speed");
            ExpectRange(c.table[i].value, expected[i].value, where + " value");
            ExpectRange(c.table[i].length, expected[i].length, where + " length");
            ExpectRange(c.table[i].radius, expected[i].radius, where + " radius");
        }
        total += c.rows;
    }
    // 133 + 73 + 9 + 72 + 9 + 82 + 73 + 202 = 653.
    EXPECT_EQ(total, 653u);
}

// Probes both sides of the bounds in value, speed, length and radius. The gauge rows use real
// norms, the others norm 0.
TEST(DetectTables, PenaltiesAtTheBandEdges)
{
    const VDetectTables& t = LoadedTables();
    // A radius far above 3000, so it selects the "over 3000" widening groups; tables without a
    // radius limit are not affected by it.
    const double straight = 50000;
    // One lookup per entry, with its numbers in the order FindPenalty takes them after the table.
    // The table is held by reference, so the entries must not outlive the loaded tables.
    struct
    {
        const char* what;
        const VPenaltyTable& table;
        int32_t norm, speed;
        double value, length, radius;
        int32_t penalty;
    } cases[] = {
        {"widen at a band's lower bound", t.GetWidenTable(), 1520, 120, 1540.0, 5, straight, 18},
        {"widen just below it", t.GetWidenTable(), 1520, 120, 1539.9, 5, straight, 5},
        {"widen 200 uses 161-200", t.GetWidenTable(), 1520, 200, 1533, 5, straight, 18},
        {"widen 201 uses 201-250", t.GetWidenTable(), 1520, 201, 1533, 5, straight, 24},
        {"widen above 250", t.GetWidenTable(), 1520, 251, 1560, 5, straight, 0},
        {"widen without speeds", t.GetWidenTable(), 1520, -1, 1560, 5, straight, 0},
        {"widen 180 straight", t.GetWidenTable(), 1520, 180, 1533, 5, straight, 18},
        {"widen 180 curve 3000", t.GetWidenTable(), 1520, 180, 1533, 5, 3000, 3},
        {"widen 180 radius 3001", t.GetWidenTable(), 1520, 180, 1533, 5, 3001, 18},
        {"widen 180 1535 straight", t.GetWidenTable(), 1520, 180, 1535, 5, straight, 100},
        {"widen 180 1535 curve", t.GetWidenTable(), 1520, 180, 1535, 5, 2000, 18},
        {"widen 1535 at 130: 1544", t.GetWidenTable(), 1535, 130, 1544, 5, straight, 0},
        {"widen 1535 at 130: 1545", t.GetWidenTable(), 1535, 130, 1545, 5, straight, 18},
        {"widen NaN gauge", t.GetWidenTable(), 1520, 120, NaN, 5, straight, 0},
        {"narrow 150: 1511.9", t.GetNarrowTable(), 1520, 150, 1511.9, 5, 0, 100},
        {"narrow 150: 1512", t.GetNarrowTable(), 1520, 150, 1512, 5, 0, 18},
        {"narrow 150: 1514", t.GetNarrowTable(), 1520, 150, 1514, 5, 0, 1},
        {"narrow 150: 1515", t.GetNarrowTable(), 1520, 150, 1515, 5, 0, 0},
        {"narrow 1535 at 40: 1515", t.GetNarrowTable(), 1535, 40, 1515, 5, 0, 100},
        {"narrow 1535 at 20: 1515", t.GetNarrowTable(), 1535, 20, 1515, 5, 0, 18},
        {"narrow 1535 at 40: 1521", t.GetNarrowTable(), 1535, 40, 1521, 5, 0, 0},
        {"narrow 1540 at 20: 1515", t.GetNarrowTable(), 1540, 20, 1515, 5, 0, 24},
        {"narrow 1540 at 30: 1515", t.GetNarrowTable(), 1540, 30, 1515, 5, 0, 100},
        {"narrow norm 1522", t.GetNarrowTable(), 1522, 100, 1515, 5, 0, 0},
        {"old sleepers 150: 1510.5", t.GetNarrow1520Table(), 1520, 150, 1510.5, 5, 0, 24},
        {"old sleepers norm 1524", t.GetNarrow1520Table(), 1524, 150, 1510.5, 5, 0, 0},
        {"twist 30 km/h: 24", t.GetDistortionTable(), 0, 30, 24, 5, straight, 4},
        {"twist 30 km/h: 25", t.GetDistortionTable(), 0, 30, 25, 5, straight, 6},
        {"twist 30 km/h: 31", t.GetDistortionTable(), 0, 30, 31, 5, straight, 100},
        {"twist 20 m", t.GetDistortionTable(), 0, 30, 31, 20, straight, 100},
        {"twist 20.5 m", t.GetDistortionTable(), 0, 30, 31, 20.5, straight, 0},
        {"twist 0 m", t.GetDistortionTable(), 0, 30, 31, 0, straight, 0},
        {"twist 100: 10.5", t.GetDistortionTable(), 0, 100, 10.5, 5, straight, 0},
        {"twist 210: 10.5", t.GetDistortionTable(), 0, 210, 10.5, 5, straight, 2},
        {"short twist 9.9 m", t.GetShortDistortionTable(), 0, 100, 15, 9.9, straight, 22},
        {"short twist 10 m", t.GetShortDistortionTable(), 0, 100, 15, 10, straight, 0},
        {"pit 80: 12.9", t.GetPitTable(), 0, 80, 12.9, 1, straight, 0},
        {"pit 80: 13", t.GetPitTable(), 0, 80, 13, 1, straight, 1},
        {"pit 80: 25", t.GetPitTable(), 0, 80, 25, 1, straight, 60},
        {"pit 80: 26", t.GetPitTable(), 0, 80, 26, 1, straight, 100},
        {"pit 160 uses 141-160", t.GetPitTable(), 0, 160, 17, 1, straight, 30},
        {"pit 161 uses 161-200", t.GetPitTable(), 0, 161, 17, 1, straight, 30},
        {"pit 161: 18", t.GetPitTable(), 0, 161, 18.5, 1, straight, 60},
        {"pit 160: 16", t.GetPitTable(), 0, 160, 16, 1, straight, 12},
        {"pit 161: 16", t.GetPitTable(), 0, 161, 16, 1, straight, 20},
        {"level 150: 9.5", t.GetLevelTable(), 0, 150, 9.5, 1, 0, 0},
        {"level 150: 19", t.GetLevelTable(), 0, 150, 19, 1, 0, 100},
        {"level 250: 8", t.GetLevelTable(), 0, 250, 8, 1, 0, 1},
        {"level 251: 30", t.GetLevelTable(), 0, 251, 30, 1, 0, 0},
        {"level norm 1520", t.GetLevelTable(), 1520, 150, 19, 1, 0, 0},
        {"rich 180 over 20 m", t.GetRichTable(), 0, 180, 21, 20, straight, 100},
        {"rich 180 over 30 m", t.GetRichTable(), 0, 180, 21, 30, straight, 19},
        {"rich 180 over 40 m", t.GetRichTable(), 0, 180, 21, 40, straight, 19},
        {"rich 180 over 50 m", t.GetRichTable(), 0, 180, 21, 50, straight, 1},
        {"rich 100 over 20 m", t.GetRichTable(), 0, 100, 36, 20, straight, 100},
        {"rich 100 over 25 m", t.GetRichTable(), 0, 100, 36, 25, straight, 19},
        {"rich 100: 20.9 over 25 m", t.GetRichTable(), 0, 100, 20.9, 25, straight, 0},
        {"rich 10: 30", t.GetRichTable(), 0, 10, 30, 10, straight, 0},
        {"rich 10: 31", t.GetRichTable(), 0, 10, 31, 10, straight, 1},
        {"rich length 0", t.GetRichTable(), 0, 100, 36, 0, straight, 0},
        {"rich negative length", t.GetRichTable(), 0, 100, 36, -5, straight, 0},
        {"rich NaN length", t.GetRichTable(), 0, 100, 36, NaN, straight, 0},
    };
    // An expected 0 means that no row matches, which is how speeds above 250 or below 0, unknown
    // norms and NaN come out, rather than as an error. At speed 120, for example, 1539.9 lies in
    // [1539, 1540) and costs 5, while 1540.0 costs 18.
    for (const auto& c : cases)
        EXPECT_EQ(VDetectTables::FindPenalty(c.table, c.norm, c.speed, c.value, c.length, c.radius),
                  c.penalty)
            << c.what;
}

// Pins the contract between loading and access: an error before the first load, the tables after
// it, and no harm from loading again.
TEST(DetectTables, LoadedOnlyAfterTheFirstChain)
{
    VDetectTables& tables = VDetectTables::Instance();
    // The instance is shared by the whole process, so an earlier test may already have loaded it;
    // without the reset, the outcome would depend on test order.
    tables.SetInitialized(false); // as before any detector chain was built
    try
    {
        // Expected to throw. If it returns, the failure recorded next does not leave the test, so
        // the tables are still loaded again below.
        VSingleton<VDetectTables>::CheckInitialized(tables);
        ADD_FAILURE() << "no error before the tables were loaded";
    }
    catch (const std::exception& e)
    {
        // The message is matched letter for letter, spelling included, but may have other text
        // around it.
        EXPECT_NE(std::string(e.what()).find("Object class VDetectTables is not initialaized."),
                  std::string::npos)
            << e.what();
    }
    // Sets the flag again after the reset above, which tests running later in this process may
    // also rely on.
    LoadDetectTables();
    const VDetectTables& loaded = VSingleton<VDetectTables>::CheckInitialized(tables);
    EXPECT_EQ(VDetectTables::FindPenalty(loaded.GetPitTable(), 0, 80, 26, 1, 0), 100);
    LoadDetectTables(); // every later chain runs the step again
    // Same address before and after, so a reference taken from the first load still names the
    // table in use after the second.
    EXPECT_EQ(&VSingleton<VDetectTables>::CheckInitialized(tables).GetPitTable(),
              &loaded.GetPitTable());
}

// Length thresholds are inclusive on the lower side: level penalty 18 stays at 30 m and becomes 20
// at 30.5 m, gauge penalty 24 stays at 4 m and becomes 26 at 4.01 m. Growth ends at some length,
// as level penalty 100 gives 150 at both 81 m and 500 m. NaN, negative and huge lengths leave the
// penalty as it was.
TEST(PenaltyEscalation, ByLength)
{
    struct
    {
        const char* kind;
        // Both functions share this signature, so one list can drive them through a pointer.
        int32_t (*escalate)(double, int32_t);
        double length;
        int32_t penalty;
        int32_t raised;
    } cases[] = {
        {"level", EscalateLevelPenaltyByLength, 5, 18, 18},
        {"level", EscalateLevelPenaltyByLength, 10, 18, 18},
        {"level", EscalateLevelPenaltyByLength, 30, 18, 18},
        {"level", EscalateLevelPenaltyByLength, 30.5, 18, 20},
        {"level", EscalateLevelPenaltyByLength, 100, 18, 28},
        {"level", EscalateLevelPenaltyByLength, 100.5, 18, 34},
        {"level", EscalateLevelPenaltyByLength, 81, 100, 150},
        {"level", EscalateLevelPenaltyByLength, 500, 100, 150},
        {"level", EscalateLevelPenaltyByLength, 50, 0, 0},
        {"level", EscalateLevelPenaltyByLength, 50, 7, 0},
        {"level", EscalateLevelPenaltyByLength, NaN, 18, 18},
        {"level", EscalateLevelPenaltyByLength, 1e39, 18, 18},
        {"gauge", EscalateGaugePenaltyByLength, 4, 24, 24},
        {"gauge", EscalateGaugePenaltyByLength, 4.01, 24, 26},
        {"gauge", EscalateGaugePenaltyByLength, 40, 24, 42},
        {"gauge", EscalateGaugePenaltyByLength, 41, 24, 44},
        {"gauge", EscalateGaugePenaltyByLength, -3, 24, 24},
        {"gauge", EscalateGaugePenaltyByLength, 100, 0, 0},
        {"gauge", EscalateGaugePenaltyByLength, 100, 7, 0},
        {"gauge", EscalateGaugePenaltyByLength, NaN, 50, 50},
        {"gauge", EscalateGaugePenaltyByLength, 39, 10, 20},
    };
    // A penalty the function has no entry for comes back as 0, not unchanged. That is what the
    // entries with 7 show, a value found in the pit and rich tables but in neither the level nor
    // the gauge ones.
    for (const auto& c : cases)
        EXPECT_EQ(c.escalate(c.length, c.penalty), c.raised)
            << c.kind << " " << c.penalty << " at " << c.length;
}

// Every penalty that a level row gives can be raised, and so can every
// penalty of the widening and narrowing tables.
TEST(PenaltyEscalation, EveryTablePenaltyHasARow)
{
    // An unknown penalty would come back as 0, and no table row is worth 0, so getting the same
    // number back proves that an entry exists.
    const VDetectTables& t = LoadedTables();
    // 5 m is short enough to raise nothing, so the result must equal the input.
    for (const auto& row : t.GetLevelTable())
        EXPECT_EQ(EscalateLevelPenaltyByLength(5, row.penalty), row.penalty) << row.penalty;
    // The three gauge tables go through the same function. Pointers are listed because a braced
    // list cannot hold references, and copying the tables would serve no purpose. At 1 m the
    // penalty is not yet raised.
    for (const VPenaltyTable* table :
         {&t.GetWidenTable(), &t.GetNarrowTable(), &t.GetNarrow1520Table()})
        for (const auto& row : *table)
            EXPECT_EQ(EscalateGaugePenaltyByLength(1, row.penalty), row.penalty) << row.penalty;
}
