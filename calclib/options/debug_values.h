// The tuning values of the calculation, detection and drawing code, all read
// from ".debug" in the configuration folder (see debug_value.h). What each
// one steers is said beside it; readers interpret the value.
#pragma once

#include "calclib/options/debug_value.h"

// An acceleration excess becomes an overstep only when longer than this (m).
V_DECLARE_DEBUG_VALUE(ACCELERATION_LENGTH, double, 10.0, DEBUG_FILE_NAME);
// A pit overstep on an insulated joint is raised to at least degree 2.
V_DECLARE_DEBUG_VALUE(ADJUST_INSULATED_JOINT_PIT_DEGREE, bool, true, DEBUG_FILE_NAME);
// Base text size of drawn pages; live tape pages set it to 0.25 when built.
V_DECLARE_DEBUG_VALUE(BASE_FONT_SIZE, double, 0.25, DEBUG_FILE_NAME);
// Base glyph size of the live tape; live tape pages set it to 0.25 when built.
V_DECLARE_DEBUG_VALUE(BASE_GLYPH_SIZE, double, 0.25, DEBUG_FILE_NAME);
// Frames on each side of a junction of two ideal-plan elements that the
// junction smoothing spans.
V_DECLARE_DEBUG_VALUE(BEZIER_POINTS_DISTANCE, int32_t, 50, DEBUG_FILE_NAME);
// Release distance of the butt-strap calculators (m).
V_DECLARE_DEBUG_VALUE(BUTTSTRAP_CORRECTION_DISTANCE, double, 5.0, DEBUG_FILE_NAME);
// Every save of a ride's camera joints also writes them as an HTML table to
// "rrl.html" in the debug folder.
V_DECLARE_DEBUG_VALUE(CAMERA_JOINTS_DEBUG_HTML, bool, false, DEBUG_FILE_NAME);
// Derived fault marks spread over half this distance each way (m).
V_DECLARE_DEBUG_VALUE(CORRUPT_EXPAND, double, 15.0, DEBUG_FILE_NAME);
// Curvature bound of a straight.
V_DECLARE_DEBUG_VALUE(CURVE_DETECTION_RANGE, double, 2.0, DEBUG_FILE_NAME);
// Averaging window of the running means (m).
V_DECLARE_DEBUG_VALUE(DEFAULT_MEAN_BASE, double, 30.0, DEBUG_FILE_NAME);
// The live main chain marks crossovers and tells the operator of sidings.
V_DECLARE_DEBUG_VALUE(DETECT_SIDEWAYS, bool, false, DEBUG_FILE_NAME);
// Developer details in the main window and on the geometry tape.
V_DECLARE_DEBUG_VALUE(DEVELOPER_MODE, bool, false, DEBUG_FILE_NAME);
// Exclusive lower bound of the wear values gathered where no norm is met.
V_DECLARE_DEBUG_VALUE(DISPLAY_WEAR_RANGE, double, 15.0, DEBUG_FILE_NAME);
// Widening of a distortion overstep's range at both ends (m).
V_DECLARE_DEBUG_VALUE(DISTORTION_OVERSTEP_RANGE_EXPAND_VALUE, double, 5.0, DEBUG_FILE_NAME);
// Vertical acceleration oversteps are searched too.
V_DECLARE_DEBUG_VALUE(ENABLE_ACCELERATIONS_VERTICAL_DETECTOR, bool, false, DEBUG_FILE_NAME);
// Control oversteps of canting and NPK from control stretches.
V_DECLARE_DEBUG_VALUE(ENABLE_CONTROL_CANTING, bool, false, DEBUG_FILE_NAME);
// The control-section check always emits its standard deviation.
V_DECLARE_DEBUG_VALUE(FORCE_CONTROL_SECTION_SKO, bool, false, DEBUG_FILE_NAME);
// The tape pages draw their x axes reversed.
V_DECLARE_DEBUG_VALUE(INVERSE_X_AXIS, bool, true, DEBUG_FILE_NAME);
// Source of the 1.0 m impulse lists: 1 the 0.2 m, 2 the 0.7 m, else the
// 1.5 m irregularities.
V_DECLARE_DEBUG_VALUE(IMPULSE_RANGE10_SOURCE, int32_t, 3, DEBUG_FILE_NAME);
// Span gathered by the joint calculator before it evaluates (m).
V_DECLARE_DEBUG_VALUE(JOINT_CALCULATOR_BUFFER_LENGTH, double, 10.0, DEBUG_FILE_NAME);
// A deviation lies near a rail joint closer than this (m).
V_DECLARE_DEBUG_VALUE(JOINT_DETECTION_RANGE, double, 6.0, DEBUG_FILE_NAME);
// Divisor of the per-km weighted value: 0 measured length, 1 and 2 km flags.
V_DECLARE_DEBUG_VALUE(KM_LENGTH_WEIGHT_POLICY, int32_t, 0, DEBUG_FILE_NAME);
// Weight of the fit residuals on the transitions of a level zero line.
V_DECLARE_DEBUG_VALUE(LEVEL_TRANSITION_SKO_WEIGHT, double, 1.5, DEBUG_FILE_NAME);
// Base length of the level weight (m).
V_DECLARE_DEBUG_VALUE(LEVEL_WEIGHT_BASE, double, 50.0, DEBUG_FILE_NAME);
// Scale factor of the level weight.
V_DECLARE_DEBUG_VALUE(LEVEL_WEIGHT_SCALE, double, 3.0, DEBUG_FILE_NAME);
// Curve-end markers differ in angle by less than this (percent, relative).
V_DECLARE_DEBUG_VALUE(MARKER_ANGLE_DIFFERENCE, double, 20.0, DEBUG_FILE_NAME);
// Curve-end markers lie closer than this to be the same (m).
V_DECLARE_DEBUG_VALUE(MARKER_IDENTIFICATION_DISTANCE, double, 100.0, DEBUG_FILE_NAME);
// Constant runs longer than this are stuck signals (distortion, m).
V_DECLARE_DEBUG_VALUE(MAX_DISTORTION_CONSTANT_LENGTH, double, 30.0, DEBUG_FILE_NAME);
// Frames held while the satellite time stays unchanged.
V_DECLARE_DEBUG_VALUE(MAX_GPS_TIME_BUFFER_SIZE, int32_t, 100, DEBUG_FILE_NAME);
// Frames the coordinate corrector holds while it waits for its first
// correction line (about 10 km); older frames leave uncorrected.
V_DECLARE_DEBUG_VALUE(MAX_COORD_CORRECTOR_FRAMES, uint64_t, 40000, DEBUG_FILE_NAME);
// Most track markers the coordinate correction works with.
V_DECLARE_DEBUG_VALUE(MAX_MARKER_COUNT, uint64_t, 30, DEBUG_FILE_NAME);
// Constant runs longer than this are stuck signals (pits, m).
V_DECLARE_DEBUG_VALUE(MAX_PIT_CONSTANT_LENGTH, double, 15.0, DEBUG_FILE_NAME);
// Constant runs longer than this are stuck signals (alignment, m).
V_DECLARE_DEBUG_VALUE(MAX_RICH_CONSTANT_LENGTH, double, 30.0, DEBUG_FILE_NAME);
// Base of the mean parameters and the per-km statistics means (m).
V_DECLARE_DEBUG_VALUE(MEAN_PARAMETER_BASE, double, 48.0, DEBUG_FILE_NAME);
// Averaging window of the profile mean (m).
V_DECLARE_DEBUG_VALUE(MEAN_PROFILE_BASE, double, 60.0, DEBUG_FILE_NAME);
// Fewest track markers the coordinate correction works with.
V_DECLARE_DEBUG_VALUE(MIN_MARKER_COUNT, uint64_t, 18, DEBUG_FILE_NAME);
// Overstep values are cut instead of rounded.
V_DECLARE_DEBUG_VALUE(OVERSTEP_VALUE_ROUND_TO_LESS, bool, false, DEBUG_FILE_NAME);
// 1: a passport-level overstep is limited by its element; else its own extent.
// The key's spelling is what installed tuning files carry.
V_DECLARE_DEBUG_VALUE(PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD, int32_t, 1, DEBUG_FILE_NAME);
// Release distance of the rail-length calculators (m).
V_DECLARE_DEBUG_VALUE(RAIL_LENGTH_CORRECTION_DISTANCE, double, 5.0, DEBUG_FILE_NAME);
// The rails of a loaded ride scale their lengths so that they and the gaps
// fill the measured distance.
V_DECLARE_DEBUG_VALUE(RAIL_LENGTH_SCALE, bool, false, DEBUG_FILE_NAME);
// 1: the reverse-level detector takes the level variant; else the plain level.
V_DECLARE_DEBUG_VALUE(REVERSE_LEVEL_SOURCE, int32_t, 1, DEBUG_FILE_NAME);
// Widening of an alignment overstep's range at both ends (m).
V_DECLARE_DEBUG_VALUE(RICH_OVERSTEP_RANGE_EXPAND_VALUE, double, 5.0, DEBUG_FILE_NAME);
// The extra tape draws the gauge difference with and without load.
V_DECLARE_DEBUG_VALUE(SHOW_DIFF_WIDTH, bool, true, DEBUG_FILE_NAME);
// The widening detector also builds its branch for excluded widenings.
V_DECLARE_DEBUG_VALUE(SHOW_EXCLUDED_WIDENS, bool, true, DEBUG_FILE_NAME);
// The extra tapes write the rail type of each rail record.
V_DECLARE_DEBUG_VALUE(SHOW_RAILS_TYPE, bool, false, DEBUG_FILE_NAME);
// The statistics compare the running-mean level, not the level itself, with
// the zero line, and weigh that deviation by a half in the quality index.
V_DECLARE_DEBUG_VALUE(SSSP_LEVEL_EXPERIMENT, bool, false, DEBUG_FILE_NAME);
// Speed at a point: 1 the section, 2 smoothed, else the lowest over a range.
V_DECLARE_DEBUG_VALUE(SPEED_CHANGE_ALGORITHM, int32_t, 1, DEBUG_FILE_NAME);
// Half-width of the window in which a switch is looked for near a gap (m).
V_DECLARE_DEBUG_VALUE(SWITCH_X_TOLERANCE, double, 5.0, DEBUG_FILE_NAME);
// The live main chain recalculates the alignment symmetrically.
V_DECLARE_DEBUG_VALUE(SYMMETRIC_RICH, bool, false, DEBUG_FILE_NAME);
// Test-run conditions are met outright above their speed limits.
V_DECLARE_DEBUG_VALUE(TEST_RUN_TOTAL_RESTRICT, bool, false, DEBUG_FILE_NAME);
// Distance within which neighbouring oversteps are taken together (m).
V_DECLARE_DEBUG_VALUE(WAVE_SELECTOR_DISTANCE, double, 4.0, DEBUG_FILE_NAME);
// The wear overstep restricts speed from its greatest wear value.
V_DECLARE_DEBUG_VALUE(WEAR_RESTRICTION_BY_MAX_VALUE, bool, false, DEBUG_FILE_NAME);
// Role wear and width-correction wear never fall below 0.
V_DECLARE_DEBUG_VALUE(WEAR_FORCE_OVER_ZERO, bool, true, DEBUG_FILE_NAME);
// The widening condition takes the wear into account.
V_DECLARE_DEBUG_VALUE(WIDEN_WEAR_EXPERIMENTAL, bool, false, DEBUG_FILE_NAME);
// Release distance of the rail-gap calculators (m).
V_DECLARE_DEBUG_VALUE(ZAZOR_CORRECTION_DISTANCE, double, 5.0, DEBUG_FILE_NAME);
// A level shelf whose four nodes stand closer than this area to one straight
// line is removed (mm·m; without and with passport nodes).
V_DECLARE_DEBUG_VALUE(ZERO_LINE_LEVEL_DIFF_AREA, double, 800.0, DEBUG_FILE_NAME);
V_DECLARE_DEBUG_VALUE(ZERO_LINE_LEVEL_DIFF_AREA_PASSPORT, double, 200.0, DEBUG_FILE_NAME);
// Plan elements that turn the track by less than this are removed (angular
// minutes; above 140 km/h and otherwise).
V_DECLARE_DEBUG_VALUE(ZERO_LINE_MIN_ANGLE_HIGH_SPEEDS, double, 20.0, DEBUG_FILE_NAME);
V_DECLARE_DEBUG_VALUE(ZERO_LINE_MIN_ANGLE_LOW_SPEEDS, double, 40.0, DEBUG_FILE_NAME);
// Curve thresholds of the live curve detector and zero-line creator, which
// choose between the two (curvature units).
V_DECLARE_DEBUG_VALUE(CURVE_DETECTION_RANGE_HIGH, double, 2.0, DEBUG_FILE_NAME);
V_DECLARE_DEBUG_VALUE(CURVE_DETECTION_RANGE_LOW, double, 2.0, DEBUG_FILE_NAME);
// Smallest level of a circular part that counts as an elevation (mm).
V_DECLARE_DEBUG_VALUE(MIN_LEVEL, double, 5.0, DEBUG_FILE_NAME);
// Shortest circular part and transition left when a curve mark is moved (m).
V_DECLARE_DEBUG_VALUE(MIN_LENGTH_CIRC, double, 5.0, DEBUG_FILE_NAME);
V_DECLARE_DEBUG_VALUE(MIN_LENGTH_TRANS, double, 5.0, DEBUG_FILE_NAME);
// Chord arms of the measured alignment towards earlier and later frames (m).
V_DECLARE_DEBUG_VALUE(FRONT_ARM_REAL, double, 17.4, DEBUG_FILE_NAME);
V_DECLARE_DEBUG_VALUE(BACK_ARM_REAL, double, 4.1, DEBUG_FILE_NAME);
// Span the symmetric alignment recalculation gathers beyond its edges (m).
V_DECLARE_DEBUG_VALUE(RICH_CALC_BUFFER, double, 100.0, DEBUG_FILE_NAME);
// Most relaxation sweeps of one alignment recalculation.
V_DECLARE_DEBUG_VALUE(RICH_CALC_MAX_ITERATIONS, int32_t, 30, DEBUG_FILE_NAME);
// Residual at which the alignment relaxation stops (mm).
V_DECLARE_DEBUG_VALUE(RICH_CALC_PRECISION, double, 1.0, DEBUG_FILE_NAME);
// Share of the residual one relaxation sweep corrects.
V_DECLARE_DEBUG_VALUE(RICH_CALC_STEP, double, 0.6, DEBUG_FILE_NAME);
