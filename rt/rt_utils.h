// Small start-up helpers of the live application.
#pragma once

#include "baselib/file_name.h"

#include <cstdint>

// The integer under "appearance" in the file ".ui" of the folder (by
// default the configuration folder); 0 when the file or the key is absent.
int32_t ReadAppearance();
int32_t ReadAppearance(const VFileName& folder);

// Socket start-up and clean-up: nothing to do on this platform.
bool StartSockets();
bool StopSockets();
