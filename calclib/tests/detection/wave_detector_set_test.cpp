// The pit and alignment members of the geometry set on the replay kit's way
// (140/90/90 on km 1): a pit and a bend of each rail, the records compared in
// full with rows worked out by hand from the norm tables.
#include "calclib/detection/detector_sets.h"
#include "calclib/live/parameter.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/wave_check_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
const std::filesystem::path& waveSetProfile = testprofile::Profile();

class WaveDetectorSet : public setkit::DetectorSetTest
{
};
} // namespace

TEST_F(WaveDetectorSet, APitAndABendOfEachRailGiveOneFullRecordEach)
{
    // Every channel rises slowly over the ride with ripples of 1 mm every
    // 20 m away from the injected waves, as a measured signal would: level
    // stretches make no extrema, and a wave leaves the wave filter once a
    // later one arrives.
    replaykit::VFrameSynth synth(400, 990);
    for (const auto& [channel, at, length, depth] :
         {std::tuple{&VRtParameter::pitLeft, 650.0, 8.0, 40.0f},
          std::tuple{&VRtParameter::pitRight, 700.0, 8.0, 40.0f},
          std::tuple{&VRtParameter::richLeft, 750.0, 30.0, 60.0f},
          std::tuple{&VRtParameter::richRight, 850.0, 30.0, 60.0f}})
    {
        synth.Base(channel, 0)
            .Ramp(channel, 400, 990, 0, 3)
            .HalfWave(channel, at, at + length, -depth);
        setkit::AddRipples(synth, channel, 400, 990, {at});
    }
    VGeometryOverstepDetector geometry;
    PutAll(geometry, synth.Frames());
    geometry.Finish();
    geometry.Flush();
    std::vector<VBasicOverstepPtr> records;
    while (!geometry.Empty())
    {
        const uint16_t type = geometry.Front()->GetBaseType();
        if (type == 5 || type == 6 || type == 13 || type == 14 || type == 92)
            records.push_back(geometry.Front());
        geometry.Pop();
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     { return a->GetAbsCoord() < b->GetAbsCoord(); });

    // The falling half of each wave. Pits: 40 mm over 4 m is degree 4 at
    // 140 km/h (above 20), and stays degree 4 down the ladder to 25 km/h
    // (above 35 at 16-40), not at 15 (above 45). Bends: 60 mm over a half
    // of 15 m, a full wave of 30 m, 60 / 0.7 -> 86, degree 4 (above 35 at
    // 121-140), still at 25 km/h (above 65 at 16-40), not at 15 (above 90).
    // The right rail is the alignment rail of this stretch (13); the left
    // record (14) passes the checker because it restricts.
    ASSERT_EQ(Situation().GetRichSide(757), 1);
    std::vector<replaykit::VExpectedRecord> expected = {
        wavekit::Expected(5, 4, 650, 654, 40), wavekit::Expected(6, 4, 700, 704, 40),
        wavekit::Expected(14, 4, 750, 765, 86), wavekit::Expected(13, 4, 850, 865, 86)};
    for (auto& e : expected)
        e.restriction = VSpeeds(15, 15, 15);
    EXPECT_EQ(replaykit::CompareRecords(records, expected), "");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->GetSide(), -1);
    EXPECT_EQ(records[1]->GetSide(), 1);
    EXPECT_EQ(records[2]->GetSide(), -1);
    EXPECT_EQ(records[3]->GetSide(), 1);
    EXPECT_EQ(records[0]->GetLength(), 4);
    EXPECT_EQ(records[2]->GetLength(), 30);
}
