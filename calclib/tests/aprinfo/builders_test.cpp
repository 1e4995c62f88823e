// The builders that give a loaded record list its final shape over the
// loaded section.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// A record reduced to what the builders change. The defaulted comparison is exact, so expected
// coordinates must be values that the builder reaches without rounding differences.
struct Range
{
    double base, end;
    int value;
    bool operator==(const Range&) const = default;
};

// Lets gtest print the ranges of a failed comparison as readable text and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Range& r)
{
    return out << "[" << r.base << ", " << r.end << "] " << r.value;
}

VAprinfoParameter<VAprinfoIndexRecord> MakeList(const std::vector<Range>& ranges)
{
    VAprinfoParameter<VAprinfoIndexRecord> list;
    for (const Range& r : ranges)
    {
        VAprinfoIndexRecord record;
        record.base = r.base;
        record.end = r.end;
        record.value = r.value;
        list.Add(record);
    }
    // Set after the records are in, so that a cleared flag later on means that the builder itself
    // added something.
    list.isDefault = true;
    return list;
}

template <class List> std::vector<Range> Ranges(const List& list)
{
    std::vector<Range> out;
    for (const auto& r : list)
    {
        int value = 0;
        // Record types without a value member compile too and give 0, so the helper serves any
        // list whose records have a base and an end.
        if constexpr (requires { r.value; })
            value = r.value;
        out.push_back({r.base, r.end, value});
    }
    return out;
}

TEST(FillGaps, ClosesShortGapsFillsLongOnesAndClampsToTheSection)
{
    // Filler records carry value 9; loaded ones 1.
    struct Case
    {
        const char* name;
        std::vector<Range> records;
        std::vector<Range> expected;
        bool filled;
    } cases[] = {
        {"gap under 2 m closed",
         {{0.5, 300, 1}, {301.9, 1000, 1}},
         {{0, 300, 1}, {300, 1000, 1}},
         false},
        {"gap of exactly 2 m filled",
         {{0.5, 300, 1}, {302, 1000, 1}},
         {{0, 300, 1}, {300, 302, 9}, {302, 1000, 1}},
         true},
        {"one record in the middle",
         {{400, 600, 1}},
         {{0, 400, 9}, {400, 600, 1}, {600, 1000, 9}},
         true},
        {"ends beyond the section clamped, overlap closed, unsorted input",
         {{250, 1100, 1}, {-50, 300, 1}},
         {{0, 300, 1}, {300, 1000, 1}},
         false},
        {"empty list stays empty", {}, {}, false},
    };
    VAprinfoIndexRecord filler;
    filler.value = 9;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto list = MakeList(c.records);
        // A gap of 301.9 - 300 = 1.9 m is closed by moving the later record's base back to 300.
        // One of 302 - 300 = 2 m gets its own filler. In the unsorted case the rows are ordered
        // first, then the base 250 moves up to 300 and the outer ends are cut to 0 and 1000.
        list.FillGaps(0, 1000, filler);
        EXPECT_EQ(Ranges(list), c.expected);
        // Moving ends leaves the flag alone; adding a filler clears it.
        EXPECT_EQ(list.isDefault, !c.filled);
    }
}

TEST(FillGaps, RecordInsideItsPredecessorIsNotRejected)
{
    // The nested record's base moves to the predecessor's end, beyond its own
    // end; the next gap is measured from its own end.
    auto list = MakeList({{0, 500, 1}, {100, 200, 2}, {600, 1000, 3}});
    // The nested record becomes 500 to 200, with its end before its base. The gap up to 600 is
    // then counted from 200, so a filler covers 200 to 600, and the order by base puts it ahead of
    // the nested record.
    list.FillGaps(0, 1000, VAprinfoIndexRecord());
    EXPECT_EQ(Ranges(list),
              (std::vector<Range>{{0, 500, 1}, {200, 600, 0}, {500, 200, 2}, {600, 1000, 3}}));
}

TEST(MakeContinuous, JoinsRecordsEndToEndOverTheSection)
{
    struct Case
    {
        std::vector<Range> records;
        std::vector<Range> expected;
    } cases[] = {
        {{{10, 20, 1}, {50, 90, 2}}, {{0, 20, 1}, {20, 100, 2}}},
        {{{50, 90, 2}, {10, 20, 1}}, {{0, 20, 1}, {20, 100, 2}}},
        {{{-5, 20, 1}, {15, 120, 2}}, {{0, 20, 1}, {20, 100, 2}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        auto list = MakeList(c.records);
        // No filler is made however long the gap is: the base of a record moves to its
        // predecessor's end, 50 to 20 in the first case. The outer ends take the section's ends,
        // so the flag stays as it was.
        list.MakeContinuous(0, 100);
        EXPECT_EQ(Ranges(list), c.expected);
        EXPECT_TRUE(list.isDefault);
    }
}

VAprinfoParameter<VAprinfoSpeedRecord> MakeSpeeds(const std::vector<std::pair<double, double>>& r)
{
    VAprinfoParameter<VAprinfoSpeedRecord> list;
    for (auto [a, b] : r)
    {
        VAprinfoSpeedRecord record;
        record.base = a;
        record.end = b;
        // The 120 in category 0 marks a loaded record. The test tells fillers from loaded records
        // by it.
        record.spd = VSpeeds(120, 80, 80);
        list.Add(record);
    }
    list.isDefault = true;
    return list;
}

TEST(FillSpeedGaps, StretchesShortGapsFillsLongOnesAndListsThem)
{
    // Without kms a coordinate x reads as km x / 1000, metre x mod 1000.
    VAprinfo apr;
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> records;
        std::vector<Range> expected; // value 1: a speed set, 0: a filler
        std::wstring text;
    } cases[] = {
        {"gaps at both ends and inside",
         {{50, 400}, {450, 990}},
         {{0, 450, 1}, {450, 1000, 1}},
         L" 0:0-0:50 0:400-0:450 0:990-1:0"},
        {"same from unsorted rows",
         {{450, 990}, {50, 400}},
         {{0, 450, 1}, {450, 1000, 1}},
         L" 0:0-0:50 0:400-0:450 0:990-1:0"},
        {"100 m closed, 100.4 m filled",
         {{0, 300}, {400, 500}, {600.4, 1000}},
         {{0, 400, 1}, {400, 500, 1}, {500, 600.4, 0}, {600.4, 1000, 1}},
         L" 0:300-0:400 0:500-0:600"},
        {"2 m closed without a text, overlap kept",
         {{0, 300}, {302, 700}, {650, 1000}},
         {{0, 302, 1}, {302, 700, 1}, {650, 1000, 1}},
         L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto list = MakeSpeeds(c.records);
        // Starts with a leftover text to prove that the call replaces it; the last case expects an
        // empty string.
        std::wstring text = L"old";
        // Unlike FillGaps, a closed gap extends the earlier record: 400 becomes 450 and the next
        // base stays. A gap of 100 m is still closed and one of 100.4 m gets a filler, but both
        // are listed. The text gives whole metres, so 600.4 reads as 0:600.
        EXPECT_TRUE(list.FillSpeedGaps(0, 1000, &apr, text));
        std::vector<Range> got;
        for (const auto& r : list)
            got.push_back({r.base, r.end, r.spd.GetSpeed(0) == 120 ? 1 : 0});
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(text, c.text);
        bool filled = false;
        for (const Range& r : c.expected)
            filled = filled || r.value == 0;
        EXPECT_EQ(list.isDefault, !filled);
    }
}

TEST(FillSpeedGaps, EmptyListAndNoContainer)
{
    VAprinfoParameter<VAprinfoSpeedRecord> empty;
    std::wstring text;
    // An empty list is the one case here that returns false, with its own text and no filler
    // added.
    EXPECT_FALSE(empty.FillSpeedGaps(0, 1000, static_cast<const VAprinfo*>(nullptr), text));
    EXPECT_EQ(text, L" список пуст");
    EXPECT_TRUE(empty.Empty());

    auto list = MakeSpeeds({{50, 400}});
    EXPECT_TRUE(list.FillSpeedGaps(0, 1000, static_cast<const VAprinfo*>(nullptr), text));
    // Without a container there is nothing to turn coordinates into km and metre, so the gaps are
    // handled but not listed, and the text left by the first call is emptied.
    EXPECT_EQ(text, L"");
    EXPECT_EQ(list.GetCount(), 2u); // the 600 m after it got a filler
}

TEST(MergeZones, PartitionsTheSectionByStructureZoneAndNothing)
{
    struct Case
    {
        const char* name;
        std::vector<Range> records;
        double s, e;
        std::vector<Range> expected;
    } cases[] = {
        {"a bridge with its zones",
         {{1000, 1080, 1}, {800, 1000, 2}, {1080, 1280, 2}},
         0,
         5000,
         {{0, 800, 0}, {800, 1000, 2}, {1000, 1080, 1}, {1080, 1280, 2}, {1280, 5000, 0}}},
        {"two bridges whose zones overlap each other and the next bridge",
         {{1000, 1080, 1},
          {800, 1000, 2},
          {1080, 1280, 2},
          {1200, 1350, 1},
          {700, 1200, 2},
          {1350, 1850, 2}},
         0,
         5000,
         {{0, 700, 0},
          {700, 1000, 2},
          {1000, 1080, 1},
          {1080, 1200, 2},
          {1200, 1350, 1},
          {1350, 1850, 2},
          {1850, 5000, 0}}},
        {"zones beyond the section cut",
         {{-300, 0, 2}, {0, 80, 1}},
         0,
         500,
         {{0, 80, 1}, {80, 500, 0}}},
        {"no records", {}, 0, 500, {{0, 500, 0}}},
        {"section of length 0 leaves the list empty", {{0, 80, 1}}, 100, 100, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto list = MakeList(c.records);
        // Value 1, the structure, wins over value 2, the zone, and 0 fills the rest. In the second
        // case the zones 800 to 1000 and 700 to 1200 join into 700 to 1000, then the first bridge
        // cuts in, and the zone resumes from 1080 until the next bridge at 1200.
        list.MergeZones(c.s, c.e);
        EXPECT_EQ(Ranges(list), c.expected);
        // The list is rebuilt, yet the flag is kept, unlike FillGaps, which clears it when it adds
        // a record.
        EXPECT_TRUE(list.isDefault);
    }
}

TEST(MakeProtectionZones, LengthThresholds)
{
    struct Case
    {
        double length;
        // Below 25 m there is no zone, from 25 m it is 200 m and from 100 m it is 500 m on both
        // sides. The 150 m bridge of the MergeZones test has its 700 to 1200 and 1350 to 1850 from
        // this rule.
        double zone; // 0: none
    } cases[] = {{24.9, 0}, {25, 200}, {99.9, 200}, {100, 500}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        auto zones = MakeProtectionZones(1000, 1000 + c.length);
        if (c.zone == 0)
        {
            EXPECT_TRUE(zones.empty());
            continue;
        }
        ASSERT_EQ(zones.size(), 2u);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // commas inside the braces.
        EXPECT_EQ((Range{zones[0].base, zones[0].end, zones[0].value}),
                  (Range{1000 - c.zone, 1000, 2}));
        EXPECT_EQ((Range{zones[1].base, zones[1].end, zones[1].value}),
                  (Range{1000 + c.length, 1000 + c.length + c.zone, 2}));
    }
}

TEST(AddRange, AppendsInOrderAndKeepsTheFlagForNothing)
{
    auto list = MakeList({{0, 10, 1}});
    list.AddRange({});
    EXPECT_TRUE(list.isDefault);
    // A structure of 80 m gets zones of 200 m. The first one starts at -100 and is appended as it
    // is, since cutting to the section is left to MergeZones.
    list.AddRange(MakeProtectionZones(100, 180));
    EXPECT_FALSE(list.isDefault);
    EXPECT_EQ(Ranges(list), (std::vector<Range>{{0, 10, 1}, {-100, 100, 2}, {180, 380, 2}}));
}
} // namespace
