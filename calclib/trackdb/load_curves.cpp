// The passport curves of a way: the choice of the source and the two
// loaders that read ready-made curves (the station model's curve tables and
// the zero lines of the infrastructure directorate). The curves cut out of
// the operator system's points are in aprinfo_load_operator_curves.cpp.
#include "calclib/trackdb/load_curves.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <cmath>

namespace
{
// Overlap texts of the checks go to message and the log; they set no error.
void CheckOverlaps(VAprinfo& apr, VAprinfoCurveSet& set)
{
    // Plan and level are checked separately, each over the whole loaded section. The caller
    // returns the set whatever texts come back.
    VAprinfo::AppendLoadMessages(set.CheckPlanOverlaps(apr.absCoordBase, apr.absCoordEnd, apr),
                                 apr.message);
    VAprinfo::AppendLoadMessages(set.CheckLevelOverlaps(apr.absCoordBase, apr.absCoordEnd, apr),
                                 apr.message);
}

// "Кривая на плане (паспорт) 12 км 346 м"
std::wstring CurveName(const VAprinfo& apr, bool plan, double start)
{
    return std::wstring(plan ? L"Кривая на плане (паспорт) " : L"Кривая на уровне (паспорт) ") +
           WayCoordToString(apr.GetRealCoord(start));
}

// Writes to the log only; unlike the overlap texts, the reason for a skipped curve does not reach
// apr.message.
void Warn(const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, 2));
}

// A zero-line curve being assembled from consecutive rows.
template <class Curve> struct VOpenCurve
{
    Curve curve;
    bool open = false;

    // Needs at least one label, since back() on an empty list is undefined. Open puts the first
    // one in, so callers test open before asking.
    double LastLabel() const { return curve.label.back().coord; }
    // Starts a curve with the label value 0 at start. The id is that of the row that opens the
    // curve; rows joined to it later leave it unchanged.
    void Open(double start, int64_t id)
    {
        curve.Clear();
        curve.isThere = true;
        curve.id = id;
        curve.label.emplace_back(start, 0.0f);
        curve.base = start;
        open = true;
    }
    // Closes at end with the label value 0 and appends to list.
    void Close(double end, VAprinfoParameter<Curve>& list)
    {
        curve.label.emplace_back(end, 0.0f);
        curve.end = end;
        // Only the plan curve gets an angle, computed once the closing label and end are in place.
        // if constexpr drops the assignment from the level instantiation, so that type needs no
        // angle member.
        if constexpr (std::is_same_v<Curve, VAprinfoPlanCurve>)
            curve.angle = curve.GetAngle();
        list.Add(curve);
        curve.Clear();
        open = false;
    }
};

// Rows closer than this to the last label of the open curve continue it.
constexpr double ZLINE_GAP = 10.0;
// An exit transition longer than this ends the curve with its element.
constexpr double ZLINE_EXIT = 1.0;
} // namespace

// Builds one plan and one level curve from each row of apr_curve and its element rows in
// apr_elcurve. The two are added together or not at all, so equal positions of the lists are
// filled with the same id. A curve with n elements gets 2n + 2 labels in each of the two: 0 at the
// start, two per element, 0 at the end.
VAprinfoCurveSet VAprinfo::LoadStationModelCurves(VIBDatabase& db, VIBTransaction& transaction,
                                                  int64_t wayId, const std::wstring& dateText)
{
    VAprinfoLoadContext context(*this, db, transaction, wayId, dateText, false);
    VAprinfoCurveSet set;
    context.sql << L"select t.id, t.enu_side_id, t.angle, "
                << L"t.crv_start_km, t.crv_start_m, t.lvl_start_km, t.lvl_start_m, "
                << L"t.crv_end_km, t.crv_end_m, t.lvl_end_km, t.lvl_end_m, "
                << L"t.latitude_start, t.latitude_end, t.longitude_start, t.longitude_end "
                << L"from apr_curve t inner join apr_curve_period p "
                << L"on t.apr_curve_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.crv_start_km, t.crv_start_m";
    const size_t rows = context.Query();
    const VIBDataHandlerParameter& h = context.handler;
    // The elements go to a handler of their own: the curve row is read on
    // after them.
    VIBDataHandlerParameter elements;

    // Starting from the section's base means that the overlap test below also skips a curve that
    // begins before the loaded section. With absCoordBase at 5000, a start of 4990 is dropped and
    // a start of 5000 can pass.
    double previousPlanEnd = absCoordBase;
    double previousLevelEnd = absCoordBase;
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoPlanCurve plan;
        plan.Clear();
        plan.isThere = true;
        plan.id = GetFieldInt(h.GetField(r, 0));
        // Only the sign of the side id counts. An id of 0 gives orientation 0, and then the label
        // values of all elements are 0.
        plan.orientation = SignOf(double(GetFieldInt(h.GetField(r, 1))));
        plan.angle = GetFieldDouble(h.GetField(r, 2));
        VAprinfoLevelCurve level;
        level.Clear();
        level.isThere = true;
        level.id = plan.id;

        const double planStart = context.AbsCoord(r, 3, 4);
        plan.label.emplace_back(planStart, 0.0f);
        plan.base = planStart;
        const double levelStart = context.AbsCoord(r, 5, 6);
        level.label.emplace_back(levelStart, 0.0f);
        level.base = levelStart;

        plan.latStart = GetFieldDouble(h.GetField(r, 11));
        plan.latEnd = GetFieldDouble(h.GetField(r, 12));
        plan.longStart = GetFieldDouble(h.GetField(r, 13));
        plan.longEnd = GetFieldDouble(h.GetField(r, 14));

        context.sql << L"select radius, lvl, width, wear, " << L"latitude_start, latitude_end, "
                    << L"longitude_start, longitude_end, "
                    << L"crv_start_km, crv_start_m, crv_len, "
                    << L"lvl_start_km, lvl_start_m, lvl_len "
                    << L"from apr_elcurve where apr_curve_id = " << plan.id << L" "
                    << L"order by crv_start_km, crv_start_m;";
        const size_t count = context.Query(elements);
        for (size_t e = 0; e < count; ++e)
        {
            VAprinfoPlanRadius element;
            element.radius = GetFieldDouble(elements.GetField(e, 0));
            element.width = GetFieldDouble(elements.GetField(e, 2));
            element.wear = GetFieldDouble(elements.GetField(e, 3));
            element.latStart = GetFieldDouble(elements.GetField(e, 4));
            element.latEnd = GetFieldDouble(elements.GetField(e, 5));
            element.longStart = GetFieldDouble(elements.GetField(e, 6));
            element.longEnd = GetFieldDouble(elements.GetField(e, 7));
            plan.radius.push_back(element);
            VAprinfoLevelRadius levelElement;
            levelElement.level = GetFieldDouble(elements.GetField(e, 1));
            level.radius.push_back(levelElement);

            // A radius of 100 m or less carries no curvature of its own.
            const float planValue =
                element.radius > 100
                    ? static_cast<float>(50000.0 / element.radius * plan.orientation)
                    : 0.0f;
            // context.AbsCoord takes a row and columns but no handler, so coordinates from
            // elements go through ReadWayCoord and GetAbsCoord.
            const double start = GetAbsCoord(ReadWayCoord(elements, e, 8, 9));
            const double length = GetFieldDouble(elements.GetField(e, 10));
            // Both ends of the element carry the same value. Radius 500, orientation -1, start
            // 2000 and length 300 give the labels (2000, -100) and (2300, -100). The limit of 100
            // also keeps a zero radius out of the division.
            plan.label.emplace_back(start, planValue);
            plan.label.emplace_back(start + length, planValue);

            // The label takes its sign from the plan orientation: a level of 80 in a curve of
            // orientation -1 gives -80, while the record in level.radius keeps 80.
            const float levelValue = static_cast<float>(plan.orientation * levelElement.level);
            const double levelElementStart = GetAbsCoord(ReadWayCoord(elements, e, 11, 12));
            const double levelLength = GetFieldDouble(elements.GetField(e, 13));
            level.label.emplace_back(levelElementStart, levelValue);
            level.label.emplace_back(levelElementStart + levelLength, levelValue);
        }

        const double planEnd = context.AbsCoord(r, 7, 8);
        plan.label.emplace_back(planEnd, 0.0f);
        plan.end = planEnd;
        const double levelEnd = context.AbsCoord(r, 9, 10);
        level.label.emplace_back(levelEnd, 0.0f);
        level.end = levelEnd;

        // A non-empty text is the reason for the rejection. The plan is tested first, so a curve
        // rejected for both is logged once, with the plan's reason, and its level curve is dropped
        // with it.
        std::wstring text = plan.CheckLabels();
        if (!text.empty())
        {
            Warn(CurveName(*this, true, planStart) + L": " + text + L" (пропущена)");
            continue;
        }
        text = level.CheckLabels();
        if (!text.empty())
        {
            Warn(CurveName(*this, false, levelStart) + L": " + text + L" (пропущена)");
            continue;
        }
        if (previousPlanEnd > plan.base)
        {
            Warn(CurveName(*this, true, planStart) + L" пересекается с предыдущей (пропущена)");
            continue;
        }
        if (previousLevelEnd > level.base)
        {
            Warn(CurveName(*this, false, levelStart) + L" пересекается с предыдущей (пропущена)");
            continue;
        }

        // Only an accepted curve moves the ends forward. If one curve ends at 1500 and the next,
        // 1400 to 1700, is skipped, a third starting at 1600 is compared with 1500 and not with
        // 1700. A start equal to the previous end passes.
        previousPlanEnd = plan.end;
        previousLevelEnd = level.end;
        // A stored angle takes precedence; 0 counts as not given and is replaced by the angle
        // computed from the finished curve.
        if (plan.angle == 0)
            plan.angle = plan.GetAngle();
        set.curvePlanList.Add(plan);
        set.curveLevelList.Add(level);
    }

    CheckOverlaps(*this, set);
    set.dataSource = L"кривые ОРТЕКС-5";
    return set;
}

// Assembles curves from element rows. Plan and level come from separate tables and are cut into
// curves independently, so the two lists may differ in length and equal positions need not belong
// together. The rows must arrive in the order of their start, because each is compared only with
// the curve open at that moment.
VAprinfoCurveSet VAprinfo::LoadZlineCurves(VIBDatabase& db, VIBTransaction& transaction,
                                           int64_t wayId, const std::wstring& dateText)
{
    VAprinfoLoadContext context(*this, db, transaction, wayId, dateText, false);
    const VIBDataHandlerParameter& h = context.handler;
    VAprinfoCurveSet set;

    // Plan: one row is one element; a curve closes with an exit transition
    // longer than 1 m or when the next element starts more than 10 m after
    // its last label.
    context.sql << L"select t.crv_start_km, t.crv_start_m, t.crv_end_km, t.crv_end_m, "
                << L"t.crv_len_1, t.crv_len_2, t.radius, t.width, t.wear, t.enu_side_id, t.id "
                << L"from apr_zline_plan t inner join apr_zline_period p on "
                   L"t.apr_zline_period_id = p.id "
                << L"where " << context.WayDateFilter() << L" "
                << L"order by t.crv_start_km, t.crv_start_m";
    size_t rows = context.Query();
    VOpenCurve<VAprinfoPlanCurve> plan;
    for (size_t r = 0; r < rows; ++r)
    {
        const double start = context.AbsCoord(r, 0, 1);
        const double end = context.AbsCoord(r, 2, 3);
        const double entry = GetFieldDouble(h.GetField(r, 4));
        // A negative exit length counts as 0, so the second label of the element never lies beyond
        // its end.
        const double exit = std::max(0.0, GetFieldDouble(h.GetField(r, 5)));
        const double radius = GetFieldDouble(h.GetField(r, 6));
        double width = GetFieldDouble(h.GetField(r, 7));
        if (width == 0)
            width = 1520;
        const double wear = GetFieldDouble(h.GetField(r, 8));
        const int64_t side = GetFieldInt(h.GetField(r, 9));
        const int64_t id = GetFieldInt(h.GetField(r, 10));
        // Guards the division below and drops the row before it can touch the open curve, which
        // stays open; the next row is measured against the same last label.
        if (std::fabs(radius) < 1)
            continue;

        // Closing 10 m past the last label keeps the end short of the new start. With the last
        // label at 1200, a row starting at 1208 continues the curve, while one at 1215 closes it
        // at 1210 and opens a new curve at 1215.
        if (plan.open && start > plan.LastLabel() + ZLINE_GAP)
            plan.Close(plan.LastLabel() + ZLINE_GAP, set.curvePlanList);
        if (!plan.open)
        {
            plan.Open(start, id);
            // The first element fixes the orientation of the whole curve, while the label values
            // below use the side of their own row.
            plan.curve.orientation = SignOf(double(side));
        }
        const float value = static_cast<float>(double(side) * 50000.0 / radius);
        // An element from 2000 to 2500 with an entry of 40 and an exit of 30 gets its two labels
        // at 2040 and 2470. With side -1 and radius 625 both carry the value -80.
        plan.curve.label.emplace_back(start + entry, value);
        plan.curve.label.emplace_back(end - exit, value);
        VAprinfoPlanRadius element;
        element.radius = radius;
        element.width = width;
        element.wear = wear;
        plan.curve.radius.push_back(element);
        // A longer exit leads back to 0 at the element's end and completes the curve. Otherwise
        // the curve stays open: an exit of 0.5 before an end at 1500 leaves the last label at
        // 1499.5, and a row starting at 1500 continues it.
        if (exit > ZLINE_EXIT)
            plan.Close(end, set.curvePlanList);
    }
    // The last curve of the way, still open, closes as a gap would close it.
    if (plan.open)
        plan.Close(plan.LastLabel() + ZLINE_GAP, set.curvePlanList);

    context.sql << L"select t.lvl_start_km, t.lvl_start_m, t.lvl_end_km, t.lvl_end_m, "
                << L"t.lvl_len_1, t.lvl_len_2, t.lvl, t.id "
                << L"from apr_zline_level t inner join apr_zline_period p "
                << L"on t.apr_zline_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.lvl_start_km, t.lvl_start_m";
    // The reference h is bound to context.handler, so from here on it reads the level rows; the
    // plan rows must be finished with by now.
    rows = context.Query();
    VOpenCurve<VAprinfoLevelCurve> level;
    for (size_t r = 0; r < rows; ++r)
    {
        const double start = context.AbsCoord(r, 0, 1);
        const double end = context.AbsCoord(r, 2, 3);
        const double entry = GetFieldDouble(h.GetField(r, 4));
        const double exit = std::max(0.0, GetFieldDouble(h.GetField(r, 5)));
        const double value = GetFieldDouble(h.GetField(r, 6));
        const int64_t id = GetFieldInt(h.GetField(r, 7));

        if (level.open && start > level.LastLabel() + ZLINE_GAP)
            level.Close(level.LastLabel() + ZLINE_GAP, set.curveLevelList);
        if (!level.open)
            level.Open(start, id);
        // The level is used with the sign it has in the row; no side is applied, unlike in
        // LoadStationModelCurves.
        level.curve.label.emplace_back(start + entry, static_cast<float>(value));
        level.curve.label.emplace_back(end - exit, static_cast<float>(value));
        VAprinfoLevelRadius element;
        element.level = value;
        level.curve.radius.push_back(element);
        if (exit > ZLINE_EXIT)
            level.Close(end, set.curveLevelList);
    }
    // A curve reaches the list only through Close, so without this the last one would be lost
    // whenever its exit is 1 m or shorter.
    if (level.open)
        level.Close(level.LastLabel() + ZLINE_GAP, set.curveLevelList);

    CheckOverlaps(*this, set);
    set.dataSource = L"кривые ДИ";
    return set;
}

void LoadPassportCurvesStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    // The lambdas defer the loading: a named source runs only its own queries, and only the
    // automatic choice runs all three.
    auto forsat = [&]
    { return apr.LoadOperatorCurves(context.db, context.transaction, context.wayId); };
    auto di = [&] {
        return apr.LoadZlineCurves(context.db, context.transaction, context.wayId,
                                   context.dateText);
    };
    auto station = [&]
    {
        return apr.LoadStationModelCurves(context.db, context.transaction, context.wayId,
                                          context.dateText);
    };

    if (options.IsPassportAuto())
    {
        VLogMessage(4) << L"Автоматический выбор источника кривых";
        // A braced list is evaluated from left to right, so the sources load in this order, and
        // index 0, 1 or 2 means the same source in count, km and chosen. All three are loaded even
        // when the first has curves, since the log line compares them.
        VAprinfoCurveSet sets[] = {forsat(), di(), station()};
        size_t count[3];
        long long km[3];
        for (size_t i = 0; i < 3; ++i)
        {
            count[i] = CountPresentCurves(sets[i].curvePlanList);
            // Whole kilometres, cut off and not rounded: an extent of 12900 is logged as 12. The
            // value serves the log and has no part in the choice.
            km[i] = static_cast<long long>(GetCurvesExtent(sets[i].curvePlanList) / 1000);
        }
        VLogMessage(4) << L"Кривые ФОРСАТ " << count[0] << L" шт / " << km[0] << L" км; " << L"ДИ "
                       << count[1] << L" шт / " << km[1] << L" км; " << L"ОРТЕКС-5 " << count[2]
                       << L" шт / " << km[2] << L" км";
        // Only the number of plan curves decides. Counts of 0, 4 and 7 choose index 1; three zeros
        // choose index 2, so crvPassport then takes the station model's set and its dataSource
        // although no plan curve was counted in it.
        const size_t chosen = count[0] > 0 ? 0 : (count[1] > 0 ? 1 : 2);
        apr.crvPassport = std::move(sets[chosen]);
    }
    else if (options.IsPassportForsat())
    {
        VLogMessage(4) << L"Используются кривые ФОРСАТ";
        apr.crvPassport = forsat();
    }
    else if (options.IsPassportDi())
    {
        VLogMessage(4) << L"Используются кривые ДИ";
        apr.crvPassport = di();
    }
    else if (options.IsPassportOrtex5())
    {
        VLogMessage(4) << L"Используются кривые ОРТЕКС-5";
        apr.crvPassport = station();
    }
    else
    {
        // With no source named, the curve lists of crvPassport are left as they were and only its
        // dataSource is set.
        VLog::Instance().Write(VLogRecord(L"Паспортные кривые не загружены", 2));
        apr.crvPassport.dataSource = L"нет";
    }
}
