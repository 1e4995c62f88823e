// Curve records of a ride and their lists: the curves marked on the measured
// plan and the model curves. A curve carries plan marks and level marks,
// each an ordered vector of (frame, value) pairs; the span of a mark vector
// runs from its first to its last frame.
//
// Stored form: a list is written as a key tree (block 15 for the marked
// curves, 154 for the model curves); the older binary records of those
// blocks are read too, and converted by the next save.
#pragma once

#include "calclib/aprinfo/speeds.h"
#include "calclib/calc/zero_line_traits.h"
#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VDataSet;
class VDataBlock;
class VAbsCoordData;
class VMultiData;

struct VCurveMark
{
    uint64_t index = 0;
    double value = 0;
};

using VCurveMarks = std::vector<VCurveMark>;

// One curve marked on the data of a data set. A mark sequence is valid when
// it is empty or holds an even number of marks, at least 4, on strictly
// increasing frames: marks 2k..2k+1 bound a transition, 2k+1..2k+2 a
// circular part, so n marks describe n/2 - 1 circular parts. Plan values
// are curvatures (radius = 50000 / value), level values elevations; the
// sign is the side of the curve.
class VCurve
{
public:
    // Status 0, no comment, speeds 100/80 (and 60 for category 3), the
    // instruction of the detection options (0 while they are not loaded),
    // plan traits unflagged.
    explicit VCurve(bool model = false);
    // A copy carries everything but the histories, and flagged plan traits.
    VCurve(const VCurve& other);
    // Keeps this record's instruction, histories and traits.
    VCurve& operator=(const VCurve& other);
    // Moving relocates the record whole, histories and traits included (the
    // list moves its records so).
    VCurve(VCurve&&) noexcept = default;
    VCurve& operator=(VCurve&&) noexcept = default;

    // Inserts in frame order unless a mark already stands on the frame.
    void AddPlanMark(uint64_t frame, double value);
    void AddLevelMark(uint64_t frame, double value);

    const VCurveMarks& GetPlanMarks() const { return planMarks; }
    const VCurveMarks& GetLevelMarks() const { return levelMarks; }
    VCurveMarks& GetPlanMarks() { return planMarks; }
    VCurveMarks& GetLevelMarks() { return levelMarks; }
    bool IsModel() const { return model; }
    void SetModel(bool value) { model = value; }
    int32_t GetStatus() const { return status; }
    void SetStatus(int32_t value) { status = value; }
    const std::wstring& GetComment() const { return comment; }
    void SetComment(const std::wstring& value) { comment = value; }
    const VSpeeds& GetSpeeds() const { return speeds; }
    void SetSpeeds(const VSpeeds& value) { speeds = value; }
    int32_t GetInstruction() const { return instruction; }
    std::vector<VCurveMarks>& GetPlanHistory() { return planHistory; }
    std::vector<VCurveMarks>& GetLevelHistory() { return levelHistory; }
    const VZeroLineTraitsPlan& GetPlanTraits() const { return planTraits; }
    const VZeroLineTraitsLevel& GetLevelTraits() const { return levelTraits; }

    // Valid sequence and, with checkSides, no -1 next to +1.
    bool IsPlanMarkupValid(bool checkSides) const;
    bool IsLevelMarkupValid(bool checkSides) const;
    // Both sequences valid, of one non-zero count, and every inner level 0
    // or of the plan's side (zero counting as positive) and at most 150.
    bool IsValid(bool checkSides) const;

    // -1 before the first mark, +1 after the last, else 0 (0 without marks).
    int32_t ComparePlanPosition(uint64_t frame) const;
    int32_t CompareLevelPosition(uint64_t frame) const;

    // The mark line at a frame, interpolated by coordinate; 0 unless the
    // coordinates are loaded, the frame lies within them and there are at
    // least 4 marks.
    double GetPlanValue(uint64_t frame, const VAbsCoordData& coords) const;
    double GetLevelValue(uint64_t frame, const VAbsCoordData& coords) const;
    // The radius of the larger curvature of the plan piece at the frame;
    // 50000 where GetPlanValue would give 0 for want of data.
    double GetRadius(uint64_t frame, const VAbsCoordData& coords) const;
    // The sign of the sum of the plan values.
    int32_t GetSide() const;

    // The plan mark that bounds circular part `element`: which 0 start of
    // the element, 1 start of its circular part, 2 its end, 3 end of the
    // element. With 4 or 5 marks, or element -1, the whole curve.
    size_t GetElementMarkIndex(int32_t element, int32_t which) const;

    // How far plan mark x may move: at least the minimal piece length from
    // its neighbours; the end marks over the free frames beyond them. The
    // curve must belong to the data set's list of its kind.
    uint64_t GetPlanMarkMinIndex(VDataSet& dataSet, size_t x) const;
    uint64_t GetPlanMarkMaxIndex(VDataSet& dataSet, size_t x) const;
    uint64_t GetLevelMarkMaxIndex(VDataSet& dataSet, size_t x) const;

    // First plan mark, else first level mark.
    bool operator<(const VCurve& other) const;

    // The model of the curve. The operations read the data set's
    // coordinates, LEVEL, WEIGHTED_LEVEL, COURSE and CURV_FROM_KURS, and
    // test frames as free for marks of the curve's own list.
    //
    // Level marks from the plan marks: with 5 or more level marks the outer
    // two pairs stay and each inner plan mark on a free frame gives the
    // LEVEL there (0 against the plan's side); otherwise one mark per plan
    // mark, moved towards the middle to a free frame, with WEIGHTED_LEVEL.
    void BuildLevelMarksFromPlan(VDataSet& dataSet);
    // Zero ends; each circular pair at its mean, 0 unless above MIN_LEVEL.
    void AverageLevelPairs();
    // Each circular pair at the standard level nearest to the mean LEVEL
    // over it (-150..-15, 0, 15..150 in steps of 5; ties to the lower).
    void RoundLevelMarks(VDataSet& dataSet);
    // Levels against the plan's side become 0; a curve left without
    // elevation has its level marks moved onto the plan marks' frames,
    // rolled back when the result is invalid.
    void AlignLevelMarks(VDataSet& dataSet);
    // Pushes the valid mark sequences that differ from the last pushed.
    void SaveMarkupState();
    void RestoreMarkupState();
    // Fits the plan marks to CURV_FROM_KURS (nothing while it is not
    // loaded); rework simplifies the line by the a-priori speeds. Then
    // ScalePlanToCourse.
    void FitPlan(VDataSet& dataSet, bool rework);
    // Fits the level marks to WEIGHTED_LEVEL, then rounds and aligns them.
    void FitLevel(VDataSet& dataSet);
    // Scales the inner plan values so that the curve turns by the change of
    // COURSE between its end marks. Raises std::out_of_range without marks.
    void ScalePlanToCourse(VDataSet& dataSet);
    // Speeds of every category from the a-priori speeds over the curve's
    // body (INITIAL_SPEEDS: highest or lowest); category 3 is 0.75 of the
    // freight speeds. Raises std::out_of_range below 2 plan marks.
    void SetSpeedsFromAprinfo(VDataSet& dataSet);
    // (frame, unbalanced acceleration) at every mark, by frame; empty when
    // the category's speed is unset.
    std::vector<std::pair<uint64_t, double>> GetAnpMarks(const VAbsCoordData& coords,
                                                         VTrainCategory category) const;

    // The curve's keys under record number n: "<n>.model.status",
    // "<n>.model.comment", "<n>.model.spd", "<n>.isModel", "<n>.instruction",
    // "<n>.planMark.recCount", "<n>.planMark.<j>.index" and ".value", the
    // same for "levelMark".
    void Save(VMultiData& tree, uint64_t n, const std::wstring& prefix) const;
    // Reads those keys, a missing one giving its default; marks are taken as
    // stored, neither sorted nor checked. False, with the curve unchanged,
    // when a mark count promises more marks than the tree holds keys for.
    bool Load(const VMultiData& tree, uint64_t n, const std::wstring& prefix);

private:
    int32_t status = 0;
    std::wstring comment;
    VSpeeds speeds;
    bool model = false;
    int32_t instruction = 0;
    VCurveMarks planMarks;
    VCurveMarks levelMarks;
    std::vector<VCurveMarks> planHistory;
    std::vector<VCurveMarks> levelHistory;
    VZeroLineTraitsPlan planTraits{false};
    VZeroLineTraitsLevel levelTraits;
};

class VCurveList : public VIndexList<VCurve>
{
public:
    // The first curve whose level-mark span holds the frame, the last one
    // found tried first; a curve without level marks holds every frame.
    // -1 when none; a miss keeps the last one found.
    int64_t FindCurve(uint64_t frame) const;
    // The same over the plan marks, with a cache of its own.
    int64_t FindPlanCurve(uint64_t frame) const;
    // Side, level and radius of the curve found there; 0 outside every
    // curve (the radius too).
    int32_t GetSide(uint64_t frame) const;
    double GetLevel(uint64_t frame, const VAbsCoordData& coords) const;
    double GetRadius(uint64_t frame, const VAbsCoordData& coords) const;
    // GetLevel of every frame from first to last, in order, into out (one
    // value per frame), as frame-by-frame calls would give them, the level
    // cache included, but without a scan of the list per frame.
    void GetLevels(uint64_t first, uint64_t last, const VAbsCoordData& coords,
                   std::vector<double>& out) const;
    // The same into out[0 .. last - first], which the caller provides.
    void GetLevels(uint64_t first, uint64_t last, const VAbsCoordData& coords, double* out) const;
    int64_t GetCurrentIndex() const { return currentIndex; }
    void SetCurrentIndex(int64_t index) { currentIndex = index; }
    // False within the plan-mark span of the current curve; otherwise
    // whether another curve's plan-mark span holds the frame.
    bool IsInPlanSpan(uint64_t frame) const;

    // The permitted range of the current curve's marks: from the last mark
    // of the previous curve (0 for the first, or a neighbour without marks)
    // to the first mark of the next (lastFrame for the last curve). Without
    // a current curve in the list, 0 and lastFrame.
    uint64_t GetLevelMarkMin() const;
    uint64_t GetLevelMarkMax(uint64_t lastFrame) const;
    uint64_t GetPlanMarkMin() const;
    uint64_t GetPlanMarkMax(uint64_t lastFrame) const;

    // Removes curve i. The current curve stays the same curve: -1 when it
    // was erased, one lower when it came after. The caches are dropped.
    void Erase(size_t i);
    // Curves gone, no current curve.
    void Clear();
    void SaveBackup() { backup = items; }
    void RestoreBackup();
    // No current curve when the list is empty or the current curve's plan
    // and level marks pass their checks with sides; a current index beyond
    // the list stays.
    void CloseCurrentIfValid();
    // This list rebuilt from source, its marks moved from the source's
    // coordinates to these (a curve with a mark that does not map is
    // dropped); loaded, empty status, no current curve.
    void CopyFrom(const VCurveList& source, const VAbsCoordData& sourceCoords,
                  const VAbsCoordData& coords);

    // Reads the list from the block of the type in the data set's file.
    // False, with the reason as status, when the coordinate is not loaded,
    // no file is open or the block cannot be read; else ReadBlock's result.
    bool LoadFromBlock(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
    // Fills the list from a block of type 15 or 154: the key tree as
    // stored (no curve checked), or the binary records, each mark placed on
    // the frame of its coordinate and each curve checked; a curve that fails
    // is skipped with the line "Кривая <N> пропущена: некорректная
    // разметка" in the status, a record cut by the end of the data with
    // "Неожиданный конец блока". Loaded after either form; false, not
    // loaded, for a key tree that cannot be read or whose counts cannot fit.
    bool ReadBlock(const VDataBlock& block, const VAbsCoordData& absCoord);
    // Writes the list as a key tree into block 15 or 154 of the data set's
    // file (other types: false); an invalid current curve is dropped first.
    // An empty list removes the block.
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);

private:
    uint64_t MinMark(bool plan) const;
    uint64_t MaxMark(bool plan, uint64_t lastFrame) const;

    void DropCaches() { lastFound = lastPlanFound = -1; }

    int64_t currentIndex = -1;
    mutable int64_t lastFound = -1;
    mutable int64_t lastPlanFound = -1;
    std::vector<VCurve> backup;
};
