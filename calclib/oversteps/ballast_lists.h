// The ballast of a loaded ride: oversteps of too narrow ballast shoulders
// (per side) and of too low sleeper-box filling, and the list of sleepers
// with the ballast values around each.
//
// The overstep lists answer true at once when computed; otherwise they
// clear, compute over the frames and mark themselves loaded. The data set
// loads the sources first; a source that is not loaded leaves the list
// empty. A frame that is faulty or on a side track closes the open run; the
// run still open after the last frame is closed and judged like the others.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/dataset/index_list.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>

class VDataSet;

// A shoulder narrower than BALLAST_ARM_THRESHOLD (10063 left, 10064 right).
class VBallastArmOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VBallastArmOverstep() = default;

    int32_t sleeperType = 0;
    int32_t lineClass = 0;
};

// Sleeper boxes filled below 75 % (10065).
class VBallastDepthOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VBallastDepthOverstep() = default;

    double sleeperType = 0;
};

// Runs longer than 1 m of the side's shoulder width (228 left, 229 right)
// below the threshold, read once per computation.
class VBallastArmOverstepList : public VOverstepList
{
public:
    explicit VBallastArmOverstepList(int32_t side) : VOverstepList(side, 0) {}
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};

// Runs longer than 1 m of BALLAST_DEPTH_PERCENT below 75.
class VBallastDepthOverstepList : public VOverstepList
{
public:
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};

struct VSleeperRecord
{
    uint32_t dpp = 0;
    double coordinate = 0;
    VWayCoord wayCoord;
    int32_t sleeperType = 0;
    int32_t railType = 0;
    // Percent; 250 where the depth channels do not tell it.
    double fillingBefore = 250;
    double fillingAfter = 250;
    // mm; 600 where the shoulder channel is missing.
    double shoulderLeft = 600;
    double shoulderRight = 600;
    // |ZSHP_SDMI| at the sleeper.
    double zshp = 0;
};

// Every sleeper of the sleeper marks but the first and the last, with the
// box filling before and after it, the shoulders and |ZSHP_SDMI|, sorted by
// coordinate. False without the frame counter, the coordinates, the
// a-priori information or the sleeper marks (empty status), and with
// "Некорректная запись в файле" for a sleeper frame at or past the frame
// count.
class VSleeperList : public VIndexList<VSleeperRecord>
{
public:
    bool Load(VDataSet& dataSet);
};
