// The control-section records of a ride loaded from its measurement file:
// the stored parameters are replayed frame by frame through the same
// windows and the same record builder (ControlSectionHelper) as the live
// chain, so that a loaded ride shows what the ride itself produced.
#pragma once

#include "calclib/oversteps/control_section.h"

#include <cstdint>

class VDataSet;
class VSituation;

// One frame of one window: while the frame lies in a check section of the
// type, its point of the data type joins the window; at the first frame
// outside, a window with more than 10 valid points becomes records of the
// data set's control-section list, and the window is emptied either way. A
// data type the data set has not loaded leaves everything alone.
void ControlSectionWindowStep(int32_t sectionType, int32_t dataType, uint64_t frame,
                              VDataSet& dataSet, const VSituation& situation,
                              VControlSectionWindow& window);

// Fills the data set's control-section list (data type 154) from the
// loaded channels and marks it loaded; true at once when it is loaded. A
// section still open at the last frame gives nothing.
bool BuildControlSectionOversteps(VDataSet& dataSet);
