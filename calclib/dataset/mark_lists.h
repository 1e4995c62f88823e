// The mark and area lists of a ride that the curve and profile work edits
// (marks on straights, profile marks, control areas), the areas of the
// rail-profile irregularities.
#pragma once

#include "calclib/dataset/index_list.h"
#include "calclib/options/multi_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VAbsCoordData;
class VAprinfo;
class VDataBlock;
class VDataSet;

struct VLineMark
{
    uint64_t index = 0;
};

// The marks that divide straight sections (block 22,
// calclib/dataset/line_marks.cpp). Two stored layouts are read: version 2
// of 64-byte records (frame index, kind 3, zeros), the one written, and the
// older groups of way coordinates (a 44-byte head whose 32-bit count at
// offset 32 gives the 12-byte entries that follow; km and metres at bytes 4
// to 11 of an entry), mapped to frames through the km list. A record of
// another kind, a frame past the ride, or a group or count that runs past
// the block gives "Некорректная запись в файле" and an unloaded list (the
// marks read before stay). Any other layout loads empty.
class VLineMarkList : public VIndexList<VLineMark>
{
public:
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord,
                      const VAprinfo& storedAprinfo);
    bool Parse(const VDataBlock& block, const VAbsCoordData& absCoord,
               const VAprinfo& storedAprinfo);
    // False with "Загрузка не производилась" for a list never loaded; an
    // empty list removes the block.
    bool SaveToFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
    // The marks strictly between the two frames, in list order.
    std::vector<uint64_t> GetMarksInRange(uint64_t from, uint64_t to) const;
};

struct VProfileMark
{
    uint64_t index = 0;
    double absCoord = 0;
    double value = 0;
    bool isCurve = false;
};

// The operator's profile marks (block 17, calclib/dataset/profile_marks.cpp).
class VProfileMarkList : public VIndexList<VProfileMark>
{
public:
    // Reads the block: version 0 or 1 with 16-byte records (way coordinate,
    // height) mapped through the km list, or version 2 with 64-byte records
    // (frame, kind, height); any other form gives an empty loaded list. A
    // record of kind other than 1 or 2, or of a frame past the ride, gives
    // "Некорректная запись в файле" and an unloaded list.
    bool Parse(const VDataBlock& block, const VAbsCoordData& absCoord,
               const VAprinfo& storedAprinfo);
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord,
                      const VAprinfo& storedAprinfo);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
};

// A control area as block 157 stores it. Only stored and carried through:
// nothing here gives the fields a meaning.
struct VControlArea
{
    int32_t int1 = 0;
    double double1 = 0;
    int32_t int2 = 0;
    double double2 = 0;
    int32_t int3 = 0;
    // Not stored; loading sets it to 20.
    int32_t reserved = 20;
    int16_t short1 = 0;
    float float1 = 0;
    int16_t short2 = 0;
    float float2 = 0;
};

// Size of a stored control area: fields at 0, 4, 12, 16, 24, 28, 30, 34 and
// 36 (little-endian, unaligned), zeros from 40.
constexpr uint64_t CONTROL_AREA_RECORD_SIZE = 128;

class VControlAreaList : public VIndexList<VControlArea>
{
public:
    // True at once when loaded. The block's records in file order, and the
    // frame count given. False, with the block's status or "Некорректная
    // версия или размер записи" (records not 128 bytes, data not 128 times
    // the count), and the list empty and not loaded.
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frameCount);
    // Writes the records as the block (version 1), or removes the block for
    // an empty list. False with "Загрузка не производилась" for a list never
    // loaded and with "Не удалось записать блок в файл" for a failed write.
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);
};

// A rail joint reported by the under-car cameras: its tags and the frame
// it belongs to.
struct VZvRailgap
{
    VMultiData data;
    int64_t index = 0;
};

// The camera joints of a ride (block 300): one key tree holding "recCount"
// and, under each record's running number, its tags and "index".
//
// While the ".debug" flag CAMERA_JOINTS_DEBUG_HTML is set, every save also
// writes the tree as an HTML table to "rrl.html" in the program's debug
// folder; a page that cannot be written is logged and the save goes on.
class VZvRailgapList : public VIndexList<VZvRailgap>
{
public:
    // No records, not loaded, the counter 0, "Загрузка не производилась".
    void Clear();
    // The records of the tree. False, with "Некорректная версия или размер
    // записи" and the records unchanged, when "recCount" promises more
    // records than the tree holds keys.
    bool Fill(const VMultiData& tree);
    // False, with "Отсутствует блок данных в файле" (or the answer of Fill)
    // and the records unchanged, when block 300 is missing or unreadable.
    bool LoadFromFile(VDataSet& dataSet);
    // False with "Отсутствует блок данных в файле" when the block could not
    // be written. An empty list is saved with the record count 0.
    bool SaveToFile(VDataSet& dataSet);
    // Empty after a successful load or save.
    std::wstring GetStatusText() const { return text; }

private:
    uint64_t counter = 0;
    std::wstring text;
};
