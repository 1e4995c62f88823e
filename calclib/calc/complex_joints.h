// The complex joint rating of a ride: the rail gaps of both rails paired
// into joints, each with everything known at it (the gap and its
// deviations, the pits of each rail, the steps, the rail temperatures, the
// insulated-joint neighbourhood, the operator's marks, the camera pictures,
// the a-priori speeds and sleeper data, the joint defects) and the rating
// values stored in the measurement file.
//
// Stored forms, little-endian, version 1 in the block's channel field:
//   block 237, 128-byte rating records: signature 0xabecae08; joint DPP;
//     sleeper value; left kind; right kind; left rating code 2; right
//     rating code 2; left rating code 1; right rating code 1 (32-bit
//     integers, 12345678 for an absent side); left vertical, left
//     horizontal, right vertical, right horizontal step (32-bit floats);
//     zeros from byte 52.
//   block 238, 76-byte defect records: signature 0xabecae09; frame index;
//     side code (32-bit integers); eleven 32-bit floats; 20 zero bytes.
// A reader checks the block's record size and that its data hold a whole
// number of records before it reads any record.
//
// The rating codes, the defect values and the mark bytes are carried as
// they come; nothing here gives them a meaning.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/aprinfo/speeds.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class VDataSet;
struct VOverstepAnalysis;

constexpr uint32_t JOINT_RATING_SIGNATURE = 0xabecae08u;
constexpr uint32_t JOINT_DEFECT_SIGNATURE = 0xabecae09u;
constexpr uint64_t JOINT_RATING_RECORD_SIZE = 128;
constexpr uint64_t JOINT_DEFECT_RECORD_SIZE = 76;
// The integer fields of a rating record for a side without a gap.
constexpr int32_t JOINT_ABSENT_SIDE = 12345678;

// One rail of a joint. A side is present when it has a gap (>= 0); an
// absent side takes the frame, DPP and coordinates of the present one.
struct VJointSide
{
    static constexpr uint64_t NoFrame = ~uint64_t(0);

    uint64_t index = NoFrame;
    float gap = -1;
    // The gap entry's flag.
    int32_t flag = 0;
    uint32_t dpp = 0;
    double absCoord = 0;
    bool temperatureLoaded = false;
    float temperature = 0;
    VWayCoord wayCoord;
    // 0 ordinary, 1 near an insulated-joint label; stored ratings bring
    // other codes.
    int32_t kind = 0;
    int32_t rating1 = 2;
    int32_t rating2 = 3;
    // -1 when not measured.
    float stepVertical = -1;
    float stepHorizontal = -1;

    bool IsPresent() const { return gap >= 0; }
};

// A joint defect of one rail at a frame (side -1 left, 1 right).
struct VJointDefect
{
    uint64_t index = 0;
    int32_t side = 0;
    std::array<float, 11> values{};
};

using VJointDefects = std::vector<VJointDefect>;

// A value per rail of a joint by side code (-1 left, 1 right), each one
// possibly absent, with the lookups of a map: a joint holds several, and a
// tree node per value made the allocations the larger part of a rating.
// Any other side code is std::out_of_range.
template <class T> class VJointBySide
{
public:
    bool contains(int32_t side) const { return slots[Slot(side)].has_value(); }
    size_t size() const { return size_t(slots[0].has_value()) + size_t(slots[1].has_value()); }
    bool empty() const { return size() == 0; }
    // std::out_of_range when the side has no value.
    const T& at(int32_t side) const
    {
        const std::optional<T>& slot = slots[Slot(side)];
        if (!slot)
            throw std::out_of_range("VJointBySide::at: no value for the side");
        return *slot;
    }
    T& at(int32_t side)
    {
        return const_cast<T&>(static_cast<const VJointBySide&>(*this).at(side));
    }
    // The side's value, made when absent.
    T& operator[](int32_t side)
    {
        std::optional<T>& slot = slots[Slot(side)];
        if (!slot)
            slot.emplace();
        return *slot;
    }

private:
    static size_t Slot(int32_t side)
    {
        if (side != -1 && side != 1)
            throw std::out_of_range("VJointBySide: side code is neither -1 nor 1");
        return side == -1 ? 0 : 1;
    }

    std::array<std::optional<T>, 2> slots;
};

struct VComplexJoint
{
    VJointSide left;
    VJointSide right;
    VJointDefect leftDefect{0, -1, {}};
    VJointDefect rightDefect{0, 1, {}};
    VJointBySide<std::shared_ptr<VOverstepAnalysis>> pits;
    VJointBySide<std::shared_ptr<VOverstepAnalysis>> gaps;
    // Positions of the gap deviations in the data set's deviation list.
    VJointBySide<uint64_t> gapPositions;
    // Positions of the camera pictures in the data set's picture list
    // (camera 1 as -1, camera 2 as 1).
    VJointBySide<uint64_t> pictures;
    VJointBySide<uint8_t> marks;
    VWayCoord wayCoord;
    // The first insulated-joint label within range; km 0, 0 m when none.
    VWayCoord insulatedCoord;
    VSpeeds speeds;
    int32_t sleeper = 2;
    // The a-priori value at the joint (36 when none).
    int32_t hole = 36;

    // Mean of both sides when both are present, else the present one, else
    // 0 (NoFrame for the index).
    double GetAbsCoord() const;
    uint32_t GetDpp() const;
    uint64_t GetIndex() const;
};

using VJointRatingRecord = std::array<uint8_t, JOINT_RATING_RECORD_SIZE>;

class VJointAssessment
{
public:
    // Reads the stored rating records of block 237; false with the message
    // when the block is missing or a record is not one.
    bool Prepare(VDataSet& dataSet);
    // Builds the joints from the gap lists and the rest of the data set;
    // the stored records read by Prepare override the sides they match.
    bool Calculate(VDataSet& dataSet);
    // Copies into each present side's defect block the values of the
    // defects of its frame and side.
    void MergeDefects(const VJointDefects& defects);
    // One rating record per joint, or the stored records when there are no
    // joints, written as block 237.
    bool Save(VDataSet& dataSet);

    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return message; }
    const std::deque<VComplexJoint>& GetJoints() const { return joints; }
    const std::deque<VJointRatingRecord>& GetStoredRecords() const { return stored; }

    // A joint lies closer than JOINT_DETECTION_RANGE to x; with a side, only
    // joints whose kind on that side (left for -1, else right) is 2 count.
    bool IsNearJoint(double x) const;
    bool IsNearJointOfKind(double x, int32_t side) const;

private:
    void IndexJoints();

    bool loaded = false;
    std::wstring message;
    std::deque<VJointRatingRecord> stored;
    std::deque<VComplexJoint> joints;
    // Joint coordinates in queue (ascending) order: all joints, and those of
    // kind 2 on the left and on the right rail.
    std::vector<double> coords, kind2Left, kind2Right;
};

bool IsNearJoint(const VJointAssessment& list, double x);
bool IsNearJointOfKind(const VJointAssessment& list, double x, int32_t side);

// Block 238. Load replaces the defects; false when the block is missing or
// not one of defect records. Save of no defects writes nothing: false.
bool LoadJointDefects(VJointDefects& defects, VDataSet& dataSet);
bool SaveJointDefects(const VJointDefects& defects, VDataSet& dataSet);
