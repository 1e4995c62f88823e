// The shared steps that fill an overstep from a finished run.
#include "calclib/oversteps/run_fields.h"

#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <deque>

// Fills one record from a three-point run through the four shared steps, checks what they leave in
// it, then checks the range length by itself. The position step goes first: the way coordinate and
// speed steps are given only the record and the a-priori information, so any place they use must
// already be in the record.
TEST(RunFields, PositionWayCoordinateExtremesLengthAndSpeeds)
{
    // Three points of a run from 100.0 to 103.4 m, the middle one at 101.2 m
    // nearest to the middle coordinate 101.7.
    std::deque<VPoint> points;
    points.emplace_back(100.0, 5.0, false, false, 10, 70, 0, 55.1, 37.1, 101, 0);
    points.emplace_back(101.2, 9.0, false, false, 11, 71, 0, 55.2, 37.2, 102, 0);
    points.emplace_back(103.4, 9.0, false, false, 12, 72, 0, 55.3, 37.3, 103, 0);
    const VExcess run(points);
    const VAprinfo aprinfo = sitfix::MakeAprinfo();

    VBasicOverstep r;
    FillRunPosition(r, run);
    FillRunWayCoord(r, aprinfo);
    FillRunExtremes(r, run);
    FillRunSpeeds(r, aprinfo);
    EXPECT_EQ(r.start, 100.0);
    EXPECT_EQ(r.end, 103.4);
    // (100.0 + 103.4) / 2 = 101.7. The middle point is 0.5 m from it and the ends 1.7 m, so the
    // record's own dpp and code are 11 and 71.
    EXPECT_DOUBLE_EQ(r.absCoord, 101.7);
    EXPECT_EQ(r.dpp, 11);
    EXPECT_EQ(r.pprCode1, 71);
    EXPECT_EQ(r.latitude, 55.2);
    EXPECT_EQ(r.altitude, 102);
    EXPECT_EQ(r.start_dpp, 10);
    EXPECT_EQ(r.start_longitude, 37.1);
    EXPECT_EQ(r.end_dpp, 12);
    EXPECT_EQ(r.end_altitude, 103);
    EXPECT_EQ(r.time, 0);
    EXPECT_EQ(r.wayCoord.km, 4);
    EXPECT_NEAR(r.wayCoord.m, 101.7, 1e-4);
    EXPECT_EQ(r.maxValue, 9.0);
    EXPECT_EQ(r.minValue, 5.0);
    EXPECT_EQ(r.spdPrk.GetSpeed(0), 120);
    EXPECT_FALSE(r.spdPrk != r.spdRestriction);
    EXPECT_EQ(r.spdTemp.GetSpeed(0), -1);

    // 3.4 m counts as 3 and 3.6 m as 4; 0.2 m would round to 0 and is raised to 1.
    EXPECT_EQ(GetRangeLength(100.0, 103.4), 3);
    EXPECT_EQ(GetRangeLength(103.6, 100.0), 4) << "either direction";
    EXPECT_EQ(GetRangeLength(100.0, 100.2), 1) << "never below 1 m";
}
