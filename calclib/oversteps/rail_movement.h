// Rail movement (creep) of continuous welded rail at the beacon marks of both
// rails: the marks of the left and the right rail paired into one list of
// records in coordinate order.
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "o5flib/status_texts.h"

#include <cstdint>
#include <deque>
#include <string>

// One beacon mark as the pairing sees it.
struct VRailMovementMark
{
    double coord = 0;
    float value = 0;
    uint8_t flag = 0;
};

struct VRailMovementRecord
{
    VRailMovementMark left;
    bool hasLeft = false;
    VRailMovementMark right;
    bool hasRight = false;
    // The passport radius at the record's coordinate.
    double radius = 50000;
    VWayCoord wayCoord;

    // The mean of the coordinates of the marks present; 0 when none.
    double GetMeanCoord() const;
};

class VDataSet;

class VRailMovementList
{
public:
    // True at once when computed. Without the coordinates, either beacon
    // list or the a-priori information: the status "Не загружены исходные
    // данные для расчёта" and the loaded flag as the answer. A mark whose
    // frame lies at or past the frame count: false with "Некорректная запись
    // в файле", nothing kept.
    //
    // Each left mark, in list order, takes the nearest right mark still
    // unpaired (the first of equal distances) when it is less than 5 m away;
    // the right marks left over get records of their own; the records are
    // then sorted by coordinate.
    bool Load(VDataSet& dataSet);

    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return status; }
    const std::deque<VRailMovementRecord>& GetRecords() const { return records; }
    void Unload();

private:
    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
    std::deque<VRailMovementRecord> records;
};
