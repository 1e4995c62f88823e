/*
 * Serves the last received picture from memory: ReplaceImage swaps bytes and size together, and
 * Read copies from the start each time.
 */
#include "calclib/live/image_source.h"

#include <algorithm>
#include <cstdio>

void VReceivedImageSource::Read(char* buffer, uint64_t n)
{
    const uint64_t count = std::min(n, imageSize);
    // Cleared before seekg, which fails on a stream left with failbit set, say by a reader of
    // GetStream.
    image.clear();
    image.seekg(0);
    image.read(buffer, static_cast<std::streamsize>(count));
    image.clear();
    image.seekg(0);
}

void VReceivedImageSource::ReplaceImage(const std::string& bytes)
{
    image.str(bytes);
    image.clear();
    image.seekg(0);
    imageSize = bytes.size();
}

std::wstring FormatImageTimestamp(uint32_t fileCode)
{
    wchar_t text[40];
    std::swprintf(text, std::size(text), L"%4u_%02u_%02u_%02u_%02u", fileCode >> 20,
                  (fileCode >> 16) & 0xFu, (fileCode >> 11) & 0x1Fu, (fileCode >> 6) & 0x1Fu,
                  fileCode & 0x3Fu);
    return text;
}
