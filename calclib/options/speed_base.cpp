/*
 * Turns a permitted speed into a base length by fixed steps, one rule per class and no shared
 * state.
 */
#include "calclib/options/speed_base.h"

namespace
{
bool Within(std::int32_t speed, std::int32_t from, std::int32_t to)
{
    return speed >= from && speed <= to;
}
} // namespace

double ANP_BASE::GetBase(std::int32_t speed) const
{
    // The bounds are strict: 140 still gives 50 and 141 gives 70; an unset speed of -1 ends at 30.
    if (speed > 140)
        return 70;
    if (speed > 60)
        return 50;
    return 30;
}

double PSI_BASE::GetBase(std::int32_t speed) const
{
    if (speed > 140)
        return 40;
    if (speed > 60)
        return 30;
    return 20;
}

double LEVEL_OTVOD_BASE::GetBase(std::int32_t speed) const
{
    if (speed > 140)
        return 40;
    // An unset speed (-1) falls here too.
    if (speed < 60)
        return 20;
    // Covers 60 to 140 inclusive; 60 itself belongs here, while the two rules above put it in
    // their lowest step.
    return 30;
}

double JAGGY_BASE::GetBase(std::int32_t speed) const
{
    if (Within(speed, 121, 140))
        return 70;
    if (Within(speed, 141, 160))
        return 100;
    if (Within(speed, 161, 200))
        return 120;
    if (Within(speed, 201, 250))
        return 150;
    // Takes whatever the bands leave over: -1 and 120 give 60, and so does 251.
    return 60;
}

double JAGGY_OTVOD_BASE::GetBase(std::int32_t speed) const
{
    if (Within(speed, 141, 160))
        return 30;
    if (Within(speed, 161, 200))
        return 40;
    if (Within(speed, 201, 250))
        return 50;
    return 30;
}
