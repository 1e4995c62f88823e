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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VDataBlock;
class VMultiData;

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

    // --- Stored forms (defined in aprinfo_parameter_keys.h)

    // Keyed form under name: name + ".recCount", name + ".isDefault" and
    // each record's keys under its index. Reading replaces the records; a
    // count above the number of keys in the tree reads none (warning).
    bool WriteKeys(VMultiData& data, const std::wstring& name) const;
    bool ReadKeys(const VMultiData& data, const std::wstring& name);
    // Replaces the records by count records of their binary form at offset,
    // which moves on by what was read; false (logged) when a record cannot
    // be read or the records take other than size bytes. Each record starts
    // as a copy of prototype; code only names the sub-block in the log.
    bool ReadBlock(uint32_t code, uint32_t count, uint32_t size, VDataBlock& block,
                   uint64_t& offset, const T& prototype = T());

    // --- Builders that give a loaded list its final shape over a section
    // [S, E]: sorted by range and, where they complete it, without gaps.

    // Ascending base, then end (not stable).
    void SortByRange() { std::sort(records.begin(), records.end()); }

    // Appends copies of the records in order (nothing for an empty vector).
    void AddRange(const std::vector<T>& more)
    {
        for (const T& r : more)
            Add(r);
    }

    // Closes gaps shorter than 2 m by moving the later record's base (also
    // every overlap), fills longer ones with copies of filler, and clamps the
    // first and the last record to S and E. An empty list stays empty.
    void FillGaps(double S, double E, const T& filler)
    {
        if (records.empty())
            return;
        SortByRange();
        const size_t n = records.size();
        std::vector<T> fillers;
        auto fill = [&](double a, double b)
        {
            T copy = filler;
            copy.base = a;
            copy.end = b;
            fillers.push_back(std::move(copy));
        };
        if (records[0].base - S < 2)
            records[0].base = S;
        else
            fill(S, records[0].base);
        for (size_t i = 1; i < n; ++i)
        {
            if (records[i].base - records[i - 1].end < 2)
                records[i].base = records[i - 1].end;
            else
                fill(records[i - 1].end, records[i].base);
        }
        if (E - records[n - 1].end < 2)
            records[n - 1].end = E;
        else
            fill(records[n - 1].end, E);
        for (T& f : fillers)
            Add(std::move(f));
        SortByRange();
    }

    // Joins the records end to end from S to E: every later base moves to
    // the earlier end. isDefault is kept.
    void MakeContinuous(double S, double E)
    {
        if (records.empty())
            return;
        SortByRange();
        records[0].base = S;
        for (size_t i = 1; i < records.size(); ++i)
            records[i].base = records[i - 1].end;
        records.back().end = E;
    }

    // The speed list's completion: gaps over 2 m are listed in text (with a
    // container to name their way coordinates, as " km:m-km:m" pieces), gaps
    // up to 100 m are closed by stretching the earlier record (the first one
    // back to S), longer ones get a record without speeds. Overlaps stay.
    // The list is sorted by range first: the database gives no order. False
    // with " список пуст" for an empty list.
    template <class Container>
    bool FillSpeedGaps(double S, double E, const Container* container, std::wstring& text)
    {
        text.clear();
        if (records.empty())
        {
            text = L" список пуст";
            return false;
        }
        SortByRange();
        std::vector<T> fillers;
        auto gap = [&](double a, double b, double& stretch, double to)
        {
            double g = b - a;
            if (g > 2 && container)
                text += L" " + WayCoordToShortString(container->GetRealCoord(a)) + L"-" +
                        WayCoordToShortString(container->GetRealCoord(b));
            if (g > 100)
            {
                T filler;
                filler.base = a;
                filler.end = b;
                fillers.push_back(std::move(filler));
            }
            else
                stretch = to;
        };
        if (S < records[0].base)
            gap(S, records[0].base, records[0].base, S);
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i - 1].end < records[i].base)
                gap(records[i - 1].end, records[i].base, records[i - 1].end, records[i].base);
        if (E > records.back().end)
            gap(records.back().end, E, records.back().end, E);
        if (!fillers.empty())
        {
            for (T& f : fillers)
                Add(std::move(f));
            SortByRange();
        }
        return true;
    }

    // Index-record lists of structures (value 1) and their protection zones
    // (value 2): replaces the list by a partition of [S, E] in ascending
    // order, each piece valued 1 where a structure overlaps it, else 2 where
    // a zone does, else 0, equal neighbours joined. One sweep over the
    // breakpoints. Over an empty or reversed section the list is left empty
    // for the default filling. isDefault is kept.
    void MergeZones(double S, double E)
    {
        if (!(S < E))
        {
            records.clear();
            return;
        }
        std::vector<double> points{S, E};
        for (const T& r : records)
        {
            if (S < r.base && r.base < E)
                points.push_back(r.base);
            if (S < r.end && r.end < E)
                points.push_back(r.end);
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        // Counts of structures and zones per interval, as differences.
        const size_t intervals = points.size() - 1;
        std::vector<int> structures(intervals + 1, 0), zones(intervals + 1, 0);
        for (const T& r : records)
        {
            double a = std::max(r.base, S), b = std::min(r.end, E);
            if (!(a < b) || (r.value != 1 && r.value != 2))
                continue;
            size_t from = std::lower_bound(points.begin(), points.end(), a) - points.begin();
            size_t to = std::lower_bound(points.begin(), points.end(), b) - points.begin();
            std::vector<int>& counts = r.value == 1 ? structures : zones;
            counts[from] += 1;
            counts[to] -= 1;
        }
        std::vector<T> merged;
        int inStructure = 0, inZone = 0;
        for (size_t i = 0; i < intervals; ++i)
        {
            inStructure += structures[i];
            inZone += zones[i];
            int value = inStructure > 0 ? 1 : inZone > 0 ? 2 : 0;
            if (!merged.empty() && merged.back().value == value)
            {
                merged.back().end = points[i + 1];
                continue;
            }
            T piece;
            piece.base = points[i];
            piece.end = points[i + 1];
            piece.value = value;
            merged.push_back(std::move(piece));
        }
        records = std::move(merged);
    }

private:
    std::vector<T> records;
};
