/*
 * Answers amount and penalty queries for the level records by passing each to a shared scoring
 * helper, so the rules themselves are kept in the helpers.
 */
#include "calclib/oversteps/level_oversteps.h"

#include "calclib/norms/penalty_frame.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/oversteps/overstep_kind_rules.h"

#include <boost/format.hpp>

uint64_t VLevelOverstep::GetAmount() const
{
    return LevelAmount(GetLength(), GetDegree(), GetInstructionIndex());
}

int32_t VLevelOverstep::GetPenalty() const
{
    return LevelTablePenalty(*this);
}

std::wstring VLevelOverstep::GetAmountText() const
{
    // boost::format takes the width from the argument, so %d prints the full 64-bit amount.
    return (boost::wformat(L"%d") % GetAmount()).str();
}

int32_t VLevel150Overstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VLevel75Overstep::GetPenalty() const
{
    return PenaltyUnlessExcluded(*this, 100);
}

int32_t VReverseLevelOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}
