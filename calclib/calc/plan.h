// The plan of a ride (its trajectory in a local plane, integrated from the
// corrected course), the ideal plan (straights made straight, curves replaced
// by their marks, fitted to the plan at the element ends and smoothed at the
// junctions) and the plan offset (distance of the plan from the ideal plan,
// centimetres).
//
// Plan points are metres; x accumulates the sine and y the cosine of the
// course, so course 0 points along +y and the course turns towards +x.
//
// Missing inputs give false with "Необходимый параметр не загружен" (the plan
// takes over the data set's last error instead); nothing is thrown for
// missing data. A computed parameter answers true at once.
#pragma once

#include "baselib/points.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/dataset/template_parameter.h"

#include <cstdint>
#include <vector>

class VAbsCoordData;
class VCurveList;
class VDataSet;
class VLine;
class VPlanElemList;

// One point per frame.
class VPointSequence : public VParameterProto<point_t>
{
public:
    uint64_t GetCount() const override { return points.size(); }
    // std::out_of_range at or past the count.
    point_t& GetItem(uint64_t index) override;
    const point_t& GetItem(uint64_t index) const override;
    std::vector<point_t>& GetPoints() { return points; }
    const std::vector<point_t>& GetPoints() const { return points; }

    // No points, not loaded.
    void Unload();
    void Clear() { Unload(); }

protected:
    std::vector<point_t> points;
};

class VPlan : public VPointSequence
{
public:
    // From the corrected course (113) and the coordinates (4); frames outside
    // the course's non-zero span keep (0, 0).
    bool Load(VDataSet& dataSet);
    // The plan of the course over the coordinates.
    bool Build(VParameter& course, const VAbsCoordData& absCoord);

    // First and last frame whose point has both coordinates non-zero;
    // VParameter::NoFrame when none. Cached until the next Build.
    uint64_t GetFirstNonZero();
    uint64_t GetLastNonZero();

private:
    static constexpr uint64_t NotComputed = ~uint64_t(1);
    uint64_t firstNonZero = NotComputed;
    uint64_t lastNonZero = NotComputed;
};

class VIdealPlan : public VPointSequence
{
public:
    explicit VIdealPlan(bool model) : model(model) {}
    bool IsModel() const { return model; }

    // From the corrected course, the plan, the coordinates, the element list
    // (93, or 97 for the model) and the curves (22, or 23).
    bool Load(VDataSet& dataSet);
    // The same over the data set's second element list (straights whole).
    bool LoadWhole(VDataSet& dataSet);
    bool Build(const VParameter& course, const VPlan& plan, const VAbsCoordData& absCoord,
               const VPlanElemList& elements, const VCurveList& curves);

private:
    bool LoadFrom(VDataSet& dataSet, const VPlanElemList& elements);
    void FitToPlan(const VPlan& plan, uint64_t s, uint64_t e);
    void BuildCurve(const VParameter& course, const VAbsCoordData& absCoord,
                    const VCurveList& curves, int64_t number);
    void SmoothJunctions(const VPlanElemList& elements);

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

// Plan offset from the ideal plan of the real (92) or the model curves (95).
class VPlanOffset : public VDerivedParameter
{
public:
    explicit VPlanOffset(bool model) : model(model) {}
    bool IsModel() const { return model; }

    bool Load(VDataSet& dataSet);
    // Signed distance of each plan point from the ideal line through its two
    // neighbours, within the plan's non-zero span but its last frame.
    bool Build(VPlan& plan, const VIdealPlan& ideal);

private:
    bool model;
};

class VPlanOffsetReal : public VPlanOffset
{
public:
    VPlanOffsetReal() : VPlanOffset(false) {}
};

class VPlanOffsetModel : public VPlanOffset
{
public:
    VPlanOffsetModel() : VPlanOffset(true) {}
};

// (A x + B y + C) / sqrt(A² + B²).
double PointLineDistance(const point_t& point, const VLine& line);
