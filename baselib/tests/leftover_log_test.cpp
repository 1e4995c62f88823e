/*
 * Feeds the slope and wave processors by hand, lets them leave their scopes, and compares the
 * program log with the records expected from buffers that still held data. VLogCapture marks the
 * log's length before the processors exist and reads on from that mark once they are gone, so it
 * has to be declared first and outlive them. One test abandons data midway; the other finishes and
 * drains its processors, or uses kinds that stay silent, and expects no record.
 */
#include "baselib/slope.h"
#include "baselib/wave.h"
#include "log_capture.h"

#include "baselib/tests/wave_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using Lines = std::vector<std::pair<int, std::wstring>>;

using wavekit::Ext;
using wavekit::Wave;

namespace
{
} // namespace

TEST(LeftoverLog, ProcessorsReportWhatTheyStillHold)
{
    VLogCapture capture;
    {
        VFindExtremum finder(1, 1);
        for (int i = 0; i < 12; ++i) // a peak at 0.5 m, examined while the window fills
            finder.Put(VPoint(i * 0.25, i == 2 ? 5 : 0.1 * i));
        EXPECT_FALSE(finder.Empty());
    }
    {
        VFindWave waves(30, 0, 0);
        waves.Put(Ext(0, 10, 1));
        waves.Put(Ext(5, 2, -1));
    }
    {
        VWaveFilter filter(1, 6, 6);
        filter.Put(Wave(0, 0, 5, 10));
        filter.Put(Wave(10, 10, 15, 0)); // closes the first group into the output
    }
    {
        // Locals are destroyed in reverse order, so otvod reports before lsq and the expected list
        // ends in that order. Swapping the two declarations would swap the last two records.
        VFindLSQ lsq(1);
        VFindOtvod otvod(1);
        for (double c : {0.0, 0.5, 1.0, 1.5})
        {
            lsq.Put(VPoint(c, c));
            otvod.Put(VPoint(c, c));
        }
    }
    EXPECT_EQ(capture.Lines(), (Lines{
                                   {1, L"VFindExtremum: input buffer is not empty"},
                                   {1, L"VFindExtremum: output buffer is not empty"},
                                   {1, L"VFindWave: input buffer is not empty"},
                                   {1, L"VFindWave: output buffer is not empty"},
                                   {1, L"VWaveFilter: input buffer is not empty"},
                                   {1, L"VWaveFilter: output buffer is not empty"},
                                   {1, L"VFindOtvod: output buffer is not empty"},
                                   {1, L"VFindLSQ: output buffer is not empty"},
                               }));
}

TEST(LeftoverLog, DrainedAndFinishedProcessorsStayQuiet)
{
    VLogCapture capture;
    {
        VFindExtremum finder(1, 1);
        VFindWave waves(30, 0, 0);
        VWaveFilter filter(1, 6, 6);
        for (int i = 0; i < 12; ++i)
            finder.Put(VPoint(i * 0.25, 0));
        finder.Finish();
        waves.Put(Ext(0, 10, 1));
        waves.Put(Ext(5, 2, -1));
        while (!waves.Empty())
        {
            filter.Put(waves.Front());
            waves.Pop();
        }
        // The waves are moved on to the filter before this call, so one released only here would
        // stay in the output and be logged.
        waves.Finish();
        filter.Finish();
        while (!filter.Empty())
            filter.Pop();
    }
    {
        // These two never report leftovers.
        VFindExcess excess;
        excess.Put(VPoint(0, 1), VRangeCondition(VInterval(0, 2), VInterval(0, 10)));
        excess.Put(VPoint(1, 5), VRangeCondition(VInterval(0, 2), VInterval(0, 10)));
        // Output must be waiting when the scope ends, or the silence would prove nothing.
        EXPECT_FALSE(excess.Empty());
        VConstantFilter constant(10, true);
        constant.Put(VPoint(0, 1));
        constant.Put(VPoint(1, 2));
        EXPECT_FALSE(constant.Empty());
    }
    EXPECT_EQ(capture.Lines(), Lines{});
}
