// Building blocks of the keyed form of the a-priori records.
//
// A record stores each value under MakeRecordKey(prefix, index, name) in a
// key tree: floating-point fields as doubles (32-bit ones widened exactly),
// integer fields as 64-bit integers (signed ones sign-extended, the unsigned
// uid zero-extended), flags as the integers 0 and 1, texts, speed sets and
// times as they are. Reading takes the default of the kind for an absent key
// or a key of another kind (no conversion) and cuts integers to their field.
//
// A sub-list stores its length under its name and ".recCount", and each
// element under the prefix MakeRecordKey(prefix, index, name) with its
// position as index.
#pragma once

#include "calclib/options/multi_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aprkeys
{

// True when count entries can have come from a writer: every entry stores at
// least one key of its own under prefix (the list's, or the record's that
// holds it, with a closing "."), so a count above the keys under prefix is
// damaged. Bounding by the keys under a prefix, not those of the whole tree,
// keeps nested lists from multiplying one tree's keys into a product of
// records. Counts of 0 and below fit. Costs at most count steps.
inline bool CountFits(const VMultiData& data, const std::wstring& prefix, int64_t count)
{
    if (count <= 0)
        return true;
    if (uint64_t(count) > data.GetCount())
        return false;
    const VMultiData::Map& entries = data.GetEntries();
    int64_t found = 0;
    for (auto it = entries.lower_bound(prefix);
         found < count && it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        ++found;
    return found >= count;
}

class Writer
{
public:
    Writer(VMultiData& data, const std::wstring& prefix, uint64_t index)
        : data(data), prefix(prefix), index(index)
    {
    }

    std::wstring Key(const wchar_t* name) const { return MakeRecordKey(prefix, index, name); }

    void Double(const wchar_t* name, double value) { data.SetDouble(Key(name), value); }
    void Int(const wchar_t* name, int64_t value) { data.SetInt(Key(name), value); }
    void Bool(const wchar_t* name, bool value) { data.SetBool(Key(name), value); }
    void Text(const wchar_t* name, const std::wstring& value) { data.SetString(Key(name), value); }
    void Speeds(const wchar_t* name, const VSpeeds& value) { data.SetSpeeds(Key(name), value); }
    void Time(const wchar_t* name, const VDateTime& value) { data.SetTime(Key(name), value); }

    // The elements' own answers are not looked at.
    template <class E> void List(const wchar_t* name, const std::vector<E>& list)
    {
        data.SetInt(Key(name) + L".recCount", int64_t(list.size()));
        const std::wstring elementPrefix = Key(name);
        for (size_t i = 0; i < list.size(); ++i)
            list[i].WriteKeys(data, elementPrefix, i);
    }

private:
    VMultiData& data;
    const std::wstring& prefix;
    uint64_t index;
};

class Reader
{
public:
    Reader(const VMultiData& data, const std::wstring& prefix, uint64_t index)
        : data(data), prefix(prefix), index(index)
    {
    }

    std::wstring Key(const wchar_t* name) const { return MakeRecordKey(prefix, index, name); }

    void Double(const wchar_t* name, double& value) const
    {
        value = data.GetDouble(Key(name), 0.0);
    }
    void Float(const wchar_t* name, float& value) const
    {
        value = float(data.GetDouble(Key(name), 0.0));
    }
    void Int64(const wchar_t* name, int64_t& value) const { value = data.GetInt(Key(name), 0); }
    // The low 32 bits of the stored integer.
    void Int32(const wchar_t* name, int32_t& value) const
    {
        value = int32_t(uint32_t(uint64_t(data.GetInt(Key(name), 0))));
    }
    void UInt32(const wchar_t* name, uint32_t& value) const
    {
        value = uint32_t(uint64_t(data.GetInt(Key(name), 0)));
    }
    void Bool(const wchar_t* name, bool& value) const { value = data.GetBool(Key(name), false); }
    void Text(const wchar_t* name, std::wstring& value,
              const std::wstring& def = std::wstring()) const
    {
        value = data.GetString(Key(name), def);
    }
    void Speeds(const wchar_t* name, VSpeeds& value) const { value = data.GetSpeeds(Key(name)); }
    void Time(const wchar_t* name, VDateTime& value) const { value = data.GetTime(Key(name)); }

    // Replaces the list by count default elements, each reading its keys.
    // A count of 0 or below gives an empty list. A count above the keys of
    // this record cannot have come from a writer (every element needs keys of
    // its own): false, with the list untouched and nothing allocated for it.
    template <class E> bool List(const wchar_t* name, std::vector<E>& list) const
    {
        const std::wstring elementPrefix = Key(name);
        const int64_t count = data.GetInt(elementPrefix + L".recCount", 0);
        if (!CountFits(data, MakeRecordKey(prefix, index, L"") + L".", count))
            return false;
        list.clear();
        if (count <= 0)
            return true;
        list.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i)
        {
            list.emplace_back();
            list.back().ReadKeys(data, elementPrefix, uint64_t(i));
        }
        return true;
    }

private:
    const VMultiData& data;
    const std::wstring& prefix;
    uint64_t index;
};

} // namespace aprkeys
