// The normative instructions by which oversteps are judged and kilometres
// rated, and VKmScore, the accumulator that turns the oversteps of one km
// into its score and its grade 5 to 2.
//
// Instruction index, name and stored code:
//   0 "Неизвестно" 0,  1 "ЦП-515" 1,  2 "ЦДИ-436/р" 2,  3 "ЦП-617" 3.
// Any other index is stored as 0, and any other stored code reads back as 0.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

constexpr int32_t INSTRUCTION_INDEX_UNKNOWN = 0;
constexpr int32_t INSTRUCTION_INDEX_515 = 1;
constexpr int32_t INSTRUCTION_INDEX_436P = 2;
constexpr int32_t INSTRUCTION_INDEX_617 = 3;

// The index of the value of the named detection option: "ЦП-515" 1,
// "ЦП-617" 3, "ЦДИ-436/р" 2, anything else 0. Raises the singleton's error
// while the detection options are not loaded, and the options' error for a
// name they do not hold.
int32_t GetInstructionIndex(const std::wstring& optionName = L"INSTRUCTION");
// "Неизвестно" for an index outside 1..3.
std::wstring GetInstructionName(int32_t index);
int32_t InstructionCodeFromIndex(int32_t index);
int32_t InstructionIndexFromCode(int32_t code);

// The largest score that still earns the grade (5, 4 or 3; any other grade
// counts as 5) under the instruction; highSpeed picks the stricter limits of
// "ЦДИ-436/р". 0 for an unknown instruction.
int32_t GetGradeLimit(int32_t instruction, int32_t grade, bool highSpeed);

class VKmScore
{
public:
    explicit VKmScore(int32_t instruction) : instruction(instruction) {}

    // Adds one overstep of the km. The score depends only on the set of
    // oversteps added, not on their order.
    void Add(const VBasicOverstep& overstep);
    // "ЦП-515" and "ЦП-617": 10, 40, 150 or 500; "ЦДИ-436/р": the penalty sum
    // times the coefficient, truncated; otherwise 0.
    int32_t GetScore() const;
    int32_t GetGrade() const;

    int32_t instruction;
    // Positive penalties of the oversteps other than base type 90.
    int32_t penaltySum = 0;
    double coefficient = 1.0;
    int32_t score = 10;
    uint64_t restrictedMainAmount = 0;
    uint64_t degree2Amount = 0;
    uint64_t degree3Amount = 0;
    uint64_t degree3WidthAmount = 0;
    uint64_t degree2PitRichAmount = 0;
    uint64_t restrictionCount = 0;
    int32_t maxPassengerSpeed = -1;

private:
    void UpdateScore();
};
