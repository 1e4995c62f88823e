// Building blocks of the binary form of the a-priori records.
//
// A record writes its fields one after the other at a running offset into
// the data of a block, little-endian and without padding; texts, times,
// speed sets and sub-lists are tagged fields. Every write and read is bounded
// by the block's data length.
//
// Readers answer false on the first mismatch and leave a status in the block:
// "Неожиданный конец блока" when the data end inside a field, "Некорректная
// запись в файле" for a wrong signature, tag or count. The offset then stands
// where the read stopped; the record may be partly filled.
#pragma once

#include "baselib/date_time.h"
#include "calclib/aprinfo/speeds.h"
#include "o5flib/data_block.h"

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the binary form of the records is copied as little-endian values");

namespace aprio
{

// False, with the status of the code left in the block.
bool Fail(VDataBlock& block, VStatusCode code);

// A number of fixed width: copied as its bytes.
template <class T> bool Put(VDataBlock& block, uint64_t& offset, const T& value)
{
    static_assert(std::is_arithmetic_v<T>);
    return block.WriteBytes(&value, sizeof(T), offset);
}

template <class T> bool Get(VDataBlock& block, uint64_t& offset, T& value)
{
    static_assert(std::is_arithmetic_v<T>);
    T v;
    if (!block.ReadBytes(&v, sizeof(T), offset))
        return Fail(block, STATUS_UNEXPECTED_END);
    value = v;
    return true;
}

// The presence flag: one byte, 0 false, 1 true; any other byte reads true.
bool PutFlag(VDataBlock& block, uint64_t& offset, bool value);
bool GetFlag(VDataBlock& block, uint64_t& offset, bool& value);

// A text: tag, UTF-8 length and bytes; reading also takes the UTF-16 tag.
bool PutText(VDataBlock& block, uint64_t& offset, const std::wstring& text);
bool GetText(VDataBlock& block, uint64_t& offset, std::wstring& text);
uint64_t TextSize(const std::wstring& text);

// A time: tag and the eight 16-bit fields (20 bytes).
constexpr uint64_t TIME_SIZE = 20;
bool PutTime(VDataBlock& block, uint64_t& offset, const VDateTime& time);
bool GetTime(VDataBlock& block, uint64_t& offset, VDateTime& time);

// A speed set: tag, the word count 18 and the packed set (44 bytes).
constexpr uint64_t SPEEDS_SIZE = 44;
bool PutSpeeds(VDataBlock& block, uint64_t& offset, const VSpeeds& speeds);
bool GetSpeeds(VDataBlock& block, uint64_t& offset, VSpeeds& speeds);

// The head of a sub-list: the list tag and the element count.
constexpr uint64_t LIST_HEAD_SIZE = 8;
bool PutListHead(VDataBlock& block, uint64_t& offset, uint64_t count);
// Reads the head and checks that count elements of at least minElementSize
// bytes each can follow in the data, so that a crafted count cannot make
// the reader allocate or loop beyond the block.
bool GetListHead(VDataBlock& block, uint64_t& offset, uint64_t minElementSize, uint32_t& count);

template <class E> uint64_t ListSize(const std::vector<E>& list)
{
    uint64_t size = LIST_HEAD_SIZE;
    for (const E& e : list)
        size += e.GetSize();
    return size;
}

// Stops at the first element whose write fails.
template <class E> bool PutList(VDataBlock& block, uint64_t& offset, const std::vector<E>& list)
{
    if (!PutListHead(block, offset, list.size()))
        return false;
    for (const E& e : list)
        if (!e.Write(block, offset))
            return false;
    return true;
}

// Appends the stored elements to what the list holds. The smallest form of
// an element is that of a default one (the element classes have no texts).
template <class E> bool GetList(VDataBlock& block, uint64_t& offset, std::vector<E>& list)
{
    uint32_t count = 0;
    if (!GetListHead(block, offset, E().GetSize(), count))
        return false;
    list.reserve(list.size() + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        E e;
        if (!e.Read(block, offset))
            return false;
        list.push_back(std::move(e));
    }
    return true;
}

} // namespace aprio
