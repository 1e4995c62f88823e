// Rail wear by the role of the rail and the gauge of the active width
// channel, computed from the measured per-rail channels of a loaded data set.
//
// In a curve the outer rail carries the load. A frame's curve orientation
// (-1, 0, +1; 0 off the curves) comes from the curve marks when they load,
// else from the passport curves of the a-priori information; orientation -1
// takes the first channel of a channel pair, +1 the second, and frames of
// orientation 0 keep 0 with their fault bit untouched.
//
// The worn value of a frame is the channel's value, less the P50 correction
// of the rail type at the frame while USE_P50_CORRECTION is "Да", and held
// at 0 from below while the tuning value WEAR_FORCE_OVER_ZERO is set.
//
// Each Load answers true at once for a loaded parameter (the reduced wear
// never marks itself loaded and is computed on every call); a missing input
// gives false with the status "Необходимый параметр не загружен".
#pragma once

#include "calclib/calc/derived_parameters.h"

#include <cstdint>

class VDataSet;

// The rail whose wear a role wear follows.
enum class VWearRole
{
    Loaded,
    Unloaded,
};

// Wear of the loaded or the unloaded rail; with the total flag the total
// wear of the profile meter, whatever WEAR_SOURCE says. A wear channel that
// does not load is logged and gives 0 with the fault bit on the frames of
// its orientation.
class VWear : public VDerivedParameter
{
public:
    VWear(VWearRole role, bool total) : role(role), total(total) {}
    VWearRole GetRole() const { return role; }
    bool IsTotal() const { return total; }
    bool Load(VDataSet& dataSet);

private:
    VWearRole role;
    bool total;
};

// The wear of the loaded rail that the gauge correction uses, from the
// source WIDTH_CORRECTION_WEAR_SOURCE names, falling back to the standard
// sensors when the profile-meter channels are missing.
class VWidthCorrectionWear : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// Vertical wear + half the total wear of one rail (-1 left, 1 right), one
// value per frame of the total-wear channel.
class VReducedWear : public VDerivedParameter
{
public:
    explicit VReducedWear(int32_t side) : side(side) {}
    int32_t GetSide() const { return side; }
    bool Load(VDataSet& dataSet);

private:
    int32_t side;
};

// The gauge of the data set's active width channel (VDataSet::GetWidthType),
// values and fault bits copied.
class VWidth : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};
