// The plausibility stage on scripted frame streams: which frames go on,
// which values are repaired, when a jump is taken as real, and the one log
// line per run of bad frames.
#include "calclib/tests/test_profile.h"
#include "rt/ride/frame_plausibility.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace rttest;

namespace
{
constexpr uint32_t PLAUSIBLE_T0 = 1780308000u;
const double INF = std::numeric_limits<double>::infinity();
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Frame i of a sound ride: 0.25 m steps from path 10 and coordinate 2000,
// 60 km/h, a clock at PLAUSIBLE_T0.
VRtImportedParameter PlausibleFrame(size_t i)
{
    VRtImportedParameter f;
    f.wayPassed = 10 + 0.25 * static_cast<double>(i);
    f.rawAbsCoord = 2000 + 0.25 * static_cast<double>(i);
    f.speed = 60;
    f.rideTime = PLAUSIBLE_T0;
    return f;
}

struct PlausibleOut
{
    std::vector<VRtImportedParameter> frames;
    LogLines lines;
};

// n frames of the sound ride, each changed by 'spoil', through a stage
// that ends with the run.
PlausibleOut PlausibleRun(size_t n, const std::function<void(size_t, VRtImportedParameter&)>& spoil)
{
    PlausibleOut out;
    LogMark mark;
    {
        // A clock that stands still: however long the run takes, its lines
        // fall in one interval of the log's summary.
        VFramePlausibility stage([] { return std::chrono::steady_clock::time_point{}; });
        for (size_t i = 0; i < n; ++i)
        {
            VRtImportedParameter f = PlausibleFrame(i);
            spoil(i, f);
            stage.Offer(f);
            VRtImportedParameter taken;
            while (stage.Take(taken))
                out.frames.push_back(taken);
        }
    }
    out.lines = mark.Since();
    return out;
}

struct SpikeCase
{
    const char* name;
    std::function<void(VRtImportedParameter&)> spoil;
    // The frames spoilt (from 100 on) and whether they are dropped (else
    // kept with the value repaired).
    size_t count;
    bool dropped;
    std::wstring line;
};

const std::vector<SpikeCase> spikeCases = {
    {"a path of 1e9", [](VRtImportedParameter& f) { f.wayPassed = 1e9; }, 1, true,
     L"Кадры с недопустимыми значениями (путь): с 100 по 100, пропущено 1, исправлено 0; первый: "
     L"кадр 100, путь 1.000e+09"},
    {"an infinite path over 500 frames", [](VRtImportedParameter& f) { f.wayPassed = INF; }, 500,
     true,
     L"Кадры с недопустимыми значениями (путь): с 100 по 599, пропущено 500, исправлено 0; "
     L"первый: кадр 100, путь +бесконечность"},
    {"a path 40 m ahead of the coordinate",
     [](VRtImportedParameter& f) { f.wayPassed += 40; }, 1, true,
     L"Кадры с недопустимыми значениями (путь): с 100 по 100, пропущено 1, исправлено 0; первый: "
     L"кадр 100, путь 75.00"},
    {"a path 100 m back", [](VRtImportedParameter& f) { f.wayPassed -= 100; }, 3, true,
     L"Кадры с недопустимыми значениями (путь): с 100 по 102, пропущено 3, исправлено 0; "
     L"первый: кадр 100, путь -65.00"},
    {"a coordinate of 1e9", [](VRtImportedParameter& f) { f.rawAbsCoord = 1e9; }, 1, true,
     L"Кадры с недопустимыми значениями (координата): с 100 по 100, пропущено 1, исправлено 0; "
     L"первый: кадр 100, координата 1.000e+09"},
    {"a coordinate of -1e300", [](VRtImportedParameter& f) { f.rawAbsCoord = -1e300; }, 2, true,
     L"Кадры с недопустимыми значениями (координата): с 100 по 101, пропущено 2, исправлено 0; "
     L"первый: кадр 100, координата -1.000e+300"},
    {"a coordinate 500 m off", [](VRtImportedParameter& f) { f.rawAbsCoord += 500; }, 1, true,
     L"Кадры с недопустимыми значениями (координата): с 100 по 100, пропущено 1, исправлено 0; "
     L"первый: кадр 100, координата 2525.00"},
    {"a speed of 1e9", [](VRtImportedParameter& f) { f.speed = 1e9f; }, 1, false,
     L"Кадры с недопустимыми значениями (скорость): с 100 по 100, пропущено 0, исправлено 1; "
     L"первый: кадр 100, скорость 1.000e+09"},
    {"a speed that is no number",
     [](VRtImportedParameter& f) { f.speed = static_cast<float>(NOT_A_NUMBER); }, 4, false,
     L"Кадры с недопустимыми значениями (скорость): с 100 по 103, пропущено 0, исправлено 4; "
     L"первый: кадр 100, скорость не число"},
    {"a speed that leaps by 200 km/h", [](VRtImportedParameter& f) { f.speed = 260; }, 1, false,
     L"Кадры с недопустимыми значениями (скорость): с 100 по 100, пропущено 0, исправлено 1; "
     L"первый: кадр 100, скорость 260.00"},
    {"a time of 1e9 s (2001)", [](VRtImportedParameter& f) { f.rideTime = 1000000000u; }, 1, false,
     L"Кадры с недопустимыми значениями (время): с 100 по 100, пропущено 0, исправлено 1; "
     L"первый: кадр 100, время 1000000000"},
    {"a time two days ahead",
     [](VRtImportedParameter& f) { f.rideTime = PLAUSIBLE_T0 + 2 * 86400; }, 1, false,
     L"Кадры с недопустимыми значениями (время): с 100 по 100, пропущено 0, исправлено 1; "
     L"первый: кадр 100, время 1780480800"},
};
} // namespace

TEST(FramePlausibility, ASpikeOnAnyFieldIsDroppedOrRepairedAndLoggedOncePerRun)
{
    constexpr size_t N = 1000;
    for (const SpikeCase& c : spikeCases)
    {
        SCOPED_TRACE(c.name);
        const PlausibleOut out = PlausibleRun(N,
                                              [&](size_t i, VRtImportedParameter& f)
                                              {
                                                  if (i >= 100 && i < 100 + c.count)
                                                      c.spoil(f);
                                              });
        ASSERT_EQ(out.frames.size(), c.dropped ? N - c.count : N);
        // Every other frame goes on unchanged, and a repaired one takes the
        // values of the frame before.
        size_t k = 0;
        for (size_t i = 0; i < N; ++i)
        {
            const bool spoilt = i >= 100 && i < 100 + c.count;
            if (spoilt && c.dropped)
                continue;
            const VRtImportedParameter expected = PlausibleFrame(i);
            const VRtImportedParameter& f = out.frames[k++];
            ASSERT_EQ(f.wayPassed, expected.wayPassed) << i;
            ASSERT_EQ(f.rawAbsCoord, expected.rawAbsCoord) << i;
            ASSERT_EQ(f.speed, expected.speed) << i;
            ASSERT_EQ(f.rideTime, expected.rideTime) << i;
        }
        EXPECT_EQ(out.lines, (LogLines{{1, c.line}}));
    }
}

TEST(FramePlausibility, ARealJumpIsTakenAfter50FramesAndThePathGoesOn)
{
    // The measuring computer restarts its path counter at frame 300, or
    // corrects its coordinate by 300 m: the frames that follow agree with
    // each other, not with the frames before.
    struct JumpCase
    {
        const char* name;
        std::function<void(VRtImportedParameter&)> jump;
        double pathShift; // added to the path of every frame from 300 on
        std::wstring line;
    };
    const std::vector<JumpCase> cases = {
        {"the path counter restarts at 0", [](VRtImportedParameter& f) { f.wayPassed -= 84.75; },
         0.0,
         L"Скачок значений кадров (путь) с кадра 300 подтвержден 50 кадрами и принят; пройденный "
         L"путь продолжен с 84.75"},
        {"the coordinate is corrected by 300 m", [](VRtImportedParameter& f) { f.rawAbsCoord += 300; },
         0.0, L"Скачок значений кадров (координата) с кадра 300 подтвержден 50 кадрами и принят"},
        {"the path and the coordinate go back 1 km together",
         [](VRtImportedParameter& f)
         {
             f.wayPassed -= 1000;
             f.rawAbsCoord -= 1000;
         },
         0.0,
         L"Скачок значений кадров (путь) с кадра 300 подтвержден 50 кадрами и принят; пройденный "
         L"путь продолжен с 84.75"},
    };
    constexpr size_t N = 1000;
    for (const JumpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlausibleOut out = PlausibleRun(N,
                                              [&](size_t i, VRtImportedParameter& f)
                                              {
                                                  if (i >= 300)
                                                      c.jump(f);
                                              });
        // No frame is lost, and the path never falls.
        ASSERT_EQ(out.frames.size(), N);
        for (size_t i = 1; i < N; ++i)
            ASSERT_GE(out.frames[i].wayPassed, out.frames[i - 1].wayPassed) << i;
        VRtImportedParameter expected = PlausibleFrame(600);
        c.jump(expected);
        EXPECT_EQ(out.frames[600].rawAbsCoord, expected.rawAbsCoord);
        EXPECT_EQ(out.lines, (LogLines{{2, c.line}}));
    }
}

TEST(FramePlausibility, GarbageNeverBecomesTheReference)
{
    // 2000 frames of garbage in the middle: huge, tiny, negative and
    // undefined values, and one garbage frame repeated (which agrees with
    // itself but goes nowhere).
    constexpr size_t N = 4000;
    const double garbage[] = {1e300, -7e-300, 3.5e12, NOT_A_NUMBER, -INF, 123456.0, 0.0};
    const PlausibleOut out = PlausibleRun(
        N,
        [&](size_t i, VRtImportedParameter& f)
        {
            if (i < 1000 || i >= 3000)
                return;
            if (i >= 2000)
            {
                f.wayPassed = 5;
                f.rawAbsCoord = 777;
                return;
            }
            f.wayPassed = garbage[i % 7];
            f.rawAbsCoord = garbage[(i / 7) % 7];
            f.speed = static_cast<float>(garbage[(i / 3) % 7]);
            f.rideTime = static_cast<uint32_t>(i * 2654435761u);
        });
    ASSERT_EQ(out.frames.size(), N - 2000);
    EXPECT_EQ(out.frames[1000].wayPassed, PlausibleFrame(3000).wayPassed);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].first, 1);
    EXPECT_EQ(out.lines[0].second.rfind(L"Кадры с недопустимыми значениями (путь, координата, "
                                        L"скорость, время): с 1000 по 2999, пропущено 2000, "
                                        L"исправлено 0; первый: кадр 1000, ",
                                        0),
              0u)
        << ToUtf8(out.lines[0].second);
}

TEST(FramePlausibility, BadFramesTakingTurnsWithSoundOnesGiveAFewLinesAndACount)
{
    // A bad contact: every other frame spiked. Each run of one bad frame
    // was a line of its own, as many lines as frames.
    constexpr size_t N = 20000;
    const PlausibleOut out = PlausibleRun(N,
                                          [](size_t i, VRtImportedParameter& f)
                                          {
                                              if (i % 2)
                                                  f.wayPassed = 1e9;
                                          });
    EXPECT_EQ(out.frames.size(), N / 2);
    const size_t full = VFramePlausibility::LINES_PER_INTERVAL;
    ASSERT_EQ(out.lines.size(), full + 1) << ::testing::PrintToString(out.lines);
    EXPECT_EQ(out.lines[1].second, L"Кадры с недопустимыми значениями (путь): с 3 по 3, "
                                   L"пропущено 1, исправлено 0; первый: кадр 3, путь 1.000e+09");
    EXPECT_EQ(out.lines[full].first, 1);
    EXPECT_EQ(out.lines[full].second.rfind(L"Кадры с недопустимыми значениями: ещё " +
                                               std::to_wstring(N / 2 - full) +
                                               L" таких же сообщений за ",
                                           0),
              0u)
        << ToUtf8(out.lines[full].second);
}

TEST(FramePlausibility, ASoundRideAndAStandingCarPassUntouched)
{
    const PlausibleOut out = PlausibleRun(600,
                                          [](size_t i, VRtImportedParameter& f)
                                          {
                                              // Standing from frame 200 to 400, the clock
                                              // running on.
                                              if (i >= 200)
                                              {
                                                  const size_t k = i < 400 ? 200 : i - 200;
                                                  f = PlausibleFrame(k);
                                              }
                                              f.rideTime = PLAUSIBLE_T0 + static_cast<uint32_t>(i);
                                              f.speed = i >= 200 && i < 400 ? 0.0f : 60.0f;
                                          });
    EXPECT_EQ(out.frames.size(), 600u);
    EXPECT_TRUE(out.lines.empty());
}

TEST(FramePlausibility, OwnLimitsAndSteps)
{
    using P = VFramePlausibility;
    const P::Values sound{100, 2000, 60, PLAUSIBLE_T0};
    EXPECT_EQ(P::OwnFaults(sound), 0u);
    EXPECT_EQ(P::OwnFaults({1.1e8, -1.1e8, -501, 946684799u}),
              unsigned(P::FAULT_PATH | P::FAULT_COORD | P::FAULT_SPEED | P::FAULT_TIME));
    // 0 is a frame without a time.
    EXPECT_EQ(P::OwnFaults({0, 0, 0, 0}), 0u);
    EXPECT_EQ(P::OwnFaults({-1e8, 1e8, -500, 4102444799u}), 0u);

    // Frames lost between two: the path and the coordinate moved alike.
    EXPECT_EQ(P::StepFaults(sound, {900, 2800, 60, PLAUSIBLE_T0 + 50}), 0u);
    // Farther than the clock allows at 500 km/h, and as far in time enough.
    EXPECT_EQ(P::StepFaults(sound, {3000, 4900, 60, PLAUSIBLE_T0 + 5}),
              unsigned(P::FAULT_PATH | P::FAULT_COORD));
    EXPECT_EQ(P::StepFaults(sound, {3000, 4900, 60, PLAUSIBLE_T0 + 60}), 0u);
    // A falling coordinate with a rising path is a ride the other way.
    EXPECT_EQ(P::StepFaults(sound, {101, 1999, 60, PLAUSIBLE_T0}), 0u);
    // The path falls a little: the binder's matter.
    EXPECT_EQ(P::StepFaults(sound, {96, 2000, 60, PLAUSIBLE_T0}), 0u);
    EXPECT_EQ(P::StepFaults(sound, {94, 2000, 60, PLAUSIBLE_T0}), unsigned(P::FAULT_PATH));
    EXPECT_EQ(P::StepFaults(sound, {100, 2000, 60, PLAUSIBLE_T0 - 121}), unsigned(P::FAULT_TIME));
    EXPECT_EQ(P::StepFaults(sound, {100, 2000, -60, PLAUSIBLE_T0 + 43201}),
              unsigned(P::FAULT_SPEED | P::FAULT_TIME));

    EXPECT_EQ(P::FormatValue(1e300), L"1.000e+300");
    EXPECT_EQ(P::FormatValue(-12.345), L"-12.35");
}
