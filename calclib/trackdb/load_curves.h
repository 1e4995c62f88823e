// The passport curves of a way from the track database.
//
// Three sources give a curve set each (VAprinfo::LoadStationModelCurves,
// LoadOperatorCurves, LoadZlineCurves); the detection option PASSPORT names
// one of them or lets the load take the first that has plan curves, in the
// order operator system, zero lines, station model. The chosen set becomes
// crvPassport of the container.
#pragma once

#include "calclib/trackdb/load.h"

// The list step of the passport curves.
void LoadPassportCurvesStep(VAprinfoLoadContext& context);

// -1, 0 or 1: the orientation of a curve from its signed value.
inline int32_t SignOf(double x)
{
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}
