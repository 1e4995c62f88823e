/*
 * Turns the configured image server address into wide text and logs it, and logs overlay image
 * requests. The form without arguments hands the process-wide value to the other, so each call of
 * either logs a non-empty address again.
 */
#include "rt/tuning_texts.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"

std::wstring GetImageServerAddress()
{
    return GetImageServerAddress(ZV_IMAGE_SERVER::Instance());
}

std::wstring GetImageServerAddress(const VDebugText& value)
{
    const std::wstring address = ToWide(value.value);
    if (!address.empty())
        VLogMessage(3) << L"Адрес сервера изображений: " << address;
    return address;
}

void LogOverlayImageRequest(const std::wstring& address, int32_t sysCoord, int32_t side)
{
    if (address.empty() || sysCoord == 0)
        return;
    VLogMessage(4) << L"Запрос изображения накладки: системная координата " << sysCoord
                   << L"; сторона " << SideToShortString(side);
}
