// The words and codes of an overstep's type code: the short name that the
// operator reads in every list, tape and report, the modifier words, and the
// twelve-digit defect code under which the infrastructure system knows the
// kind of overstep (the incident export writes it).
//
// A type code holds the base type in its low 16 bits; bits 24, 25 and 26 are
// modifiers ("м ", "ис ", "гр ") that qualify the same base type. Bits 16-23
// and 27-31 are not used.
//
// The tables are constant, built on first use and read from any thread.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t OVERSTEP_MODIFIER_BRIDGE = 0x1000000;    // "м "
constexpr uint32_t OVERSTEP_MODIFIER_INSULATED = 0x2000000; // "ис "
constexpr uint32_t OVERSTEP_MODIFIER_FREIGHT60 = 0x4000000; // "гр "

// The low 16 bits of a type code.
constexpr uint16_t GetOverstepBaseType(uint32_t typeCode)
{
    return static_cast<uint16_t>(typeCode & 0xFFFFu);
}

// The short name of the code by exact lookup; a code the table does not list
// gets the name of its smallest code, the empty name of code 0.
const std::wstring& GetOverstepShortName(uint32_t typeCode);
// The words of the set modifier bits, in the order of the bits, each ending
// in a blank; empty without modifiers.
std::wstring GetOverstepModifierText(uint32_t typeCode);
// The export code by exact lookup; the empty text for a code without one.
// The code of type 101 begins with a blank, as the infrastructure system
// has always received it.
const std::wstring& GetOverstepExportCode(uint32_t typeCode);
// The smallest type code whose short name is the text; 0 when none is.
uint32_t GetOverstepTypeByShortName(const std::wstring& shortName);
