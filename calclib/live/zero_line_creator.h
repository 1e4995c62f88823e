// VZeroLineCreator: the live chain element that has the situation refit its
// plan and level zero lines curve by curve.
//
// For each side it gathers two runs of consecutive frames: the plan run of
// frames that a curve detector gave that side (curveSide), and, with
// USE_LEVEL "Да", the level run of frames whose side-weighted mean level
// (GetFrameMidLevelWeighted) lies beyond one unit on that side (below -1 for
// side -1, above 1 for side 1). A frame that does not extend a run ends it:
// - a plan run is a curve when IsZeroLineCurveAccepted holds for its angle
//   (GetCurveAngle), its length and the high-speed test over the held frames,
//   or when it is cut (IsCurveCut) and IsCutCurveAccepted holds; its zero
//   line is built with the flag VDetectOptions::IsPassportCurveSource;
// - a level run is built when more than 50 of its frames carry its side as
//   curveSide and the sign of the sum of the signs of the mean levels
//   (GetFrameMidLevel) of at least MIN_LEVEL equals the side.
// A run whose first frame is the section's first frame is completed by its
// mirror image before it (and a plan run then loses its flag); at the flush
// a run reaching the newest frame is completed by its mirror image after it.
// A run of one frame that is not extended is dropped: it can never be a
// curve, and keeping it would stop the release behind it.
//
// Frames leave unchanged and in order, each once no unfinished run spans its
// coordinate (closed range between the run's first and last frame). Flush
// processes the open runs (plan right, plan left, level right, level left)
// and releases everything.
//
// The zero lines are built through a VZeroLineCurveBuilder; the default one
// refits the current situation's. Ride thread only; lives for one chain; logs
// "VZeroLineCreator: Необработанные данные..." when destroyed with frames
// still queued for output.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <memory>

// Where the creator's curves go.
class VZeroLineCurveBuilder
{
public:
    virtual ~VZeroLineCurveBuilder() = default;
    virtual void AddPlanZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                                      bool flag) = 0;
    virtual void AddLevelZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                                       bool flag) = 0;
};

// The current situation's zero lines (VSituation::BuildPlanZeroLine and
// BuildLevelZeroLine); the situation must be initialised at every call.
class VSituationZeroLineBuilder : public VZeroLineCurveBuilder
{
public:
    void AddPlanZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                              bool flag) override;
    void AddLevelZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                               bool flag) override;
};

class VZeroLineCreator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Builds into the current situation, which must be initialised.
    VZeroLineCreator();
    explicit VZeroLineCreator(std::shared_ptr<VZeroLineCurveBuilder> builder);
    ~VZeroLineCreator() override;
    VZeroLineCreator(const VZeroLineCreator&) = delete;
    VZeroLineCreator& operator=(const VZeroLineCreator&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    size_t GetHeldCount() const { return held.size(); }

    // The run with the mirror image of its frames about its first frame put
    // before it, or about its last frame appended after it (the first frame
    // is not mirrored then). Mirrored frames are copies with absCoord
    // 2 * pivot - x.
    static void MirrorRunAtBegin(std::deque<VRtParameterPtr>& run);
    static void MirrorRunAtEnd(std::deque<VRtParameterPtr>& run);

private:
    void ProcessPlanRun(std::deque<VRtParameterPtr>& run, int32_t side);
    void ProcessLevelRun(std::deque<VRtParameterPtr>& run, int32_t side);
    bool IsSpanned(double x) const;
    void Release();

    std::shared_ptr<VZeroLineCurveBuilder> builder;
    std::deque<VRtParameterPtr> held;
    std::deque<VRtParameterPtr> planLeft;
    std::deque<VRtParameterPtr> planRight;
    std::deque<VRtParameterPtr> levelLeft;
    std::deque<VRtParameterPtr> levelRight;
    double startCoord;
    double endCoord;
};
