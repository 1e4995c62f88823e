#include "calclib/live/parameter.h"

#include "calclib/live/coord_marker.h"

VRtParameter::VRtParameter()
{
    InitFrame();
}

VRtParameter::VRtParameter(const VRtImportedParameter& received)
{
    // The members start as a received record does; of what InitFrame would
    // set, the copy below overwrites every value and keeps every code, so
    // only the rail lengths' codes are set here (the binder builds one
    // record per frame).
    railLenLeft.type = 0;
    railLenRight.type = 0;
    // Keep the rail-gap unit's channels as a processed record starts them.
    const VRtFloatChannel zvTL = zvTempLeft, zvTR = zvTempRight;
    const VRtFloatChannel zvZL = zvZazorLeft, zvZR = zvZazorRight;
    // Member-wise: channel assignment keeps this record's codes.
    static_cast<VRtImportedParameter&>(*this) = received;
    zvTempLeft = zvTL;
    zvTempRight = zvTR;
    zvZazorLeft = zvZL;
    zvZazorRight = zvZR;
}

void VRtParameter::InitFrame()
{
    // Assignment keeps this record's codes; only the rail lengths differ
    // from a received record's, and they are set below.
    static_cast<VRtImportedParameter&>(*this) = VRtImportedParameter();
    width = VRtFloatChannel(1520, 31);
    widthFront = VRtFloatChannel(1520, 32);
    widthBack = VRtFloatChannel(1520, 33);
    zazorLeft = VRtFloatChannel(-1, 42);
    zazorRight = VRtFloatChannel(-1, 43);
    magZazorLeft = VRtFloatChannel(-1, 44);
    magZazorRight = VRtFloatChannel(-1, 45);
    // Untyped here, and kept so: never tested for stuck values.
    railLenLeft = VRtFloatChannel(-1, 0);
    railLenRight = VRtFloatChannel(-1, 0);
    railLenLeft.type = 0;
    railLenRight.type = 0;
}

void VRtParameter::AddMark(int32_t kind, int32_t value)
{
    if (!IsMarkerTypeEnabled(kind))
        return;
    marks.emplace(kind, value);
}
