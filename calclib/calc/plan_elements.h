// Plan elements of a ride (straights, curves, transitions, side ways), the
// slopes of the profile and the straight sections.
#pragma once

#include "baselib/interval.h"
#include "baselib/way_coord.h"
#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <string>

class VAbsCoordData;
class VAprinfo;
class VCurveList;
class VDataSet;
class VLineMarkList;
class VSidewayList;

// One element of the plan. The end frame belongs to the element: consecutive
// elements share their boundary frame.
struct VPlanElement
{
    int32_t kind = 0;
    // Way coordinates of the start and end frames.
    VWaySection wayRange;
    // Coordinates of the start and end frames.
    double absFirst = 0;
    double absLast = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    // Position of the source curve in the curve list; -1 for other kinds.
    int64_t curve = -1;
};

// Element kinds.
enum : int32_t
{
    PLAN_ELEMENT_STRAIGHT = 0,
    PLAN_ELEMENT_INCOMPLETE_STRAIGHT = 1,
    PLAN_ELEMENT_COMPOUND_STRAIGHT = 2,
    PLAN_ELEMENT_CURVE = 3,
    PLAN_ELEMENT_INCOMPLETE_CURVE = 4,
    PLAN_ELEMENT_SIDEWAY = 5,
    PLAN_ELEMENT_CIRCULAR = 6,
    PLAN_ELEMENT_TRANSITION = 7,
};

// "прямая", "кривая", ...; "неизвестный тип" for other codes.
std::wstring GetPlanElementKindName(int32_t kind);

// The elements of a ride from its first to its last frame without gaps, in
// ascending order of start frame (ties by end frame): curves whole or split
// into transitions and circular parts, side ways of types 1 and 2, and the
// straights between them, whole or split at the straight marks.
//
// A failed build leaves the list not loaded with the reason in the status,
// and keeps the elements added before the failure; the next Build starts
// over. Nothing is thrown.
class VPlanElemList : public VIndexList<VPlanElement>
{
public:
    // Loads the coordinates, side ways, curves (model: the model curves) and
    // straight marks of the data set, then BuildFrom. Built already: true.
    bool Build(VDataSet& dataSet, bool model, bool splitCurves, bool splitStraights);
    // The build on explicit inputs; the way-coordinate range is not used.
    bool BuildFrom(const VWaySection& wayRange, const VCurveList& curves,
                   const VLineMarkList& lineMarks, const VSidewayList& sideways,
                   const VAprinfo& aprinfo, const VAbsCoordData& absCoord, bool splitCurves,
                   bool splitStraights);
    // Appends the straights over the frames [first, last]; nothing when last
    // < first. split cuts them at the straight marks strictly inside;
    // otherwise a range holding marks is one compound straight.
    void AddStraights(uint64_t first, uint64_t last, bool split, const VLineMarkList& lineMarks,
                      const VAprinfo& aprinfo, const VAbsCoordData& absCoord);

    // The first element whose closed coordinate range holds x is a curve
    // (kinds 3, 6, 7) or a side element (kinds 4, 5).
    bool IsOnCurve(double x) const;
    bool IsOnSideElement(double x) const;
    // Some element whose closed coordinate range meets the interval is a
    // curve, or a side element.
    bool IntersectsCurve(const VInterval& interval) const;
    bool IntersectsSideElement(const VInterval& interval) const;

    // Frees the elements and the status text.
    void Clear();

private:
    VPlanElement MakeElement(int32_t kind, uint64_t first, uint64_t last, int64_t curve,
                             const VAprinfo& aprinfo, const VAbsCoordData& absCoord) const;
    // With the way coordinates of the end frames known.
    VPlanElement MakeElement(int32_t kind, uint64_t first, uint64_t last, int64_t curve,
                             VWayCoord wayFirst, VWayCoord wayLast,
                             const VAbsCoordData& absCoord) const;
    void AddStraights(uint64_t first, uint64_t last, bool split, const VLineMarkList& lineMarks,
                      const VAprinfo& aprinfo, const VAbsCoordData& absCoord,
                      VWayCoord wayFirst, VWayCoord wayLast);
    bool Fail(const std::wstring& reason);
};

// A straight slope or a vertical curve of the profile between two frames:
// its ends (coordinate m, height cm) and, for a curve, the circle's centre
// (cy in cm) and the tangent length T (m).
struct VSlope
{
    uint64_t first = 0;
    uint64_t last = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool isCurve = false;
    double cx = 0;
    double cy = 0;
    double T = 0;

    // The height (cm) at x on the slope's line or circle.
    double ValueAt(double x) const;
};

class VParameter;
class VProfileMarkList;

// One of the five slope lists of the profile (calclib/calc/profile_slopes.cpp):
// 104 between neighbouring profile marks, 105 over the kms, 106 over the
// pickets, 107 over picket parts of 50 m, 108 between the marks reduced to
// the vertical curves and the chords between them.
class VSlopeList : public VIndexList<VSlope>
{
public:
    explicit VSlopeList(int32_t type) : type(type) {}
    int32_t GetType() const { return type; }
    bool Load(VDataSet& dataSet);
    // False with "Необходимый параметр не загружен" when the profile or the
    // coordinates are not loaded; a list that gets no slope stays unloaded.
    bool Build(const VParameter& profile, const VProfileMarkList& marks,
               const VAbsCoordData& coord, const VAprinfo& aprinfo);
    // The height (cm) at x; 0 outside the list or when not loaded. A
    // coordinate shared by two neighbours takes the later one.
    double GetValue(double x) const;

private:
    void AddBetweenFrames(const VParameter& profile, const VAbsCoordData& coord, uint64_t a,
                          uint64_t b);
    int32_t type;
    // The slope of the last lookup, tried first: lookups run along the frames.
    mutable int64_t lastFound = -1;
};

// A piece of a straight section of the plan: its first and last frames and
// its number within the section (0 for the first piece, or for a section
// no mark divides).
struct VLineSection
{
    uint32_t first = 0;
    uint32_t last = 0;
    float value = 0;
};

// The straights of the plan, cut at the line marks. Load takes the model
// curves, the marks, the side tracks and the a-priori information of the
// data set (loaded before); Build fails with "Необходимый параметр не
// загружен" without the a-priori information or the coordinates, and with
// the plan elements' status when they cannot be built.
class VLineList : public VIndexList<VLineSection>
{
public:
    bool Load(VDataSet& dataSet);
    bool Build(const VCurveList& curves, const VLineMarkList& lineMarks,
               const VSidewayList& sideways, const VAprinfo& aprinfo,
               const VAbsCoordData& absCoord);
};
