// Text tuning values of the live application and the one that names the
// camera unit's image server.
//
// A text value is the first word after "=" on the first line of ".rtdebug"
// that counts for its key (see calclib/options/debug_value.h for the line syntax);
// it stays empty without such a line or without the file.
#pragma once

#include "calclib/options/debug_value.h"
#include "calclib/options/rt_debug_values.h"

#include <cstdint>
#include <string>

using VDebugText = VDebugValue<std::string>;

// The image server's address as a wide text; logs it at info level
// ("Адрес сервера изображений: …") when it is not empty. The first form
// reads the process-wide ZV_IMAGE_SERVER value, loaded on first use.
std::wstring GetImageServerAddress();
std::wstring GetImageServerAddress(const VDebugText& value);

// Debug line about a request for the overlay image of one side (-1 left,
// 1 right) at a system coordinate of the rail-gap unit; nothing when the
// address is empty or the coordinate is 0.
void LogOverlayImageRequest(const std::wstring& address, int32_t sysCoord, int32_t side);
