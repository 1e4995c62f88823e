// The record list of the a-priori track information: the records of one
// class in the order they were added, plus the flag isDefault, and the
// lookups by absolute coordinate that every reader of track data uses.
//
// The list neither sorts, merges nor checks what it is given: Add appends
// anything. The coordinate lookups expect records ordered by base and end
// with ranges that do not overlap (the loader and the curve checks make them
// so); over other lists they still answer, without fault, but not
// necessarily the record one would pick by eye.
//
// A record covers x when base <= x < end, so at a boundary shared by two
// records the later one wins. A record overlaps [a, b] when base < b and
// end > a (touching is not overlapping); a label lies in [a, b] when
// a <= coord <= b.
#pragma once

#include "baselib/exception.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// "No index" as the lookups answer it.
inline constexpr size_t BAD_INDEX = static_cast<size_t>(-1);

template <class T> class VAprinfoParameter
{
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    // True while the list holds a default filling rather than loaded data.
    bool isDefault = false;

    // Appends a copy; nothing is refused. Clears isDefault.
    void Add(const T& record)
    {
        records.push_back(record);
        isDefault = false;
    }
    void Add(T&& record)
    {
        records.push_back(std::move(record));
        isDefault = false;
    }

    // The record at index; an index not below the count raises.
    T& GetItem(size_t index)
    {
        if (index >= records.size())
            V_THROW_SIMPLE(L"Выход за пределы массива", L"");
        return records[index];
    }
    const T& GetItem(size_t index) const
    {
        if (index >= records.size())
            V_THROW_SIMPLE(L"Выход за пределы массива", L"");
        return records[index];
    }

    // The last record; an empty list raises.
    T& GetLastItem()
    {
        if (records.empty())
            V_THROW_SIMPLE(L"Список пуст", L"");
        return records.back();
    }
    const T& GetLastItem() const
    {
        if (records.empty())
            V_THROW_SIMPLE(L"Список пуст", L"");
        return records.back();
    }

    size_t GetCount() const { return records.size(); }
    bool Empty() const { return records.empty(); }

    // Removes every record; isDefault keeps its value.
    void Clear() { records.clear(); }
    void Reserve(size_t count) { records.reserve(count); }

    // In-place access for the owners that sort or rebuild a list.
    iterator begin() { return records.begin(); }
    iterator end() { return records.end(); }
    const_iterator begin() const { return records.begin(); }
    const_iterator end() const { return records.end(); }

    // The index of the record that covers x, or BAD_INDEX.
    //
    // A binary search finds the first record whose end is not below x; from
    // there the scan steps forward to a record covering x and gives up at
    // the first record that begins after x (on a list ordered by base no
    // later record can cover x). A NaN finds nothing.
    size_t FindItem(double x) const
    {
        if (std::isnan(x))
            return BAD_INDEX;
        size_t lo = 0;
        size_t hi = records.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            if (records[mid].end < x)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (size_t i = lo; i < records.size(); ++i)
        {
            const T& r = records[i];
            if (r.base > x)
                break;
            if (x < r.end)
                return i;
        }
        return BAD_INDEX;
    }

    // Copies of the records overlapping [a, b] that satisfy pred, in list
    // order; with clip each copy is cut to [a, b].
    template <class Pred> VAprinfoParameter GetItems(double a, double b, Pred pred, bool clip) const
    {
        VAprinfoParameter result;
        for (const T& r : records)
        {
            if (!(r.base < b && r.end > a) || !pred(r))
                continue;
            result.records.push_back(r);
            if (clip)
            {
                T& copy = result.records.back();
                if (b < copy.end)
                    copy.end = b;
                if (a > copy.base)
                    copy.base = a;
            }
        }
        return result;
    }
    VAprinfoParameter GetItems(double a, double b, bool clip) const
    {
        return GetItems(
            a, b, [](const T&) { return true; }, clip);
    }

    // Copies of the labels with a <= coord <= b, in list order.
    VAprinfoParameter GetLabels(double a, double b) const
    {
        VAprinfoParameter result;
        for (const T& r : records)
            if (a <= r.coord && r.coord <= b)
                result.records.push_back(r);
        return result;
    }

private:
    std::vector<T> records;
};
