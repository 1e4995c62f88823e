// The switches of a ride's situation: the a-priori switch record with the
// positions at which the ride's switch detector found its points, and what a
// switch answers from them (its correction, corrected coordinates, direction,
// branch side and the intervals that the situation's switch queries test).
//
// The records are read and changed only on the ride thread that owns the
// situation. The cross-mark groups are built once, on first use.
#pragma once

#include "baselib/interval.h"
#include "calclib/aprinfo/switch_record.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// A switch point found by the ride's switch detector.
struct VSwitchCorrection
{
    // 1 the switch centre o, 2 the frog x, any other value the start base.
    int32_t point = 0;
    // Absolute coordinate at which the ride found that point.
    double coord = 0.0;
    // Branch side as the detector saw it (-1 left, 1 right).
    int32_t foundSide = 0;
    // The detector's own reference; carried, never read here.
    const void* source = nullptr;
};

// Whole-text membership of a cross mark in the groups that change how a
// switch is treated.
bool IsDoubleCrossoverMark(const std::wstring& crossMark);    // "Дв.перекр."
bool IsMainTrackCrossoverMark(const std::wstring& crossMark); // "Гл.пер.2/6", "2/9", "2/11"
bool IsShortFrogMark(const std::wstring& crossMark);          // "1/18п", "1/11п", "1/22п"
bool Is1to22Mark(const std::wstring& crossMark);              // "1/22", "1/22п"

class VSituationSwitch : public VAprinfoSwitchRecord
{
public:
    // In the order received.
    std::deque<VSwitchCorrection> corrections;

    VSituationSwitch() = default;
    explicit VSituationSwitch(const VAprinfoSwitchRecord& record) : VAprinfoSwitchRecord(record) {}

    // o (point 1), x (point 2) or base (any other), uncorrected.
    double GetOwnCoord(int32_t point) const;
    // Whole metres: the entry nearest to the own coordinate of its point
    // (the earlier on a tie), its coord minus that coordinate rounded half
    // up; 0 without entries.
    double GetCorrection() const;
    double GetCorrectedCoord(int32_t point) const { return GetOwnCoord(point) + GetCorrection(); }
    double GetCorrectedFront() const { return frontEnd + GetCorrection(); }
    double GetCorrectedRear() const { return rearEnd + GetCorrection(); }
    // Among the entries for the point, the one nearest to its own
    // coordinate (the earlier on a tie).
    std::optional<VSwitchCorrection> FindCorrection(int32_t point) const;
    // dir, or for dir 0 (with SWITCH_SIDE_CORRECTION "Да") from the found
    // frog and centre: -1 when the frog was found beyond the centre, else 1.
    int32_t GetDirection() const;
    // side, or for side 0 (with SWITCH_SIDE_CORRECTION not "Нет" and a
    // direction) the side on which the frog was found, seen from the
    // direction. Crossovers keep side.
    int32_t GetSide() const;
    // GetSide is 0, or GetSide * GetDirection = -s.
    bool IsOnSide(int32_t s) const;
    // Closed: the corrected front to rear with a direction, else base to
    // end uncorrected; ordered.
    VInterval GetInterval() const;
    // As GetInterval without a direction; with one the rear end moves 10 m
    // further from the front.
    VInterval GetSearchInterval() const;
    // The corrected front to the corrected centre, ordered.
    VInterval GetPointsInterval() const;
    // The corrected front joint and the corrected rear joint.
    double GetPointJ() const { return GetCorrectedFront(); }
    double GetPointT() const { return GetCorrectedRear(); }
    // The corrected front to the corrected frog, ordered.
    VInterval GetMarkSpan() const;
    bool IsShortFrogMark() const { return ::IsShortFrogMark(cross_mark); }
};

// An entry of the switch-point marks.
struct VSwitchPointMark
{
    double coord = 0.0;
};

struct VSituationSwitchList
{
    // In the order of the a-priori switch list, ascending by coordinate.
    std::vector<VSituationSwitch> items;
    // Nothing in the system adds to it; kept for the queries that read it.
    std::deque<VSwitchPointMark> switchPointMarks;
};
