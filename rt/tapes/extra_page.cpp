// The 436р additional tape's construction: every area, placement, axes,
// norm line and element of the page is a row of the tables below, built in
// table order.
#include "rt/tapes/extra_page.h"

#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

namespace
{
using Extra = VRTExtraGraph;

// When a row is built.
enum ExtraWhen : int32_t
{
    // The wanted callback of the constructor builds every row whose condition is not one of the
    // other three, so a new condition needs its own case there or its rows will appear on every
    // page.
    EXTRA_ALWAYS,
    EXTRA_DIFF,  // SHOW_DIFF_WIDTH
    EXTRA_ACCEL, // the acceleration variant of the second row
    EXTRA_PLAN,  // the plan variant
};

// --- Placements, top to bottom: x 0 and width 100 % of the page area; y and
// height in percent. Under "ЦДИ-436/р" the right-gap row comes first.
struct VExtraPlacementRow
{
    // The area placed in this row of the page, unless the instruction is 436р.
    Extra::Area area;
    // The area placed there under 436р. It differs from the first only in the two gap rows.
    Extra::Area area436;
    double y, height;
};

// Seven rows of 9 % run from 5 to 68, the ANP strip takes 68 to 71, and the frame closes at 74,
// where the event table begins. The row at 41 holds the left gap normally and the right gap under
// 436р; the row at 50 holds the other one.
constexpr VExtraPlacementRow extraPlacementsDiff[] = {
    {Extra::AREA_KM, Extra::AREA_KM, 0, 5},
    {Extra::AREA_PLAN, Extra::AREA_PLAN, 5, 9},
    {Extra::AREA_WIDTH, Extra::AREA_WIDTH, 14, 9},
    {Extra::AREA_DIFF_WIDTH, Extra::AREA_DIFF_WIDTH, 23, 9},
    {Extra::AREA_WEAR, Extra::AREA_WEAR, 32, 9},
    {Extra::AREA_ZAZOR_LEFT, Extra::AREA_ZAZOR_RIGHT, 41, 9},
    {Extra::AREA_ZAZOR_RIGHT, Extra::AREA_ZAZOR_LEFT, 50, 9},
    {Extra::AREA_PROFILE, Extra::AREA_PROFILE, 59, 9},
    {Extra::AREA_ANP, Extra::AREA_ANP, 68, 3},
    {Extra::AREA_EVENTS, Extra::AREA_EVENTS, 74, 26},
    {Extra::AREA_FRAME, Extra::AREA_FRAME, 5, 69},
};

// Without the gauge difference: six rows of 10 % and no place for the ANP
// strip, which keeps its zero size.
constexpr VExtraPlacementRow extraPlacementsNoDiff[] = {
    {Extra::AREA_KM, Extra::AREA_KM, 0, 5},
    {Extra::AREA_PLAN, Extra::AREA_PLAN, 5, 10},
    {Extra::AREA_WIDTH, Extra::AREA_WIDTH, 15, 10},
    {Extra::AREA_WEAR, Extra::AREA_WEAR, 25, 10},
    {Extra::AREA_ZAZOR_LEFT, Extra::AREA_ZAZOR_RIGHT, 35, 10},
    {Extra::AREA_ZAZOR_RIGHT, Extra::AREA_ZAZOR_LEFT, 45, 10},
    {Extra::AREA_PROFILE, Extra::AREA_PROFILE, 55, 10},
    {Extra::AREA_EVENTS, Extra::AREA_EVENTS, 74, 26},
    {Extra::AREA_FRAME, Extra::AREA_FRAME, 5, 69},
};

// --- Axes, in the order of Extra::Axes. A scale of 0 marks the two read
// from the options and the variant.
struct VExtraAxesRow
{
    // Index into m_areas. If that area was not created, the constructor skips the axes.
    Extra::Area area;
    // Where this is 0, the constructor must put in a real scale before the axes are added; it does
    // so by axes index, not by testing for 0.
    double scale;
    double origin;
    double margin;
};

// Row i builds axes i, so rows may not be reordered or left out alone. The first three rows share
// the km strip and differ only in margin (40, 65, 85), which lets the strip, wobble and subgrade
// elements stand at different heights in one area.
constexpr VExtraAxesRow extraAxes[] = {
    {Extra::AREA_KM, 1, 0, 40},         {Extra::AREA_KM, 1, 0, 65},
    {Extra::AREA_KM, 1, 0, 85},         {Extra::AREA_PLAN, 0, 0, 50},
    {Extra::AREA_WIDTH, 0, 1520, 75},   {Extra::AREA_DIFF_WIDTH, 10, 0, 90},
    {Extra::AREA_WEAR, 15, 0, 100},     {Extra::AREA_ANP, 1, 0, 0},
    {Extra::AREA_ZAZOR_LEFT, 25, 0, 100}, {Extra::AREA_ZAZOR_RIGHT, 25, 0, 100},
    {Extra::AREA_PROFILE, 100, 0, 50},  {Extra::AREA_EVENTS, 1, 0, 50},
    {Extra::AREA_FRAME, 1, 0, 50},
};

// --- Norm lines: a negative line is labelled from its positive twin.
constexpr VDash EXTRA_ZERO_DASH{1.0, 1.0};

const std::vector<VTapeNormRow>& ExtraNormRows()
{
    // The second row of the tape has two sets of lines in this table, 0.2 / 0 / -0.2 for the
    // acceleration and 50 / 0 / -50 for the plan. They lie on the same axes under different
    // scales, so each needs its condition in the last field.
    static const std::vector<VTapeNormRow> rows = {
        {Extra::AXES_WEAR, 0, 0, 0, nullptr, EXTRA_ZERO_DASH, 0},
        {Extra::AXES_WEAR, 15, 15, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_WEAR, 20, 20, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_PLAN, 0.2, 0.2, 1, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_ACCEL},
        {Extra::AXES_PLAN, 0, 0, 1, nullptr, EXTRA_ZERO_DASH, 0, EXTRA_ACCEL},
        {Extra::AXES_PLAN, -0.2, 0.2, 1, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_ACCEL},
        {Extra::AXES_PLAN, 50, 50, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_PLAN},
        {Extra::AXES_PLAN, 0, 0, 0, nullptr, EXTRA_ZERO_DASH, 0, EXTRA_PLAN},
        {Extra::AXES_PLAN, -50, 50, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_PLAN},
        {Extra::AXES_WIDTH, 1540, 1540, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
        {Extra::AXES_WIDTH, 1530, 1530, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
        {Extra::AXES_WIDTH, 1520, 1520, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
        {Extra::AXES_DIFF_WIDTH, 0, 0, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_DIFF},
        {Extra::AXES_DIFF_WIDTH, 5, 5, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_DIFF},
        {Extra::AXES_DIFF_WIDTH, 10, 10, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB, EXTRA_DIFF},
        {Extra::AXES_ZAZOR_LEFT, 0, 0, 0, nullptr, EXTRA_ZERO_DASH, 0},
        {Extra::AXES_ZAZOR_LEFT, 25, 25, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_ZAZOR_LEFT, 30, 30, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_ZAZOR_LEFT, 35, 35, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_ZAZOR_RIGHT, 0, 0, 0, nullptr, EXTRA_ZERO_DASH, 0},
        {Extra::AXES_ZAZOR_RIGHT, 25, 25, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_ZAZOR_RIGHT, 30, 30, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_ZAZOR_RIGHT, 35, 35, 0, nullptr, TAPE_DOTTED, 0},
        {Extra::AXES_PROFILE, -50, 50, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
        {Extra::AXES_PROFILE, 0, 0, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
        {Extra::AXES_PROFILE, 50, 50, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB},
    };
    return rows;
}

// --- Elements.
constexpr size_t ExtraMark(Extra::Mark m) { return TAPE_MARK_BASE + m; }
// Gives an overstep list its number in the element rows; the base keeps it distinct from a mark
// with the same enum value.
constexpr size_t ExtraOvr(Extra::Oversteps o) { return TAPE_OVR_BASE + o; }

constexpr VColour EXTRA_PPR_GREY = 0x80808080, EXTRA_GAP_SHADE = 0xff000080,
                  EXTRA_GREEN = 0x008000ff;

// Stands for all norm lines of the axes under the given condition. Left out, the condition lets
// the row be built on every page.
VTapeElementRow ExtraNormsRow(Extra::Axes axes, int32_t when = EXTRA_ALWAYS)
{
    return TapeAreaRow(L"Frames", TAPE_NORM_LINES, axes, 0, nullptr, when);
}

const std::vector<VTapeElementRow>& ExtraElementRows()
{
    // Built once and shared by all pages, whatever their options. That is why no option is read in
    // here: a row that depends on one carries a condition, and each page's constructor decides on
    // it.
    static const std::vector<VTapeElementRow> rows = []
    {
        std::vector<VTapeElementRow> r;
        AppendTapeHeadRows(r, Extra::AREA_HEADER, Extra::AREA_PAGE_NUMBER, Extra::AREA_SUMMARY,
                           Extra::AREA_MARGIN, Extra::AREA_KM);
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_KM, 0, L"Км"));
        // This row and the next name the same area under opposite conditions, so a page gets
        // exactly one of the two titles.
        r.push_back(
            TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_PLAN, 0, L"Гор.уск.", EXTRA_ACCEL));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_PLAN, 0, L"План", EXTRA_PLAN));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_WIDTH, 0, L"Шаблон"));
        // The condition is required, not just cosmetic: without the gauge difference this area is
        // never created, and a row without the condition would refer to a null area.
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_DIFF_WIDTH, 0, L"Отжатия",
                                EXTRA_DIFF));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_WEAR, 0, L"Износ"));
        // The title belongs to the area and not to a place on the page, so when 436р swaps the two
        // gap rows, each title moves along with its rail.
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_ZAZOR_LEFT, 0, L"Зазор лв."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_ZAZOR_RIGHT, 0, L"Зазор пр."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Extra::AREA_PROFILE, 0, L"Нер.проф."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_FRAME, Extra::AREA_FRAME, 10));
        r.push_back(TapeAreaRow(L"Events", TAPE_PEREGON, Extra::AREA_EVENTS));
        r.push_back(TapeAreaRow(L"Events", TAPE_EVENT_AREA_NAME, Extra::AREA_EVENTS));
        AppendTapeStripRows(r, Extra::AXES_KM1);
        for (size_t wob : {TAPE_WOB_LEFT, TAPE_WOB_RIGHT})
        {
            VTapeElementRow row = TapeStripRow(TAPE_WOB, Extra::AXES_KM2, wob);
            // Set on the local row before it is copied into the table.
            row.position = 1;
            r.push_back(row);
        }
        r.push_back(TapeStripRow(TAPE_SUBGRADE, Extra::AXES_KM3, TAPE_SUBGRADES));

        r.push_back(ExtraNormsRow(Extra::AXES_WEAR));
        // Two wear lines share these axes; the grey one is added after the black one.
        r.push_back(TapeLineRow(Extra::AXES_WEAR, Extra::LINE_WEAR, TAPE_BLACK, TAPE_CORRUPT,
                                TAPE_CORRUPT_DASH));
        r.push_back(TapeLineRow(Extra::AXES_WEAR, Extra::LINE_WEAR_PPR, EXTRA_PPR_GREY,
                                TAPE_CORRUPT, TAPE_CORRUPT_DASH));
        // The acceleration and plan lines pass TAPE_SOLID where the other lines pass
        // TAPE_CORRUPT_DASH, so they cannot simply be moved to a shared helper such as E2230Line.
        r.push_back(TapeLineRow(Extra::AXES_PLAN, Extra::LINE_ACCELERATION, TAPE_BLACK,
                                TAPE_CORRUPT, TAPE_SOLID, EXTRA_ACCEL));
        // The norm row of the second strip appears twice, once for each variant and each time
        // after its line. Dropping the condition here would ask for the lines of these axes twice
        // on a plan page.
        r.push_back(ExtraNormsRow(Extra::AXES_PLAN, EXTRA_ACCEL));
        r.push_back(TapeLineRow(Extra::AXES_PLAN, Extra::LINE_PLAN, TAPE_BLACK, TAPE_CORRUPT,
                                TAPE_SOLID, EXTRA_PLAN));
        r.push_back(ExtraNormsRow(Extra::AXES_PLAN, EXTRA_PLAN));
        r.push_back(TapeLineRow(Extra::AXES_WIDTH, Extra::LINE_WIDTH, TAPE_BLACK, TAPE_CORRUPT,
                                TAPE_CORRUPT_DASH));
        r.push_back(ExtraNormsRow(Extra::AXES_WIDTH));
        r.push_back(TapeLineRow(Extra::AXES_DIFF_WIDTH, Extra::LINE_DIFF_WIDTH, TAPE_BLACK,
                                TAPE_CORRUPT, TAPE_CORRUPT_DASH, EXTRA_DIFF));
        // Needs the same condition as the line above it, since without the difference these axes
        // do not exist.
        r.push_back(ExtraNormsRow(Extra::AXES_DIFF_WIDTH, EXTRA_DIFF));
        r.push_back(ExtraNormsRow(Extra::AXES_ZAZOR_LEFT));
        r.push_back(ExtraNormsRow(Extra::AXES_ZAZOR_RIGHT));
        // The norm lines of both rails are added before the sticks of either one.
        for (auto [axes, mark] : {std::make_pair(Extra::AXES_ZAZOR_LEFT, Extra::MARK_ZAZOR_LEFT),
                                  std::make_pair(Extra::AXES_ZAZOR_RIGHT, Extra::MARK_ZAZOR_RIGHT)})
        {
            VTapeElementRow sticks = TapeStripRow(TAPE_STICKS, axes, ExtraMark(mark), TAPE_BLACK,
                                                  EXTRA_GAP_SHADE, 0, TAPE_CLIP_LR);
            sticks.labels = true;
            r.push_back(sticks);
        }
        // Shares the axes of the measured gaps, so both are read on one scale. The row has no
        // condition: with the magnetic channel off, DrawKm adds no points and the list stays
        // empty.
        r.push_back(TapeMarkRow(Extra::AXES_ZAZOR_LEFT, ExtraMark(Extra::MARK_MAG_ZAZOR_LEFT),
                                EXTRA_GREEN, 0.2, 1.0, 4));
        r.push_back(TapeMarkRow(Extra::AXES_ZAZOR_RIGHT, ExtraMark(Extra::MARK_MAG_ZAZOR_RIGHT),
                                EXTRA_GREEN, 0.2, 1.0, 4));
        r.push_back(TapeLineRow(Extra::AXES_PROFILE, Extra::LINE_PROFILE, TAPE_BLACK, TAPE_CORRUPT,
                                TAPE_CORRUPT_DASH));
        r.push_back(ExtraNormsRow(Extra::AXES_PROFILE));
        // Uses the gap axes too, where DrawKm puts each strap at -3.0, off the range of the gaps
        // themselves.
        r.push_back(TapeStripRow(TAPE_BUTT_STRAPS, Extra::AXES_ZAZOR_LEFT,
                                 ExtraMark(Extra::MARK_BUTT_STRAP_LEFT)));
        r.push_back(TapeStripRow(TAPE_BUTT_STRAPS, Extra::AXES_ZAZOR_RIGHT,
                                 ExtraMark(Extra::MARK_BUTT_STRAP_RIGHT)));
        // Fed by the displayed oversteps of type 4, which are drawn over the wear row.
        r.push_back(TapeStripRow(TAPE_OVERSTEPS, Extra::AXES_WEAR, ExtraOvr(Extra::OVR_WEAR),
                                 TAPE_RED, TAPE_RED_SHADE, 0.2, TAPE_CLIP_LR));
        // Needs no condition although the layout without the difference does not place the strip:
        // AREA_ANP is created in both layouts, so its axes exist.
        r.push_back(TapeStripRow(TAPE_ANP, Extra::AXES_ANP, ExtraOvr(Extra::OVR_ANP)));
        AppendTapeTailRows(r, Extra::AXES_EVENTS, Extra::AXES_FRAME, Extra::AXES_KM1);
        return r;
    }();
    return rows;
}
} // namespace

VRTExtraGraph::VRTExtraGraph(const std::wstring& reportFolder, const std::wstring& rideFolder,
                             const std::wstring& fileBase)
    : VRTTablePage(VRTPageKind::EXTRA, reportFolder, rideFolder, fileBase)
{
    const VDetectOptions& options = CheckedDetectOptions();
    // Called here for its check alone, before StartPage. The later call is reached only when both
    // options are on, so without this one a missing situation could go unnoticed until the page
    // was partly built.
    CheckedSituation();
    StartPage();
    // Read once and used for the areas, the placements and the element conditions, which must all
    // agree on whether the row exists.
    const bool diff = GetShowDiffWidth();
    const bool i436 = options.IsInstruction436p();
    // Evaluated in this order, stopping at the first false.
    m_acceleration = DetectOptionYes(L"APPLY_PLAN_PROFILE_OVERSTEPS") &&
                     DetectOptionYes(L"SHOW_ACCELERATION_HORIZONTAL_GRAPH") &&
                     CheckedSituation().HasHighSpeedTrains();

    // Only the gauge difference may stay null. Three places rely on that together: the placement
    // table without its row, the null test in the axes loop and the EXTRA_DIFF condition of its
    // elements.
    for (size_t i = 0; i < AREA_COUNT; ++i)
        if (diff || i != AREA_DIFF_WIDTH)
            m_areas[i] = std::make_shared<VArea>();
    SetFrameAreas();
    // A generic lambda because the two tables are arrays of different length, 11 and 9 rows, and
    // so of different types; taken by reference they keep their length for the loop.
    auto place = [&](const auto& table)
    {
        for (const VExtraPlacementRow& row : table)
            m_placements.push_back(std::make_shared<VAreaSizer>(
                m_areas[i436 ? row.area436 : row.area], 0, row.y, 100, row.height));
    };
    // The table has to match diff: the first one names AREA_DIFF_WIDTH, whose pointer is null when
    // diff is false.
    if (diff)
        place(extraPlacementsDiff);
    else
        place(extraPlacementsNoDiff);

    for (size_t i = 0; i < AXES_COUNT; ++i)
    {
        const VExtraAxesRow& row = extraAxes[i];
        // Skips the axes of the missing gauge difference. The others keep their enum index,
        // because i runs on and is not a count of the axes added.
        if (!m_areas[row.area])
            continue;
        double scale = row.scale;
        // Replaces the 0 of the table: 0.7 suits norm lines at 0.2 and -0.2, and 150 suits those
        // at 50 and -50.
        if (i == AXES_PLAN)
            scale = m_acceleration ? 0.7 : 150;
        else if (i == AXES_WIDTH)
            scale = GetGraphScaleExtra();
        VAxes& axes = AddPageAxes(i, m_areas[row.area], scale, row.origin, row.margin);
        // Under 436р the second row gets its Y direction set whichever variant it shows; no other
        // axes are touched.
        if (i == AXES_PLAN && i436)
            axes.SetDirectionY(true);
    }
    // Comes after the loop because it works on the last axes added, which have to be those of the
    // frame.
    FinishAxes();

    VTapeTargets targets = Targets();
    // Answers for each row whether this page builds it. It takes diff by value but reads
    // m_acceleration through the page, so that member must be settled before the elements are
    // added.
    targets.wanted = [this, diff](int32_t when)
    {
        switch (when)
        {
        case EXTRA_DIFF:
            return diff;
        case EXTRA_ACCEL:
            return m_acceleration;
        // The exact opposite of EXTRA_ACCEL, so the second row always has one variant and never
        // both.
        case EXTRA_PLAN:
            return !m_acceleration;
        default:
            return true;
        }
    };
    // Refers to the local targets, which by now also holds the wanted callback, so norm rows can
    // be tested by the same conditions. Like that object, it must not be used after the
    // constructor ends.
    targets.normLines = [this, &targets](const VTapeElementRow& row)
    { AddNormRows(ExtraNormRows(), row, targets); };
    AddTableElements(ExtraElementRows(), targets);
    FinishPage();
}

VRTExtraGraph::~VRTExtraGraph() = default;
