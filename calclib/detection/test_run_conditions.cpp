/*
 * Decides whether a value breaks the limits of a test run, which grow stricter with speed. Most
 * conditions choose a rule table by instruction and kind when they are constructed; Check then
 * rounds the value and walks the table until one rule passes. The pit condition has one fixed
 * limit instead, and the passport level condition asks the norm lookup. The instruction and the
 * total-restrict option are read in the constructors, so a condition object keeps the settings it
 * was built under.
 */
#include "calclib/detection/test_run_conditions.h"

#include "calclib/detection/overstep_rounding.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <cmath>

namespace
{
using Rule = VTestRunRule;

// Rows run from the highest speed down, and the row with speed -1 applies at any speed. AtLeast
// includes its threshold and Above does not: over 60 a value of 18 passes, while the 20 of the
// next row needs 21, since values arrive rounded to whole numbers.
constexpr Rule DISTORTION_RULES_436P[] = {
    {60, Rule::AtLeast, 18}, {40, Rule::Above, 20}, {15, Rule::Above, 25}, {-1, Rule::Above, 30}};
// The threshold of a TotalRestrict row is not read; such a row passes or fails by the option
// alone, whatever the value.
constexpr Rule DISTORTION_RULES_KIND13[] = {
    {60, Rule::TotalRestrict, 0}, {40, Rule::Above, 20}, {25, Rule::Above, 25}, {-1, Rule::Above, 30}};
constexpr Rule DISTORTION_RULES_KIND2[] = {
    {50, Rule::TotalRestrict, 0}, {25, Rule::Above, 20}, {15, Rule::Above, 25}, {-1, Rule::Above, 30}};
constexpr Rule DISTORTION_RULES_KIND4[] = {
    {70, Rule::TotalRestrict, 0}, {50, Rule::Above, 20}, {25, Rule::Above, 25}, {-1, Rule::Above, 30}};

// These limits apply to the distance of the rounded level from the condition's offset, not to the
// level itself.
constexpr Rule LEVEL_RULES_436P[] = {{60, Rule::AtLeast, 18},
                                     {40, Rule::Above, 20},
                                     {25, Rule::Above, 25},
                                     {15, Rule::Above, 30},
                                     {-1, Rule::Above, 40}};
constexpr Rule LEVEL_RULES_KIND13[] = {
    {60, Rule::TotalRestrict, 0}, {40, Rule::Above, 20}, {25, Rule::Above, 30}, {-1, Rule::Above, 40}};
constexpr Rule LEVEL_RULES_KIND2[] = {
    {50, Rule::TotalRestrict, 0}, {25, Rule::Above, 20}, {15, Rule::Above, 30}, {-1, Rule::Above, 40}};
constexpr Rule LEVEL_RULES_KIND4[] = {
    {70, Rule::TotalRestrict, 0}, {50, Rule::Above, 20}, {25, Rule::Above, 30}, {-1, Rule::Above, 40}};

// Alignment: the value is the corrected amplitude of the wave.
constexpr Rule RICH_RULES_436P[] = {{60, Rule::AtLeast, 26},
                                    {40, Rule::Above, 35},
                                    {25, Rule::Above, 40},
                                    {15, Rule::Above, 50},
                                    {-1, Rule::Above, 65}};
constexpr Rule RICH_RULES_KIND13[] = {{60, Rule::TotalRestrict, 0},
                                      {40, Rule::Above, 35},
                                      {25, Rule::Above, 50},
                                      {-1, Rule::Above, 65}};
constexpr Rule RICH_RULES_KIND2[] = {{50, Rule::TotalRestrict, 0},
                                     {25, Rule::Above, 35},
                                     {15, Rule::Above, 50},
                                     {-1, Rule::Above, 65}};
constexpr Rule RICH_RULES_KIND4[] = {{70, Rule::TotalRestrict, 0},
                                     {50, Rule::Above, 35},
                                     {25, Rule::Above, 50},
                                     {-1, Rule::Above, 65}};

std::span<const Rule> RulesOfKind(int32_t kind, std::span<const Rule> kind13,
                                  std::span<const Rule> kind2, std::span<const Rule> kind4)
{
    // Kinds 1 and 3 share a table. An unlisted kind gets an empty span, and with no rules the
    // condition never holds.
    switch (kind)
    {
    case 1:
    case 3:
        return kind13;
    case 2:
        return kind2;
    case 4:
        return kind4;
    default:
        return {};
    }
}

bool TestRunRulesHold(std::span<const Rule> rules, const VSpeeds& speeds, double value,
                      bool totalRestrict)
{
    if (!speeds.HasMainSpeed())
        return false;
    const int32_t top = speeds.GetMaxSpeed();
    // A row that applies but fails does not end the search. With the total-restrict option off, a
    // speed of 70 under the kind 1 distortion table fails the first row and is then judged by the
    // next one, so 22 passes as above 20. Since lower rows have larger thresholds, they add
    // nothing once a numeric row has failed.
    for (const Rule& rule : rules)
    {
        // A negative speedAbove skips the speed test, which makes the last row the limit for the
        // lowest speeds.
        if (rule.speedAbove >= 0 && !IsSpeedHigher(top, rule.speedAbove))
            continue;
        const bool passes = rule.test == Rule::TotalRestrict ? totalRestrict
                            : rule.test == Rule::AtLeast     ? value >= rule.threshold
                                                             : value > rule.threshold;
        if (passes)
            return true;
    }
    return false;
}

bool TestRunUnderInstruction436p()
{
    return CheckedDetectOptions().IsInstruction436p();
}
} // namespace

std::span<const VTestRunRule> DistortionTestRunRules(bool instruction436p, int32_t kind)
{
    // The kind matters only outside this instruction. The returned span views a table with static
    // lifetime, so it stays valid for as long as the program runs.
    if (instruction436p)
        return DISTORTION_RULES_436P;
    return RulesOfKind(kind, DISTORTION_RULES_KIND13, DISTORTION_RULES_KIND2,
                       DISTORTION_RULES_KIND4);
}

std::span<const VTestRunRule> LevelTestRunRules(bool instruction436p, int32_t kind)
{
    if (instruction436p)
        return LEVEL_RULES_436P;
    return RulesOfKind(kind, LEVEL_RULES_KIND13, LEVEL_RULES_KIND2, LEVEL_RULES_KIND4);
}

std::span<const VTestRunRule> RichTestRunRules(bool instruction436p, int32_t kind)
{
    if (instruction436p)
        return RICH_RULES_436P;
    return RulesOfKind(kind, RICH_RULES_KIND13, RICH_RULES_KIND2, RICH_RULES_KIND4);
}

bool VPitConditionTestRun::Check(double value, double) const
{
    // Halves round up: 30.4 becomes 30 and does not pass, 30.5 becomes 31 and does. The sign is
    // kept, so a negative value never passes.
    return std::floor(value + 0.5) > 30;
}

VRoundedTestRunCondition::VRoundedTestRunCondition(const VSpeeds& speeds,
                                                   std::span<const VTestRunRule> rules)
    : speeds(speeds), rules(rules), totalRestrict(TEST_RUN_TOTAL_RESTRICT::Instance().value)
{
}

bool VRoundedTestRunCondition::Check(double value, double) const
{
    // No absolute value is taken here, so a negative value can pass only through a TotalRestrict
    // row; callers have to supply a magnitude.
    return TestRunRulesHold(rules, speeds, std::floor(value + 0.5), totalRestrict);
}

VDistortionConditionTestRun::VDistortionConditionTestRun(const VSpeeds& speeds, int32_t kind)
    : VRoundedTestRunCondition(speeds, DistortionTestRunRules(TestRunUnderInstruction436p(), kind))
{
}

VLevelConditionTestRun::VLevelConditionTestRun(const VSpeeds& speeds, int32_t kind, double offset)
    : speeds(speeds), rules(LevelTestRunRules(TestRunUnderInstruction436p(), kind)),
      totalRestrict(TEST_RUN_TOTAL_RESTRICT::Instance().value), offset(offset)
{
}

bool VLevelConditionTestRun::Check(double value, double) const
{
    // The level is rounded before the offset is subtracted, and a deviation to either side counts:
    // a rounded level of -15 with an offset of 10 is judged as 25.
    return TestRunRulesHold(rules, speeds, std::fabs(RoundLevelValue(value) - offset),
                            totalRestrict);
}

bool VPassportLevelCondition::Check(double value, double) const
{
    if (!speeds.HasMainSpeed())
        return false;
    // Rounding precedes the absolute value, so 2.5 becomes 3 but -2.5 becomes 2. The offset is
    // added afterwards and is not rounded.
    return FindPassportLevelNorm(speeds).Contains(std::fabs(std::floor(value + 0.5)) + offset);
}

// Only the table differs from the distortion condition; rounding and the walk through the rules
// come from the shared base.
VRichConditionTestRun::VRichConditionTestRun(const VSpeeds& speeds, int32_t kind)
    : VRoundedTestRunCondition(speeds, RichTestRunRules(TestRunUnderInstruction436p(), kind))
{
}
