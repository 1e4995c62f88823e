// Curves of the a-priori track information: a curve carries the labels of
// its curvature diagram; a curve in plan adds its turning angle, end points
// and radius elements, a curve in level (cant) its level elements.
#pragma once

#include "calclib/aprinfo/record_basis.h"

#include <string>
#include <vector>

// A plan value divided by this gives the alignment value.
constexpr double ALIGNMENT_SCALE = 1.4017381553125878;
// The gauge, mm, where no gauge record or curve sets another.
constexpr float DEFAULT_GAUGE = 1520.0f;

// Curvature value at coord.
class VAprinfoCrvLabel : public VAprinfoBasicLabel
{
public:
    float value = 0.0f;

    VAprinfoCrvLabel() = default;
    VAprinfoCrvLabel(double coord, float value) : value(value) { this->coord = coord; }

    V_APRINFO_SIGNATURE(0xABECFC03)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoCrvLabel&) const = default;
};

// Label of the longitudinal profile: the layout of a curvature label, but a
// class and signature of its own.
class VAprinfoProfLabel : public VAprinfoBasicLabel
{
public:
    float value = 0.0f;

    V_APRINFO_SIGNATURE(0xABECFC04)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoProfLabel&) const = default;
};

// Element of a plan curve.
class VAprinfoPlanRadius : public VAprinfoObjectBasis
{
public:
    double radius = 0.0;
    double width = 1520.0;
    double wear = 0.0;
    double latStart = 0.0;
    double latEnd = 0.0;
    double longStart = 0.0;
    double longEnd = 0.0;

    V_APRINFO_SIGNATURE(0xABECE701)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoPlanRadius&) const = default;
};

// Element of a level curve: the cant.
class VAprinfoLevelRadius : public VAprinfoObjectBasis
{
public:
    double level = 0.0;

    V_APRINFO_SIGNATURE(0xABECE702)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoLevelRadius&) const = default;
};

class VAprinfoBaseCurve : public VAprinfoObjectRecord
{
public:
    int64_t id = 0;
    std::vector<VAprinfoCrvLabel> label;

    V_APRINFO_SIGNATURE(0xABECBD0E)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoBaseCurve&) const = default;
    // "Нечетное число меток на кривой", "Неверный порядок меток на кривой" or
    // empty when the labels are fine.
    std::wstring CheckLabels() const;
};

class VAprinfoPlanCurve : public VAprinfoBaseCurve
{
public:
    int32_t orientation = 0; // the sign given to the radius
    double latStart = 0.0;
    double latEnd = 0.0;
    double longStart = 0.0;
    double longEnd = 0.0;
    double angle = 0.0; // degrees; 0 = not given
    std::vector<VAprinfoPlanRadius> radius;

    VAprinfoPlanCurve() { id = -1; }

    V_APRINFO_SIGNATURE(0xABECBD0F)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoPlanCurve&) const = default;
    // The given angle, else the area under the curvature diagram in degrees.
    double GetAngle() const;
    void Clear();
};

class VAprinfoLevelCurve : public VAprinfoBaseCurve
{
public:
    std::vector<VAprinfoLevelRadius> radius;

    V_APRINFO_SIGNATURE(0xABECBD10)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoLevelCurve&) const = default;
    // Like the plan curve's, but the id stays.
    void Clear();
};
