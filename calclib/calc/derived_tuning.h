// Tuning values (".debug") of the derived-parameter calculations of a loaded
// ride that no other part reads.
#pragma once

#include "calclib/options/debug_value.h"

// Base of the second difference behind the accelerations caused by the plan
// and profile irregularities (m).
V_DECLARE_DEBUG_VALUE(ACCELERATION_DERIVATE_BASE, double, 20.0, DEBUG_FILE_NAME);
// The profile irregularities are computed on vertical curves too; off, their
// frames are 0 and faulty.
V_DECLARE_DEBUG_VALUE(JAGGY_PROFILE_CURVES, bool, true, DEBUG_FILE_NAME);
// Mean curvature beyond which a level leaning against the curve lowers the
// level weight.
V_DECLARE_DEBUG_VALUE(WRONG_LEVEL_SIDE_CURVE_THRESHOLD, double, 10.0, DEBUG_FILE_NAME);
// A level leaning against its curve divides the level weight by the mean
// curvature.
V_DECLARE_DEBUG_VALUE(ZERO_LEVEL_WEIGHT_ON_WRONG_SIDE, bool, true, DEBUG_FILE_NAME);
