/*
 * Feeds hand-made frames to the live filters and checks which frames come out, in what order and
 * with which values. The usual path is to build frames with Frame, hand them over with Put and
 * collect the output with Drain, while Empty shows that a filter is still holding frames back. Log
 * texts written at destruction are checked by letting the filter live in an inner block and
 * reading a LogMark that was set before that block. Tests of time stamps pin the clock with
 * FrameClockGuard, because errors are judged against the present time.
 */
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/filters.h"
#include "calclib/live/getters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace rtkit;


class RtFilters : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test body, so the options and the situation are in place
    // before a filter exists.
    void SetUp() override
    {
        Detect();
        Calc();
        Situation();
    }
};

TEST_F(RtFilters, TrashFilterDropsOnlyFramesWithoutOneValidGeometryPoint)
{
    VTrashFilter filter;
    VRtParameterPtr levelOnly = Frame(10);
    // The level channel is left out, which makes it the one usable point of this frame.
    for (VRtFloatChannel* c : {&levelOnly->pitLeft, &levelOnly->pitRight, &levelOnly->widthFront,
                               &levelOnly->richLeft, &levelOnly->richRight})
        c->handCorrupt = true;
    VRtParameterPtr trash = Frame(11);
    for (VRtFloatChannel* c : {&trash->pitLeft, &trash->pitRight, &trash->widthFront,
                               &trash->richLeft, &trash->richRight, &trash->level})
        c->handCorrupt = true;
    // Switched off counts as corrupt.
    VRtParameterPtr levelOff = Frame(12);
    for (VRtFloatChannel* c : {&levelOff->pitLeft, &levelOff->pitRight, &levelOff->widthFront,
                               &levelOff->richLeft, &levelOff->richRight})
        c->handCorrupt = true;

    filter.Put(levelOnly);
    filter.Put(trash);
    EXPECT_TRUE(filter.Ready());
    const auto passed = Drain(filter);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0], levelOnly);

    // The same filter object lives on across the switch, so the option has to act on frames put
    // after it. The frame's level is good, yet it no longer counts.
    Detect({{L"USE_LEVEL", L"Нет"}});
    filter.Put(levelOff);
    EXPECT_FALSE(filter.Ready());
    EXPECT_TRUE(filter.Empty());
}

TEST_F(RtFilters, InvalidCoordFilterPassesOnlyFramesInsideTheDirection)
{
    VInvalidCoordFilter filter;
    // The upper end is exclusive: 2999 passes and 3000 does not. NaN makes every ordered
    // comparison false, so a check written only as "below or above" would let it through.
    for (double x : {-5.0, 10.0, 2999.0, 3000.0, 4000.0, std::nan("")})
        filter.Put(Frame(x));
    const auto passed = Drain(filter);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0]->absCoord, 10.0);
    EXPECT_EQ(passed[1]->absCoord, 2999.0);
}

TEST_F(RtFilters, FiltersLogWhatTheyStillHoldAtDestruction)
{
    optest::LogMark mark;
    {
        VTrashFilter trash;
        trash.Put(Frame(1));
        VInvalidCoordFilter coords;
        coords.Put(Frame(1));
        VGPSTimeInterpolation gps;
        gps.Put(Frame(1));
        // After the flush the frame waits in the output and nobody drains it, which must still be
        // logged as unprocessed.
        gps.Flush();
        VVerifyTime verify;
        verify.Put(Frame(1));
    }
    EXPECT_TRUE(mark.Holds(L"VTrashFilter: Необработанные данные...", 1));
    EXPECT_TRUE(mark.Holds(L"VInvalidCoordFilter: Необработанные данные...", 1));
    EXPECT_TRUE(mark.Holds(L"VGPSTimeInterpolation: Необработанные данные...", 1));
    EXPECT_FALSE(mark.Holds(L"VVerifyTime", 1));
}

TEST_F(RtFilters, VerifyTimeCountsBadTimesAndLogsWholePercentages)
{
    rtkit::FrameClockGuard clock(100000);
    {
        optest::LogMark mark;
        {
            VVerifyTime verify;
        }
        EXPECT_TRUE(mark.Since().empty());
    }

    optest::LogMark mark;
    {
        VVerifyTime verify;
        for (int i = 0; i < 200; ++i)
        {
            VRtParameterPtr f = Frame(i);
            f->rideTime = 1000;
            f->ortex5Time = 1000 + i;
            f->gpsStatus = 0xFFFF;
            f->gpsTime.value = 50 + i;
            // One bad status in 200 frames is 0.5 percent and is logged as 0%, the fraction being
            // dropped. With no errors at all the line is absent, as the computer time shows.
            if (i == 120)
                f->gpsStatus = 3;
            verify.Put(f);
        }
        EXPECT_EQ(verify.GetFrameCount(), 200u);
        EXPECT_EQ(verify.GetComputerTimeErrors(), 0u);
        EXPECT_EQ(verify.GetGpsTimeErrors(), 1u);
        EXPECT_EQ(Drain(verify).size(), 200u);
    }
    EXPECT_TRUE(mark.Holds(L"Ошибки отметок времени GPS: 0%", 2));
    EXPECT_FALSE(mark.Holds(L"Ошибки отметок времени ПЭВМ-1", 2));
}

TEST_F(RtFilters, VerifyTimeErrorKinds)
{
    rtkit::FrameClockGuard clock(5000);
    optest::LogMark mark;
    {
        VVerifyTime verify;
        // GPS time counts seconds within a week of 604800. From the start at 604700, a value of
        // 100 means 200 seconds on, so 1200, which is before the pinned 5000. A value of 604699
        // means 604799 seconds on, which is far past it. Two errors in five rows give the 40%
        // below.
        struct Row
        {
            uint32_t ortex5Time, rideTime;
            uint16_t gpsStatus;
            double gpsTime;
        } rows[] = {
            {1000, 1000, 0xFFFF, 604700}, // the start GPS time; both fine
            {999, 1000, 0xFFFF, 604701},  // computer time before the ride time
            {5001, 1000, 0xFFFF, 100},    // later than now; GPS across the week: 1000 + 200
            {1000, 1000, 0xFFFF, 604699}, // GPS a week less a second on: later than now
            {1000, 1000, 0xFFFF, std::numeric_limits<double>::quiet_NaN()},
        };
        for (const Row& r : rows)
        {
            VRtParameterPtr f = Frame(1);
            f->ortex5Time = r.ortex5Time;
            f->rideTime = r.rideTime;
            f->gpsStatus = r.gpsStatus;
            f->gpsTime.value = r.gpsTime;
            verify.Put(f);
        }
        EXPECT_EQ(verify.GetComputerTimeErrors(), 2u);
        EXPECT_EQ(verify.GetGpsTimeErrors(), 2u);
        Drain(verify);
    }
    EXPECT_TRUE(mark.Holds(L"Ошибки отметок времени ПЭВМ-1: 40%", 2));
    EXPECT_TRUE(mark.Holds(L"Ошибки отметок времени GPS: 40%", 2));
}

TEST_F(RtFilters, GpsTimeInterpolationWaitsForAChangeUpToTheBufferSize)
{
    VGPSTimeInterpolation gps;
    for (int i = 0; i < 100; ++i)
    {
        VRtParameterPtr f = Frame(i * 2.0);
        f->gpsTime.value = 500;
        gps.Put(f);
    }
    EXPECT_TRUE(gps.Empty());
    // The 101st frame with an unchanged time overflows the buffer: the hundred older frames leave
    // with their time untouched, and this one stays until Flush.
    VRtParameterPtr last = Frame(200);
    last->gpsTime.value = 500;
    gps.Put(last);
    const auto released = Drain(gps);
    ASSERT_EQ(released.size(), 100u);
    for (const auto& f : released)
        EXPECT_EQ(f->gpsTime.value, 500);
    gps.Flush();
    const auto rest = Drain(gps);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], last);
}

TEST_F(RtFilters, GpsTimeStepIsSpreadOverTheFramesByCoordinate)
{
    VGPSTimeInterpolation gps;
    const double xs[] = {0, 1, 3, 4, 6, 7, 9, 12, 14, 20};
    std::vector<VRtParameterPtr> frames;
    for (double x : xs)
    {
        VRtParameterPtr f = Frame(x);
        f->gpsTime.value = x == 20 ? 101 : 100;
        f->gpsTime.repeatCount = 7;
        frames.push_back(f);
        gps.Put(f);
        if (x != 20)
        {
            EXPECT_TRUE(gps.Empty());
        }
    }
    const auto released = Drain(gps);
    ASSERT_EQ(released.size(), 9u);
    EXPECT_EQ(released[0]->gpsTime.value, 100);
    for (size_t i = 1; i < 9; ++i)
    {
        // The second between 100 and 101 is spread over coordinates 0 to 20, so the frame at 7
        // gets 100.35. Frame count plays no part, hence the uneven steps in xs.
        EXPECT_DOUBLE_EQ(released[i]->gpsTime.value, 100 + xs[i] / 20) << i;
        // A rewritten time is not a new measurement.
        EXPECT_EQ(released[i]->gpsTime.repeatCount, 7u);
    }
    // The newest opens the next span.
    VRtParameterPtr next = Frame(30);
    next->gpsTime.value = 102;
    gps.Put(next);
    const auto second = Drain(gps);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], frames.back());
    EXPECT_EQ(second[0]->gpsTime.value, 101);
}

TEST_F(RtFilters, GpsTimeThatIsNoNumberStartsInterpolation)
{
    VGPSTimeInterpolation gps;
    VRtParameterPtr a = Frame(0);
    a->gpsTime.value = std::numeric_limits<double>::quiet_NaN();
    gps.Put(a);
    EXPECT_TRUE(gps.Empty());
    VRtParameterPtr b = Frame(1);
    // NaN differs even from itself, so a second NaN counts as a change of time and releases the
    // first frame.
    b->gpsTime.value = std::numeric_limits<double>::quiet_NaN();
    gps.Put(b);
    const auto released = Drain(gps);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], a);
}

TEST_F(RtFilters, DelayReleasesAFrameOnceTheRideIsMoreThanTheDistancePast)
{
    VRtParameterDelay delay(250);
    for (double x : {0.0, 100.0, 200.0, 250.0})
        delay.Put(Frame(x));
    EXPECT_TRUE(delay.Empty());
    // At 250 the first frame was exactly the distance behind and stayed; only 250.5 exceeds it.
    delay.Put(Frame(250.5));
    auto released = Drain(delay);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0]->absCoord, 0);
    // Frames 100 and 200 are now 360 and 260 behind and leave together, while 250 is only 210
    // behind and waits for the flush.
    delay.Put(Frame(460));
    released = Drain(delay);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1]->absCoord, 200);
    delay.Flush();
    released = Drain(delay);
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[0]->absCoord, 250);
    EXPECT_EQ(released[2]->absCoord, 460);
}

TEST_F(RtFilters, DelayWorksInTheDirectionOfFallingCoordinates)
{
    VRtParameterDelay delay(250);
    delay.Put(Frame(1000));
    delay.Put(Frame(800));
    EXPECT_TRUE(delay.Empty());
    // The distance is taken without sign: 1000 is 300 behind and leaves, 800 is 100 behind and
    // stays.
    delay.Put(Frame(700));
    EXPECT_EQ(Drain(delay).size(), 1u);
}
