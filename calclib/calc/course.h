// The course of a ride (radians) and the curvature parameters derived from
// the alignment: the recorded course corrected for the meridian convergence,
// the course integrated from each rail's alignment, the ideal course (a
// straight line over each plan element) and the two rail curvatures of the
// SDMI export, raw and band-pass filtered.
//
// Each is a float parameter of the data set with one value per frame of the
// coordinates; Load computes it once and answers true at once afterwards.
// Missing inputs give false: the ideal course with the status "Необходимый
// параметр не загружен", the others with the loaded flag cleared.
#pragma once

#include "calclib/calc/derived_parameters.h"

#include <cstdint>

class VDataSet;

// The recorded course (26) plus the meridian convergence, single-frame jumps
// of more than pi/2 against both neighbours repaired.
class VCourse : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// The course integrated from the alignment of one rail (side -1 left, 38;
// 1 right, 39), from the recorded course at frame 0.
class VCourseRich : public VDerivedParameter
{
public:
    explicit VCourseRich(int side) : side(side) {}
    int GetSide() const { return side; }
    bool Load(VDataSet& dataSet);

private:
    int side;
};

// The corrected course made straight over each element of a private element
// list (curves split, straights split at the straight marks); model selects
// the model curves.
class VIdealCourse : public VDerivedParameter
{
public:
    explicit VIdealCourse(bool model) : model(model) {}
    bool IsModel() const { return model; }
    bool Load(VDataSet& dataSet);

private:
    bool model;
};

// 1 / radius from the alignment versines of one rail (side -1: 38, 1: 39).
class VKrivSDMI : public VDerivedParameter
{
public:
    explicit VKrivSDMI(int side) : side(side) {}
    int GetSide() const { return side; }
    bool Load(VDataSet& dataSet);

private:
    int side;
};

// The SDMI curvature (133, 134) through a band-pass kernel cut at a sixth and
// a ninth of the mean frame spacing. Refused for fewer than two frames or
// coordinates that do not increase.
class VKrivFSDMI : public VDerivedParameter
{
public:
    explicit VKrivFSDMI(int side) : side(side) {}
    int GetSide() const { return side; }
    bool Load(VDataSet& dataSet);

private:
    int side;
};

// sin(latitude) (longitude - reference meridian) at the frame, from the GNSS
// (58, 59) or else the gyroscope (52, 53) coordinates, when the calculation
// option USE_CONVERGENCE is "Да"; 0 otherwise. Radians.
double GetMeridianConvergence(VDataSet& dataSet, uint64_t frame);
// The ride-start longitude, or without one the central meridian of the
// 6-degree zone of the longitude. Radians.
double GetReferenceMeridian(const VDataSet& dataSet, double longitude);
