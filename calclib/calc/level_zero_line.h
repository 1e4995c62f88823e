// The level a ride's track should have, from the level marks of its curves,
// and the measured level's deviation from it.
//
// The zero line is piecewise linear: inside a curve it follows the curve's
// level marks (starting and ending at the straight-track level norm, or 0
// without a-priori information), between curves the straight-level norms
// (or 0). The deviation is LEVEL minus the level of the curve found at each
// frame, LEVEL itself outside every curve.
#pragma once

#include <cstdint>

class VAbsCoordData;
class VAprinfo;
class VCurveList;
class VParameter;

// Fills a parameter that is not loaded yet, one value per frame of coords;
// aprinfo may be null. False, with "Необходимый параметр не загружен", while
// the coordinates are not loaded.
bool BuildLevelZeroLine(VParameter& parameter, const VAbsCoordData& coords,
                        const VCurveList& curves, const VAprinfo* aprinfo);
// Fills a parameter that is not loaded yet. False, with "Необходимый
// параметр не загружен", while the list, LEVEL or the coordinates are not.
bool BuildLevelDeviation(VParameter& parameter, const VCurveList& curves, const VParameter& level,
                         const VAbsCoordData& coords);
// Brings the deviation up to date after curve curveNumber changed: its
// frames from the first to the last level mark, or every frame for a number
// not below the list's size. Builds it when it is not loaded and its inputs
// are. Always true.
bool UpdateLevelDeviation(VParameter& parameter, const VCurveList& curves, const VParameter& level,
                          const VAbsCoordData& coords, uint64_t curveNumber);
