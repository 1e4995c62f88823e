// Colours are 32-bit values 0xRRGGBBAA: red in the highest byte, alpha in
// the lowest (0xFF opaque). Colour texts are hexadecimal, with or without
// "0x"; lists of them are separated by ";". Unreadable texts give 0 and never
// raise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using VColour = uint32_t;
using VColourList = std::vector<VColour>;

constexpr VColour BLACK_COLOUR = 0x000000FF;
constexpr VColour GREY_COLOUR = 0x808080FF;

inline uint8_t GetRed(VColour c) { return static_cast<uint8_t>(c >> 24); }
inline uint8_t GetGreen(VColour c) { return static_cast<uint8_t>(c >> 16); }
inline uint8_t GetBlue(VColour c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t GetAlpha(VColour c) { return static_cast<uint8_t>(c); }

// Components above 255 are clamped to 255.
VColour MakeColourRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// Opaque.
VColour MakeColourRGB(uint32_t r, uint32_t g, uint32_t b);

VColour ParseColour(const std::string& text);
VColour ParseColour(const std::wstring& text);
// Empty pieces are skipped; an unreadable piece still adds 0.
VColourList ParseColourList(const std::string& text);
VColourList ParseColourList(const std::wstring& text);
