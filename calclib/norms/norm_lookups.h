// Lookups over the norm tables: for a degree, the speeds of a place and the
// deviation's own keys, the band of values of that degree, or a number.
//
// The highest speed of a set is taken over the train categories 0 to 13 (an
// unset speed ranks above every set one); the freight speed is that of
// category 1. Five kinds keep two tables: the detection option INSTRUCTION
// chooses between them at every call, nothing is cached, so a changed
// instruction takes effect at the next question.
//
// None reports an error for data: what no row answers gets the lookup's
// answer for nothing found (EmptyNorm(), NORM_MAX, -1, 0, or the default
// unbalanced-acceleration norms). The one exception raised is the singleton's
// error when a lookup reads a detection option that was never loaded. Interval
// answers are references into the constant tables, valid for the life of the
// process; no lookup allocates.
#pragma once

#include "baselib/interval.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>

// Twist; empty unless 0 < length <= 20, and then the instruction is read.
const VInterval& FindGeometryNorm(int64_t degree, const VSpeeds& speeds, double length);
// Pit; empty unless 0 <= length <= 6, and then the instruction is read.
const VInterval& FindPitNorm(int64_t degree, const VSpeeds& speeds, double length);
// With the instruction ("ЦП-617" or not) already read by the caller.
const VInterval& FindPitNorm(int64_t degree, const VSpeeds& speeds, double length,
                             bool instruction617);
const VInterval& FindLevelNorm(int64_t degree, const VSpeeds& speeds);
// The same two with the instruction ("ЦП-617" or not) given by a caller that
// read it once for the ride: per-point callers skip the option lookup.
const VInterval& FindGeometryNorm(int64_t degree, const VSpeeds& speeds, double length,
                                  bool instruction617);
const VInterval& FindLevelNorm(int64_t degree, const VSpeeds& speeds, bool instruction617);
// Pits at insulated joints: one table under every instruction.
const VInterval& FindJointPitNorm(int64_t degree, const VSpeeds& speeds);
// The gauge must equal a row's within one representable step.
const VInterval& FindNarrowNorm(int64_t degree, const VSpeeds& speeds, double gauge);
const VInterval& FindWidenNorm(int64_t degree, const VSpeeds& speeds, double gauge, double radius);
// The general table is matched through its top bands only.
const VInterval& FindRichNorm(int64_t degree, const VSpeeds& speeds, double length);
// With the instruction ("ЦП-617" or not) already read by the caller.
const VInterval& FindRichNorm(int64_t degree, const VSpeeds& speeds, double length,
                              bool instruction617);
// Gauge taper: values in the interval are oversteps.
const VInterval& FindOtvodWidthNorm(const VSpeeds& speeds);
const VInterval& FindPassportLevelNorm(const VSpeeds& speeds);

// Rail wear norm in mm; NORM_MAX (no limit) when no row holds the place.
double FindWearNorm(const VSpeeds& speeds, double radius);
// Tap norm of a category at a speed: the last row whose column speed is at
// least the speed; 0 above the table or for an unset speed.
double FindTapNorm(VTrainCategory category, int32_t speed);

// Speed to which a value restricts traffic: the first row whose threshold is
// strictly below the value; -1 when none is (or for a NaN).
int32_t FindLimitNorm(double distortion);
int32_t FindLevelLimitNorm(double level);
int32_t FindPitLimitNorm(double pit);
// Alignment over bases longer than 20 m.
int32_t FindRichLimitNorm(double rich);
// Alignment over bases up to 20 m.
int32_t FindRichShortLimitNorm(double rich);

// Unbalanced acceleration of a category in a curve of the radius. Category 6
// above 400 m answers from LST_ANP_NORMA (read at each call): that value, it
// minus 0.03, it plus 0.2. Without a row: 0.7, 0.65 and 0.9.
double FindAnpNorm(VTrainCategory category, double radius);
double FindAnpCloseToUnsafeNorm(VTrainCategory category, double radius);
double FindAnpHorizontalNorm(VTrainCategory category, double radius);
// Rate of change of unbalanced acceleration: 0.9 for category 8, else 0.6.
double GetPsiNorm(VTrainCategory category);
// Rail-gap norm in mm by the highest speed: 25 above 100, 27 above 60, 31
// above 25, else 36 (also without a speed).
double GetZazorNorm(const VSpeeds& speeds);

// The highest speed over categories 0 to 13; -1 when none is held or one of
// them is unset.
int32_t GetNormMaxSpeed(const VSpeeds& speeds);
