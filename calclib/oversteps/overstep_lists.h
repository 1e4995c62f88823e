// The overstep collections of a ride's data set: each holds a queue of
// overstep records under shared ownership with a loaded flag and a status
// text, and, for the one-sided kinds, a side (-1 left, +1 right) and a base
// in tenths of a metre (impulse irregularities). The records and the
// searches that fill the collections arrive with the overstep records; until
// then every search, reader and writer answers false and leaves the
// collection not loaded.
#pragma once

#include "o5flib/status_texts.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class VBasicOverstep;
class VDataSet;
using VBasicOverstepPtr = std::shared_ptr<VBasicOverstep>;

class VOverstepList
{
public:
    VOverstepList() = default;
    VOverstepList(int32_t side, int32_t base) : side(side), base(base) {}

    bool IsLoaded() const { return loaded; }
    void SetLoaded(bool value) { loaded = value; }
    const std::wstring& GetStatus() const { return status; }
    void SetStatus(const std::wstring& text) { status = text; }
    int32_t GetSide() const { return side; }
    int32_t GetBase() const { return base; }

    uint64_t GetCount() const { return records.size(); }
    std::deque<VBasicOverstepPtr>& GetRecords() { return records; }
    const std::deque<VBasicOverstepPtr>& GetRecords() const { return records; }
    // Records gone, not loaded.
    void Unload();

    // The search, reader and writer of the kind: not available yet.
    bool Load(VDataSet& dataSet);
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frameCount);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);

private:
    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
    int32_t side = 0;
    int32_t base = 0;
    std::deque<VBasicOverstepPtr> records;
};

// The gauge-difference oversteps carry a 16-bit value and a text.
class VDiffWidthOverstepList : public VOverstepList
{
public:
    uint16_t value = 0;
    std::wstring text;
};

// Oversteps and results of the rail, sleeper, creep and switch calculations.
class VRailMovementList : public VOverstepList
{
public:
    bool flag = false;
};
