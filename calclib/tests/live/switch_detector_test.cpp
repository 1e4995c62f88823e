/*
 * Checks how button flags on live frames become switch points and how the detector holds frames
 * back. The static lookup is tested alone, with one frame per case; the other tests put frames
 * through a detector, which attaches a found point to a switch of the current situation or logs
 * that no switch is near. The option groups and the situation are shared singletons, so a test
 * sets them up before it creates its detector. Frames come out through a queue, after enough
 * distance or on a flush.
 */
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/switch_detector.h"
#include "calclib/situation/switch.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace rtkit;

namespace
{
VRtParameterPtr FlaggedFrameAt(double x, std::initializer_list<int> flags = {})
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    for (int flag : flags)
        f->buttonFlags.Set(flag, true);
    return f;
}
} // namespace

TEST(SwitchDetector, TheFirstMatchingFlagGivesKindAndSide)
{
    Calc();
    struct Case
    {
        std::vector<int> flags;
        Settings options;
        std::optional<std::pair<int32_t, int32_t>> point; // kind, side
    };
    // Flag 4 does not depend on these four options: it still gives (1, 0) with all of them off,
    // while flags 7 to 12 together then give nothing.
    const Settings allOff = {{L"USE_SWITCHES_LEFT", L"Нет"},
                             {L"USE_SWITCHES_RIGHT", L"Нет"},
                             {L"USE_SWITCHES_LEFT_PPR", L"Нет"},
                             {L"USE_SWITCHES_RIGHT_PPR", L"Нет"}};
    // Rows with several flags fix the order of the search: 7 wins over 8, 4 over 9 and 11, and 12
    // over 9. A flag whose option is off is passed over and does not end the search, so {7, 8}
    // without the left side gives (1, 1) from flag 8.
    const Case cases[] = {
        {{}, {}, std::nullopt},
        {{7, 8}, {}, std::pair(1, -1)},
        {{8}, {}, std::pair(1, 1)},
        {{7, 8}, {{L"USE_SWITCHES_LEFT", L"Нет"}}, std::pair(1, 1)},
        {{4}, {}, std::pair(1, 0)},
        {{4}, allOff, std::pair(1, 0)},
        {{4, 9, 11}, {}, std::pair(1, 0)},
        {{7, 4}, {{L"USE_SWITCHES_LEFT", L"Нет"}}, std::pair(1, 0)},
        {{11}, {}, std::pair(1, -1)},
        {{12}, {}, std::pair(1, 1)},
        {{9}, {}, std::pair(2, -1)},
        {{10}, {}, std::pair(2, 1)},
        {{12, 9}, {}, std::pair(1, 1)},
        {{7, 8, 9, 10, 11, 12}, allOff, std::nullopt},
        {{6, 1, 13}, {}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        std::string name;
        for (int flag : c.flags)
            name += std::to_string(flag) + " ";
        SCOPED_TRACE("flags " + name + "options " + std::to_string(c.options.size()));
        // Loading starts again from the defaults, so the settings of one case do not leak into the
        // next.
        Detect(c.options);
        VRtParameterPtr f = FlaggedFrameAt(123.5);
        for (int flag : c.flags)
            f->buttonFlags.Set(flag, true);
        const std::optional<VSwitchCorrection> p = VSwitchDetector::FindSwitchPoint(*f);
        // Must stop the test on a mismatch, because both optionals are dereferenced below.
        ASSERT_EQ(p.has_value(), c.point.has_value());
        if (!p)
            continue;
        EXPECT_EQ(p->point, c.point->first);
        EXPECT_EQ(p->foundSide, c.point->second);
        EXPECT_EQ(p->coord, 123.5);
    }
}

TEST(SwitchDetector, TheSwitchPointReachesTheSituationAndIsAttachedOrLogged)
{
    Calc();
    Detect();
    VSituation& s = Situation();
    // Refers into the current situation itself, so a correction attached by the detector shows up
    // here. Another call of Situation() would replace the list behind it.
    const VSituationSwitch& first = s.GetSwitchList().items.at(0);
    ASSERT_EQ(first.o, 300);
    VSwitchDetector detector;
    optest::LogMark log;
    // A left sensor mark 4 m past the centre of switch 1 (at 300 m).
    detector.Put(FlaggedFrameAt(304, {7}));
    ASSERT_EQ(first.corrections.size(), 1u);
    EXPECT_EQ(first.corrections[0].point, 1);
    EXPECT_EQ(first.corrections[0].coord, 304);
    EXPECT_EQ(first.corrections[0].foundSide, -1);
    EXPECT_TRUE(log.Holds(L"304.00 - Положение стрелки 1", 4));
    // No a-priori switch near 5000 m.
    detector.Put(FlaggedFrameAt(5000, {4}));
    EXPECT_TRUE(log.Holds(L"5000.00 - Положение стрелки (не найдена в БПД) x", 4));
    detector.Flush();
    Drain(detector);
}

TEST(SwitchDetector, FramesAreHeldUntilTheNewestLiesMoreThan60mFromTheOldest)
{
    Calc();
    Detect();
    Situation();
    VSwitchDetector detector;
    std::vector<VRtParameterPtr> frames;
    frames.push_back(FlaggedFrameAt(0, {4}));
    // Makes 61 frames in all, the last exactly 60 m from the first, which is not yet enough for a
    // release.
    for (double x = 1; x <= 60; x += 1)
        frames.push_back(FlaggedFrameAt(x));
    for (const VRtParameterPtr& f : frames)
    {
        detector.Put(f);
        EXPECT_FALSE(detector.Ready()) << f->absCoord;
    }
    EXPECT_TRUE(detector.Empty());
    detector.Put(FlaggedFrameAt(60.5));
    auto out = Drain(detector);
    // 60.5 - 0 exceeds 60 m but 60.5 - 1 = 59.5 does not, so one frame leaves and 61 stay: those
    // from 1 to 60 m and the new one.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], frames[0]);
    EXPECT_EQ(detector.GetPendingCount(), 61u);
    detector.Flush();
    out = Drain(detector);
    ASSERT_EQ(out.size(), 61u);
    EXPECT_EQ(out[0], frames[1]);
    EXPECT_EQ(out.back()->absCoord, 60.5);
}

TEST(SwitchDetector, FramesLeftAtDestructionAreLogged)
{
    Calc();
    Detect();
    Situation();
    optest::LogMark log;
    {
        // The inner scope ends the detector's life while it still holds a frame, so its destructor
        // has already run when the log is checked.
        VSwitchDetector detector;
        detector.Put(FlaggedFrameAt(0));
    }
    EXPECT_TRUE(log.Holds(L"VSwitchDetector: Необработанные данные...", 1));
}
