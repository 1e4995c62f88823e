// The situation's answers at a frame's coordinate that several detectors of
// the ride ask of the same frame one after another: the smoothed level zero
// line and the alignment rail. The first detector to ask computes them; the
// others read the stored answer while the frame, the situation and the
// coordinate are the same. A new frame (the store holds the last one, so its
// address cannot come back for another), another situation or another
// coordinate computes afresh.
//
// Ride thread (one store per thread); the situation must not change between
// the detectors' calls for one frame, which holds while the detector sets
// run: they only read it.
#pragma once

#include "calclib/live/parameter_ptr.h"

#include <cstdint>

class VSituation;

// situation.GetZeroLineLevel(x) for the frame.
double FrameZeroLineLevel(const VRtParameterPtr& frame, const VSituation& situation, double x);
// situation.GetRichSide(x) for the frame.
int32_t FrameRichSide(const VRtParameterPtr& frame, const VSituation& situation, double x);
