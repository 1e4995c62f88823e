// Overstep lists of ride comfort over a loaded ride: runs of the summary
// body acceleration above its degree bands and of the comfort indicator
// for discrete events above 10.
//
// Load answers true at once when the list is computed; otherwise it clears
// the list, computes and marks it loaded. The data set loads the sources
// first; a source that is not loaded leaves the list empty. A run still
// open after the last frame is closed and judged like the others.
#pragma once

#include "calclib/oversteps/overstep_lists.h"

class VDataSet;

// Every run longer than 1 m of each degree band (2, 3, 4, in this order per
// frame) of the summary acceleration to hundredths.
class VSummaryAccelerationOverstepList : public VOverstepList
{
public:
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};

// Every run where the comfort indicator, to whole units, is above 10.
class VComfortOverstepList : public VOverstepList
{
public:
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};
