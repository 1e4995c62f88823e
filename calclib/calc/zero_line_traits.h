// The strategy objects that tell the fitting of a zero line how lines of one
// kind behave: lines in plan (curvatures) or lines in level (elevations).
// A zero line holds its traits through a shared pointer; the traits hold no
// state that changes.
//
// Only the members that the owners of the lines set are here yet; the
// simplification and fit settings come with the curve marking.
#pragma once

class VZeroLineTraits
{
public:
    virtual ~VZeroLineTraits() = default;
};

class VZeroLineTraitsPlan : public VZeroLineTraits
{
public:
    // Set when the line's values are curvatures in the zero line's scale
    // (50000 / R divided by 1.4017381553125878).
    explicit VZeroLineTraitsPlan(bool scaled) : scaled(scaled) {}
    bool IsScaled() const { return scaled; }

private:
    bool scaled;
};

class VZeroLineTraitsLevel : public VZeroLineTraits
{
public:
    // A change of elevation between two circular parts is judged only when
    // both elevations exceed this in magnitude.
    double GetLevelThreshold() const { return levelThreshold; }

private:
    double levelThreshold = 10.0;
};
