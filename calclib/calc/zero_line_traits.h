// The strategy objects that tell the fitting of a zero line how lines of one
// kind behave: lines in plan (curvatures) or lines in level (elevations).
//
// The marking of a curve fits nodes, then asks SimplifyStep in a loop to
// remove one element at a time and fits again while it succeeds, lets
// ZeroWeakElements clear what the speed or the curve side do not support,
// and fits a last time. The traits supply the settings of the fit too.
//
// A zero line holds its traits through a shared pointer; the traits hold no
// state that changes and may be shared between threads. The plan and level
// operations read the detection options (the group must be loaded: reading
// it before raises the option singleton's error) and tuning values.
#pragma once

#include "calclib/calc/zero_line_optimizer.h"

class VSpeeds;

class VZeroLineTraits
{
public:
    virtual ~VZeroLineTraits() = default;

    // Clears elements that the speed (plan) or the curve side (level) do not
    // support; true when the nodes changed. The side profile holds plan side
    // codes (1, -1, 0).
    virtual bool ZeroWeakElements(VNodeSequence& nodes, const VNodeSequence& sides,
                                  const VSpeeds& speeds, bool passportMode) const;
    // Removes one element (or clears the line); true when it did. The
    // curvature profile is in the unit 50000 / R; a non-empty passport node
    // sequence makes every threshold stricter.
    virtual bool SimplifyStep(VNodeSequence& nodes, const VNodeSequence& curvature,
                              const VSpeeds& speeds, const VNodeSequence& passportNodes,
                              bool skipRadius) const;
    // True when the line misses a curve element of the profile.
    virtual bool CheckMissedElement(const VNodeSequence& nodes, const VNodeSequence& profile) const;
    virtual double GetTransitionWeight() const { return 1.0; }
    virtual double GetMinSlope() const { return 0.005; }
    virtual double GetMaxSlope() const { return 50; }
    virtual double GetMinTransitionLength() const { return 10; }
    virtual double GetMinCircularLength() const { return 10; }
};

class VZeroLineTraitsPlan : public VZeroLineTraits
{
public:
    // Set when the line's values are curvatures in the zero line's scale
    // (50000 / R divided by 1.4017381553125878).
    explicit VZeroLineTraitsPlan(bool scaled) : scaled(scaled) {}
    bool IsScaled() const { return scaled; }

    // Values below a speed-dependent threshold become 0.
    bool ZeroWeakElements(VNodeSequence& nodes, const VNodeSequence& sides, const VSpeeds& speeds,
                          bool passportMode) const override;
    // By turning angle, or by radii when ZERO_LINE_CHECK_ANGLE is "Нет".
    bool SimplifyStep(VNodeSequence& nodes, const VNodeSequence& curvature, const VSpeeds& speeds,
                      const VNodeSequence& passportNodes, bool skipRadius) const override;
    // The accumulated turning angle between profile and line above 0.5°.
    bool CheckMissedElement(const VNodeSequence& nodes,
                            const VNodeSequence& profile) const override;

private:
    bool scaled;
};

class VZeroLineTraitsLevel : public VZeroLineTraits
{
public:
    // A change of elevation between two circular parts is judged only when
    // both elevations exceed this in magnitude.
    double GetLevelThreshold() const { return levelThreshold; }

    // Flat parts whose elevation disagrees with the plan side of most of
    // their points become 0; straight ends are trimmed.
    bool ZeroWeakElements(VNodeSequence& nodes, const VNodeSequence& sides, const VSpeeds& speeds,
                          bool passportMode) const override;
    // By elevation change, radius and shelf area; a line of small
    // elevations only is cleared.
    bool SimplifyStep(VNodeSequence& nodes, const VNodeSequence& curvature, const VSpeeds& speeds,
                      const VNodeSequence& passportNodes, bool skipRadius) const override;
    // LEVEL_TRANSITION_SKO_WEIGHT.
    double GetTransitionWeight() const override;

private:
    double levelThreshold = 10.0;
};

// The largest accumulated deviation of the profile from the node line
// (extended flat beyond its ends): the residual summed from the first
// profile point up to each turn of its sign, times the distance covered,
// divided by the number of points.
double AccumulatedDeviation(const VNodeSequence& nodes, const VNodeSequence& profile);
// |area| between two lines over [a, b], split where they cross inside it.
double AreaBetweenLines(const VLine& l1, const VLine& l2, double a, double b);
