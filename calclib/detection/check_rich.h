// VCheckRich: the alignment checker of one rail. Before an alignment
// overstep is emitted the checker asks whether it belongs to its rail here:
// the alignment rail of the place, the plan zero line's curve, switches of
// the checker's side and the radius of the plan zero line decide.
//
// IsAccepted reads the ride's situation and the detection options at each
// call (their singletons' errors while they are not initialised).
#pragma once

#include <cstdint>

class VBasicOverstep;

class VCheckRich
{
public:
    // side: -1 the left rail, 1 the right rail.
    explicit VCheckRich(int32_t side) : side(side) {}

    int32_t GetSide() const { return side; }

    // Base rule: accepted on the alignment rail of the place; elsewhere
    // rejected on a curve of the plan zero line, else accepted only when
    // the overstep restricts the speed. "ЦП-617" decides by the base rule
    // alone. Under any other instruction a switch of the checker's side on
    // the overstep admits it only with ENABLE_RST_BOTH_SIDES_DETECTION and a
    // zero-line radius above the limit; a side-corrected switch there
    // admits it when the radius is above the limit; else the base rule. The
    // limit is 0 with ENABLE_RST_SIDEWAY_DETECTION, else 1500 m where a
    // "1/22" or "1/22п" switch lies on the overstep, else 1000 m.
    bool IsAccepted(const VBasicOverstep& overstep) const;

private:
    int32_t side;
};
