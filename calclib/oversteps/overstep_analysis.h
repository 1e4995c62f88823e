// VOverstepAnalysis: the stored form of an overstep of any kind. It freezes
// the base record with the numbers its kind computed (amount, penalty,
// group), adds the instruction in force, an edited flag, the hash of the
// description and three correction fields, and goes to and from the two
// stored forms: the key tree of the data set's overstep list (block 210 of
// the measurement file) and the fixed 2048-byte record that the ride store
// appends to its "oversteps" file and older files keep in block 210.
//
// Texts cross the file and hash boundaries as UTF-16 code units (characters
// beyond U+FFFF as surrogate pairs). The hash is the 64-bit FNV-1a over the
// units of the base description, one step per unit. A text longer than its
// fixed field (255 units in 512 bytes, 31 in 64) is cut at the last whole
// character that fits; the hash is taken over the full description.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class VMultiData;

constexpr size_t OVERSTEP_BINARY_RECORD_SIZE = 2048;
// Little-endian, zero-filled; the layout is told in overstep_analysis.cpp.
using VOverstepBinaryRecord = std::array<uint8_t, OVERSTEP_BINARY_RECORD_SIZE>;
// The version ToBinaryRecord writes.
constexpr int64_t OVERSTEP_BINARY_VERSION = 3;

struct VOverstepAnalysis : public VBasicOverstep
{
    // The description as stored; empty for a record made from an overstep.
    std::wstring description;
    int32_t amount = 0;
    // Instruction index (km_score.h), stored as its code.
    int32_t instruction = 0;
    bool isEdited = false;
    int32_t penalty = 0;
    int32_t group = 0;
    uint64_t hash = 0;
    // 0 for a listed record; other values mark repeats of a hash.
    int32_t number_in_row = 0;
    // Carried, copied and stored; never interpreted here.
    int32_t correction_kind = 0;
    int32_t correction_reason = 0;
    int32_t correction_point = 0;

    VOverstepAnalysis() = default;
    // The frozen form of a detected overstep: its amount, penalty, group and
    // type through its own operations, the instruction of the detection
    // options (penalty 0 under "ЦП-617"), and the hash of the base
    // description of the copy. Needs the detection options loaded.
    explicit VOverstepAnalysis(const VBasicOverstep& source);
    // The numbers through the source's operations; the description is not
    // copied.
    VOverstepAnalysis(const VOverstepAnalysis& other);
    VOverstepAnalysis& operator=(const VOverstepAnalysis&) = delete;

    uint64_t GetAmount() const override { return static_cast<uint64_t>(amount); }
    int32_t GetPenalty() const override { return penalty; }
    int32_t GetGroup() const override { return group; }

    // The record's keys, "<prefix>.<index>.<key>" (no prefix part when the
    // prefix is empty).
    void Save(VMultiData& tree, uint64_t index, const std::wstring& prefix) const;
    // Reads the keys; a missing key, or one of another value kind, leaves
    // the default. A missing or zero hash is computed from the description.
    void Load(const VMultiData& tree, uint64_t index, const std::wstring& prefix);

    // Fills the record, version 3.
    void ToBinaryRecord(VOverstepBinaryRecord& record) const;
    // Reads a record of version 0 to 3 into this (default) record; a
    // negative version leaves the speed sets empty. Always true.
    bool FromBinaryRecord(const VOverstepBinaryRecord& record);

    // Replace the comments (prefixes) by the parts of the text between
    // tabs; runs of tabs count as one separator.
    void SetCommentText(const std::wstring& text);
    void SetPrefixText(const std::wstring& text);
};

using VOverstepAnalysisPtr = std::shared_ptr<VOverstepAnalysis>;

// The 64-bit FNV-1a over the UTF-16 code units of the text.
uint64_t HashOverstepDescription(const std::wstring& description);

// The order of a stored list: rounded absolute coordinate, then
// number_in_row (signed), then hash (unsigned). A record that is no
// VOverstepAnalysis counts with number_in_row and hash 0.
bool CompareStoredOverstepOrder(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b);
