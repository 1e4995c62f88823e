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

class VAbsCoordData;
class VAprinfo;
class VCurveList;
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

// Computed once over a loaded ride; a missing source gives false with
// "Необходимый параметр не загружен" and the parameter not loaded.
// CURV_FROM_KURS: the slope of the corrected course over 20 m × 50000.
class VCurvFromKurs : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
// BALLAST_DEPTH_PERCENT: (rail height + sleeper offset) × 100 over the mean
// depth of the sleeper boxes; 0 and faulty where neither depth is usable.
class VBallastDepthPercent : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
// TILT: the bogie tilt (calclib/calc/ride_comfort.h).
class VTilt : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
// USK_SUMMARY and USK_INTEGRAL: the magnitude of the vertical and horizontal
// body accelerations, and of those with the longitudinal one.
class VSummaryAcceleration : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
class VIntegralAcceleration : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
// COMFORT_INDICATOR_DISCRETE (calclib/calc/ride_comfort.h).
class VComfortIndicatorDiscrete : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// The longitudinal profile (cm) along the absolute coordinate, integrated
// from the gradient or the pitch and bound to the height references
// (calclib/calc/profile.h). Its text tells the last binding step that took.
class VProfile : public VDerivedParameterWithText
{
public:
    bool Load(VDataSet& dataSet);
    // The unbound profile: one value per frame, 0 at the first; false with
    // "Необходимый параметр не загружен" when the coordinates, or the
    // gradient that the integration would read, are not loaded. The ride
    // sign turns only a pitch-integrated profile.
    bool Integrate(const VParameter& gradient, const VParameter& pitch,
                   const VAbsCoordData& coord, int rideSign);
    // The GPS, GNSS-label and profile-label binding steps, each by its option.
    void Bind(const VAprinfo& aprinfo, const VAbsCoordData& coord,
              const VTemplateParameter<double>& gpsAltitude);
};

// The ideal profile (cm): the element slopes with their junctions smoothed,
// and the profile's deviations from it (mm).
class VAproxProfile : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
class VDiffProfile : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// Profile unevenness (ten times cm): the unbound profile less its mean over
// a speed-dependent base; and the vertical acceleration it causes (m/s²).
class VJaggyProfile : public VDerivedParameterWithText
{
public:
    bool Load(VDataSet& dataSet);
};
class VAccelerationVertical : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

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

// Plan irregularities (mm): the plan offset less its own mean over a
// speed-dependent base, within the offset's non-zero span
// (calclib/calc/plan_irregularities.h). Its text stays empty.
class VJaggyPlan : public VDerivedParameterWithText
{
public:
    bool Load(VDataSet& dataSet);
};

// Lateral acceleration (m/s²) that the plan irregularities cause at the
// highest a-priori speed.
class VAccelerationHorizontal : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// The unbalanced acceleration of one train category (m/s²), its rate of
// change (m/s³) and the speed at which a wheel rises over the level (mm/s)
// (calclib/calc/unbalanced_acceleration.h).
class VAnpReal : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet, uint16_t category);
};
class VPsiReal : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet, uint16_t category);
};
class VClimbingSpeed : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// The model unbalanced acceleration of one train category: the marks of the
// model curves, each a frame and a value (m/s²), curve by curve.
struct VAnpModelRecord
{
    uint64_t frame = 0;
    double value = 0;
};
using VAnp = VAnpModelRecord;

class VAnpModel : public VIndexList<VAnpModelRecord>
{
public:
    bool Load(VDataSet& dataSet, uint16_t category);
    // The marks of the curves for the category, each curve's marks in frame
    // order; false with "Необходимый параметр не загружен" when the
    // coordinates or the curves are not loaded.
    bool Build(const VAbsCoordData& absCoord, const VCurveList& curves, uint16_t category);
    // Points emptied, not loaded, "Загрузка не производилась".
    void Clear() { Unload(); }
};

// Curve sections (+1 / -1 on the frames of a detected curve by the sign of
// its mean curvature, 0 elsewhere), the weight of the measured level for the
// level marking, and the level times that weight
// (calclib/calc/curve_sections.h).
class VCurveSections : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
class VLevelWeight : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
class VWeightedLevel : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
