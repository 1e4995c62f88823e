// Curve records of a ride and their lists: the curves marked on the measured
// plan and the model curves. A curve carries plan marks and level marks,
// each an ordered vector of (frame, value) pairs; the span of a mark vector
// runs from its first to its last frame.
//
// The geometry of a curve (completion, checks, model, optimisation) and the
// stored block form arrive with the curve calculations; until then the
// block reader and writer answer false and leave the status as it is.
#pragma once

#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <vector>

class VDataSet;
class VDataBlock;
class VAbsCoordData;

struct VCurveMark
{
    uint64_t index = 0;
    double value = 0;
};

class VCurve
{
public:
    explicit VCurve(bool model = false) : model(model) {}

    // Inserts in frame order unless a mark already stands on the frame.
    void AddPlanMark(uint64_t frame, double value);
    void AddLevelMark(uint64_t frame, double value);

    const std::vector<VCurveMark>& GetPlanMarks() const { return planMarks; }
    const std::vector<VCurveMark>& GetLevelMarks() const { return levelMarks; }
    bool IsModel() const { return model; }
    void SetModel(bool value) { model = value; }

    // First plan mark, else first level mark.
    bool operator<(const VCurve& other) const;

private:
    std::vector<VCurveMark> planMarks;
    std::vector<VCurveMark> levelMarks;
    bool model = false;
};

class VCurveList : public VIndexList<VCurve>
{
public:
    // The first curve whose level-mark span holds the frame, the last one
    // found tried first; a curve without level marks holds every frame.
    // -1 when none.
    int64_t FindCurve(uint64_t frame) const;
    int64_t GetCurrentIndex() const { return currentIndex; }
    void SetCurrentIndex(int64_t index) { currentIndex = index; }
    // False within the plan-mark span of the current curve; otherwise
    // whether another curve's plan-mark span holds the frame.
    bool IsInPlanSpan(uint64_t frame) const;

    // The permitted range of the current curve's marks: from the last mark
    // of the previous curve (0 for the first) to the first mark of the next
    // (lastFrame for the last curve). Requires a current curve.
    uint64_t GetLevelMarkMin() const;
    uint64_t GetLevelMarkMax(uint64_t lastFrame) const;
    uint64_t GetPlanMarkMin() const;
    uint64_t GetPlanMarkMax(uint64_t lastFrame) const;

    // Curves gone, no current curve.
    void Clear();
    void SaveBackup() { backup = items; }
    void RestoreBackup() { items = backup; }

    // Reads the list from the block of the type in the data set's file.
    // False, with the reason as status, when the coordinate is not loaded,
    // no file is open or the block cannot be read; else ReadBlock's result.
    bool LoadFromBlock(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
    // The stored form arrives with the curve calculations: false for now,
    // the list left as it is.
    bool ReadBlock(const VDataBlock& block, const VAbsCoordData& absCoord);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);

private:
    uint64_t MinMark(bool plan) const;
    uint64_t MaxMark(bool plan, uint64_t lastFrame) const;

    int64_t currentIndex = -1;
    mutable int64_t lastFound = -1;
    std::vector<VCurve> backup;
};
