// Per-frame quantities that a ride's data set computes from its measured
// channels (course, profile, wear, plan offsets, unbalanced accelerations,
// ride-quality indicators and the like). Each is a float parameter of its
// own class so that the data set holds it by value and its computation can
// be added without changing the data set.
//
// The computations arrive with the calculations of the derived quantities;
// until then Load answers false and leaves the parameter not loaded with
// the status "Загрузка не производилась", so that a caller reports the type
// as not loaded. No value is ever invented.
#pragma once

#include "calclib/dataset/index_list.h"
#include "calclib/dataset/parameter.h"

#include <string>

class VDataSet;

class VDerivedParameter : public VParameter
{
public:
    // Not computed yet: false, the parameter left as it is; true for a
    // parameter already loaded.
    bool Load(VDataSet& dataSet);
};

// A derived parameter with a text of its own (the reason of the last run).
class VDerivedParameterWithText : public VDerivedParameter
{
public:
    std::wstring GetInfo() const override { return info; }

protected:
    std::wstring info;
};

#define V_DERIVED_PARAMETER(Name, Base)                                                            \
    class Name : public Base                                                                       \
    {                                                                                              \
    }

V_DERIVED_PARAMETER(VCurvFromKurs, VDerivedParameter);
V_DERIVED_PARAMETER(VProfile, VDerivedParameter);
V_DERIVED_PARAMETER(VDiffProfile, VDerivedParameter);
V_DERIVED_PARAMETER(VAproxProfile, VDerivedParameter);
V_DERIVED_PARAMETER(VJaggyProfile, VDerivedParameterWithText);
V_DERIVED_PARAMETER(VJaggyPlan, VDerivedParameterWithText);
V_DERIVED_PARAMETER(VClimbingSpeed, VDerivedParameter);
V_DERIVED_PARAMETER(VAccelerationHorizontal, VDerivedParameter);
V_DERIVED_PARAMETER(VAccelerationVertical, VDerivedParameter);
V_DERIVED_PARAMETER(VBallastDepthPercent, VDerivedParameter);
V_DERIVED_PARAMETER(VCurveSections, VDerivedParameter);
V_DERIVED_PARAMETER(VLevelWeight, VDerivedParameter);
V_DERIVED_PARAMETER(VWeightedLevel, VDerivedParameter);
V_DERIVED_PARAMETER(VTilt, VDerivedParameter);
V_DERIVED_PARAMETER(VSummaryAcceleration, VDerivedParameter);
V_DERIVED_PARAMETER(VIntegralAcceleration, VDerivedParameter);
V_DERIVED_PARAMETER(VComfortIndicatorDiscrete, VDerivedParameter);

#undef V_DERIVED_PARAMETER

// LEVEL_ZLINE: the level the track should have, from the marked curves'
// level marks and the straight-level norms (calclib/calc/level_zero_line.h).
class VZLine : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// LEVEL minus the level of the marked curves (DIFF_LEVEL) or of the model
// curves (DIFF_LEVEL_MODEL).
class VDiffLevel : public VDerivedParameter
{
public:
    explicit VDiffLevel(bool model) : model(model) {}
    bool IsModel() const { return model; }
    bool Load(VDataSet& dataSet);

private:
    bool model;
};

// The unbalanced acceleration of one train category and its rate of change.
class VAnpReal : public VDerivedParameter
{
public:
    // Not computed yet: false, the parameter left as it is.
    bool Load(VDataSet& dataSet, uint16_t category);
};
class VPsiReal : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet, uint16_t category);
};

// The model unbalanced acceleration of one train category: a list of
// records along the ride.
struct VAnpModelRecord
{
    double absFirst = 0;
    double absLast = 0;
    float value = 0;
};

class VAnpModel : public VIndexList<VAnpModelRecord>
{
public:
    bool Load(VDataSet& dataSet, uint16_t category);
    void Clear() { Unload(); }
};
