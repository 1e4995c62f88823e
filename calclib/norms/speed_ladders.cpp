/*
 * Holds the fixed ladders of speed sets and moves a set of speeds one rung along one of them.
 * RoundSpeedsToCategory and RoundSpeedsToCategory2 ask the detection options which ladder applies
 * and pass it with direction -1 to RoundSpeedsToLadder, which finds a rung through
 * RungPassesSpeeds and merges it with the speeds category by category. The ladders are function
 * statics, so the spans handed out stay valid after the call returns.
 */
#include "calclib/norms/speed_ladders.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <array>

namespace
{
// The rung lies on the given side of the speeds in a category both set.
bool RungPassesSpeeds(const VSpeeds& rung, const VSpeeds& speeds, int direction)
{
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        if (!rung.HasSpeed(c) || !speeds.HasSpeed(c))
            continue;
        const int32_t r = rung.GetSpeed(c);
        const int32_t s = speeds.GetSpeed(c);
        // The comparison is strict, so a rung equal to the speeds does not pass and a step cannot
        // stop where it began.
        if (direction < 0 ? r < s : r > s)
            return true;
    }
    return false;
}
} // namespace

VSpeeds RoundSpeedsToLadder(const VSpeeds& speeds, std::span<const VSpeeds> ladder, int direction)
{
    const VSpeeds* rung = nullptr;
    if (direction < 0)
    {
        // Walking from the top finds the nearest lower rung: for 140, 90, 90, 200 the general
        // ladder passes over the 250 rung and the equal 200 rung and stops at 140, 90, 90, 160.
        for (auto r = ladder.rbegin(); r != ladder.rend() && !rung; ++r)
            if (RungPassesSpeeds(*r, speeds, direction))
                rung = &*r;
    }
    else
    {
        for (auto r = ladder.begin(); r != ladder.end() && !rung; ++r)
            if (RungPassesSpeeds(*r, speeds, direction))
                rung = &*r;
    }
    if (!rung)
        return speeds;
    VSpeeds result = *rung;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        // The result starts as a copy of the rung, so a category the speeds leave unset has to be
        // cleared again.
        if (!speeds.HasSpeed(c))
        {
            result.SetSpeed(c, UNSET_SPEED);
            continue;
        }
        const int32_t own = speeds.GetSpeed(c);
        const int32_t step = result.GetSpeed(c);
        // The rung may be higher than the speeds in another category, and the minimum keeps a
        // downward step from raising it: 120, 60, 60, 120 meets the rung 100, 80, 80, 100 and
        // becomes 100, 60, 60, 100.
        if (!result.HasSpeed(c))
            result.SetSpeed(c, own);
        else
            result.SetSpeed(c, direction < 0 ? std::min(step, own) : std::max(step, own));
    }
    return result;
}

std::span<const VSpeeds> SpeedCategoryLadder(bool instruction617)
{
    static const std::array<VSpeeds, 12> ladder617 = {
        VSpeeds(0, 0, 0, 0),       VSpeeds(15, 15, 15, 15),   VSpeeds(25, 25, 25, 25),
        VSpeeds(40, 40, 40, 40),   VSpeeds(60, 60, 60, 60),   VSpeeds(100, 80, 80, 100),
        VSpeeds(120, 80, 80, 120), VSpeeds(140, 90, 90, 140), VSpeeds(140, 90, 90, 160),
        VSpeeds(140, 90, 90, 180), VSpeeds(140, 90, 90, 200), VSpeeds(140, 90, 90, 250),
    };
    static const std::array<VSpeeds, 11> ladderGeneral = {
        VSpeeds(0, 0, 0, 0),       VSpeeds(15, 15, 15, 15),   VSpeeds(25, 25, 25, 25),
        VSpeeds(40, 40, 40, 40),   VSpeeds(60, 60, 60, 60),   VSpeeds(100, 80, 80, 100),
        VSpeeds(120, 80, 80, 120), VSpeeds(140, 90, 90, 140), VSpeeds(140, 90, 90, 160),
        VSpeeds(140, 90, 90, 200), VSpeeds(140, 90, 90, 250),
    };
    if (instruction617)
        return ladder617;
    return ladderGeneral;
}

std::span<const VSpeeds> WearSpeedLadder(bool instruction436p)
{
    // The lowest rung is 50, so speeds at or below 50 in every category stay as they are, whereas
    // the category ladder goes down to 0.
    static const std::array<VSpeeds, 7> ladder436p = {
        VSpeeds(50, 50, 50, 50),   VSpeeds(60, 60, 60, 60),   VSpeeds(80, 80, 60, 80),
        VSpeeds(100, 90, 80, 100), VSpeeds(140, 90, 90, 140), VSpeeds(140, 90, 90, 200),
        VSpeeds(140, 90, 90, 250),
    };
    static const std::array<VSpeeds, 3> ladderOther = {
        VSpeeds(40, 40, 40),
        VSpeeds(70, 60, 60),
        VSpeeds(80, 70, 70),
    };
    if (instruction436p)
        return ladder436p;
    return ladderOther;
}

VSpeeds RoundSpeedsToCategory(const VSpeeds& speeds)
{
    return RoundSpeedsToLadder(speeds,
                               SpeedCategoryLadder(CheckedDetectOptions().IsInstruction617()), -1);
}

VSpeeds RoundSpeedsToCategory2(const VSpeeds& speeds)
{
    return RoundSpeedsToLadder(speeds, WearSpeedLadder(CheckedDetectOptions().IsInstruction436p()),
                               -1);
}
