// The curve calculations that the curve marking runs on single curves and
// on what depends on a curve list: default level marks, completion and
// check of a marked curve, the model part of a model curve, optimisation and
// values, and the level deviation from the marks.
//
// Each runs the curve's own model operations (calclib/calc/curves.h) in the
// order the marking needs them.
#pragma once

#include <cstdint>

class VAbsCoordData;
class VCurve;
class VCurveList;
class VDataSet;
class VDiffLevel;
class VParameter;

// Level marks of a curve that got none from the level zero line.
void SetDefaultLevelMarks(VCurve& curve, VDataSet& dataSet);
// Completes the marks of a new curve; false when that cannot be done.
bool CompleteCurve(VCurve& curve, VDataSet& dataSet);
// Whether the curve is acceptable (strict: the checks of a finished curve).
bool CheckCurve(const VCurve& curve, bool strict);
// Builds the model part of a new model curve.
void PrepareModelCurve(VCurve& curve, VDataSet& dataSet);
// Optimises the marks; passport keeps the number of radii of the passport.
void OptimizeCurve(VCurve& curve, VDataSet& dataSet, bool passport);
// Computes the curve's values (radii, levels, lengths).
void CalculateCurve(VCurve& curve, VDataSet& dataSet);
// Recomputes the model part of a model curve.
void UpdateModelCurve(VCurve& curve, VDataSet& dataSet);

// The level deviation brought up to date after a change of the current
// curve (every frame without one); always true.
bool CalculateDiffLevel(VDiffLevel& target, VCurveList& curves, const VParameter& level,
                        const VAbsCoordData& absCoord, int32_t reserved, int64_t currentIndex);
