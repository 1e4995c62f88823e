// The data-type registry: for every kind of data a ride's data set can hold
// (its data type code, 0 to 265) the upper-case key, the Russian display name,
// the unit and the block type under which the data are stored in the
// measurement file.
//
// The table is built once, on first use, and never changes afterwards, so any
// thread may look up without a lock. Every lookup that finds nothing answers
// from the entry of code 0 (empty key, "Неизвестный параметр", no unit, block
// type 0). Texts are returned by reference to the registry's own copies,
// valid for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct VDataTypeInfo
{
    // Block type in the measurement file; 0 when the data are not stored.
    int32_t blockType = 0;
    std::wstring key;
    std::wstring name;
    std::wstring unit;
};

using VDataTypeRegistry = std::map<int32_t, VDataTypeInfo>;

// Adds every entry to the map; a code already present keeps its entry.
void BuildDataTypeRegistry(VDataTypeRegistry& registry);

// The process-wide registry, built on first use.
const VDataTypeRegistry& GetDataTypeRegistry();

const std::wstring& GetDataTypeKey(int32_t code);
const std::wstring& GetDataTypeName(int32_t code);
const std::wstring& GetDataTypeUnit(int32_t code);
int32_t GetDataTypeBlockType(int32_t code);
// The smallest code stored under this block type; 0 when none is.
int32_t GetDataTypeByBlockType(int32_t blockType);
