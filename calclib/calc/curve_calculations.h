// The curve calculations that the curve marking runs on single curves and
// on what depends on a curve list: default level marks, completion and
// check of a marked curve, the model part of a model curve, optimisation and
// values, and the level deviation from the marks.
//
// The geometry behind them arrives with the curve calculations; until then
// every operation that judges or computes answers false and leaves its
// target as it is, so that no curve is accepted and nothing is invented.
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

// The level deviation from the level marks into target; false, target left
// as it is, while the calculation is missing.
bool CalculateDiffLevel(VDiffLevel& target, VCurveList& curves, const VParameter& level,
                        const VAbsCoordData& absCoord, int32_t reserved, int64_t currentIndex);
