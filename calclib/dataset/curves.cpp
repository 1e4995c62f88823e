// Marking the curves of a ride from the zero lines of the live processing,
// the copy of one curve list into the other, and the rebuild of what the
// plan computes from a curve list.
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/calc/curve_calculations.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/debug_values.h"
#include "baselib/progress_interface.h"
#include "calclib/aprinfo/speeds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
std::wstring Step(const wchar_t* format, size_t i, size_t n)
{
    wchar_t text[128];
    std::swprintf(text, 128, format, static_cast<int>(i + 1), static_cast<int>(n));
    return text;
}
// The rows the marking's own rows are computed from: the marking reads the
// weighted level, the smoothed curvature, the level and the course.
constexpr int32_t CURVE_MARKING_SOURCES[] = {138, 139, 78, 79, 30, 26, 52, 53, 58, 59};

// Unloads those sources that were not held before the marking (held) and
// are not kept. The moving mean of the curvature stands in for the
// smoothed one when that is missing, and then stays.
void DropCurveMarkingSources(VDataSet& ds, const std::map<int32_t, bool>& held,
                             std::initializer_list<int32_t> keep = {})
{
    for (int32_t type : CURVE_MARKING_SOURCES)
    {
        if (held.contains(type) || !ds.loadedTypes.contains(type) ||
            std::find(keep.begin(), keep.end(), type) != keep.end())
            continue;
        if (type == 79 && !ds.awmaCurv.IsLoaded())
            continue;
        ds.Unload(type);
    }
}
} // namespace

int64_t VDataSet::FrameOfAbscissa(double x, int32_t kind) const
{
    if (kind == 0 || kind == 1)
        return absCoord.FindIndex(x, false);
    if (!(x >= 0 && x <= 4294967295.0))
        return -1;
    return dpp.FindIndex(static_cast<uint32_t>(x));
}

void VDataSet::MarkCurvesByZeroLines(const std::shared_ptr<VProgressInterface>& progress,
                                     int32_t listType, bool rebuild)
{
    // Their results do not matter: what is missing shows below. The rows
    // are whole-ride ones: a ride without a plan zero line, or without a
    // curve in it, reads none of them.
    Load(223);
    if (!zerolinePlan.IsBuilt())
        return;
    const auto planSegments = zerolinePlan.SplitIntoCurves();
    if (planSegments.empty())
        return;
    const std::map<int32_t, bool> held = loadedTypes;
    if (rebuild)
    {
        Load(10);
        Load(119);
        Load(140);
    }
    else
    {
        // The same rows, made one after the other, each source let go as
        // soon as what it feeds is made: loaded together, the sources
        // would add as many whole-ride rows again to the marking's peak.
        Load(138);
        DropCurveMarkingSources(*this, held, {138});
        Load(78);
        Load(79);
        Load(119);
        DropCurveMarkingSources(*this, held, {138, 78, 79});
        Load(139);
        DropCurveMarkingSources(*this, held, {139});
        Load(140);
        DropCurveMarkingSources(*this, held);
        Load(10);
    }
    if (!dpp.IsLoaded())
        return;
    const auto levelSegments = zerolineLevel.SplitIntoCurves();
    const size_t n = planSegments.size();
    if (progress)
    {
        progress->SetMessage(1, L"Разметка кривых по нулевым линиям");
        progress->SetRange(0, static_cast<int>(n));
    }

    VCurveList& curves = GetCurveList(listType);
    // A cancelled run leaves the list, and whether it counts as changed, as
    // they were.
    const bool wasLoaded = curves.IsLoaded();
    const bool wasChanged = IsChanged(listType);
    const bool wasEntered = loadedTypes.contains(listType);
    auto cancelled = [&]
    {
        if (!progress || !progress->IsAborted())
            return false;
        curves.RestoreBackup();
        curves.SetLoaded(wasLoaded);
        if (!wasChanged)
            changedTypes.erase(listType);
        if (!wasEntered)
            loadedTypes.erase(listType);
        return true;
    };
    curves.SaveBackup();
    curves.Clear();

    const auto [first, last] = GetCurveSearchRange();
    MarkIncompleteCurves(first, last);

    const bool model = listType == 23;
    for (size_t i = 0; i < n; ++i)
    {
        if (progress)
        {
            progress->SetMessage(0, Step(L"Разметка кривых (%d из %d)", i, n).c_str());
            progress->SetPosition(0, static_cast<int>(i));
        }
        if (cancelled())
            return;
        const auto& segment = planSegments[i];
        VCurve curve(model);
        for (const auto& [x, value] : segment)
        {
            const int64_t frame = FrameOfAbscissa(x, static_cast<int32_t>(zerolinePlan.GetChannel()));
            // The plan zero line holds curvatures of the live chain's chord.
            if (frame != -1 && IsFreeForPlanMark(static_cast<uint64_t>(frame), listType))
                curve.AddPlanMark(static_cast<uint64_t>(frame), ScaleUp1_4017(value));
        }

        // Level marks from the level segment that holds the middle of the
        // plan segment, when it has as many points.
        const VZeroLine::VPointSequence* level = nullptr;
        if (!segment.empty())
        {
            const double middle = (segment.front().x + segment.back().x) / 2;
            for (const auto& candidate : levelSegments)
            {
                if (candidate.empty())
                    continue;
                const double a = std::min(candidate.front().x, candidate.back().x);
                const double b = std::max(candidate.front().x, candidate.back().x);
                if (a <= middle && middle <= b)
                {
                    level = &candidate;
                    break;
                }
            }
        }
        if (level && level->size() == segment.size())
        {
            for (const auto& [x, value] : *level)
            {
                const int64_t frame = FrameOfAbscissa(x, static_cast<int32_t>(zerolineLevel.GetChannel()));
                if (frame != -1 && IsFreeForLevelMark(static_cast<uint64_t>(frame), listType))
                    curve.AddLevelMark(static_cast<uint64_t>(frame), value);
            }
        }
        else
            SetDefaultLevelMarks(curve, *this);

        if (!CompleteCurve(curve, *this) || !CheckCurve(curve, true))
            continue;
        if (model)
            PrepareModelCurve(curve, *this);
        curves.AddItem(curve);
        curves.SetLoaded(true);
        MarkChanged(listType);
    }

    auto& items = curves.GetItems();
    std::stable_sort(items.begin(), items.end());
    if (progress)
        progress->SetRange(0, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (progress)
        {
            progress->SetMessage(0, Step(L"Оптимизация кривых (%d из %d)", i, items.size()).c_str());
            progress->SetPosition(0, static_cast<int>(i));
        }
        if (cancelled())
            return;
        const VCalcOptions& options =
            VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
        const bool passport = options.GetOption(L"PRESERVE_PASSPORT")->Is(L"Нет");
        OptimizeCurve(items[i], *this, passport);
        CalculateCurve(items[i], *this);
    }

    if (!rebuild)
        return;
    RebuildPlan(model);
    if (model)
        ReloadModelAnp();
    CalcLevelDeviation(model);
}

std::pair<uint64_t, uint64_t> VDataSet::GetCurveSearchRange()
{
    VParameter& curvature = awmaCurv.IsLoaded() ? awmaCurv : midCurv;
    const uint64_t firstNonZero = curvature.GetFirstNonZero();
    const uint64_t lastNonZero = curvature.GetLastNonZero();
    const double range = std::fabs(CURVE_DETECTION_RANGE::Instance().value);
    auto inside = [&](uint64_t i) { return std::fabs(curvature.GetItem(i)) > range; };
    uint64_t first = firstNonZero;
    uint64_t last = lastNonZero;
    while (first < lastNonZero && inside(first))
        ++first;
    while (firstNonZero < last && inside(last))
        --last;
    return {first, last};
}

void VDataSet::RebuildPlan(bool model)
{
    const int32_t elements = model ? 97 : 93;
    const int32_t ideal = model ? 95 : 92;
    const int32_t offset = model ? 109 : 96;
    // Emptied and computed again; nothing of it counts as changed.
    auto reload = [&](int32_t code, auto& member)
    {
        member.Unload();
        member.SetStatus(STATUS_NOT_LOADED);
        loadedTypes.erase(code);
        Load(code);
    };
    reload(elements, GetPlanElemList(elements));
    VPlanElemList& whole = GetPlanElemListWhole(elements);
    whole.Unload();
    whole.Build(*this, model, 0, false);
    reload(110, lines);
    reload(ideal, GetIdealPlan(ideal));
    reload(offset, GetPlanOffset(offset));
    VIdealPlan& idealWhole = GetIdealPlanWhole(ideal);
    idealWhole.Clear();
    idealWhole.LoadWhole(*this);
}

bool VDataSet::CalcLevelDeviation(bool model)
{
    VCurveList& curves = model ? modelCurves : curveMarks;
    Load(29);
    return CalculateDiffLevel(model ? diffLevelModel : diffLevel, curves, GetParameter(29),
                              absCoord, 0, curves.GetCurrentIndex());
}

void VDataSet::ReloadModelAnp()
{
    for (VTrainCategory category : GetAllTrainCategories())
    {
        UnloadCategory(99, category);
        Load(99, category);
    }
}

void VDataSet::CopyCurves(int32_t code, bool rebuild)
{
    const int32_t sourceCode = code == 22 ? 23 : 22;
    Load(sourceCode);
    VCurveList& source = GetCurveList(sourceCode);
    if (source.GetCount() == 0)
        VLogMessage(2) << L"Исходная разметка отсутствует";
    VCurveList& target = GetCurveList(code);
    const bool model = code == 23;
    target.CloseCurrentIfValid();
    target.CopyFrom(source, absCoord, absCoord);
    for (VCurve& curve : target.GetItems())
    {
        curve.SetModel(model);
        if (model)
            UpdateModelCurve(curve, *this);
    }
    target.SetLoaded(true);
    MarkChanged(code);
    if (!rebuild)
        return;
    RebuildPlan(model);
    if (model)
        ReloadModelAnp();
    CalcLevelDeviation(model);
}
