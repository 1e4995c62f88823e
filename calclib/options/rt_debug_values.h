// The tuning values of live reception, decoding and recording, all read from
// ".rtdebug" in the configuration folder (see debug_value.h).
#pragma once

#include "calclib/options/debug_value.h"

#include <string>

// The measurement collector ignores coordinate roll-backs.
V_DECLARE_DEBUG_VALUE(ROLLBACK_IGNORE, bool, true, RTDEBUG_FILE_NAME);
// Verbosity of the coordinate server.
V_DECLARE_DEBUG_VALUE(COORDSRV_VERBOSE, int32_t, 0, RTDEBUG_FILE_NAME);
// Dumps of received frames.
V_DECLARE_DEBUG_VALUE(DUMP_INM, int32_t, 0, RTDEBUG_FILE_NAME);
// The ride recording writes zeros.
V_DECLARE_DEBUG_VALUE(WRITE_ZEROS, int32_t, 0, RTDEBUG_FILE_NAME);
// Constant-parameter error bound of the frame decoding.
V_DECLARE_DEBUG_VALUE(CONST_PARAM_ERROR, int32_t, 100, RTDEBUG_FILE_NAME);
// The frame decoding takes the rail-profile data only.
V_DECLARE_DEBUG_VALUE(PPR_ONLY, int32_t, 0, RTDEBUG_FILE_NAME);
// Diagnostics of the reading of the a-priori information.
V_DECLARE_DEBUG_VALUE(DEBUG_APRINFO_READ, int32_t, 0, RTDEBUG_FILE_NAME);
// Address of the image server; empty for none.
V_DECLARE_DEBUG_VALUE(ZV_IMAGE_SERVER, std::string, std::string(), RTDEBUG_FILE_NAME);
