// How many bytes a packed block of a measurement file may unpack to.
//
// A packed block says itself how long its data become, and a few kilobytes
// of a crafted or damaged file can claim gigabytes. Before anything is
// reserved, VDataBlock::Load holds the claim against what the program's
// writers can put into a block of its type for the ride the file holds:
//  - the ride's frames, as far as the file backs them: the frame count of
//    the header (the first field of the header record) believed up to the
//    frames of the absolute coordinates' block, whose packed bytes back no
//    more frames than the writer's packing of a ride's coordinates gives;
//    per-frame blocks and the lists of a ride grow with its frames beyond a
//    fixed part;
//  - the overstep list holds at most the records the detector sets give
//    that many frames, each no longer than the longest record;
//  - the blocks that describe the file rather than its frames (the file
//    information, options, comment, history, key trees of estimates) hold
//    texts typed or chosen by people: a fixed small bound;
//  - the a-priori information describes the whole way, not the ride: its
//    readers bound its kms and pickets by what a way holds; here only its
//    key tree's packing ties its claim to its bytes;
//  - pictures keep their own compressed form and pack little.
// Key trees (the overstep list, the a-priori information) are tied to their
// stored bytes as well: every key carries its record's index, so a tree
// packs no better than the writers' most regular trees do.
// Without a frame count the file's size bounds the blocks instead.
//
// Each figure below names the writer it mirrors; the tests write what those
// writers make at its densest and read it back, so that a writer that grows
// fails them.
#pragma once

#include "o5flib/base_data_file.h"

#include <cstdint>

// The most bytes a frame adds to a per-frame block or a list of a ride
// other than the overstep list: the widest per-frame record is a double (8
// bytes) and those lists hold far fewer than one record a frame; this leaves
// room for both.
constexpr uint64_t O5F_BYTES_PER_FRAME_BOUND = 64;
// Blocks that describe the file (texts, options, key trees of estimates).
constexpr uint64_t O5F_DESCRIPTIVE_BLOCK_BOUND = 4u << 20;
// The part of any other block that does not grow with the frames: lists of
// the way's objects (curves, marks) kept as key trees take some kilobytes an
// object however short the ride.
constexpr uint64_t O5F_BLOCK_BASE = 4u << 20;
// The a-priori information of a short way (its key tree up to this length is
// believed however well it packs).
constexpr uint64_t O5F_APRINFO_BLOCK_BASE = 16u << 20;
// How much better than its stored bytes a picture block may unpack: pictures
// are stored in their own compressed forms.
constexpr uint64_t O5F_DENSE_BLOCK_RATIO = 64;
// The figures measured on the writers (defined in block_bounds.cpp, where
// each says what it mirrors and how it was found):
// - how much better than its stored bytes the absolute coordinates' block
//   (doubles, one a frame) may unpack;
extern const uint64_t O5F_COORDINATE_PACK_RATIO;
// - how much better than its stored bytes a key tree (the overstep list,
//   the a-priori information's keyed form) may unpack;
extern const uint64_t O5F_KEY_TREE_PACK_RATIO;
// - the longest record of the overstep list (block 210) in its key tree;
extern const uint64_t O5F_OVERSTEP_RECORD_BOUND;
// - the most records the detector sets give a ride, per 1000 frames;
extern const uint64_t O5F_OVERSTEPS_PER_1000_FRAMES;
// - the part of the overstep list that does not grow with the frames.
extern const uint64_t O5F_OVERSTEP_LIST_BASE;
// Without any frame count, how much more than the file's size a block may
// unpack to.
constexpr uint64_t O5F_FILE_SIZE_RATIO = 256;

// Block types of the bounds above.
constexpr int32_t O5F_OVERSTEP_LIST_BLOCK = 210;
constexpr int32_t O5F_APRINFO_BLOCK = 10;
constexpr int32_t O5F_APRINFO_2_BLOCK = 229;

// The frames the file backs: the header's count up to the frames of the
// absolute coordinates' block; the latter alone when the header gives no
// count; 0 when neither is known (no header count and no coordinates).
uint64_t BackedFrameCount(const VBaseDataFile& file);

// The most bytes the overstep list of a ride of that many frames can take.
uint64_t OverstepListBound(uint64_t frames);

// The bound of a packed block of the type whose stored data are
// storedLength bytes.
uint64_t BlockUnpackedBound(const VBaseDataFile& file, int32_t type, uint64_t storedLength);
