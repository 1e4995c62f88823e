// Plan elements of a ride (straights, curves, transitions), the ideal plan
// built from them, the measured plan, the slopes of the profile and the
// straight sections. These lists are computed from the curves; the
// computations arrive with the plan and profile calculations, and until then
// every Build and Load answers false and leaves the member not loaded.
#pragma once

#include "calclib/dataset/index_list.h"

#include <cstdint>

class VDataSet;

struct VPlanElement
{
    uint64_t first = 0;
    uint64_t last = 0;
    double absFirst = 0;
    double absLast = 0;
    int32_t kind = 0;
    float angle = 0;
    float radius = 0;
};

class VPlanElemList : public VIndexList<VPlanElement>
{
public:
    // Not built yet: false, unless the list is already loaded.
    bool Build(VDataSet& dataSet, bool model, int32_t reserved, bool splitAtLineMarks);
};

struct VSlope
{
    double absFirst = 0;
    double absLast = 0;
    double heightFirst = 0;
    double heightLast = 0;
    double slope = 0;
    int32_t kind = 0;
};

class VSlopeList : public VIndexList<VSlope>
{
public:
    bool Load(VDataSet& dataSet);
};

// A straight section of the plan.
struct VLineSection
{
    uint32_t first = 0;
    uint32_t last = 0;
    float value = 0;
};

class VLineList : public VIndexList<VLineSection>
{
public:
    bool Load(VDataSet& dataSet);
};

// The measured plan and the ideal plans: per-frame values once computed.
class VPlan : public VParameter
{
public:
    bool Load(VDataSet& dataSet);
    // Back to the not-loaded state.
    void Clear() { Unload(); }
};

class VIdealPlan : public VPlan
{
public:
    explicit VIdealPlan(bool model) : model(model) {}
    bool IsModel() const { return model; }
    // From the whole-straights plan-element list.
    bool LoadWhole(VDataSet& dataSet);

private:
    bool model;
};

class VIdealPlanReal : public VIdealPlan
{
public:
    VIdealPlanReal() : VIdealPlan(false) {}
};

class VIdealPlanModel : public VIdealPlan
{
public:
    VIdealPlanModel() : VIdealPlan(true) {}
};
