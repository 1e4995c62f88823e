// Group overstep kinds: one record over several elementary oversteps that
// lie together (its members, in the order the group detector collected
// them). Most restrict the speed over the group's stretch and score 100 for
// it.
//
// Three groups lower their restriction speeds rung by rung while their
// members are still severe at the trial speeds; the sums they ask are
// GetSevereAmount (D3, W10) and CountSevereMembers (alignment or twist). A
// member counts as severe when the norm condition of its kind holds for its
// value and length at degree 3, or else at degree 4. The sums only read the
// group, its members and the situation.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <deque>
#include <string>

class VSituation;

// Pits of one rail in a row (87).
class V8PitGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    V8PitGroupOverstep() = default;
    // Over the members in window order (not empty): empty freight trains
    // limited to 60 km/h with "прж" under every instruction.
    V8PitGroupOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// Several degree-3 or degree-4 oversteps of different kinds (81).
class VD3Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VD3Overstep() = default;
    // Spans the members (in coordinate order), lies one metre before the
    // far end, and lowers its speeds rung by rung while six members (three
    // at 60 km/h and below) stay severe. Raises VSimpleException for an
    // empty deque.
    VD3Overstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    // "%0.0f" of the members' amounts.
    std::wstring GetAmountText() const override;
    // The amounts of the alignment (13), twist (11), level (9) and pit (5,
    // 6) members that are severe at the speeds; other types add nothing.
    double GetSevereAmount(const VSpeeds& speeds, const VSituation& situation) const;

    std::deque<VBasicOverstepPtr> members;
};

class VK60Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VK60Overstep() = default;
    // Spans the members and limits the speeds to 60 km/h (down the ladder
    // from the highest speeds over the span). Raises VSimpleException for an
    // empty deque.
    VK60Overstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetAmountText() const override;

    std::deque<VBasicOverstepPtr> members;
};

class VK100Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VK100Overstep() = default;
    // Spans the members and limits the speeds to 60 km/h (down the ladder
    // from the highest speeds over the span). Raises VSimpleException for an
    // empty deque.
    VK100Overstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetAmountText() const override;

    std::deque<VBasicOverstepPtr> members;
};

// Gauge oversteps together (53).
class VW10Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VW10Overstep() = default;
    // Spans the members and lowers its speeds rung by rung, down to 25 km/h
    // at most, while the severe amount at the trial speeds stays above 10.
    // Raises VSimpleException for an empty deque.
    VW10Overstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetAmountText() const override;
    // The amounts at the speeds (GetAmountAtSpeeds) of the widening (1) and
    // narrowing (2) members that are severe at the speeds, with the norms of
    // the situation at each member. A member of those types that is no
    // widening or narrowing record cannot be asked again and adds nothing.
    double GetSevereAmount(const VSpeeds& speeds, const VSituation& situation) const;

    std::deque<VBasicOverstepPtr> members;
};

// Twists in a row (12).
class VDistortionGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VDistortionGroupOverstep() = default;
    // Over the twists (not empty); the restriction as for pit groups with
    // the twist condition and the threshold 16.
    VDistortionGroupOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// Pits in a row (74).
class VPitGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VPitGroupOverstep() = default;
    // Over the pits (not empty): under "ЦП-617" lowered rung by rung while
    // each member in turn stays of degree 3 or 4; otherwise three members
    // deeper than 15 cut every speed to 60, fewer only empty freight ("прж").
    VPitGroupOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    // Over the left and the right pits merged by coordinate (MergeByCoord).
    VPitGroupOverstep(const std::deque<VBasicOverstepPtr>& a, const std::deque<VBasicOverstepPtr>& b,
                      const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// Alignment oversteps in a row (37, 38).
class VRichGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VRichGroupOverstep() = default;
    // Over the alignment oversteps of one side (not empty): 37 when it is
    // the alignment rail there, else 38; every speed cut to 60, under
    // "ЦП-617" lowered while each member in turn stays of degree 3 or 4.
    VRichGroupOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// Alignment or twist oversteps together (86).
class VRichOrDistortionGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VRichOrDistortionGroupOverstep() = default;
    // Over the members (not empty): lowered from above 140 km/h while three
    // members stay severe (CountSevereMembers).
    VRichOrDistortionGroupOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    // The alignment (13, 14, 92) and twist (11) members severe at the
    // group's own restriction speeds: the speeds passed are not read, since
    // the group lowers its restriction itself between the calls.
    int32_t CountSevereMembers(const VSpeeds& speeds, const VSituation& situation) const;

    std::deque<VBasicOverstepPtr> members;
};

// Unbalanced acceleration over a curve's average (105).
class VAnpAverageGroupOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The restricted mean-acceleration records of one window, not empty
    // (std::out_of_range otherwise): value and place of the member with
    // the largest coordinate, the ends at the first and the last member.
    VAnpAverageGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                             const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // Some member of base type 56 restricts the speed; false for an empty
    // group.
    bool HasRestriction() const override;
    // 50 while restricted by that rule.
    int32_t GetPenalty() const override;
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// The curve's summary (94).
class VSummaryCurveOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The restricting records of one km division of a curve, ordered by
    // coordinate (not empty: std::out_of_range otherwise): placed at the
    // member with the largest coordinate, from the start of the first to
    // the end of the last, with the lowest speeds over that range.
    VSummaryCurveOverstep(const std::deque<VBasicOverstepPtr>& list, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 50 for each of: a restricted member of type 57, a restricted member
    // of type 58, a member of type 76 at status level 3, every restricted
    // member of type 59, every restricted member of type 105.
    int32_t GetPenalty() const override;
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};

// Rail wear summary (97).
class VSummaryWearOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VSummaryWearOverstep() = default;
    // The restricted wear records of one curve part, ordered by coordinate
    // (at least one): from the first to the last, at the worst of them.
    explicit VSummaryWearOverstep(const std::deque<VBasicOverstepPtr>& members);
    int32_t GetGroup() const override { return 2; }
    // 50 when some member restricts the speed.
    int32_t GetPenalty() const override;
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::deque<VBasicOverstepPtr> members;
};
