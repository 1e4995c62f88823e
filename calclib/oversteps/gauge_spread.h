// The spread between the gauge channels of a loaded ride and what follows
// from it: the width difference (DIFF_WIDTH), the spread as a standard
// deviation and the running-gear sensor combination for the monitoring
// system (NSHAB_SDMI, ZSHP_SDMI), and the oversteps of weakened fastenings
// with the check of the measuring equipment on straight track.
//
// The window of a frame holds the frames whose coordinates lie within 5 m
// before and after the frame's. A gauge channel counts in a window when it is
// loaded, covers the window and has no fault bit in it; its window mean
// follows VParameter::GetMean(from, to) (0 for a window of one frame or one
// reaching outside the channel's non-zero span). Windows advance with the
// frames; the channels are summed together over the window as it moves (each
// frame added and removed once), and a channel's next fault bit is looked up
// again only once the window has passed it, so each parameter is computed in
// time linear in the frames.
#pragma once

#include "calclib/calc/derived_parameters.h"
#include "calclib/oversteps/overstep_lists.h"

#include <string>

class VDataSet;

// Largest minus smallest window mean of the usable channels (WIDTH,
// WIDTH_FRONT, WIDTH_BACK, and PPR_WIDTH while DIFF_WIDTH_USE_PPR is "Да"),
// windows clamped to the ride; 0 with the fault bit where fewer than two
// channels are usable. Never fails once the coordinates are loaded.
class VDiffWidth : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// The population standard deviation of the same window means, over windows
// that are not clamped: a frame within 5 m of either end of the ride gets 0
// and the fault bit.
class VNshabSDMI : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// Half the window means of the two vertical sensor pairs against their whole
// means, centred on zero; the fault bit follows the alignment and pit
// channels over the window. False, with an empty status, unless all eight
// sources are loaded.
class VZshpSDMI : public VDerivedParameter
{
public:
    bool Load(VDataSet& dataSet);
};

// Runs of width difference in curves: the weakened-fastening oversteps, and
// the mean width difference on straight track as a check of the equipment.
class VDiffWidthOverstepList : public VOverstepList
{
public:
    // True at once when computed; needs DIFF_WIDTH, the curve marks and the
    // situation loaded. An option missing from the calculation group throws.
    bool Load(VDataSet& dataSet);

    // The mean on straights is known and at most 2 mm.
    bool IsWithinNorm() const { return withinNorm; }
    // The equipment warning; empty while the check found nothing.
    const std::wstring& GetMessage() const { return message; }

private:
    void Calculate(VDataSet& dataSet);

    bool withinNorm = false;
    std::wstring message;
};
