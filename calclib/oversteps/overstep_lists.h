// The overstep collections of a ride's data set: each holds a queue of
// overstep records under shared ownership with a loaded flag and a status
// text, and, for the one-sided kinds, a side (-1 left, +1 right) and a base
// in tenths of a metre (impulse irregularities).
//
// The data set's stored list (its "ovrs3", block 210 of the measurement
// file) holds VOverstepAnalysis records (overstep_analysis.h) and keeps,
// beside them, the shown list: the records whose number_in_row is 0, in list
// order. A load starts from an empty list, drops the repeats of a hash the
// stored list marks as such and sorts by CompareStoredOverstepOrder. The
// searches that fill the computed lists arrive with their calculations;
// until then their Load answers false and leaves the list not loaded.
#pragma once

#include "o5flib/status_texts.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

class VBasicOverstep;
class VBaseDataFile;
class VDataSet;
class VMultiData;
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
    // Absolute-coordinate samples of the data set when the list was loaded.
    uint64_t GetFrameCount() const { return frameCount; }
    void SetFrameCount(uint64_t count) { frameCount = count; }

    uint64_t GetCount() const { return records.size(); }
    // Whoever changes the records calls RebuildShown afterwards.
    std::deque<VBasicOverstepPtr>& GetRecords() { return records; }
    const std::deque<VBasicOverstepPtr>& GetRecords() const { return records; }
    const std::deque<VBasicOverstepPtr>& GetShown() const { return shown; }
    // Records gone, not loaded.
    void Unload();

    // The search of a computed list: not available yet.
    bool Load(VDataSet& dataSet);
    // The compute-once frame of the computed lists: true at once when
    // loaded; otherwise the records cleared, computed, the shown list
    // rebuilt and the list marked loaded with an empty status.
    template <class Compute> bool LoadOnce(Compute compute)
    {
        if (loaded)
            return true;
        records.clear();
        compute();
        RebuildShown();
        loaded = true;
        status.clear();
        return true;
    }

    // The stored list of the data set's file (see Load and Save below).
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frameCount);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);
    // True at once when loaded. Reads the block of the type, a key tree or
    // fixed 2048-byte records; on failure the status says why, the list
    // stays empty and not loaded, and the block is not read further.
    bool Load(VBaseDataFile& file, int32_t blockType, uint64_t frameCount);
    // False while not loaded. An empty list removes the block of the type;
    // otherwise the key tree replaces it. A failed write leaves the list as
    // it was.
    bool Save(VBaseDataFile& file, int32_t blockType);
    // Replaces the records by those of the tree ("recCount" of them, bounded
    // by the tree's keys), drops repeats, sorts and marks the list loaded.
    bool LoadFromTree(const VMultiData& tree);
    // "recCount" and every record's keys; records of other kinds are
    // written in their stored form.
    void SaveToTree(VMultiData& tree) const;

    // Records with that hash; records of other kinds count with hash 0.
    uint64_t CountHash(uint64_t hash) const;
    void RebuildShown();
    // Appends a record (of any kind), keeps the shown list and marks the
    // list loaded.
    void Add(const VBasicOverstepPtr& record);

private:
    // Repeats, order and shown list of freshly read records.
    void TakeLoaded(std::deque<VBasicOverstepPtr>&& read);
    void CountIn(const VBasicOverstepPtr& record);

    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
    int32_t side = 0;
    int32_t base = 0;
    uint64_t frameCount = 0;
    std::deque<VBasicOverstepPtr> records;
    std::deque<VBasicOverstepPtr> shown;
    // Records per hash, kept with the shown list.
    std::unordered_map<uint64_t, uint64_t> hashCounts;
};
