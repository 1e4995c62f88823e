// The frame point of a parameter and the checks that guard curve, line and
// sideway marks.
#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/parameter_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Both ends count. A reversed range (a > b) holds no frame.
bool Within(uint64_t x, uint64_t a, uint64_t b)
{
    return a <= x && x <= b;
}

// Either range holds an end of the other (ends included).
bool Overlap(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return Within(a, c, d) || Within(b, c, d) || Within(c, a, b) || Within(d, a, b);
}

// Unlike Within, the ends are excluded: for a sideway from 100 to 200 a mark may stand on 100 or
// 200, but not on 101.
bool Inside(const VSideway& s, uint64_t i)
{
    return s.first < i && i < s.last;
}

template <class P> auto ValueOr0(const P& p, uint64_t i) -> decltype(p.GetItem(i))
{
    // GetItem may return a reference, and the result type follows it, so the zero is static to
    // outlive the call. The qualifiers are stripped to get a plain value type that can be
    // zero-initialized.
    static const std::remove_cvref_t<decltype(p.GetItem(i))> zero{};
    return p.IsLoaded() ? p.GetItem(i) : zero;
}
} // namespace

// The coordinate and the requested parameter are required and raise when not loaded. The other
// channels are optional and give 0, so a point can be shown for a ride without GPS or time data.
VPoint VDataSet::GetFramePoint(int32_t code, uint64_t i)
{
    if (!absCoord.IsLoaded())
        throw VSimpleException(L"Координта не загружена", L"");
    const VParameter& p = GetParameter(code, 0);
    if (!p.IsLoaded())
        throw VSimpleException(L"Параметр " + GetDataTypeKey(code) + L" не загружен", L"");
    VPoint point;
    point.coordinate = absCoord.GetItem(i);
    point.value = p.GetItem(i);
    point.corrupt = p.IsCorrupt(i);
    point.sideway = sideways.IsLoaded() && sideways.IsOnSideway(i);
    point.dpp = static_cast<int32_t>(ValueOr0(dpp, i));
    point.pprKadrCode = static_cast<int32_t>(ValueOr0(pprKadrCode, i));
    point.pprFileCode = static_cast<int32_t>(ValueOr0(pprFileCode, i));
    point.latitude = ValueOr0(gpsLatitude, i);
    point.longitude = ValueOr0(gpsLongitude, i);
    point.altitude = ValueOr0(gpsAltitude, i);
    point.time = ValueOr0(timestamp, i);
    return point;
}

bool VDataSet::IsFreeForSidewayIn(uint64_t b, uint64_t c, VCurveList& curves, int32_t kind) const
{
    // Only kinds in BlockingSidewayKinds compete for space. Others are accepted anywhere, and
    // sideways of such kinds already in the list are passed over below.
    if (!BlockingSidewayKinds.contains(kind))
        return true;
    for (const VCurve& curve : curves.GetItems())
    {
        // Plan and level marks are tested as separate spans, each from its first to its last mark,
        // which relies on marks being in frame order. With plan marks 500 to 700 and level marks
        // 480 to 720, a section 710 to 800 is refused because of the level marks alone.
        for (const auto* marks : {&curve.GetPlanMarks(), &curve.GetLevelMarks()})
            if (!marks->empty() && Overlap(b, c, marks->front().index, marks->back().index))
                return false;
    }
    for (const VLineMark& m : lineMarks.GetItems())
        if (Within(m.index, b, c))
            return false;
    for (const VSideway& s : sideways.GetItems())
        if (BlockingSidewayKinds.contains(s.kind) && Overlap(b, c, s.first, s.last))
            return false;
    return true;
}

bool VDataSet::IsFreeForSideway(uint64_t b, uint64_t c, int32_t curveListCode, int32_t kind)
{
    return IsFreeForSidewayIn(b, c, GetCurveList(curveListCode), kind);
}

void VDataSet::AddSideway(double begin, double end, int32_t kind)
{
    // The clamp works on the signed value: a negative answer cast straight to uint64_t would
    // become a huge frame number.
    const uint64_t b = static_cast<uint64_t>(std::max<int64_t>(0, absCoord.FindIndex(begin, true)));
    const uint64_t c = static_cast<uint64_t>(std::max<int64_t>(0, absCoord.FindIndex(end, true)));
    // The section must be free in both curve lists, 22 and 23. A refusal raises before anything is
    // changed.
    if (!IsFreeForSideway(b, c, 22, kind) || !IsFreeForSideway(b, c, 23, kind))
        throw std::runtime_error(ToNarrow(
            L"Невозможно объявить участок съездом на боковой путь или неполной кривой. "
            L"Пересечение с кривой, меткой на прямой, съездом на боковой путь или неполной "
            L"кривой."));
    sideways.AddItem(VSideway{b, c, kind});
    // Needed when the list was never loaded: readers such as GetFramePoint ignore sideways until
    // the list counts as loaded.
    sideways.SetLoaded(true);
    MarkChanged(20);
}

bool VDataSet::IsFreeForLevelMark(uint64_t i, int32_t curveListCode)
{
    VCurveList& curves = GetCurveList(curveListCode);
    const int64_t found = curves.FindCurve(i);
    // A frame inside the current curve is allowed, since that is the curve being edited; a frame
    // inside another curve is not.
    if (found != -1 && found != curves.GetCurrentIndex())
        return false;
    // Sideways of every kind refuse a level mark, while IsFreeForPlanMark looks only at the
    // blocking kinds.
    for (const VSideway& s : sideways.GetItems())
        if (Inside(s, i))
            return false;
    if (curves.GetCurrentIndex() == -1)
        return true;
    // Without the test for 0, an empty coordinate would make count - 1 wrap around to the largest
    // uint64_t.
    const uint64_t last = absCoord.GetCount() == 0 ? 0 : absCoord.GetCount() - 1;
    return Within(i, curves.GetLevelMarkMin(), curves.GetLevelMarkMax(last));
}

bool VDataSet::IsFreeForPlanMark(uint64_t i, int32_t curveListCode)
{
    VCurveList& curves = GetCurveList(curveListCode);
    // Refused for whatever frame IsInPlanSpan reports, before the current curve is considered. The
    // range and line mark checks at the end apply only when a curve is current.
    if (curves.IsInPlanSpan(i))
        return false;
    for (const VSideway& s : sideways.GetItems())
        if (BlockingSidewayKinds.contains(s.kind) && Inside(s, i))
            return false;
    if (curves.GetCurrentIndex() == -1)
        return true;
    const uint64_t last = absCoord.GetCount() == 0 ? 0 : absCoord.GetCount() - 1;
    if (!Within(i, curves.GetPlanMarkMin(), curves.GetPlanMarkMax(last)))
        return false;
    return IsFreeOfLineMarks(i, curves.GetItem(static_cast<uint64_t>(curves.GetCurrentIndex())));
}

bool VDataSet::IsFreeOfLineMarks(uint64_t i, const VCurve& curve) const
{
    const auto& marks = curve.GetPlanMarks();
    if (marks.empty() || lineMarks.GetCount() == 0)
        return true;
    // The span tested is the curve's plan marks stretched to reach i. For marks 500 to 700 and i =
    // 760 it is 500 to 760, so a line mark at 730 refuses the new mark.
    const uint64_t lo = std::min(i, marks.front().index);
    const uint64_t hi = std::max(marks.back().index, i);
    for (const VLineMark& m : lineMarks.GetItems())
        if (Within(m.index, lo, hi))
            return false;
    return true;
}

void VDataSet::MarkIncompleteCurves(uint64_t first, uint64_t last)
{
    const uint64_t frames = absCoord.GetCount();
    // Also returns for a ride of no frames, which keeps frames - 1 below from wrapping.
    if (first >= frames || last >= frames)
        return;
    auto& items = sideways.GetItems();
    // Kind 2 is what this method adds, so the earlier ones are dropped first and a repeat run
    // replaces them instead of piling up.
    items.erase(
        std::remove_if(items.begin(), items.end(), [](const VSideway& s) { return s.kind == 2; }),
        items.end());

    const VParameter& course = GetParameter(113);
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    auto exceeds = [&](uint64_t a, uint64_t b, bool lower)
    {
        const int32_t minutes = static_cast<int32_t>(options.GetMinCurveAngle(lower));
        const float turn = course.GetItem(a) - course.GetItem(b);
        // The limit is built from whole minutes, and a turn exactly equal to it is not enough.
        return std::fabs(turn) > VAngle(0, minutes, 0).Value();
    };
    // Each end of the ride runs in its own guard, so a section refused at the start does not stop
    // the one at the finish. AddSideway reports an overlap as std::runtime_error, hence the second
    // handler; both only log.
    auto guarded = [&](auto&& add)
    {
        try
        {
            add();
        }
        catch (const VException& e)
        {
            VLogMessage(1) << e.GetMessage() << L" " << e.GetDetails();
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << ToWide(e.what());
        }
    };
    const double start = absCoord.GetItem(0);
    const double finish = absCoord.GetItem(frames - 1);
    guarded(
        [&]
        {
            const bool lower = aprinfo.HasSpeedsOn(start, absCoord.GetItem(first));
            // Compares the course at the first frame of the ride with that at first. If first is 0
            // the turn is 0 and no section is added.
            if (exceeds(first, 0, lower))
                AddSideway(start, absCoord.GetItem(first), 2);
        });
    guarded(
        [&]
        {
            const bool lower = aprinfo.HasSpeedsOn(absCoord.GetItem(last), finish);
            // The same test for the tail, from last to the final frame of the ride.
            if (exceeds(last, frames - 1, lower))
                AddSideway(absCoord.GetItem(last), finish, 2);
        });
}
