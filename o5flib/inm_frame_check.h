// What a 512-byte block must look like to be taken as a frame of the
// measuring computer. The frame carries no marks of its own, so a block is
// judged on the fields whose form every frame shares: the format version,
// the step length, the path and coordinate doubles and the speed. These
// checks find frames in a stream or a file that holds other bytes as well;
// they do not judge whether a frame's values are plausible for the car.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inmframe
{
constexpr std::size_t SIZE = 512;
// The format versions the decoder knows.
constexpr std::uint32_t MIN_VERSION = 1;
constexpr std::uint32_t MAX_VERSION = 9;

// The format version of a block (bits 0-14 of the version word).
std::uint32_t Version(const unsigned char* block);

// Whether the SIZE bytes at block have the form of a frame: a known version,
// a step length of 0 or between 1 mm and 10 m, finite path, coordinate and
// speed within bounds no recording reaches.
bool HasFrameForm(const unsigned char* block);

// Whether two blocks that follow each other read as two frames of one
// recording: both have the form of a frame, the same version, paths less
// than a kilometre apart and (from version 4) times less than an hour
// apart. A stream that has lost its frame boundaries is taken up again only
// at such a pair, so that bytes that happen to look like one frame are not
// taken for one.
bool IsFramePair(const unsigned char* first, const unsigned char* second);
} // namespace inmframe
