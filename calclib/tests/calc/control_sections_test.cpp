// Control-section records rebuilt from the parameters of a ride loaded from
// its measurement file.
#include "calclib/calc/control_sections.h"

#include "calclib/situation/situation.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
constexpr uint64_t CS_FRAMES = 130; // coordinates 100 .. 229

// The channels the ride stores besides LEVEL (which the ride file holds):
// channel c has the value c + i / 10 at frame i. 137 is left out, so its
// row has nothing loaded.
const std::vector<int32_t> CS_CHANNELS = {31, 65, 32, 33, 68, 69, 72, 73, 46, 70, 47, 71, 228, 229};

struct CsSection
{
    int32_t type;
    double base, end;
};

// type 1: [110, 121) 11 frames; type 0: [130, 140) 10 frames, then two
// stretches of 6 frames; type 3: 12 frames; type 2: open at the last frame;
// type 4: 11 frames; type 10: its channel is not loaded.
const std::vector<CsSection> CS_SECTIONS = {
    {1, 110, 121}, {0, 130, 140}, {0, 150, 156}, {0, 160, 166}, {3, 120, 132},
    {2, 215, 1000}, {4, 140, 151}, {10, 120, 140},
};

VAprinfo CsAprinfo()
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.absCoordBase = 0;
    a.absCoordEnd = 1000;
    for (const CsSection& s : CS_SECTIONS)
    {
        auto r = sitfix::Range<VAprinfoControlAreaRecord>(s.base, s.end);
        r.isThere = true;
        r.mo = 40.0f + static_cast<float>(s.type);
        r.sko = 0.5f;
        a.checkSections[s.type].Add(r);
    }
    return a;
}

struct CsRide
{
    CsRide()
        : file(CS_FRAMES, 60.0f,
               [](VBaseDataFile& f)
               {
                   for (int32_t c : CS_CHANNELS)
                   {
                       std::vector<float> v(CS_FRAMES);
                       for (uint64_t i = 0; i < CS_FRAMES; ++i)
                           v[i] = static_cast<float>(c) + static_cast<float>(i % 7) / 10;
                       EXPECT_TRUE(dsfix::SaveType<float>(f, c, v));
                   }
               })
    {
    }
    dsfix::RideFile file;
};

void CsOpen(VDataSet& ds, const CsRide& ride)
{
    ds.OpenFile(ride.file.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    ds.aprinfo = CsAprinfo();
}

// The records the live chain's builder makes from the points of the frames
// in [base, end) of one channel.
std::vector<VBasicOverstepPtr> CsExpected(VDataSet& ds, const VSituation& situation,
                                          int32_t channel, int32_t field, int32_t mean,
                                          int32_t deviation, double base, double end)
{
    VControlSectionWindow w;
    w.dataType = field;
    w.meanType = mean;
    w.deviationType = deviation;
    for (uint64_t i = 0; i < CS_FRAMES; ++i)
    {
        const double x = ds.absCoord.GetItem(i);
        if (base <= x && x < end)
            w.values.push_back(ds.GetFramePoint(channel, i));
    }
    std::deque<VBasicOverstepPtr> made = ControlSectionHelper(w, situation);
    return {made.begin(), made.end()};
}
} // namespace

TEST(ControlSectionBuild, RecordsOfClosedSectionsWithEnoughValidFrames)
{
    dsfix::ProgramOptions();
    CsRide ride;
    VDataSet ds;
    CsOpen(ds, ride);
    ASSERT_TRUE(ds.Load(154)) << ds.message;
    ASSERT_TRUE(ds.controlSectionOversteps.IsLoaded());
    EXPECT_FALSE(ds.IsLoaded(137));

    // In the order the frames close the windows; within one frame, in the
    // order of the rows. Type 0 (10 frames, then 6 + 6), type 2 (open at the
    // end) and type 10 (not loaded) give nothing.
    const VSituation situation(ds.aprinfo);
    std::vector<VBasicOverstepPtr> expected;
    auto add = [&](int32_t channel, int32_t field, int32_t mean, int32_t deviation, double b,
                   double e)
    {
        for (const VBasicOverstepPtr& r : CsExpected(ds, situation, channel, field, mean,
                                                     deviation, b, e))
            expected.push_back(r);
    };
    // Frame 121 closes the width section: all five width rows.
    add(ds.GetWidthType(), 31, 29, 44, 110, 121);
    add(31, 31, 10036, 10037, 110, 121);
    add(65, 31, 10016, 10019, 110, 121);
    add(32, 31, 10017, 10020, 110, 121);
    add(33, 31, 10018, 10021, 110, 121);
    add(69, 69, 10052, 10054, 120, 132);
    add(46, 46, 10055, 10070, 140, 151);
    add(70, 70, 10057, 10072, 140, 151);
    ASSERT_GE(expected.size(), 8u);

    const std::deque<VBasicOverstepPtr>& got = ds.controlSectionOversteps.GetRecords();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i]->GetType(), expected[i]->GetType());
        EXPECT_DOUBLE_EQ(got[i]->GetStart(), expected[i]->GetStart());
        EXPECT_DOUBLE_EQ(got[i]->GetEnd(), expected[i]->GetEnd());
        EXPECT_DOUBLE_EQ(got[i]->GetValue(), expected[i]->GetValue());
        EXPECT_DOUBLE_EQ(got[i]->GetNorma(), expected[i]->GetNorma());
        EXPECT_EQ(got[i]->GetComment(), expected[i]->GetComment());
    }
    // Every width row saw the 11 frames of its section.
    EXPECT_DOUBLE_EQ(got[2]->GetStart(), 110);
    EXPECT_DOUBLE_EQ(got[2]->GetEnd(), 120);

    // A second load computes nothing more.
    ASSERT_TRUE(ds.Load(154)) << ds.message;
    EXPECT_EQ(ds.controlSectionOversteps.GetRecords().size(), expected.size());
}

TEST(ControlSectionBuild, WindowStepCollectsClosesAndSkipsUnloadedTypes)
{
    dsfix::ProgramOptions();
    CsRide ride;
    VDataSet ds;
    CsOpen(ds, ride);
    ASSERT_TRUE(ds.Load(69)) << ds.message;
    const VSituation situation(ds.aprinfo);
    VControlSectionWindow w{69, 10052, 10054, {}};

    // Frames 20..31 lie in the section of type 3.
    for (uint64_t i = 20; i < 32; ++i)
        ControlSectionWindowStep(3, 69, i, ds, situation, w);
    EXPECT_EQ(w.values.size(), 12u);
    EXPECT_TRUE(ds.controlSectionOversteps.GetRecords().empty());
    ControlSectionWindowStep(3, 69, 32, ds, situation, w);
    EXPECT_TRUE(w.values.empty());
    EXPECT_FALSE(ds.controlSectionOversteps.GetRecords().empty());

    // A type the data set has not loaded leaves the window alone.
    VControlSectionWindow unloaded{68, 10051, 10053, {}};
    ds.controlSectionOversteps.GetRecords().clear();
    for (uint64_t i = 110; i < 130; ++i)
        ControlSectionWindowStep(2, 68, i, ds, situation, unloaded);
    EXPECT_TRUE(unloaded.values.empty());

    // Fewer than 11 valid frames: emptied without a record.
    VControlSectionWindow shortWindow{69, 10052, 10054, {}};
    for (uint64_t i = 22; i < 33; ++i)
        ControlSectionWindowStep(3, 69, i, ds, situation, shortWindow);
    EXPECT_TRUE(shortWindow.values.empty());
    EXPECT_TRUE(ds.controlSectionOversteps.GetRecords().empty());
}
