// Conditions of the test-run sections and of the passport level: on a stretch
// under a temporary restriction for trial runs the pit, twist, level and alignment
// oversteps lower the speeds while these hold; a passport-level overstep is
// kept only while its condition holds.
//
// The twist, level and alignment test-run conditions follow a table of rules per
// instruction and test-run kind (1 to 4 for the reasons 9 to 12); a rule
// holds when the highest speed of the set is above its speed and the value
// passes its test. The instruction and the tuning flag
// TEST_RUN_TOTAL_RESTRICT are read when the condition is built (the
// options' error while they are not loaded).
#pragma once

#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <span>

struct VTestRunRule
{
    enum Test
    {
        // TEST_RUN_TOTAL_RESTRICT is on, whatever the value.
        TotalRestrict,
        // The value is at least the threshold.
        AtLeast,
        // The value is above the threshold.
        Above,
    };
    // The highest speed must be set and above this; -1: any set of speeds.
    int32_t speedAbove = -1;
    Test test = Above;
    double threshold = 0.0;
};

// The rules for "ЦДИ-436/р" (any kind) or for the kind under the other
// instructions; empty for a kind outside 1 to 4 there.
std::span<const VTestRunRule> DistortionTestRunRules(bool instruction436p, int32_t kind);
std::span<const VTestRunRule> LevelTestRunRules(bool instruction436p, int32_t kind);
std::span<const VTestRunRule> RichTestRunRules(bool instruction436p, int32_t kind);

// Pit: floor(value + 0.5) above 30, whatever the speeds.
class VPitConditionTestRun : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};

// The rules of a table with a = floor(value + 0.5); false when the set has
// neither a passenger nor a freight speed.
class VRoundedTestRunCondition : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;

protected:
    VRoundedTestRunCondition(const VSpeeds& speeds, std::span<const VTestRunRule> rules);

private:
    VSpeeds speeds;
    std::span<const VTestRunRule> rules;
    bool totalRestrict;
};

// Twist.
class VDistortionConditionTestRun : public VRoundedTestRunCondition
{
public:
    VDistortionConditionTestRun(const VSpeeds& speeds, int32_t kind);
};

// Alignment.
class VRichConditionTestRun : public VRoundedTestRunCondition
{
public:
    VRichConditionTestRun(const VSpeeds& speeds, int32_t kind);
};

// Level: the rules with d = |level-rounded value - offset| (the offset is a
// reference level; 0 for a plain level overstep); false when the set has
// neither a passenger nor a freight speed.
class VLevelConditionTestRun : public VOverstepCondition
{
public:
    VLevelConditionTestRun(const VSpeeds& speeds, int32_t kind, double offset);
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    std::span<const VTestRunRule> rules;
    bool totalRestrict;
    double offset;
};

// Passport level: |floor(value + 0.5)| + offset within the passport-level
// band of the speeds; false when the set has neither a passenger nor a
// freight speed. The length plays no part.
class VPassportLevelCondition : public VOverstepCondition
{
public:
    VPassportLevelCondition(const VSpeeds& speeds, double offset)
        : speeds(speeds), offset(offset)
    {
    }
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    double offset;
};
