// The fault-flag set of a data set: reads the per-frame fault words of a
// measurement file, spreads their bits over 55 shared fault channels (one
// per measured channel, handed to every parameter of that channel) and
// builds the hand-edited fault blocks back from the channels.
//
// Fault blocks, one 32-bit word per frame (the recorded main words may be
// 16-bit in old files):
//   13  recorded main words           158  hand-edited main words
//   216 recorded extension words      217  hand-edited extension words
// A hand main block of channel 0 holds only bits 15 and 17 to 31, the lower
// bits coming from the recorded block; any other channel means it holds the
// whole word. The set writes its hand blocks with channel 1.
//
// Each source is read only within its own records: a frame past a source's
// end reads as a word of 0. A second or extension source whose record size
// is not 4 counts as absent (one warning line in the log).
#pragma once

#include "calclib/dataset/parameter_corrupt.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t BLOCK_TYPE_CORRUPT = 13;
constexpr int32_t BLOCK_TYPE_HAND_CORRUPT = 158;
constexpr int32_t BLOCK_TYPE_CORRUPT_EXT = 216;
constexpr int32_t BLOCK_TYPE_HAND_CORRUPT_EXT = 217;

class VCorruptSet
{
public:
    static constexpr size_t MainChannelCount = 25;
    static constexpr size_t ExtChannelCount = 30;

    VCorruptSet();
    VCorruptSet(const VCorruptSet&) = delete;
    VCorruptSet& operator=(const VCorruptSet&) = delete;

    // Fills the channels from the fault blocks of the open file. Loaded
    // already: true, nothing read. No readable main block, or one whose
    // record size is neither 2 nor 4: false with a status text, the channels
    // empty.
    bool Load(VBaseDataFile& file);
    // Writes the recorded blocks back, the hand blocks from the channels
    // (sized by the recorded main block; bits past a channel's size are 0),
    // and the recorded main block once more while the modified flag is set.
    // A set that holds nothing writes nothing and answers true.
    bool Save(VBaseDataFile& file);
    // Back to the state of a new set; the channels are emptied in place.
    void Clear();
    // n cleared bits in every channel, seen by every holder.
    void Resize(uint64_t n);

    // The channel of a data type code; a new unshared vector for any code
    // that has no channel.
    VParameterCorruptPtr GetChannel(int32_t code) const;

    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return status; }
    uint64_t GetFrameCount() const { return frameCount; }
    // Whoever changes the recorded main words sets the flag.
    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    VDataBlock& GetMainBlock() { return mainBlock; }

private:
    void SpreadWords(const VDataBlock& first, const VDataBlock& second, const VDataBlock* ext);

    bool modified = false;
    VDataBlock mainBlock;
    std::array<VParameterCorruptPtr, MainChannelCount> mainChannels;
    VDataBlock extBlock;
    std::array<VParameterCorruptPtr, ExtChannelCount> extChannels;
    bool loaded = false;
    uint64_t frameCount = 0;
    std::wstring status;
};
