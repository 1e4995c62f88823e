/*
 * Turns collected measurement points into finished overstep records. ControlSectionHelper wraps a
 * window's points in one run and leaves the figures to the VControlSectionOverstep constructor,
 * which is called once per type code. The canting and NPK makers share a template that takes a
 * median and fills the record field by field. No state is kept between calls. IsMostlyValid is a
 * separate check that ControlSectionHelper does not make, so a caller that wants it has to ask
 * beforehand.
 */
#include "calclib/oversteps/control_section.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/search_records.h"
#include "baselib/way_texts.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/p_square_quantile.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
void LogControlRecord(const VBasicOverstep& record)
{
    VLogMessage(4) << WayCoordToString(record.GetWayCoord()) << L" " << record.GetShortName()
                   << L" " << record.GetValue() << L"/" << record.GetNorma();
}

template <class Record>
VBasicOverstepPtr MakeControlRailRecord(const std::deque<VPoint>& buffer, int32_t side,
                                        uint32_t leftType, uint32_t rightType,
                                        const VSituation& situation)
{
    namespace acc = boost::accumulators;
    acc::accumulator_set<double, acc::stats<acc::tag::p_square_quantile>> median(
        acc::quantile_probability = 0.5);
    for (const VPoint& p : buffer)
        median(p.value);
    const double m = acc::p_square_quantile(median);

    auto record = std::make_shared<Record>();
    // The checked at() is what makes an empty buffer throw; the median above is computed without
    // complaint even from no points.
    record->start = buffer.at(0).coordinate;
    record->end = buffer.at(buffer.size() - 1).coordinate;
    // Points from 1200.0 to 1215.4 give 1214.4 here in either direction of travel, and the way
    // coordinate is looked up at the nearest whole metre, 1214.
    record->absCoord = std::max(record->start, record->end) - 1;
    record->wayCoord = situation.GetRealCoord(std::floor(record->absCoord + 0.5));
    record->maxValue = 0;
    record->minValue = 0;
    record->side = side;
    // A buffer of one point spans 0 m and is raised to 1.
    record->length = std::max(1.0, std::floor(std::fabs(record->end - record->start) + 0.5));
    record->type = side == -1 ? leftType : rightType;
    record->degree = 0;
    // Rounds to whole units before scaling down: a median of 1234.7 becomes 1235, then 12.35.
    record->value = std::floor(m / 100 * 100 + 0.5) / 100;
    record->carOrientation = situation.GetCarOrientation();
    record->moveDirection = situation.GetMoveDirection();
    return record;
}
} // namespace

bool IsMostlyValid(const VControlSectionWindow& window)
{
    // An absolute count, not a share: 10 usable points fail and 11 pass, however long the window
    // is.
    return std::count_if(window.values.begin(), window.values.end(),
                         [](const VPoint& p) { return !p.corrupt; }) > 10;
}

std::deque<VBasicOverstepPtr> ControlSectionHelper(const VControlSectionWindow& window,
                                                   const VSituation& situation)
{
    std::deque<VBasicOverstepPtr> result;
    std::deque<VPoint> points = window.values;
    const VExcessPtr run = boost::make_shared<VExcess>(points);

    auto mean = std::make_shared<VControlSectionOverstep>(
        run, situation, static_cast<uint32_t>(window.meanType), window.dataType);
    result.push_back(mean);
    LogControlRecord(*mean);

    auto deviation = std::make_shared<VControlSectionOverstep>(
        run, situation, static_cast<uint32_t>(window.deviationType), window.dataType);
    // The norm is read from the record itself, so the deviation record has to be built before it
    // can be dropped.
    if (FORCE_CONTROL_SECTION_SKO::Instance().value || deviation->GetNorma() != 0)
    {
        result.push_back(deviation);
        LogControlRecord(*deviation);
    }
    return result;
}

VBasicOverstepPtr MakeControlCantingOverstep(const std::deque<VPoint>& buffer, int32_t side,
                                             const VSituation& situation)
{
    return MakeControlRailRecord<VControlCantingOverstep>(buffer, side, 10001, 10002, situation);
}

VBasicOverstepPtr MakeControlNPKOverstep(const std::deque<VPoint>& buffer, int32_t side,
                                         const VSituation& situation)
{
    return MakeControlRailRecord<VControlNPKOverstep>(buffer, side, 10003, 10004, situation);
}
