// Rail cant and inclination areas of a ride loaded from its measurement
// file, against statistics counted frame by frame in the test.
#include "calclib/calc/rail_cant_areas.h"

#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr uint64_t PN_FRAMES = 101; // coordinates 100 .. 200, 1 m apart
// Channels in the order of the statistics and their extension fault bits.
constexpr int32_t PN_CODES[4] = {68, 69, 66, 67};
// Paired with PN_CODES by index: channel 68 sets bit 3 of a frame's fault word (mask 8), channel
// 66 bit 1 (mask 2). Reordering one array alone would give channels each other's faults.
constexpr int PN_BITS[4] = {3, 4, 1, 2};
// Frames of the side way; the switch covers [110, 115), frames 10 to 14.
constexpr uint64_t PN_SIDEWAY_FIRST = 40, PN_SIDEWAY_LAST = 45;

// The nearest floats on the inner side of the limits: they count for
// neither length.
const float PN_AT_UPPER = static_cast<float>(100.0 / 11.0);
const float PN_AT_LOWER =
    std::nextafter(static_cast<float>(100.0 / 61.0), std::numeric_limits<float>::max());

// The eleven values repeat along the ride and each channel starts three places further on, so the
// four differ at each frame: at frame 0 channel 0 reads 0.5, channel 1 reads 5.0 and channel 3
// reads 10.0.
float PnValue(int k, uint64_t i)
{
    static const float pattern[] = {0.5f, 1.0f, 3.0f, 5.0f, 9.5f, 12.0f, PN_AT_UPPER, PN_AT_LOWER,
                                    2.25f, 10.0f, 7.0f};
    return pattern[(i + 3 * static_cast<uint64_t>(k)) % std::size(pattern)];
}

// Every ninth frame is faulty, one frame earlier for each next channel: 4, 13, 22 for channel 0
// and 3, 12, 21 for channel 1. Frame 13 also lies in the switch and frame 40 on the side way.
bool PnCorrupt(int k, uint64_t i)
{
    return (i + static_cast<uint64_t>(k)) % 9 == 4;
}

struct PnRide
{
    PnRide()
        : file(PN_FRAMES, 60.0f,
               [](VBaseDataFile& f)
               {
                   // One fault word per frame serves all four channels, so the bits are gathered
                   // over the whole loop and saved after it.
                   std::vector<uint32_t> words(PN_FRAMES, 0);
                   for (int k = 0; k < 4; ++k)
                   {
                       std::vector<float> v(PN_FRAMES);
                       for (uint64_t i = 0; i < PN_FRAMES; ++i)
                       {
                           v[i] = PnValue(k, i);
                           if (PnCorrupt(k, i))
                               words[i] |= 1u << PN_BITS[k];
                       }
                       EXPECT_TRUE(dsfix::SaveType<float>(f, PN_CODES[k], v));
                   }
                   EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(f, 216, words, VALUE_UINT32));
                   EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(
                       f, 131, {uint32_t(PN_SIDEWAY_FIRST), uint32_t(PN_SIDEWAY_LAST), 1},
                       VALUE_OTHER, 1, 12));
               })
    {
    }
    dsfix::RideFile file;
};

struct PnRecord
{
    double base, end;
    int32_t value;
    const wchar_t* descr;
};

VAprinfo PnAprinfo(const std::vector<PnRecord>& rails, const std::vector<PnRecord>& braces)
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.absCoordBase = 0;
    a.absCoordEnd = 1000;
    for (const PnRecord& r : rails)
    {
        auto rec = sitfix::Range<VAprinfoRailRecord>(r.base, r.end);
        rec.value = r.value;
        rec.descr = r.descr;
        a.railsType.Add(rec);
    }
    for (const PnRecord& r : braces)
    {
        auto rec = sitfix::Range<VAprinfoIndexDescrRecord>(r.base, r.end);
        rec.value = r.value;
        rec.descr = r.descr;
        a.railsBrace.Add(rec);
    }
    // Each ride gets this switch, which lets PnBruteForce leave its frames out without looking at
    // the a-priori data.
    auto sw = sitfix::Range<VAprinfoSwitchRecord>(110, 115);
    sw.isThere = true;
    a.switchList.Add(sw);
    return a;
}

void PnOpen(VDataSet& ds, const PnRide& ride, const VAprinfo& a)
{
    ds.OpenFile(ride.file.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    // Assigned after the opening, so that the hand-made data stands whatever OpenFile put there.
    ds.aprinfo = a;
}

// The statistics of channel k over frames f..g, frame by frame.
VPrNgrStatistics PnBruteForce(int k, uint64_t f, uint64_t g)
{
    // Returned as it is when f equals g as well: an area within one frame has zero statistics.
    VPrNgrStatistics s;
    if (f >= g)
        return s;
    double sum = 0;
    uint64_t valid = 0, corrupt = 0, above = 0, below = 0;
    for (uint64_t i = f; i <= g; ++i)
    {
        const double x = 100.0 + static_cast<double>(i);
        // Faults are counted before any frame is skipped, so those in the switch or on the side
        // way enter the percentage. The values below need a frame free of all three: for channel
        // 0, 24 of the frames 0 to 30.
        corrupt += PnCorrupt(k, i);
        if (PnCorrupt(k, i) || (110 <= x && x < 115) ||
            (PN_SIDEWAY_FIRST <= i && i <= PN_SIDEWAY_LAST))
            continue;
        const double v = PnValue(k, i);
        // While valid is still 0 the value seeds both extremes; comparing with the initial zeros
        // would hold the minimum at 0.
        s.min = valid ? std::min(s.min, v) : v;
        s.max = valid ? std::max(s.max, v) : v;
        sum += v;
        ++valid;
        above += v > 100.0 / 11.0;
        below += v < 100.0 / 61.0;
    }
    s.mean = valid ? sum / static_cast<double>(valid) : 0;
    // The share is of all frames, both ends included: 3 faults over frames 0 to 30 give 300 / 31,
    // about 9.68 percent.
    s.corruptPercent = static_cast<double>(corrupt) * 100 / static_cast<double>(g - f + 1);
    s.aboveUpper = static_cast<double>(above);
    s.belowLower = static_cast<double>(below);
    return s;
}

void PnExpectStatistics(const VPrNgrStatistics& got, const VPrNgrStatistics& want)
{
    EXPECT_DOUBLE_EQ(got.min, want.min);
    // The mean comes from a sum whose rounding depends on how the terms are added, so it gets an
    // absolute tolerance; the other figures must agree to a few units in the last place.
    EXPECT_NEAR(got.mean, want.mean, 1e-9);
    EXPECT_DOUBLE_EQ(got.max, want.max);
    EXPECT_DOUBLE_EQ(got.corruptPercent, want.corruptPercent);
    EXPECT_DOUBLE_EQ(got.aboveUpper, want.aboveUpper);
    EXPECT_DOUBLE_EQ(got.belowLower, want.belowLower);
}
} // namespace

// A new area begins where either list changes: the rail type at 130 and the fastening at 160 cut
// the ride from 100 to 200 into three.
TEST(RailCantAreas, BoundariesOfRailTypesAndFasteningsGiveAreasWithTheirStatistics)
{
    dsfix::ProgramOptions();
    // Declared before the data set, so the data set is destroyed first, while the file fixture
    // still exists.
    PnRide ride;
    VDataSet ds;
    PnOpen(ds, ride,
           PnAprinfo({{0, 130, 65, L"Р65"}, {130, 1000, 50, L"Р50"}},
                     {{0, 160, 1, L"КБ"}, {160, 1000, 2, L"ЖБР"}}));
    ASSERT_TRUE(ds.Load(144)) << ds.message;
    const VPrNgrAreas& areas = ds.prNgrAreas;
    EXPECT_TRUE(areas.IsLoaded());
    EXPECT_EQ(areas.GetStatus(), L"");
    ASSERT_EQ(areas.GetCount(), 3u);

    struct Want
    {
        double base, end;
        int64_t rail, brace;
        const wchar_t *railDescr, *braceDescr;
    } want[] = {{100, 130, 65, 1, L"Р65", L"КБ"},
                {130, 160, 50, 1, L"Р50", L"КБ"},
                {160, 200, 50, 2, L"Р50", L"ЖБР"}};
    for (size_t a = 0; a < 3; ++a)
    {
        SCOPED_TRACE(a);
        const VPrNgrAreaDescr& d = areas.GetItem(a);
        EXPECT_DOUBLE_EQ(d.absBegin, want[a].base);
        EXPECT_DOUBLE_EQ(d.absEnd, want[a].end);
        EXPECT_EQ(d.reserved, 20);
        EXPECT_EQ(d.railType, want[a].rail);
        EXPECT_EQ(d.railBrace, want[a].brace);
        EXPECT_EQ(d.railTypeDescr, want[a].railDescr);
        EXPECT_EQ(d.railBraceDescr, want[a].braceDescr);
        EXPECT_EQ(d.wayBegin, ds.aprinfo.GetRealCoord(want[a].base));
        EXPECT_EQ(d.wayEnd, ds.aprinfo.GetRealCoord(want[a].end));
        // A frame's number is its coordinate less 100. A boundary frame counts in both neighbours:
        // the areas take frames 0 to 30, 30 to 60 and 60 to 100.
        const uint64_t f = static_cast<uint64_t>(want[a].base - 100);
        const uint64_t g = static_cast<uint64_t>(want[a].end - 100);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            PnExpectStatistics(d.stats[static_cast<size_t>(k)], PnBruteForce(k, f, g));
        }
    }
    // The fixture reaches every case: switch, side way and fault frames,
    // values beyond both limits.
    EXPECT_GT(areas.GetItem(0).stats[0].corruptPercent, 0);
    // Counted by hand, channel 0 has 7 usable frames above the upper limit here (5, 9, 15, 16, 20,
    // 26, 27) and 3 below the lower one (0, 1, 23).
    EXPECT_GT(areas.GetItem(0).stats[0].aboveUpper, 0);
    EXPECT_GT(areas.GetItem(0).stats[0].belowLower, 0);

    // Loaded: a second request adds nothing.
    ASSERT_TRUE(ds.Load(144)) << ds.message;
    EXPECT_EQ(areas.GetCount(), 3u);
}

TEST(RailCantAreas, OverlapsEmptyDescriptionsAndStretchesWithinOneFrame)
{
    dsfix::ProgramOptions();
    PnRide ride;
    {
        // Two rail types over [120, 150): only [150, 200] has exactly one.
        VDataSet ds;
        PnOpen(ds, ride,
               PnAprinfo({{0, 150, 65, L"Р65"}, {120, 1000, 50, L"Р50"}}, {{0, 1000, 1, L"КБ"}}));
        ASSERT_TRUE(ds.Load(144)) << ds.message;
        ASSERT_EQ(ds.prNgrAreas.GetCount(), 1u);
        EXPECT_DOUBLE_EQ(ds.prNgrAreas.GetItem(0).absBegin, 150);
        EXPECT_DOUBLE_EQ(ds.prNgrAreas.GetItem(0).absEnd, 200);
    }
    {
        // Every description empty: no area, and still a success.
        VDataSet ds;
        // The codes 65, 1 and 2 are given as usual, so the missing texts are what leaves the list
        // empty.
        PnOpen(ds, ride, PnAprinfo({{0, 1000, 65, L""}}, {{0, 130, 1, L""}, {130, 1000, 2, L""}}));
        EXPECT_TRUE(ds.Load(144)) << ds.message;
        EXPECT_EQ(ds.prNgrAreas.GetCount(), 0u);
        EXPECT_EQ(ds.prNgrAreas.GetStatus(), L"");
    }
    {
        // An area between two frames' boundaries: zero statistics.
        VDataSet ds;
        PnOpen(ds, ride,
               PnAprinfo({{0, 130.25, 65, L"Р65"}, {130.25, 1000, 50, L"Р50"}},
                         {{0, 130.5, 1, L"КБ"}, {130.5, 1000, 2, L"ЖБР"}}));
        ASSERT_TRUE(ds.Load(144)) << ds.message;
        ASSERT_EQ(ds.prNgrAreas.GetCount(), 3u);
        const VPrNgrAreaDescr& d = ds.prNgrAreas.GetItem(1);
        EXPECT_DOUBLE_EQ(d.absBegin, 130.25);
        EXPECT_DOUBLE_EQ(d.absEnd, 130.5);
        // Frames stand at 130 and 131, so both ends resolve to one frame and the area has no
        // stretch to measure.
        ASSERT_EQ(ds.absCoord.FindIndex(130.25, true), ds.absCoord.FindIndex(130.5, true));
        for (const VPrNgrStatistics& s : d.stats)
            PnExpectStatistics(s, VPrNgrStatistics{});
    }
}

TEST(RailCantAreas, AnInputNotLoadedIsRefusedAndTheListKept)
{
    dsfix::ProgramOptions();
    PnRide ride;
    VDataSet ds;
    PnOpen(ds, ride, PnAprinfo({{0, 1000, 65, L"Р65"}}, {{0, 1000, 1, L"КБ"}}));
    for (int32_t code : PN_CODES)
        ASSERT_TRUE(ds.Load(code)) << ds.message;
    VPrNgrAreas areas;
    // A marker item: a refused load that cleared or extended the list would change the count of 1.
    areas.AddItem(VPrNgrAreaDescr{});
    VParameter unloaded;
    // The order is that of PN_CODES. The empty parameter stands where channel 67 belongs, so one
    // missing input of four is enough for a refusal.
    const std::array<const VParameter*, 4> inputs = {&ds.GetParameter(68), &ds.GetParameter(69),
                                                     &ds.GetParameter(66), &unloaded};
    EXPECT_FALSE(areas.Load(ds.aprinfo, ds.absCoord, inputs, ds.situation, ds.sideways));
    EXPECT_EQ(areas.GetStatus(), L"Необходимый параметр не загружен");
    EXPECT_EQ(areas.GetCount(), 1u);

    VAprinfo none;
    // All four channels are loaded this time, which leaves the a-priori data as the reason for the
    // refusal.
    EXPECT_FALSE(areas.Load(none, ds.absCoord,
                            {&ds.GetParameter(68), &ds.GetParameter(69), &ds.GetParameter(66),
                             &ds.GetParameter(67)},
                            ds.situation, ds.sideways));
    EXPECT_EQ(areas.GetCount(), 1u);

    // Through the data set: a missing channel fails the request.
    dsfix::RideFile bare(20);
    VDataSet other;
    other.OpenFile(bare.Name(), 1);
    // With the a-priori data taken over, the channels are what this data set lacks.
    other.aprinfo = ds.aprinfo;
    EXPECT_FALSE(other.Load(144));
    EXPECT_FALSE(other.prNgrAreas.IsLoaded());
}
