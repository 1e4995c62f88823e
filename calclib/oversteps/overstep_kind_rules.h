// Rules that several overstep kinds share: how many elementary deviations a
// record of the gauge, level or canting kinds counts for the km rating (a
// function of its length, degree and the instruction index of km_score.h;
// the kinds pass GetInstructionIndex() of the moment, the functions read no
// option), the fixed penalties, and the sums over a group's members.
#pragma once

#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>
#include <string>

// x to the nearest integer, halves away from zero; up(x): the smallest
// integer not below x. A figure that is not finite or below 0 counts 0: it
// has no count to convert to.
uint64_t NearCount(double x);
uint64_t UpCount(double x);

// Degree 4 counts 1. Otherwise a quarter of the length, rounded up under
// "ЦП-617" and to nearest under every other instruction.
uint64_t NarrowAmount(double length, uint64_t degree, int32_t instruction);
// Degree 4 counts 1; otherwise a quarter of the length to nearest.
uint64_t WidenAmount(double length, uint64_t degree);
// Degree 4 counts 1; otherwise length / 10 rounded up under "ЦП-617",
// length / 20 to nearest under "ЦДИ-436/р", length / 10 to nearest else.
uint64_t LevelAmount(double length, uint64_t degree, int32_t instruction);
// A quarter of the length to nearest, whatever the degree.
uint64_t CantingAmount(double length);

// The sum of GetAmount over the members (empty pointers add nothing).
double SumMemberAmounts(const std::deque<VBasicOverstepPtr>& members);
// "%0.0f" of that sum.
std::wstring MemberAmountText(const std::deque<VBasicOverstepPtr>& members);

// 0 when excluded; points while the record restricts the speed, else 0.
int32_t PenaltyWhenRestricted(const VBasicOverstep& overstep, int32_t points);
// 0 when excluded, else points.
int32_t PenaltyUnlessExcluded(const VBasicOverstep& overstep, int32_t points);
// The detection option is "Да"; read at each call (the singleton's error
// while the options are not loaded).
bool IsDetectOptionYes(const wchar_t* name);
