// The stored forms of a record list: its keyed form and its read from a
// sub-block of the binary a-priori block. Included by the sources that store
// or restore whole lists.
#pragma once

#include "baselib/log.h"
#include "calclib/aprinfo/parameter.h"
#include "calclib/aprinfo/record_keys.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <ios>
#include <string>

namespace aprkeys
{
// A list or map count read from a tree under key, whose entries lie under
// prefix (CountFits). False, with one warning, for a count that cannot fit:
// the caller reads no entries.
inline bool CheckCount(const VMultiData& data, const std::wstring& key,
                       const std::wstring& prefix, int64_t count)
{
    if (CountFits(data, prefix, count))
        return true;
    VLogMessage(2) << L"Число записей " << key << L" (" << count
                   << L") превышает число ключей списка; список не прочитан";
    return false;
}
} // namespace aprkeys

template <class T>
bool VAprinfoParameter<T>::WriteKeys(VMultiData& data, const std::wstring& name) const
{
    // A save a window of keys at a time makes the whole tree once for every
    // window: a list, or a record (all of whose keys begin with
    // "name.index."), outside the window is passed by unmade.
    const bool windowed = data.IsWindowed();
    if (windowed && !data.WantsKeysUnder(name + L"."))
        return true;
    data.SetInt(name + L".recCount", int64_t(records.size()));
    data.SetBool(name + L".isDefault", isDefault);
    for (size_t i = 0; i < records.size(); ++i)
        if (!windowed || data.WantsKeysUnder(MakeRecordKey(name, i, L"") + L'.'))
            records[i].WriteKeys(data, name, i);
    return true;
}

template <class T>
bool VAprinfoParameter<T>::ReadKeys(const VMultiData& data, const std::wstring& name)
{
    records.clear();
    const std::wstring countKey = name + L".recCount";
    const int64_t count = data.GetInt(countKey, 0);
    if (aprkeys::CheckCount(data, countKey, name + L".", count))
        for (int64_t i = 0; i < count; ++i)
        {
            T record;
            record.ReadKeys(data, name, uint64_t(i));
            Add(std::move(record));
        }
    // After the records: appending clears the flag.
    isDefault = data.GetBool(name + L".isDefault", false);
    return true;
}

template <class T>
bool VAprinfoParameter<T>::ReadBlock(uint32_t code, uint32_t count, uint32_t size,
                                     VDataBlock& block, uint64_t& offset, const T& prototype)
{
    const uint64_t start = offset;
    records.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        T record = prototype;
        if (!record.Read(block, offset))
        {
            VLogMessage(1) << L"Не удалось чтение записи номер " << i << L" блока данных типа "
                           << std::hex << code << std::dec << L" на позиции " << offset;
            return false;
        }
        Add(std::move(record));
    }
    const uint64_t consumed = offset - start;
    if (consumed != size)
    {
        VLogMessage(1) << L"Сбой при чтении параметра с кодом " << std::hex << code << std::dec
                       << L": размер данных " << consumed << L" против ожидаемых " << size;
        return false;
    }
    return true;
}
