// Passport curves cut out of the operator system's curve points: the plan
// points give the plan and alignment zero lines, the gauge-and-wear line
// and the rail-thread line, the level points the level zero line; runs of
// constant curvature (or cant) between transitions become the curves.
#include "calclib/trackdb/load_curves.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// A transition closing a curve without elements that is longer than this
// gives the curve an element of its own.
constexpr double SHORT_CURVE = 10.0;
// Inner level runs this short between ramps are ramps themselves.
constexpr double SHORT_LEVEL_RUN = 5.0;

// The versine as a plan value: small values are taken as they are, larger
// ones are radii.
double PlanValue(double riht)
{
    return std::fabs(riht) < 5 ? riht : 50000.0 / riht;
}

// The radius of a plan value; a value of 0 gives no radius.
double RadiusOf(double value)
{
    return value == 0 ? 0.0 : std::fabs(50000.0 / value);
}

// "Inside": the running segment starts before the point and before the
// section's end, and the point lies after the section's start.
bool Inside(double segmentStart, double u, double a, double b)
{
    return segmentStart < u && segmentStart < b && u > a;
}

// One pass over a zero line: a transition (type 2) opens a curve or closes
// the open one, runs of constant segments (type 3) give the elements, a
// ramp (type 4) ends a run. Element makes a curve's element from (mean
// value, segment index or npos for the mean of a run, mean width, mean
// wear).
template <class Curve, class Traits> class VCurveCutter
{
public:
    VCurveCutter(const VAprinfoParameter<VAprinfoZLRecord>& line, double a, double b,
                 VAprinfoParameter<Curve>& out, Traits traits)
        : line(line), a(a), b(b), out(out), traits(traits)
    {
    }

    void Run()
    {
        for (size_t i = 0; i < line.GetCount(); ++i)
        {
            const VAprinfoZLRecord& z = line.GetItem(i);
            switch (z.zlType)
            {
            case 2:
                if (!open)
                    Open(z);
                else
                    CloseWith(i, z);
                break;
            case 3:
                if (!open)
                    Open(z);
                if (n == 0)
                {
                    curve.label.emplace_back(z.base, static_cast<float>(z.value_base));
                    n = 2;
                    s = z.value_base + z.value_end;
                    traits.StartRun(i);
                }
                else
                {
                    n += 1;
                    s += z.value_end;
                    traits.ContinueRun(i);
                }
                break;
            case 4:
                if (n > 0)
                    EndRun(z.base, z.value_base);
                break;
            default:
                break;
            }
        }
        if (open)
        {
            if (n >= 1)
                EndRun(b, s / n);
            Finish(b);
        }
    }

private:
    const VAprinfoParameter<VAprinfoZLRecord>& line;
    double a, b;
    VAprinfoParameter<Curve>& out;
    Traits traits;
    Curve curve;
    bool open = false;
    int n = 0;
    double s = 0;

    void Open(const VAprinfoZLRecord& z)
    {
        curve.Clear();
        curve.isThere = true;
        curve.id = -1;
        curve.base = z.base;
        traits.Orient(curve, z.value_end);
        curve.label.emplace_back(z.base, static_cast<float>(z.value_base));
        open = true;
    }

    // The run's element, then the label that ends it.
    void EndRun(double coord, double value)
    {
        traits.AddRunElement(curve, s / n, n);
        curve.label.emplace_back(coord, static_cast<float>(value));
        n = 0;
    }

    void CloseWith(size_t i, const VAprinfoZLRecord& z)
    {
        if (n > 0)
            EndRun(z.base, z.value_base);
        if (z.end > curve.base + SHORT_CURVE && curve.radius.empty())
        {
            traits.AddSegmentElement(curve, i, z.value_base);
            curve.label.emplace_back(z.base - 1, static_cast<float>(z.value_base));
            curve.label.emplace_back(z.base + 1, static_cast<float>(z.value_base));
        }
        curve.label.emplace_back(z.end, static_cast<float>(z.value_end));
        curve.end = z.end;
        Store();
    }

    void Finish(double end)
    {
        curve.label.emplace_back(end, 0.0f);
        curve.end = end;
        Store();
    }

    void Store()
    {
        traits.Complete(curve);
        if (curve.base < b && curve.end > a)
            out.Add(curve);
        curve.Clear();
        open = false;
        n = 0;
    }
};

// Plan curves: radius elements with the mean gauge and wear of the run.
struct VPlanTraits
{
    const VAprinfoParameter<VAprinfoWidthRecord>* widths;
    double h = 0;
    double e = 0;

    const VAprinfoWidthRecord& Width(size_t i) const { return widths->GetItem(i); }
    void Orient(VAprinfoPlanCurve& c, double value) const { c.orientation = SignOf(value); }
    void StartRun(size_t i)
    {
        h = Width(i).width_begin + Width(i).width_end;
        e = Width(i).wear_begin + Width(i).wear_end;
    }
    void ContinueRun(size_t i)
    {
        h += Width(i).width_end;
        e += Width(i).wear_end;
    }
    void AddRunElement(VAprinfoPlanCurve& c, double mean, int n) const
    {
        VAprinfoPlanRadius r;
        r.radius = RadiusOf(mean);
        r.width = h / n;
        r.wear = e / n;
        c.radius.push_back(r);
    }
    void AddSegmentElement(VAprinfoPlanCurve& c, size_t i, double value) const
    {
        VAprinfoPlanRadius r;
        r.radius = RadiusOf(value);
        r.width = Width(i).width_begin;
        r.wear = Width(i).wear_begin;
        c.radius.push_back(r);
    }
    void Complete(VAprinfoPlanCurve& c) const { c.angle = c.GetAngle(); }
};

// Level curves: cant elements.
struct VLevelTraits
{
    void Orient(VAprinfoLevelCurve&, double) const {}
    void StartRun(size_t) {}
    void ContinueRun(size_t) {}
    void AddRunElement(VAprinfoLevelCurve& c, double mean, int) const
    {
        VAprinfoLevelRadius r;
        r.level = mean;
        c.radius.push_back(r);
    }
    void AddSegmentElement(VAprinfoLevelCurve& c, size_t, double value) const
    {
        VAprinfoLevelRadius r;
        r.level = value;
        c.radius.push_back(r);
    }
    void Complete(VAprinfoLevelCurve&) const {}
};

VAprinfoZLRecord StartZL(double base, double value)
{
    VAprinfoZLRecord z;
    z.base = base;
    z.end = base;
    z.value_base = value;
    return z;
}

// The four plan lines grown point by point.
struct VPlanLines
{
    VAprinfoZLRecord z, alignment;
    VAprinfoWidthRecord width;
    VAprinfoIndexRecord thread;

    explicit VPlanLines(double a)
    {
        z = StartZL(a, 0);
        alignment = StartZL(a, 0);
        width.base = width.end = a;
        width.Radius = 0;
        width.width_begin = DEFAULT_GAUGE;
        width.wear_begin = 0;
        thread.base = thread.end = a;
        thread.value = 1;
    }
};

// Splits the last record of a list at m: the first half ends there, the
// second (appended) starts there. Answers the two halves.
template <class T> std::pair<T*, T*> SplitLast(VAprinfoParameter<T>& list, double m)
{
    T second = list.GetLastItem();
    second.base = m;
    list.Add(second);
    T& first = list.GetItem(list.GetCount() - 2);
    first.end = m;
    return {&first, &list.GetLastItem()};
}

// A zero-line segment whose end values have opposite signs is split at its
// middle with its three companions: both halves are transitions meeting at
// 0, the gauge returns to the norm there, the second half of the gauge and
// thread lines carries the new point's radius and thread.
void SplitAtSignChange(VAprinfoCurveSet& set, double riht, int32_t thread)
{
    const VAprinfoZLRecord& last = set.zlPlanList.GetLastItem();
    if (!(last.value_base * last.value_end < 0))
        return;
    const double m = (last.base + last.end) / 2;
    for (VAprinfoParameter<VAprinfoZLRecord>* list : {&set.zlPlanList, &set.zlRichList})
    {
        auto [first, second] = SplitLast(*list, m);
        first->value_end = 0;
        second->value_base = 0;
        first->zlType = second->zlType = 2;
    }
    auto [first, second] = SplitLast(set.widthList, m);
    first->width_end = DEFAULT_GAUGE;
    first->wear_end = 0;
    second->width_begin = DEFAULT_GAUGE;
    second->wear_begin = 0;
    second->Radius = static_cast<float>(riht);
    first->zlType = second->zlType = 2;
    SplitLast(set.threadList, m).second->value = thread;
}

// Inner transitions next to a ramp make the ramp part of the run.
void SmoothPlanTypes(VAprinfoCurveSet& set)
{
    const size_t n = set.zlPlanList.GetCount();
    if (n <= 2)
        return;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        VAprinfoZLRecord& z = set.zlPlanList.GetItem(i);
        if (z.zlType == 4 && (set.zlPlanList.GetItem(i - 1).zlType == 2 ||
                              set.zlPlanList.GetItem(i + 1).zlType == 2))
        {
            z.zlType = 3;
            if (i < set.widthList.GetCount())
                set.widthList.GetItem(i).zlType = 3;
        }
    }
}

// Short constant level pieces between ramps are ramps.
void SmoothLevelTypes(VAprinfoParameter<VAprinfoZLRecord>& line)
{
    const size_t n = line.GetCount();
    if (n <= 2)
        return;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        VAprinfoZLRecord& z = line.GetItem(i);
        const int32_t before = line.GetItem(i - 1).zlType;
        const int32_t after = line.GetItem(i + 1).zlType;
        if (z.zlType == 3 && z.end - z.base <= SHORT_LEVEL_RUN &&
            ((before == 4 && (after == 4 || after == 2)) || (before == 2 && after == 4)))
            z.zlType = 4;
    }
}
} // namespace

VAprinfoCurveSet VAprinfo::LoadOperatorCurves(VIBDatabase& db, VIBTransaction& transaction,
                                              int64_t wayId)
{
    VAprinfoLoadContext context(*this, db, transaction, wayId, std::wstring(), false);
    const VIBDataHandlerParameter& h = context.handler;
    VAprinfoCurveSet set;
    const double a = absCoordBase;
    const double b = absCoordEnd;

    // Plan points.
    context.sql << L"select distinct km, m, riht, shab, izn from apr_crv_points "
                << L"where ptype = 0 and adm_way_id = " << wayId << L" order by km, m;";
    size_t rows = context.Query();
    VPlanLines run(a);
    double lastAccepted = a;
    for (size_t r = 0; r < rows; ++r)
    {
        const double u = GetAbsCoord(ReadWayCoord(h, r, 0, 1), true);
        const double riht = GetFieldDouble(h.GetField(r, 2));
        const double v = PlanValue(riht);
        const float gauge = static_cast<float>(GetFieldDouble(h.GetField(r, 3)));
        const float wear = static_cast<float>(GetFieldDouble(h.GetField(r, 4)));
        run.z.end = u;
        run.z.value_end = v;
        run.z.UpdateType(true);
        if (!Inside(run.z.base, u, a, b))
            continue;
        const int32_t type = run.z.zlType;

        set.zlPlanList.Add(run.z);
        run.z = StartZL(u, v);

        run.alignment.end = u;
        run.alignment.value_end = v / ALIGNMENT_SCALE;
        run.alignment.zlType = type;
        set.zlRichList.Add(run.alignment);
        run.alignment = StartZL(u, v / ALIGNMENT_SCALE);

        run.width.end = u;
        run.width.width_end = gauge;
        run.width.wear_end = wear;
        run.width.zlType = type;
        set.widthList.Add(run.width);
        run.width = VAprinfoWidthRecord();
        run.width.base = run.width.end = u;
        run.width.Radius = static_cast<float>(riht);
        run.width.width_begin = gauge;
        run.width.wear_begin = wear;

        run.thread.end = u;
        set.threadList.Add(run.thread);
        const int32_t thread = riht > 0 && type != 1 ? -1 : 1;
        run.thread = VAprinfoIndexRecord();
        run.thread.base = run.thread.end = u;
        run.thread.value = thread;

        SplitAtSignChange(set, riht, thread);
        lastAccepted = u;
    }
    // Back to 0 at the section's end.
    run.z.end = b;
    run.z.value_end = 0;
    run.z.UpdateType(true);
    if (b > run.z.base)
        set.zlPlanList.Add(run.z);
    if (lastAccepted < b)
    {
        run.alignment.end = b;
        run.alignment.value_end = 0;
        run.alignment.zlType = run.z.zlType;
        set.zlRichList.Add(run.alignment);
        run.width.end = b;
        run.width.width_end = DEFAULT_GAUGE;
        run.width.wear_end = 0;
        run.width.zlType = run.z.zlType;
        set.widthList.Add(run.width);
        run.thread.end = b;
        set.threadList.Add(run.thread);
    }

    SmoothPlanTypes(set);
    VCurveCutter<VAprinfoPlanCurve, VPlanTraits>(set.zlPlanList, a, b, set.curvePlanList,
                                                 VPlanTraits{&set.widthList})
        .Run();
    set.FillPlanGaps(a, b);

    // Level points.
    context.sql << L"select distinct km, m, urov from apr_crv_points "
                << L"where ptype = 1 and adm_way_id = " << wayId << L" order by km, m;";
    rows = context.Query();
    VAprinfoZLRecord level = StartZL(a, 0);
    for (size_t r = 0; r < rows; ++r)
    {
        const double u = GetAbsCoord(ReadWayCoord(h, r, 0, 1));
        const double value = GetFieldDouble(h.GetField(r, 2));
        level.end = u;
        level.value_end = value;
        level.UpdateType(false);
        if (!Inside(level.base, u, a, b))
            continue;
        set.zlLevelList.Add(level);
        level = StartZL(u, value);
    }
    level.end = b;
    level.value_end = 0;
    level.UpdateType(false);
    if (b > level.base)
        set.zlLevelList.Add(level);

    SmoothLevelTypes(set.zlLevelList);
    VCurveCutter<VAprinfoLevelCurve, VLevelTraits>(set.zlLevelList, a, b, set.curveLevelList,
                                                   VLevelTraits{})
        .Run();
    set.FillLevelGaps(a, b);
    for (VAprinfoLevelCurve& curve : set.curveLevelList)
    {
        if (!curve.isThere || curve.label.empty())
            continue;
        curve.label.front().value = 0;
        curve.label.back().value = 0;
    }

    set.dataSource = L"кривые ФОРСАТ";
    return set;
}
