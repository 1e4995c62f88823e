// The processed frame as the live chain passes it: one record shared by
// every processor and km record that holds it (ride thread only).
#pragma once

#include "calclib/live/parameter.h"

#include <boost/shared_ptr.hpp>

using VRtParameterPtr = boost::shared_ptr<VRtParameter>;
