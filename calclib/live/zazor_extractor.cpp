/*
 * Makes gap records from a frame, with one lambda serving both rails, left first. A frame with
 * gaps 0 and -1 gives a single record, for side -1 with gap 0. Put only appends, so the records
 * pile up until the owner pops them.
 */
#include "calclib/live/zazor_extractor.h"

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/situation/situation.h"

void VRtZazorExtractor::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    auto add = [&](int32_t side, float zazor)
    {
        // "!(x >= 0)" also turns a value that is not a number away.
        if (!(zazor >= 0))
            return;
        VRtZazorInfo info;
        info.side = side;
        info.zazor = zazor;
        info.coord = frame->correctedCoord;
        info.dpp = options.GetOption(L"USE_DPP_PPR")->IsYes() ? frame->pprDPP.value : frame->dpp;
        // Taken from the same corrected coordinate as coord, so that both name the same place.
        info.wayCoord = situation.GetRealCoord(frame->correctedCoord);
        info.moveDirection = situation.GetMoveDirection();
        info.carOrientation = situation.GetCarOrientation();
        records.push_back(info);
    };
    add(-1, frame->zazorLeft.value);
    add(1, frame->zazorRight.value);
}
