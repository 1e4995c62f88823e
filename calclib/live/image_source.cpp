#include "calclib/live/image_source.h"

#include <algorithm>
#include <cstdio>

void VImageBytes::Read(char* buffer, uint64_t n)
{
    const uint64_t count = std::min(n, size);
    stream.clear();
    stream.seekg(0);
    stream.read(buffer, static_cast<std::streamsize>(count));
    stream.clear();
    stream.seekg(0);
}

void VImageBytes::Replace(const std::string& bytes)
{
    stream.str(bytes);
    stream.clear();
    stream.seekg(0);
    size = bytes.size();
}

std::wstring FormatImageTimestamp(uint32_t fileCode)
{
    wchar_t text[40];
    std::swprintf(text, std::size(text), L"%4u_%02u_%02u_%02u_%02u", fileCode >> 20,
                  (fileCode >> 16) & 0xFu, (fileCode >> 11) & 0x1Fu, (fileCode >> 6) & 0x1Fu,
                  fileCode & 0x3Fu);
    return text;
}
