// How many bytes a packed block of a measurement file may unpack to.
//
// A packed block says itself how long its data become, and a few kilobytes
// of a crafted or damaged file can claim gigabytes. Before anything is
// reserved, VDataBlock::Load holds the claim against what the block's type
// can hold in this file:
//  - the ride's frames, as far as the file backs them: the frame count of
//    the header (the first field of the header record) believed up to the
//    frames that the absolute coordinates' block holds; per-frame blocks and
//    the lists of a ride grow with its frames beyond a fixed part;
//  - the blocks that describe the file rather than its frames (the file
//    information, options, comment, history, key trees of estimates) hold
//    texts typed or chosen by people: a fixed small bound;
//  - the a-priori information describes the way the ride covers: a fixed
//    part plus what its frames add;
//  - pictures keep their own compressed form and pack little;
//  - the absolute coordinates themselves, which the frames are counted by,
//    pack no better than regular coordinate series do.
// Without a frame count the file's size bounds the blocks instead.
#pragma once

#include "o5flib/base_data_file.h"

#include <cstdint>

// The most bytes a frame adds to any block: the widest per-frame record is a
// double (8 bytes) and the lists of a ride hold far fewer than one record a
// frame; this leaves room for both.
constexpr uint64_t O5F_BYTES_PER_FRAME_BOUND = 64;
// Blocks that describe the file (texts, options, key trees of estimates).
constexpr uint64_t O5F_DESCRIPTIVE_BLOCK_BOUND = 4u << 20;
// The part of any other block that does not grow with the frames: lists of
// the way's objects (curves, marks) kept as key trees take some kilobytes an
// object however short the ride.
constexpr uint64_t O5F_BLOCK_BASE = 4u << 20;
// The a-priori information's part that does not grow with the frames.
constexpr uint64_t O5F_APRINFO_BLOCK_BASE = 16u << 20;
// How much better than its stored bytes a block of the absolute coordinates
// or of pictures may unpack: coordinates at an exact step pack about 9:1,
// and pictures are stored in their own compressed forms.
constexpr uint64_t O5F_DENSE_BLOCK_RATIO = 64;
// Without any frame count, how much more than the file's size a block may
// unpack to.
constexpr uint64_t O5F_FILE_SIZE_RATIO = 256;

// The frames the file backs: the header's count up to the frames of the
// absolute coordinates' block; the latter alone when the header gives no
// count; 0 when neither is known (no header count and no coordinates).
uint64_t BackedFrameCount(const VBaseDataFile& file);

// The bound of a packed block of the type whose stored data are
// storedLength bytes.
uint64_t BlockUnpackedBound(const VBaseDataFile& file, int32_t type, uint64_t storedLength);
