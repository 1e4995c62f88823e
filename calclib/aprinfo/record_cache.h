// VRecordCache: a lookup by coordinate over a fixed array of a-priori records
// that remembers its last hit, so that consecutive frames in the same km,
// division or speed section cost one range test.
//
// A search answers the first record in the array's order whose range accepts
// x: [base, end) for the half-open form, [base, end] for the closed one.
// The last hit is tried first and kept while it accepts x; a miss searches
// again and an unsuccessful search forgets the last hit. Where the records
// are ordered (bases and ends never falling) the search halves the array to
// the first record that can accept x and steps forward from there, which
// gives the same answer as a scan from the first record without its cost
// for a ride beyond the records; other arrays are scanned from the first.
//
// Any thread may search: the lock serialises the test of the last hit, the
// search and the storing of the new hit. The records never change after
// construction (a cache is replaced whole by assignment, which a caller does
// only while no search runs), so the record that a search answers may be
// read after the lock is released, and copies share them rather than copy
// them: a copy costs its own lock and last hit only.
#pragma once

#include "calclib/aprinfo/parameter.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class T> class VRecordCache
{
public:
    VRecordCache() = default;
    explicit VRecordCache(std::vector<T> items)
        : records(std::make_shared<const std::vector<T>>(std::move(items))), ordered(IsOrdered())
    {
    }
    // Shares the records; the copy has its own lock and no last hit.
    VRecordCache(const VRecordCache& other) : records(other.records), ordered(other.ordered) {}
    VRecordCache& operator=(const VRecordCache& other)
    {
        if (this != &other)
        {
            std::lock_guard<std::mutex> guard(lock);
            records = other.records;
            ordered = other.ordered;
            lastHit = BAD_INDEX;
            emptyRecord = T();
        }
        return *this;
    }

    // The position of the record accepting x, or BAD_INDEX.
    size_t FindIndex(double x, bool closedEnd) const
    {
        std::lock_guard<std::mutex> guard(lock);
        if (lastHit != BAD_INDEX && Accepts((*records)[lastHit], x, closedEnd))
            return lastHit;
        lastHit = Search(x, closedEnd);
        return lastHit;
    }
    // The record accepting x, or the default-constructed empty record.
    const T& Find(double x, bool closedEnd) const
    {
        size_t i = FindIndex(x, closedEnd);
        return i == BAD_INDEX ? emptyRecord : (*records)[i];
    }

    const std::vector<T>& GetRecords() const { return *records; }
    size_t GetCount() const { return records->size(); }
    // The last hit as it stands, for the tests of the cache's behaviour.
    size_t GetLastHit() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lastHit;
    }

private:
    static bool Accepts(const T& r, double x, bool closedEnd)
    {
        return r.base <= x && (closedEnd ? x <= r.end : x < r.end);
    }

    bool IsOrdered() const
    {
        const std::vector<T>& r = *records;
        for (size_t i = 1; i < r.size(); ++i)
            if (r[i].base < r[i - 1].base || r[i].end < r[i - 1].end)
                return false;
        return true;
    }

    size_t Search(double x, bool closedEnd) const
    {
        if (std::isnan(x))
            return BAD_INDEX;
        size_t first = 0;
        if (ordered)
        {
            // Every record before the first one whose end can still accept
            // x ends too early; no record after one beginning beyond x can
            // accept it.
            size_t lo = 0;
            size_t hi = records->size();
            while (lo < hi)
            {
                size_t mid = lo + (hi - lo) / 2;
                bool tooEarly = closedEnd ? (*records)[mid].end < x : (*records)[mid].end <= x;
                if (tooEarly)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            first = lo;
        }
        for (size_t i = first; i < records->size(); ++i)
        {
            if (Accepts((*records)[i], x, closedEnd))
                return i;
            if (ordered && (*records)[i].base > x)
                break;
        }
        return BAD_INDEX;
    }

    // Never null.
    std::shared_ptr<const std::vector<T>> records = std::make_shared<const std::vector<T>>();
    bool ordered = true;
    // Guards lastHit; taken by every search, from any thread.
    mutable std::mutex lock;
    mutable size_t lastHit = BAD_INDEX;
    T emptyRecord;
};
