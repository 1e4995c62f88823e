/*
 * Empties a set's curve lists together with the lines derived from them.
 */
#include "calclib/aprinfo/curve_set.h"

void VAprinfoCurveSet::Clear()
{
    curvePlanList.Clear();
    curveLevelList.Clear();
    zlLevelList.Clear();
    zlPlanList.Clear();
    zlRichList.Clear();
    widthList.Clear();
    threadList.Clear();
}
