// Ladders of standard speed sets along which a restriction lowers the speeds
// of a place, one rung at a time.
#pragma once

#include "calclib/aprinfo/speeds.h"

#include <span>

// Moves the speeds one rung along a ladder given from its lowest rung to its
// highest (each rung lower than the next in some category). Compared over the
// categories 0 to 13, and only in categories that both the rung and the
// speeds set:
//  - direction below 0: the highest rung lower than the speeds in some such
//    category; each set speed becomes the lower of its own and the rung's
//    (its own where the rung has none);
//  - direction 0 or above: the lowest rung higher in some such category; each
//    set speed becomes the higher of the two.
// Categories the speeds leave unset stay unset. When no rung qualifies the
// speeds come back unchanged, so a step at the bottom of a ladder is a fixed
// point.
VSpeeds RoundSpeedsToLadder(const VSpeeds& speeds, std::span<const VSpeeds> ladder, int direction);

// One rung down the speed-category ladder of the instruction in force (read
// at every call): "ЦП-617" has a high-speed rung of 180 that the ladder of
// the other instructions lacks.
VSpeeds RoundSpeedsToCategory(const VSpeeds& speeds);
// One rung down the rail-wear ladder: its own under "ЦДИ-436/р", a
// three-speed ladder (passenger, freight, empty freight) otherwise.
VSpeeds RoundSpeedsToCategory2(const VSpeeds& speeds);

// The ladders themselves, lowest rung first.
std::span<const VSpeeds> SpeedCategoryLadder(bool instruction617);
std::span<const VSpeeds> WearSpeedLadder(bool instruction436p);
