// Numeric helpers shared by calculation, detection, coordinate correction,
// statistics and graphics: angles, lines and circles in the plane, railway
// formulas, rounding, percentages and the great-circle distance.
//
// Railway units: curvature is 50000 / radius (m), the versine in mm of a 20 m
// chord; the car's asymmetric chord has arms of 4.1 m and 17.4 m; speeds in
// km/h, cross level in mm, accelerations in m/s². Angles in radians.
#pragma once

#include "baselib/points.h"

#include <cstdint>
#include <string>

// True when b lies within one representable step of a.
bool IsEqual(double a, double b);
