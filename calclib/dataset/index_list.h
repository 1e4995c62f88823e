// Index lists: the events of a ride at single frames (operator marks, rail
// gaps of the various sensors, rail creep and beacons, sleeper marks,
// magnetic gap marks, side ways), each a vector of small records in
// ascending frame order.
//
// Two stored forms: a block of 8-byte records (frame index as unsigned
// 32 bits, then a 32-bit payload), value type 10, channel 1, unpacked; and
// the keyed form, a key tree with "recCount" and per item the keys
// "<i>.index", "<i>.value" and "<i>.corrupt" (the gap lists add
// "kadrCount"). A reader tells them apart by the block's auxiliary value,
// which only the keyed form carries.
//
// A list loads once; a second load does nothing until the list is cleared.
// Saving an empty list of 8-byte records (or of creep values) removes its
// block, so a file never holds an empty block of these kinds.
#pragma once

#include "calclib/live/button_flags.h"
#include "calclib/options/multi_data.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/template_parameter.h"
#include "o5flib/base_data_file.h"

#include <cstdint>

class VAbsCoordData;
class VDataSet;
#include <stdexcept>
#include <vector>

template <class T> class VIndexList : public VParameterProto<T>
{
public:
    uint64_t GetCount() const override { return items.size(); }
    T& GetItem(uint64_t index) override
    {
        if (index >= items.size())
            throw std::out_of_range("invalid vector subscript");
        return items[index];
    }
    const T& GetItem(uint64_t index) const override
    {
        if (index >= items.size())
            throw std::out_of_range("invalid vector subscript");
        return items[index];
    }

    uint64_t GetFrameCount() const { return frameCount; }
    void SetFrameCount(uint64_t n) { frameCount = n; }
    std::vector<T>& GetItems() { return items; }
    const std::vector<T>& GetItems() const { return items; }
    void AddItem(const T& item) { items.push_back(item); }
    // Empty, not loaded, no frames.
    void Unload()
    {
        items.clear();
        frameCount = 0;
        this->loaded = false;
        this->SetStatus(STATUS_NOT_LOADED);
    }

protected:
    uint64_t frameCount = 0;
    std::vector<T> items;
};

struct VOpMark
{
    uint64_t index = 0;
    VButtonFlags flags;

    // From the raw button word of a received frame; true when a mark other
    // than flag 0 is set.
    bool SetFromRaw(uint16_t buttons, uint64_t frame);
};

struct VMagZazor
{
    uint64_t index = 0;
    bool first = false;
    bool second = false;
};

struct VSpalaMarker
{
    uint64_t index = 0;
    int32_t value = 0;
};

struct VUgon
{
    uint64_t index = 0;
    float value = 0;
    bool corrupt = false;

    void ReadKeys(const VMultiData& tree, uint64_t i);
    void WriteKeys(VMultiData& tree, uint64_t i) const;
};

struct VZazor
{
    uint64_t index = 0;
    // The gap, or the rail length for the rail-length lists.
    float value = 0;
    bool corrupt = false;

    // Throws std::runtime_error for a value below -1 (CheckZazorValue).
    void ReadKeys(const VMultiData& tree, uint64_t i);
    void WriteKeys(VMultiData& tree, uint64_t i) const;
};

struct VSideway
{
    uint64_t first = 0;
    uint64_t last = 0;
    int32_t kind = 0;
};

// Raises std::runtime_error for a gap value below -1.
void CheckZazorValue(double value);

// The lists stored as 8-byte records. Load keeps the stored order and drops
// records whose frame index is not below frames.
class VOpMarkList : public VIndexList<VOpMark>
{
public:
    bool Load(VBaseDataFile& file, int32_t type, uint64_t frames);
    bool Save(VBaseDataFile& file, int32_t type);
    // The number of the item at the frame, or -1.
    int64_t FindIndex(uint64_t frame) const;
};

class VMagZazorList : public VIndexList<VMagZazor>
{
public:
    bool Load(VBaseDataFile& file, int32_t type, uint64_t frames);
    bool Save(VBaseDataFile& file, int32_t type);
};

class VSpalaMarkerList : public VIndexList<VSpalaMarker>
{
public:
    bool Load(VBaseDataFile& file, int32_t type, uint64_t frames);
    bool Save(VBaseDataFile& file, int32_t type);
};

// Rail creep and beacon shifts.
class VUgonList : public VIndexList<VUgon>
{
public:
    // The keyed form (not filtered by frames) or the legacy 8-byte form
    // (value as float, filtered by frames).
    bool Load(VBaseDataFile& file, int32_t type, uint64_t frames);
    // The keyed form; an empty list removes the block instead.
    bool Save(VBaseDataFile& file, int32_t type);
    // The keyed tree of the items, "recCount" last.
    void WriteKeys(VMultiData& tree) const;
    // Items from a keyed tree; false, with nothing allocated, when
    // "recCount" promises more items than the tree holds keys.
    bool ReadKeys(const VMultiData& tree);
    // Load, then the items sorted by ascending frame.
    bool LoadFromBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames);
};

// Rail gaps and rail lengths.
class VZazorList : public VIndexList<VZazor>
{
public:
    // The keyed form, or an old per-frame gap parameter. A failed load
    // leaves the status as it was.
    bool Load(VBaseDataFile& file, int32_t type);
    bool Load(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr& channel);
    // Always the keyed form, also for an empty list; the status stays.
    bool Save(VBaseDataFile& file, int32_t type);

    // A new item wherever the per-frame value changes to a value >= 0;
    // corrupt from the channel's bit, else the parameter's own bit.
    bool FromParameter(const VParameter& p);
    bool FromParameter(const VParameter& p, const VParameterCorruptPtr& channel);

    // Records whose value is refused are skipped and logged at error level.
    // False, with the list untouched, when "recCount" promises more items
    // than the tree holds keys.
    bool ReadKeys(const VMultiData& tree);
    void WriteKeys(VMultiData& tree) const;

    int64_t FindIndex(uint64_t frame) const;
    // False at or beyond the count.
    bool IsCorrupt(uint64_t i) const { return i < items.size() && items[i].corrupt; }

private:
    bool LoadImpl(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr* channel);
    bool FromParameterImpl(const VParameter& p, const VParameterCorruptPtr* channel);
};

class VSidewayList : public VIndexList<VSideway>
{
public:
    // True when an item of kind 1 covers the frame (ends included).
    bool IsOnSideway(uint64_t frame) const;
    // Reads the list and sorts it by ascending first frame.
    bool LoadFromBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames);
    // Reads the block of 12-byte records (first and last frame as unsigned
    // 32 bits, kind as signed 32 bits); an item that is empty or reaches
    // past the frames is skipped. False, with the block's status or
    // "Некорректная версия или размер записи", when it cannot be read.
    bool ReadBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames);
    // Writes the items in that form (version 1), replacing the block; an
    // empty list removes the block.
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);
    // This list rebuilt from source, whose frames refer to sourceCoords:
    // an item whose ends do not both map to these coordinates is dropped.
    void CopyFrom(const VSidewayList& source, const VAbsCoordData& sourceCoords,
                  const VAbsCoordData& coords);
};
