// A curve set: the plan and level curves of a way as loaded, and the lines
// derived from them (passport zero lines of level, plan and alignment, the
// gauge-norm line and the reference rail thread). The container holds two,
// the factual curves and the passport curves, by value; copies are deep.
//
// Members are in the order of the set's keyed form.
#pragma once

#include "calclib/aprinfo_curves.h"
#include "calclib/aprinfo_parameter.h"
#include "calclib/aprinfo_section_records.h"

#include <string>

class VAprinfoCurveSet
{
public:
    VAprinfoParameter<VAprinfoPlanCurve> curvePlanList;
    VAprinfoParameter<VAprinfoLevelCurve> curveLevelList;
    VAprinfoParameter<VAprinfoZLRecord> zlLevelList;
    VAprinfoParameter<VAprinfoZLRecord> zlPlanList;
    VAprinfoParameter<VAprinfoZLRecord> zlRichList;
    VAprinfoParameter<VAprinfoWidthRecord> widthList;
    VAprinfoParameter<VAprinfoIndexRecord> threadList;
    // Where the curves came from, as the loader records it.
    std::wstring dataSource;

    // Empties the seven lists; dataSource and the isDefault flags stay.
    void Clear();
};
