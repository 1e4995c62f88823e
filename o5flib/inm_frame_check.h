// What a 512-byte block must look like to be taken as a frame of the
// measuring computer. The frame carries no marks of its own, so a block is
// judged on the fields whose form every frame shares whatever it measured:
// the format version and the step length. Two blocks in a row are judged
// as a pair of frames also by their paths and times. These checks find
// frames in a stream or a file that holds other bytes as well; whether a
// frame's values are plausible for the car is judged later, on the frames.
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

// Whether the SIZE bytes at block have the form of a frame: a known version
// and a step length of 0 or between 1 mm and 10 m.
bool HasFrameForm(const unsigned char* block);

// Whether two blocks that follow each other read as two frames of one
// recording: both have the form of a frame, the same version, step lengths
// above 0, paths between half a step and a hundred steps apart (a frame
// per measuring step) and (from version 4) times less than an hour apart.
// A stream that has lost its frame boundaries is taken up again only at
// such a pair, so that bytes that happen to look like one frame, or frames
// read off their boundaries, are not taken for frames.
bool IsFramePair(const unsigned char* first, const unsigned char* second);
} // namespace inmframe
