/*
 * Checks how the plan and level traits simplify a zero line, held as (x, y) nodes in which pairs
 * of equal y form flat elements joined by slopes. ZeroWeakElements and SimplifyStep edit the nodes
 * in place and return whether they did, so the tests check both the answer and the nodes. The
 * limits depend on speed, on passport nodes and on detection options kept in a process-wide
 * singleton, so tests that rely on options set them first through Options. Expected deviations
 * come from a Python script, and tuning values are checked in a child process.
 */
#include "calclib/calc/zero_line_traits.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/test_profile.h"

#include "calclib/tests/calc/point_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Initialising this at namespace scope calls Profile() during static initialisation, ahead of the
// tests, rather than when a test first needs it.
const std::filesystem::path& traitsProfile = testprofile::Profile();
const double SCALE = 1.4017381553125878;

// The detection options at their defaults, loaded, with one value changed.
void Options(const wchar_t* name = nullptr, const wchar_t* value = nullptr)
{
    // The candidate lines are debug records: keep them.
    VLog::Instance().SetLevel(4);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // Starting from the defaults drops whatever an earlier test changed in the shared object. The
    // changed value has to be set after this call, or it would be overwritten.
    options.SetDefaults();
    options.SetInitialized(true);
    if (name)
        options.SetValue(name, value);
}

// Searches only the records from index mark onwards. Take the mark with GetRecordCount just before
// the call under test, otherwise a message left by an earlier case would count as a match.
bool LogHas(size_t mark, int level, const std::wstring& part)
{
    VLog& log = VLog::Instance();
    // With a lower maximum level the record would not be kept, and a false answer would say
    // nothing about the code under test.
    EXPECT_GE(log.GetMaxLevel(), level);
    for (size_t i = mark; i < log.GetRecordCount(); ++i)
        if (log.GetRecord(i).GetLevel() == level && log.GetRecord(i).GetText().find(part) != std::wstring::npos)
            return true;
    return false;
}

// The zero-line value of a radius.
double Scaled(double radius)
{
    // The value falls as the radius grows: 600 gives about 59.45 and 696 about 51.25.
    return 50000 / radius / SCALE;
}

// LOW and HIGH lie on either side of 140, the speed at which the limits change.
const VSpeeds LOW(120);
const VSpeeds HIGH(160);
const VNodeSequence NO_PASSPORT;
// A single node is enough to switch the rules to their passport limits; its position plays no part
// in these tests.
const VNodeSequence PASSPORT{{0, 0}};
} // namespace

TEST(ZeroLineTraits, BaseAnswersAndSettings)
{
    // The base class changes nothing and finds nothing, even for nodes with a flat element that
    // the derived classes could judge.
    VZeroLineTraits base;
    VNodeSequence nodes{{0, 0}, {10, 1}, {20, 1}, {30, 1}, {40, 0}};
    EXPECT_FALSE(base.ZeroWeakElements(nodes, {}, LOW, false));
    EXPECT_FALSE(base.SimplifyStep(nodes, {}, LOW, {}, false));
    EXPECT_FALSE(base.CheckMissedElement(nodes, {{5, 100}}));
    EXPECT_EQ(base.GetTransitionWeight(), 1.0);
    EXPECT_EQ(base.GetMinSlope(), 0.005);
    EXPECT_EQ(base.GetMaxSlope(), 50);
    EXPECT_EQ(base.GetMinTransitionLength(), 10);
    EXPECT_EQ(base.GetMinCircularLength(), 10);
    EXPECT_EQ(VZeroLineTraitsPlan(true).GetTransitionWeight(), 1.0);
    EXPECT_EQ(VZeroLineTraitsLevel().GetTransitionWeight(), 1.5);
    // The level traits do not report missed elements: a profile point of 1000 against a line of
    // about 1 still gives false.
    EXPECT_FALSE(VZeroLineTraitsLevel().CheckMissedElement(nodes, {{5, 1000}}));
}

TEST(ZeroLineTraits, PlanThresholdsByScaledFlagSpeedAndPassportMode)
{
    // Thresholds: unscaled above 140: 3.85 (3.33 in passport mode); at 140
    // or less negative, clearing nothing; scaled: 7.13 (3.57) at 140 or
    // less, 2.74 (2.38) above.
    const struct
    {
        bool scaled;
        VSpeeds speeds;
        bool passport;
        double value;
        bool cleared;
    } cases[] = {
        {false, HIGH, false, 3.5, true},   {false, HIGH, true, 3.5, false},
        {false, LOW, false, 0.5, false},   {false, LOW, true, 0.5, false},
        {false, VSpeeds(), false, 0.5, false}, {false, VSpeeds(140), false, 0.5, false},
        {true, LOW, false, 5, true},       {true, LOW, true, 5, false},
        {true, HIGH, false, 2.5, true},    {true, HIGH, true, 2.5, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.scaled << " " << c.speeds.GetMaxSpeed() << " "
                                          << c.passport << " " << c.value);
        VZeroLineTraitsPlan traits(c.scaled);
        // Six nodes make two flat elements, a weak one under test and a strong one at 50. The
        // strong one must survive in every case.
        VNodeSequence nodes{{0, 0}, {10, c.value}, {20, c.value}, {30, 50}, {40, 50}, {50, 0}};
        EXPECT_EQ(traits.ZeroWeakElements(nodes, {}, c.speeds, c.passport), c.cleared);
        // Clearing sets y to zero and leaves the node in place, so the indexes stay valid here.
        EXPECT_EQ(nodes[1].y, c.cleared ? 0 : c.value);
        EXPECT_EQ(nodes[3].y, 50);
    }
    VZeroLineTraitsPlan scaled(true);
    VNodeSequence four{{0, 0}, {10, 1}, {20, 1}, {30, 0}};
    // A value of 1 is far below the 7.13 threshold; the line is left alone because it has only
    // four nodes, which is a single element.
    EXPECT_FALSE(scaled.ZeroWeakElements(four, {}, LOW, false));
    EXPECT_EQ(four[1].y, 1);
}

TEST(ZeroLineTraits, PlanRadiusModeShelvesAndRadiusPercentages)
{
    // Turning the angle check off makes SimplifyStep compare radii by percentage instead of by
    // turning angle.
    Options(L"ZERO_LINE_CHECK_ANGLE", L"Нет");
    VZeroLineTraitsPlan traits(true);

    // A shelf 10 m long: removed without passport nodes (below 15 m), kept
    // with them (5 m).
    const VNodeSequence shelf{{0, 0}, {50, 20}, {60, 20}, {100, 40}, {300, 40}, {350, 0}};
    VNodeSequence nodes = shelf;
    EXPECT_TRUE(traits.SimplifyStep(nodes, {}, LOW, NO_PASSPORT, false));
    // Both shelf nodes go, and (0, 0) is joined straight to (100, 40).
    EXPECT_EQ(calctest::PointPairs(nodes), calctest::PointPairs(VNodeSequence{{0, 0}, {100, 40}, {300, 40}, {350, 0}}));
    nodes = shelf;
    EXPECT_FALSE(traits.SimplifyStep(nodes, {}, LOW, PASSPORT, false));
    EXPECT_EQ(nodes.size(), shelf.size());

    // A transition between two radii: merged when their relative difference
    // is below 10 % (R <= 650, outer elements over 40 m), 30 % (R over 2000,
    // over 100 m) or 20 % otherwise.
    const struct
    {
        // The outer length decides which limit applies, so each pair of radii appears twice with
        // only that length changed. Relative to the mean, 96 / 648 is 14.8 % and 700 / 2850 is
        // 24.6 %.
        double r1, r2, outer;
        bool merged;
    } cases[] = {
        {600, 696, 100, false}, // 15 %, limit 10
        {600, 696, 30, true},   // 15 %, limit 20
        {2500, 3200, 150, true}, // 25 %, limit 30
        {2500, 3200, 90, false}, // 25 %, limit 20
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.r1 << " " << c.r2 << " " << c.outer);
        const double y1 = Scaled(c.r1);
        const double y2 = Scaled(c.r2);
        const double a = 100;
        // Two flat parts of equal length c.outer are joined by a 20 m transition, with 100 m
        // slopes at both ends.
        VNodeSequence line{{0, 0}, {a, y1}, {a + c.outer, y1}, {a + c.outer + 20, y2},
                           {a + 2 * c.outer + 20, y2}, {a + 2 * c.outer + 120, 0}};
        EXPECT_EQ(traits.SimplifyStep(line, {}, LOW, NO_PASSPORT, false), c.merged);
        if (c.merged)
        {
            ASSERT_EQ(line.size(), 4u);
            // The merged value is a mean weighted by length; equal flat parts reduce it to the
            // plain average.
            EXPECT_DOUBLE_EQ(line[1].y, (y1 + y2) / 2);
            EXPECT_EQ(line[1].y, line[2].y);
        }
        else
            EXPECT_EQ(line.size(), 6u);
    }
    // With four nodes there is one flat element and no transition between two radii to remove.
    VNodeSequence few{{0, 0}, {10, 5}, {20, 5}, {30, 0}};
    EXPECT_FALSE(traits.SimplifyStep(few, {}, LOW, NO_PASSPORT, false));
}

TEST(ZeroLineTraits, PlanAngleModeLimitsSmallestKeyAndOneElementPerCall)
{
    Options(L"ZERO_LINE_CHECK_ANGLE", L"Да");
    // A transition between two flat parts of 100 m with a 20 m middle: its
    // turning-angle change is d * 210 / 50000 rad for a value step of 2 d,
    // so a step of 4.1556 gives 30 minutes.
    const double step = 30.0 / 60 * M_PI / 180 * 50000 / 210 * 2;
    const VNodeSequence line{{0, 0}, {100, 30}, {200, 30}, {220, 30 - step}, {320, 30 - step},
                             {420, 0}};
    const struct
    {
        // Scaling multiplies the angle by SCALE, so 30 minutes become about 42 and the same line
        // moves past the 40 minute limit.
        bool scaled;
        VSpeeds speeds;
        const VNodeSequence* passport;
        bool merged;
    } cases[] = {
        {false, LOW, &NO_PASSPORT, true},   // 30' below 40'
        {false, LOW, &PASSPORT, false},     // not below 28'
        {false, HIGH, &NO_PASSPORT, false}, // not below 20'
        {true, LOW, &NO_PASSPORT, false},   // scaled: 42' not below 40'
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.scaled << " " << c.speeds.GetMaxSpeed() << " "
                                          << c.passport->size());
        VZeroLineTraitsPlan traits(c.scaled);
        VNodeSequence nodes = line;
        // Taken anew for each case, since the log keeps the records of the cases before it.
        const size_t mark = VLog::Instance().GetRecordCount();
        EXPECT_EQ(traits.SimplifyStep(nodes, {}, c.speeds, *c.passport, false), c.merged);
        EXPECT_EQ(nodes.size(), c.merged ? 4u : 6u);
        EXPECT_EQ(LogHas(mark, 4, L"Переходная может быть удалена."), c.merged);
    }

    // Two transitions: the smaller change goes first, one per call; equal
    // changes take the first.
    VZeroLineTraitsPlan traits(false);
    // The steps are 4 and 1, so d is 2 and 0.5 and the angles are about 28.9 and 7.2 minutes. Both
    // are below 40, so the order of removal is decided by size and not by the limit.
    VNodeSequence two{{0, 0}, {100, 32}, {200, 32}, {220, 28}, {320, 28}, {340, 27}, {440, 27}, {540, 0}};
    EXPECT_TRUE(traits.SimplifyStep(two, {}, LOW, NO_PASSPORT, false));
    ASSERT_EQ(two.size(), 6u);
    // The first transition still starts at 200, which shows that the second one was removed.
    EXPECT_EQ(two[2].x, 200);
    EXPECT_EQ(two[3].y, 27.5); // (28 * 100 + 27 * 100) / 200 on the second window
    // Both steps are 4 here. The first two parts merge into 30 from 100 to 320, and the transition
    // down to 24 remains for a later call.
    VNodeSequence tie{{0, 0}, {100, 32}, {200, 32}, {220, 28}, {320, 28}, {340, 24}, {440, 24}, {540, 0}};
    EXPECT_TRUE(traits.SimplifyStep(tie, {}, LOW, NO_PASSPORT, false));
    ASSERT_EQ(tie.size(), 6u);
    EXPECT_EQ(tie[1].y, 30);
    EXPECT_EQ(tie[2].x, 320);
    EXPECT_EQ(tie[3].y, 24);
}

TEST(ZeroLineTraits, LevelTransitionRules)
{
    // Shelves are judged after the transitions; kept out of this test.
    Options(L"ZERO_LINE_CHECK_DIFF_LEVEL", L"Нет");
    VZeroLineTraitsLevel traits;
    // A constant curvature means the same radius under both elevations, whichever part of the line
    // is looked at.
    const VNodeSequence flatCurvature{{0, 50}, {1000, 50}};
    // The 10 mm rule (skip-radius keeps the radius checks out): a change of
    // 12 between elevations above 10 is removed at 140 or less without
    // passport nodes (limit 15), not above 140 (10) nor with passport nodes
    // (10); elevations of 10 or less are left to the radius checks.
    const struct
    {
        // The last row changes by only 4, well within the limit of 15, but its lower elevation is
        // exactly 10 and not above it, so the rule does not apply.
        double y1, y2;
        VSpeeds speeds;
        const VNodeSequence* passport;
        bool removed;
    } cases[] = {
        {40, 28, LOW, &NO_PASSPORT, true},  {40, 28, HIGH, &NO_PASSPORT, false},
        {40, 28, LOW, &PASSPORT, false},    {40, 31, HIGH, &NO_PASSPORT, true},
        {40, 36, HIGH, &PASSPORT, true},    {14, 10, LOW, &NO_PASSPORT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.y1 << " " << c.y2 << " " << c.speeds.GetMaxSpeed()
                                          << " " << c.passport->size());
        VNodeSequence nodes{{0, 0}, {100, c.y1}, {200, c.y1}, {220, c.y2}, {320, c.y2}, {420, 0}};
        // The last argument is the skip-radius flag; true leaves the 10 mm rule as the only one
        // that can remove the transition.
        EXPECT_EQ(traits.SimplifyStep(nodes, flatCurvature, c.speeds, *c.passport, true), c.removed);
        EXPECT_EQ(nodes.size(), c.removed ? 4u : 6u);
    }

    // One radius on both sides: an elevation change of 20 is removed unless
    // both of its areas reach 1300.
    VNodeSequence longParts{{0, 0}, {100, 40}, {200, 40}, {220, 20}, {320, 20}, {420, 0}};
    EXPECT_FALSE(traits.SimplifyStep(longParts, flatCurvature, LOW, NO_PASSPORT, false));
    // Same elevations, slopes and transition as longParts, but flat parts of 50 m instead of 100
    // m, which brings the areas below the limit.
    VNodeSequence shortParts{{0, 0}, {100, 40}, {150, 40}, {170, 20}, {220, 20}, {320, 0}};
    const size_t mark = VLog::Instance().GetRecordCount();
    EXPECT_TRUE(traits.SimplifyStep(shortParts, flatCurvature, LOW, NO_PASSPORT, false));
    EXPECT_EQ(shortParts.size(), 4u);
    EXPECT_TRUE(LogHas(mark, 4, L"Различное возвышение на одном радиусе."));
    // ... unless skip-radius, the option or passport nodes turn the checks off.
    shortParts = {{0, 0}, {100, 40}, {150, 40}, {170, 20}, {220, 20}, {320, 0}};
    EXPECT_FALSE(traits.SimplifyStep(shortParts, flatCurvature, LOW, NO_PASSPORT, true));
    VSingleton<VDetectOptions>::Instance().SetValue(L"ZERO_LINE_CHECK_RADIUS_FOR_LEVEL", L"Нет");
    EXPECT_FALSE(traits.SimplifyStep(shortParts, flatCurvature, LOW, NO_PASSPORT, false));
    // Only this option is put back. Calling Options() here would reset the others too and bring
    // back the shelf check that this test keeps off.
    VSingleton<VDetectOptions>::Instance().SetValue(L"ZERO_LINE_CHECK_RADIUS_FOR_LEVEL", L"Да");

    // Different radii: the larger elevation on the larger radius goes.
    VNodeSequence widerFirst;
    VNodeSequence widerSecond;
    for (int x = 0; x <= 1000; ++x)
    {
        // The curvature changes at 210, the middle of the 200 to 220 transition, so each elevation
        // lies on its own radius. A smaller value means a larger radius: here 25 lies under the
        // elevation of 40.
        widerFirst.push_back({double(x), x <= 210 ? 25.0 : 100.0});
        widerSecond.push_back({double(x), x <= 210 ? 100.0 : 25.0});
    }
    VNodeSequence larger = longParts = {{0, 0}, {100, 40}, {200, 40}, {220, 20}, {320, 20}, {420, 0}};
    EXPECT_TRUE(traits.SimplifyStep(larger, widerFirst, LOW, NO_PASSPORT, false));
    VNodeSequence smaller = longParts;
    // With the curvatures swapped, the elevation of 40 lies on the smaller radius, a combination
    // that is kept.
    EXPECT_FALSE(traits.SimplifyStep(smaller, widerSecond, LOW, NO_PASSPORT, false));
}

TEST(ZeroLineTraits, LevelShelvesAndTheFinalClear)
{
    Options();
    VZeroLineTraitsLevel traits;
    // Shelves of areas 328 (40 m long) and about 175 (20 m): below 800 both,
    // the shorter goes first; below the passport limit 200 only the second.
    const VNodeSequence shelves{{0, 0}, {50, 20}, {90, 20}, {140, 40}, {300, 40}, {350, 20}, {370, 20}, {420, 0}};
    VNodeSequence nodes = shelves;
    // An empty curvature is enough, since the skip-radius flag is set and shelves are judged from
    // the level nodes alone.
    EXPECT_TRUE(traits.SimplifyStep(nodes, {}, LOW, NO_PASSPORT, true));
    EXPECT_EQ(calctest::PointPairs(nodes), calctest::PointPairs(VNodeSequence{{0, 0}, {50, 20}, {90, 20}, {140, 40}, {300, 40}, {420, 0}}));
    // One shelf is removed per call, so a caller repeats the step until it returns false.
    EXPECT_TRUE(traits.SimplifyStep(nodes, {}, LOW, NO_PASSPORT, true));
    EXPECT_EQ(calctest::PointPairs(nodes), calctest::PointPairs(VNodeSequence{{0, 0}, {140, 40}, {300, 40}, {420, 0}}));
    VNodeSequence one{{0, 0}, {50, 20}, {90, 20}, {140, 40}, {300, 40}, {350, 0}};
    // The area of 328 is below the normal limit of 800 but above the passport limit of 200. The
    // refusal leaves the nodes intact for the next check.
    EXPECT_FALSE(traits.SimplifyStep(one, {}, LOW, PASSPORT, true));
    Options(L"ZERO_LINE_CHECK_DIFF_LEVEL", L"Нет");
    EXPECT_FALSE(traits.SimplifyStep(one, {}, LOW, NO_PASSPORT, true));
    Options();

    // Small elevations only: cleared at 9 (5 with passport nodes).
    VNodeSequence small{{0, 0}, {100, 9}, {200, 9}, {300, 0}};
    EXPECT_TRUE(traits.SimplifyStep(small, {}, LOW, NO_PASSPORT, false));
    // The whole line is emptied, not just set to zero, so callers must be ready for a sequence
    // without nodes after a true result.
    EXPECT_TRUE(small.empty());
    small = {{0, 0}, {100, 9}, {200, 9}, {300, 0}};
    EXPECT_FALSE(traits.SimplifyStep(small, {}, LOW, PASSPORT, false));
    // The limit of 9 is inclusive: 9 is cleared above, while 9.5 stays.
    VNodeSequence higher{{0, 0}, {100, 9.5}, {200, 9.5}, {300, 0}};
    EXPECT_FALSE(traits.SimplifyStep(higher, {}, LOW, NO_PASSPORT, false));
}

TEST(ZeroLineTraits, LevelZeroWeakElementsAgainstThePlanSideAndTrims)
{
    VZeroLineTraitsLevel traits;
    VNodeSequence sides;
    // Only the sign matters for this comparison: the plan side is negative from 100 to 200 and
    // positive elsewhere.
    for (int x = 0; x <= 700; x += 10)
        sides.push_back({double(x), (x >= 100 && x <= 200) ? -1.0 : 1.0});
    VNodeSequence nodes{{0, 0}, {100, 20}, {200, 20}, {300, 0}, {400, 30}, {500, 30}, {600, 0}};
    EXPECT_TRUE(traits.ZeroWeakElements(nodes, sides, LOW, false));
    // The first elevation is positive where the plan is negative, so it is zeroed. The zero nodes
    // left at the start are then trimmed and the line begins at 300.
    EXPECT_EQ(calctest::PointPairs(nodes), calctest::PointPairs(VNodeSequence{{300, 0}, {400, 30}, {500, 30}, {600, 0}}));
    EXPECT_FALSE(traits.ZeroWeakElements(nodes, sides, LOW, false)); // fewer than 5
    // Six nodes pass the size check, so the false answer comes from both elevations having the
    // same sign as the plan side.
    VNodeSequence agreeing{{300, 0}, {400, 30}, {500, 30}, {550, 20}, {600, 20}, {700, 0}};
    EXPECT_FALSE(traits.ZeroWeakElements(agreeing, sides, LOW, false));
}

TEST(ZeroLineTraits, MissedElementAgainstTheReferenceScript)
{
    const VNodeSequence nodes{{0, 0}, {100, 50}, {300, 50}, {400, 0}};
    VNodeSequence bump;
    VNodeSequence close;
    for (int x = -50; x <= 450; ++x)
    {
        // Follows the nodes exactly and stays at zero outside them; the profiles run 50 m past
        // both ends to cover samples with no element beneath.
        double y = x <= 0 ? 0 : x < 100 ? x / 2.0 : x <= 300 ? 50 : x < 400 ? (400 - x) / 2.0 : 0;
        // A repeatable disturbance instead of random noise, so every run compares the same
        // numbers. From x = 0 on it stays within 0.6 either way.
        close.push_back({double(x), y + ((x * 7919) % 13 - 6) * 0.1});
        // The bump covers x from 151 to 249, 99 samples of 20, or about 1980 in total.
        bump.push_back({double(x), y + (x > 150 && x < 250 ? 20 : 0)});
    }
    std::ostringstream in;
    // Seventeen significant digits carry a double through text without loss; fewer would spoil the
    // 1e-9 comparison below.
    in.precision(17);
    // The order here fixes the order of the script's two results and must match the profiles array
    // below.
    for (const VNodeSequence* profile : {&bump, &close})
    {
        in << "missed " << nodes.size();
        for (const point_t& p : nodes)
            in << ' ' << p.x;
        for (const point_t& p : nodes)
            in << ' ' << p.y;
        in << ' ' << profile->size();
        for (const point_t& p : *profile)
            in << ' ' << p.x;
        for (const point_t& p : *profile)
            in << ' ' << p.y;
        in << '\n';
    }
    // The process id keeps test processes running at the same time from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("missed_" + std::to_string(::getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(file) << in.str();
    const std::string command = "python3 '" + std::string(SOURCE_ROOT) +
                                "/calclib/tests/calc/zero_line_reference.py' '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double d[2] = {0, 0};
    ASSERT_EQ(fscanf(pipe, "%lf %lf", &d[0], &d[1]), 2);
    // pclose waits for the script and returns its status, so a script that prints both numbers and
    // then fails is still noticed.
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove(file);

    VZeroLineTraitsPlan traits(true);
    const VNodeSequence* profiles[] = {&bump, &close};
    for (int k = 0; k < 2; ++k)
    {
        const double ours = AccumulatedDeviation(nodes, *profiles[k]);
        EXPECT_LE(std::fabs(ours - d[k]), 1e-9 * d[k]) << k;
        // The deviation divided by 50000 is an angle in radians; 0.5 degrees corresponds to a
        // deviation of about 436. The bump is well above that and the close profile below it.
        const bool above = d[k] / 50000 * 180 / M_PI > 0.5;
        EXPECT_EQ(above, k == 0);
        const size_t mark = VLog::Instance().GetRecordCount();
        EXPECT_EQ(traits.CheckMissedElement(nodes, *profiles[k]), above);
        EXPECT_EQ(LogHas(mark, 2, L"Возможно пропущен радиус."), above);
    }
    // An empty profile, or a line of a single node, gives nothing to compare and counts as no
    // deviation.
    EXPECT_EQ(AccumulatedDeviation(nodes, {}), 0);
    EXPECT_EQ(AccumulatedDeviation({{0, 0}}, bump), 0);
}

TEST(ZeroLineTraits, OptionsNotLoadedRaiseTheSingletonError)
{
    // Marks the shared options as not loaded, which makes the first access to them in SimplifyStep
    // throw.
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
    VNodeSequence nodes{{0, 0}, {50, 20}, {90, 20}, {140, 40}, {300, 40}, {350, 0}};
    try
    {
        VZeroLineTraitsPlan(true).SimplifyStep(nodes, {}, LOW, NO_PASSPORT, false);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Object class VDetectOptions is not initialaized."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(VZeroLineTraitsLevel().SimplifyStep(nodes, {}, LOW, NO_PASSPORT, false),
                 std::runtime_error);
    // Loads the options again, because tests that run later in this process use the same object.
    Options();
}

// Tuning values are read once per process: checked in a child of its own.
TEST(ZeroLineTraits, TuningValuesAreReadFromTheDebugFile)
{
    // The child gets this folder as its profile root, so the tuning file does not affect the
    // current process.
    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                           "LEVEL_TRANSITION_SKO_WEIGHT=2.5\nZERO_LINE_LEVEL_DIFF_AREA=100\n"
                           "ZERO_LINE_MIN_ANGLE_LOW_SPEEDS=20\n");
    // A failed check in the child gives a non-zero exit code, which is how it reaches this test.
    EXPECT_EQ(testprofile::RunChildTest("ZeroLineTraitsChild.DISABLED_TuningValues", root), 0);
    std::filesystem::remove_all(root);
}

// The DISABLED_ prefix keeps this test out of a normal run, where the tuning file would be absent
// and the default weight of 1.5 would fail it.
TEST(ZeroLineTraitsChild, DISABLED_TuningValues)
{
    Options();
    EXPECT_EQ(VZeroLineTraitsLevel().GetTransitionWeight(), 2.5);
    // The 328 shelf is no longer below the area limit.
    VNodeSequence one{{0, 0}, {50, 20}, {90, 20}, {140, 40}, {300, 40}, {350, 0}};
    // With the limit lowered from 800 to 100, an area of 328 is large enough to stay.
    EXPECT_FALSE(VZeroLineTraitsLevel().SimplifyStep(one, {}, LOW, NO_PASSPORT, true));
    // 30 minutes are no longer below the low-speed angle.
    const double step = 30.0 / 60 * M_PI / 180 * 50000 / 210 * 2;
    VNodeSequence line{{0, 0}, {100, 30}, {200, 30}, {220, 30 - step}, {320, 30 - step}, {420, 0}};
    // The file lowers the limit from 40 to 20 minutes, so this transition of 30 minutes, merged
    // under the defaults, is now kept.
    EXPECT_FALSE(VZeroLineTraitsPlan(false).SimplifyStep(line, {}, LOW, NO_PASSPORT, false));
    testprofile::MarkChildRan();
}
