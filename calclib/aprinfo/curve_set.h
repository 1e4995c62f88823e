// A curve set: the plan and level curves of a way as loaded, and the lines
// derived from them (passport zero lines of level, plan and alignment, the
// gauge-norm line and the reference rail thread). The container holds two,
// the factual curves and the passport curves, by value; copies are deep.
//
// Members are in the order of the set's keyed form.
#pragma once

#include "calclib/aprinfo/curves.h"
#include "calclib/aprinfo/parameter.h"
#include "calclib/aprinfo/section_records.h"

#include <string>
#include <vector>

class VAprinfo;

class VAprinfoCurveSet
{
public:
    VAprinfoParameter<VAprinfoPlanCurve> curvePlanList;
    VAprinfoParameter<VAprinfoLevelCurve> curveLevelList;
    VAprinfoParameter<VAprinfoZLRecord> zlLevelList;
    VAprinfoParameter<VAprinfoZLRecord> zlPlanList;
    VAprinfoParameter<VAprinfoZLRecord> zlRichList;
    VAprinfoParameter<VAprinfoWidthRecord> widthList;
    VAprinfoParameter<VAprinfoIndexRecord> threadList;
    // Where the curves came from, as the loader records it.
    std::wstring dataSource;

    // Empties the seven lists; dataSource and the isDefault flags stay.
    void Clear();

    // Keyed form under name: the seven lists in member order, then
    // name + ".dataSource" (aprinfo_keys.cpp).
    bool WriteKeys(VMultiData& data, const std::wstring& name) const;
    bool ReadKeys(const VMultiData& data, const std::wstring& name);

    // The checks of a loaded set over the section [a, b]. Each closes the
    // gaps of its curve list with no-curve records (also a zero-length one
    // between touching curves), reports overlapping curves (kept as they
    // are), sorts the list and rebuilds the derived lines of its kind. The
    // container supplies the norms of straight track and the way
    // coordinates of the messages. Answers the messages, the list's first.
    std::vector<std::wstring> CheckPlanOverlaps(double a, double b, const VAprinfo& aprinfo);
    std::vector<std::wstring> CheckLevelOverlaps(double a, double b, const VAprinfo& aprinfo);

    // The curve list alone completed over [a, b] as the checks complete it;
    // the derived lines stay. Answers the texts of overlapping neighbours.
    std::vector<std::wstring> FillPlanGaps(double a, double b);
    std::vector<std::wstring> FillLevelGaps(double a, double b);

    // Default filling of an empty plan or level curve list: the check over
    // [a, b], its messages dropped, the list and its zero lines marked
    // default.
    void FillPlanDefaults(double a, double b, const VAprinfo& aprinfo);
    void FillLevelDefaults(double a, double b, const VAprinfo& aprinfo);
    // One default gauge-norm record over [a, b] (1520 mm, radius 50000).
    void AddDefaultWidth(double a, double b);

    // The derived lines alone, from the curve lists as they are.
    std::vector<std::wstring> BuildLevelLine(double a, double b, const VAprinfo& aprinfo);
    std::vector<std::wstring> BuildPlanLines(double a, double b, const VAprinfo& aprinfo);
};

// Gauge elements of the given kind from gauge-norm records cut to one stretch
// of straight track: each norm held along its record, a linear change of 5 m
// per mm on each side of a boundary, norms too short for their transitions
// dropped.
std::vector<VAprinfoWidthRecord> ConvertGaugeNorms(const std::vector<VAprinfoIndexRecord>& norms,
                                                   int32_t zlType);
