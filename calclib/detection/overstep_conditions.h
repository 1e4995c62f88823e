// Norm conditions: is a deviation of this value over this length an overstep
// of a given kind and degree under the speeds in force? Each condition is
// built on the spot for one point or one overstep, holds its own copies of
// what it needs and keeps no state between calls.
#pragma once

#include "baselib/interval.h"
#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

// Negation of one condition, built in place from its arguments.
template <class C> class VNotCondition : public VOverstepCondition
{
public:
    template <class... Args>
    explicit VNotCondition(Args&&... args) : condition(std::forward<Args>(args)...)
    {
    }
    bool Check(double value, double length) const override
    {
        return !condition.Check(value, length);
    }

private:
    C condition;
};

// All members hold; tested in declaration order, the first false ends the
// test.
template <class... C> class VAllOfCondition : public VOverstepCondition
{
    static_assert(sizeof...(C) == 2 || sizeof...(C) == 3);

public:
    explicit VAllOfCondition(const C&... members) : members(members...) {}
    bool Check(double value, double length) const override
    {
        return std::apply(
            [&](const auto&... m)
            { return (static_cast<const VOverstepCondition&>(m).Check(value, length) && ...); },
            members);
    }

private:
    std::tuple<C...> members;
};

// Either member holds; A first, the first true ends the test.
template <class A, class B> class VAnyOfCondition : public VOverstepCondition
{
public:
    VAnyOfCondition(const A& a, const B& b) : a(a), b(b) {}
    bool Check(double value, double length) const override
    {
        return static_cast<const VOverstepCondition&>(a).Check(value, length) ||
               static_cast<const VOverstepCondition&>(b).Check(value, length);
    }

private:
    A a;
    B b;
};

// The four norm-table conditions answer false at once for a speed set with
// neither passenger nor freight speed.

// Pit: the rounded value, sign kept, in the pit band of the degree; the
// length is looked up as max(Round(|length|), 1).
class VPitCondition : public VOverstepCondition
{
public:
    VPitCondition(uint64_t degree, const VSpeeds& speeds) : degree(degree), speeds(speeds) {}
    // With the instruction ("ЦП-617" or not) already read by the caller.
    VPitCondition(uint64_t degree, const VSpeeds& speeds, bool instruction617)
        : degree(degree), speeds(speeds), instruction617(instruction617)
    {
    }
    bool Check(double value, double length) const override;
    // The band Check holds the rounded value against, under the instruction
    // given; null without a main speed, where no value holds.
    static const VInterval* FindNorm(uint64_t degree, const VSpeeds& speeds, double length,
                                     bool instruction617);

private:
    uint64_t degree;
    VSpeeds speeds;
    std::optional<bool> instruction617;
};

// Twist: as the pit, in the twist band.
class VDistortionCondition : public VOverstepCondition
{
public:
    VDistortionCondition(uint64_t degree, const VSpeeds& speeds) : degree(degree), speeds(speeds) {}
    // With the instruction ("ЦП-617" or not) already read by the caller.
    VDistortionCondition(uint64_t degree, const VSpeeds& speeds, bool instruction617)
        : degree(degree), speeds(speeds), instruction617(instruction617)
    {
    }
    bool Check(double value, double length) const override;

private:
    uint64_t degree;
    VSpeeds speeds;
    std::optional<bool> instruction617;
};

// Level: |value rounded towards zero| in the level band; never over runs
// longer than 1000 m.
class VLevelCondition : public VOverstepCondition
{
public:
    VLevelCondition(uint64_t degree, const VSpeeds& speeds) : degree(degree), speeds(speeds) {}
    VLevelCondition(uint64_t degree, VSpeeds&& speeds) : degree(degree), speeds(std::move(speeds))
    {
    }
    // With the instruction ("ЦП-617" or not) already read by the caller.
    VLevelCondition(uint64_t degree, const VSpeeds& speeds, bool instruction617)
        : degree(degree), speeds(speeds), instruction617(instruction617)
    {
    }
    bool Check(double value, double length) const override;

private:
    uint64_t degree;
    VSpeeds speeds;
    std::optional<bool> instruction617;
};

// Pit at an insulated joint: floor(value + 0.5), sign kept, in the joint
// band; the length plays no part.
class VInsulatedJointPitCondition : public VOverstepCondition
{
public:
    VInsulatedJointPitCondition(uint64_t degree, const VSpeeds& speeds)
        : degree(degree), speeds(speeds)
    {
    }
    bool Check(double value, double length) const override;

private:
    uint64_t degree;
    VSpeeds speeds;
};

// Rail canting (percentage slope): above 100/11, or below 100/31 where the
// cant exceeds 85 mm off the alignment rail, else below 100/61.
class VCantingCondition : public VOverstepCondition
{
public:
    VCantingCondition(double level, int32_t alignmentRail)
        : level(level), alignmentRail(alignmentRail)
    {
    }
    bool Check(double value, double length) const override;

private:
    double level;
    int32_t alignmentRail;
};

// Body accelerations: the highest speed is set and above 140 and
// |value| > 0.2.
class VAccelerationHorizontalCondition : public VOverstepCondition
{
public:
    explicit VAccelerationHorizontalCondition(const VSpeeds& speeds) : speeds(speeds) {}
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
};

class VAccelerationVerticalCondition : public VOverstepCondition
{
public:
    explicit VAccelerationVerticalCondition(const VSpeeds& speeds) : speeds(speeds) {}
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
};

// |value| to two decimals above EQUIVALENT_CONICITY_THRESHOLD, read once
// when the condition is built (throws while the calculation options are not
// loaded, or for a text that is no number).
class VEquivalentConicityCondition : public VOverstepCondition
{
public:
    VEquivalentConicityCondition();
    bool Check(double value, double length) const override;

private:
    VInterval interval;
};

// Round(|value|) above the limit: 5 mm with the fixed limit, otherwise
// MAX_DIFF_WIDTH ("ЦДИ-436/р" and "-" read as 5).
class VDiffWidthCondition : public VOverstepCondition
{
public:
    explicit VDiffWidthCondition(bool fixedLimit);
    bool Check(double value, double length) const override;

private:
    VInterval interval;
};

// Alignment: the rounded value, sign kept, in the alignment band of the
// degree; the length is looked up as max(Round(|length|), 1). The band's
// table follows the instruction in force.
class VRichCondition : public VOverstepCondition
{
public:
    VRichCondition(uint64_t degree, const VSpeeds& speeds) : degree(degree), speeds(speeds) {}
    // With the instruction ("ЦП-617" or not) already read by the caller.
    VRichCondition(uint64_t degree, const VSpeeds& speeds, bool instruction617)
        : degree(degree), speeds(speeds), instruction617(instruction617)
    {
    }
    bool Check(double value, double length) const override;
    // The band Check holds the rounded value against, under the instruction
    // given; null without a main speed, where no value holds.
    static const VInterval* FindNorm(uint64_t degree, const VSpeeds& speeds, double length,
                                     bool instruction617);

private:
    uint64_t degree;
    VSpeeds speeds;
    std::optional<bool> instruction617;
};

// Profile irregularity of kind 2 (above 60 mm at 61-100 km/h, above 50 at
// 101-250), kind 1 (above 50 and 40) or kind 0 (above 40 at 61-100 only):
// |floor(value + 0.5)| against the limit of the band of the highest speed;
// false outside the bands, for an unset speed and for any other kind. The
// length plays no part.
class VJaggyProfileCondition : public VOverstepCondition
{
public:
    VJaggyProfileCondition(int32_t kind, const VSpeeds& speeds) : kind(kind), speeds(speeds) {}
    bool Check(double value, double length) const override;

private:
    int32_t kind;
    VSpeeds speeds;
};
