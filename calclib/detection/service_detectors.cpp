/*
 * Gathers evidence about the measuring system during the ride and judges it once at the end. Put
 * only accumulates: gauge and channel pairs, gauge minus channel differences, and the last
 * coordinate. Finish compares the totals with fixed limits and pushes records into the output
 * queue. One channel table ties a reader, an option name and two record codes to an index that the
 * detectors' arrays share. Finish leaves the totals in place, so it has to be called once per
 * ride; a second call would repeat the records.
 */
#include "calclib/detection/service_detectors.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/coord_correction.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace
{
// What each gauge channel is read by, switched on by and reported as.
struct VServiceWidthChannel
{
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    VPoint (*read)(const VRtParameter&);
    const wchar_t* option;
    uint32_t zeroKind;
    uint32_t correlationKind;
};

const std::array<VServiceWidthChannel, SERVICE_WIDTH_CHANNELS>& ServiceWidthChannels()
{
    // Built on the first call and shared by all later ones. The position of a row is the channel
    // index in the correlations, statistics and switches, so changing the order of rows changes
    // what GetCorrelation and GetStatistics return for an index.
    static const std::array<VServiceWidthChannel, SERVICE_WIDTH_CHANNELS> channels = {{
        {[](const VRtParameter& f) { return GetFrameWidthMain()(f); }, L"USE_WIDTH", 10027, 10031},
        {[](const VRtParameter& f) { return GetFrameWidthPpr()(f); }, L"USE_WIDTH_PPR", 10028, 10032},
        {[](const VRtParameter& f) { return GetFrameWidthFront()(f); }, L"USE_WIDTH_FRONT", 10029, 10033},
        {[](const VRtParameter& f) { return GetFrameWidthBack()(f); }, L"USE_WIDTH_BACK", 10030, 10034},
    }};
    return channels;
}

void WarnServiceRecord(const VBasicOverstep& record)
{
    VLogMessage line(2);
    line << record.GetDescription();
}
} // namespace

bool IsServiceUsable(const VPoint& point)
{
    // A single NaN or infinity added to a running sum would spoil it for the rest of the ride,
    // hence the test for a finite value.
    return !point.corrupt && std::isfinite(point.value);
}

void UpdateServiceCoord(double& stored, double x)
{
    // For example, 1200.4 is stored unchanged over 0; then 1201.7 is larger and gives 1201; then
    // 1200.2 is smaller and is rounded up to 1201. An equal coordinate takes the last branch too.
    if (stored == 0)
        stored = x;
    else if (stored < x)
        stored = std::floor(x);
    else
        stored = std::ceil(x);
}

bool IsCorrelationReported(uint64_t pairs, double correlation)
{
    // A comparison with NaN is false, so without this replacement a channel with no defined
    // correlation would pass unreported.
    if (std::isnan(correlation))
        correlation = 0;
    return pairs > 10000 && correlation < 0.9;
}

// --- VCorrelationVerificator

VCorrelationVerificator::~VCorrelationVerificator()
{
    CheckUnprocessedOnTeardown("VCorrelationVerificator", output);
}

void VCorrelationVerificator::Put(const VRtParameterPtr& frame)
{
    const VPoint gauge = GetFrameWidth()(*frame);
    // A pair needs both readings: an unusable gauge value skips the frame for all channels, an
    // unusable channel value skips that channel alone.
    if (IsServiceUsable(gauge))
        for (size_t i = 0; i < SERVICE_WIDTH_CHANNELS; ++i)
        {
            const VPoint channel = ServiceWidthChannels()[i].read(*frame);
            if (IsServiceUsable(channel))
                correlations[i].Put(gauge.value, channel.value);
        }
    // Taken from every frame, even one whose readings were unusable, and kept unrounded, unlike in
    // the two detectors below.
    last = frame->absCoord;
}

void VCorrelationVerificator::Finish()
{
    for (size_t i = 0; i < SERVICE_WIDTH_CHANNELS; ++i)
    {
        const VCorrelation& c = correlations[i];
        double r = c.GetCorrelation();
        if (!IsCorrelationReported(c.GetCount(), r))
            continue;
        // IsCorrelationReported replaced NaN only in its own copy of the argument, so the value is
        // replaced here again before it goes into the record.
        if (std::isnan(r))
            r = 0;
        auto record = std::make_shared<VWidthCorrelationOverstep>(
            last, last, r, ServiceWidthChannels()[i].correlationKind, CheckedSituation());
        output.push_back(record);
        WarnServiceRecord(*record);
    }
}

// --- VWidthZeroDetector

VWidthZeroDetector::~VWidthZeroDetector()
{
    CheckUnprocessedOnTeardown("VWidthZeroDetector", output);
}

void VWidthZeroDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint gauge = GetFrameWidth()(*frame);
    if (frame->curveSide == 0 && IsServiceUsable(gauge))
    {
        // The switches are read again only after the group changed: a
        // lookup by name for every channel of every frame costs more than
        // the statistics.
        const VDetectOptions& options =
            VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
        const uint64_t stamp = options.GetStamp();
        if (stamp != switchesStamp)
        {
            for (size_t i = 0; i < SERVICE_WIDTH_CHANNELS; ++i)
                switchedOn[i] = options.GetOption(ServiceWidthChannels()[i].option)->IsYes();
            switchesStamp = stamp;
        }
        for (size_t i = 0; i < SERVICE_WIDTH_CHANNELS; ++i)
        {
            const VPoint point = ServiceWidthChannels()[i].read(*frame);
            // A channel that is switched off gathers no differences, so its count stays below the
            // limit in Finish and it gives no record.
            if (IsServiceUsable(point) && switchedOn[i])
                statistics[i].Add(gauge.value - point.value);
        }
    }
    // Stands outside the condition above so that the coordinate also advances on curves and on
    // frames with an unusable gauge.
    UpdateServiceCoord(last, frame->absCoord);
}

void VWidthZeroDetector::Finish()
{
    for (size_t i = 0; i < SERVICE_WIDTH_CHANNELS; ++i)
    {
        const VJointOffsetStatistics& s = statistics[i];
        if (s.count <= 1000)
            continue;
        const double mean = s.Mean();
        // The negated form also skips a mean that is NaN, which a plain "<= 2" test would let
        // through to a record.
        if (!(std::fabs(mean) > 2))
            continue;
        auto record = std::make_shared<VWidthZeroOverstep>(last, mean, 0.0, ServiceWidthChannels()[i].zeroKind,
                                                           CheckedSituation());
        output.push_back(record);
        WarnServiceRecord(*record);
    }
}

// --- VWheelDiameterDetector

VWheelDiameterDetector::~VWheelDiameterDetector()
{
    CheckUnprocessedOnTeardown("VWheelDiameterDetector", output);
}

void VWheelDiameterDetector::Put(const VRtParameterPtr& frame)
{
    UpdateServiceCoord(last, frame->absCoord);
}

void VWheelDiameterDetector::Finish()
{
    // Held to the end of the function, so the test for bindings and the error that is read after
    // it belong to the same state of the correction.
    std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
    const VCoordCorrection& correction = VCoordCorrection::Instance();
    if (correction.HasBindings())
        output.push_back(std::make_shared<VWheelDiameterOverstep>(last, correction.GetCoordError(),
                                                                  CheckedSituation()));
}
