// Per-picket corruption: the share of the frames of one picket whose value
// of a channel is marked corrupt (the side-track flag does not count). A
// picket whose share exceeds the threshold, and whose first and last frames
// lie inside the direction, gives one record from its first to its last
// frame and a debug line in the program log. A picket closes at the first
// frame of the next one and at Flush; its points are released then.
// Ride thread only; the situation must be loaded (its error otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"
#include "calclib/detection/detection_values.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <cstdint>
#include <deque>
#include <memory>

// The channels that per-picket corruption is counted on; side chooses the
// rail where a channel has two.
struct VWidthExtractor
{
    VPoint operator()(const VRtParameter& frame, int32_t) const { return GetFrameWidth()(frame); }
};
struct VLevelExtractor
{
    VPoint operator()(const VRtParameter& frame, int32_t) const { return GetFrameLevel()(frame); }
};
struct VPitExtractor
{
    VPoint operator()(const VRtParameter& frame, int32_t side) const
    {
        return GetFramePit(side)(frame);
    }
};
struct VRichExtractor
{
    VPoint operator()(const VRtParameter& frame, int32_t side) const
    {
        return GetFrameRich(side)(frame);
    }
};

// The share (%) of corrupt points; 0 for none.
double PkCorruptShare(const std::deque<VPoint>& points);
// "Сбои: км <km> пк <picket> <type code> <share rounded>" at debug level, for
// the middle of the picket's first and last coordinates.
void LogPkCorrupt(double first, double last, uint32_t typeCode, double share,
                  const VSituation& situation);

template <class Extractor, int32_t Group = 3>
class VPkCorruptDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    VPkCorruptDetector(int32_t side, uint32_t typeCode, double threshold)
        : side(side), typeCode(typeCode), threshold(threshold)
    {
    }

    void Put(const VRtParameterPtr& frame) override
    {
        const VPoint point = Extractor()(*frame, side);
        const VSituation& situation = CheckedSituation();
        if (pkWindow.Update(static_cast<size_t>(situation.GetPk(frame->absCoord).pk)))
            Flush();
        points.push_back(point);
    }

    void Flush() override
    {
        if (points.empty())
            return;
        const double share = PkCorruptShare(points);
        const double first = points.front().coordinate;
        const double last = points.back().coordinate;
        const VSituation& situation = CheckedSituation();
        if (share > threshold && situation.IsInsideDirection(first) &&
            situation.IsInsideDirection(last))
        {
            auto record = std::make_shared<VPkCorruptOverstep<Group>>(first, last, share, typeCode);
            // The km processor places a record by its km; without the index
            // the record would stay pending and never reach a km.
            record->kmDivisionIndex = situation.GetKmAndDivisionIndex(record->absCoord);
            output.push_back(record);
            LogPkCorrupt(first, last, typeCode, share, situation);
        }
        std::deque<VPoint>().swap(points);
    }

    void Finish() override {}

    int32_t GetSide() const { return side; }
    uint32_t GetTypeCode() const { return typeCode; }

private:
    int32_t side;
    std::deque<VPoint> points;
    uint32_t typeCode;
    // The picket of the latest two frames.
    VChangeTracker pkWindow;
    double threshold;
};
