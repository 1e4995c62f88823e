// Decoding of the measuring computer's 512-byte frame into a received-frame
// record (VRtImportedParameter::DecodeFull and DecodeReduced are defined in
// rt_frame_decoder.cpp), and the checks that put every value into its
// channel with a corrupt mark.
//
// Nothing inside a frame is rejected: a value that is not a number takes the
// channel's fallback, a value beyond the limits is clamped, and each is
// marked corrupt; a value inside the limits is marked corrupt when its bit
// is set in the frame's corrupt mask. Only a byte string whose length is not
// a frame's is refused whole (DecodeRtFrame).
//
// The system coordinate of the rail-gap unit takes a speed-dependent offset
// from the calculation options ZV_COORD_OFFSET_POSITIVE_SPEED and
// ZV_COORD_OFFSET_NEGATIVE_SPEED (a comma counts as the decimal point). Each
// text is parsed once per distinct text; one that is not a finite number
// logs one error line naming the option and counts as 0.
#pragma once

#include "calclib/live/parameter.h"
#include "calclib/live/raw_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class VRtFrameStatus
{
    DECODED,
    // The byte string is not 512 bytes long: a dropped frame.
    WRONG_SIZE,
};

// Decodes one frame's bytes into record; on WRONG_SIZE record stays empty.
VRtFrameStatus DecodeRtFrame(const void* data, size_t size,
                             std::optional<VRtImportedParameter>& record);

// Range checks; each writes one value with its mark through Set.
void DecodeChannel(VRtFloatChannel& channel, float x, float min, float max, float fallback,
                   uint32_t mask, uint32_t bit);
void DecodeWidthChannel(VRtFloatChannel& channel, float x, float min, float lowNominal,
                        float fallback, float highNominal, float max, uint32_t mask, uint32_t bit);
void DecodeDoubleChannel(VRtDoubleChannel& channel, double x, double min, double max,
                         double fallback, uint32_t mask, uint32_t bit);

// A coordinate-offset text as a number: blanks around it allowed, a comma
// or a point as the decimal point, nothing else. Empty when it is not a
// finite number.
std::optional<double> ParseCoordOffset(const std::wstring& text);

// (raw + offset) truncated toward zero, modulo 2^32.
uint32_t AddCoordOffset(uint32_t raw, double offset);
