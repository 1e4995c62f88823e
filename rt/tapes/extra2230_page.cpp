// The 2230 additional tape's construction: every area, placement, axes,
// norm line and element of the page is a row of the tables below, built in
// table order.
#include "rt/tapes/extra2230_page.h"

#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

namespace
{
using E2230 = VRTExtraGraph2230;

// --- Placements, top to bottom (x 0; y, width, height in percent). The
// group areas are 2 % wider than their rail areas, so that a group's name
// box stands right of its rails' boxes.
struct VE2230PlacementRow
{
    // The index into m_areas, with which the constructor finds the area that the row's sizer will
    // place.
    E2230::Area area;
    double y, width, height;
};

// A group row has to span its two rail rows: AREA_CANT at 21 with height 12 covers the right
// rail's 21 to 27 and the left rail's 27 to 33. The groups then follow without a gap, at 33, 45
// and 57, the last ending at 73. The frame runs from 5 to 74, where the event table starts and
// fills the page to 100. A changed height therefore moves its group row, the rows below it and
// perhaps the frame.
constexpr VE2230PlacementRow e2230Placements[] = {
    {E2230::AREA_KM, 0, 98, 5},           {E2230::AREA_WIDTH, 5, 98, 10},
    {E2230::AREA_PUSH, 15, 98, 6},        {E2230::AREA_CANT_RIGHT, 21, 98, 6},
    {E2230::AREA_CANT_LEFT, 27, 98, 6},   {E2230::AREA_CANT, 21, 100, 12},
    {E2230::AREA_NPK_RIGHT, 33, 98, 6},   {E2230::AREA_NPK_LEFT, 39, 98, 6},
    {E2230::AREA_NPK, 33, 100, 12},       {E2230::AREA_WEAR_RIGHT, 45, 98, 6},
    {E2230::AREA_WEAR_LEFT, 51, 98, 6},   {E2230::AREA_WEAR, 45, 100, 12},
    {E2230::AREA_ZAZOR_RIGHT, 57, 98, 8}, {E2230::AREA_ZAZOR_LEFT, 65, 98, 8},
    {E2230::AREA_ZAZOR, 57, 100, 16},     {E2230::AREA_EVENTS, 74, 98, 26},
    {E2230::AREA_FRAME, 5, 98, 69},
};

// --- Axes, in the order of E2230::Axes: area, Y scale, origin, origin line.
struct VE2230AxesRow
{
    // The area these axes are bound to. Several axes may name one area, but here each has its own.
    E2230::Area area;
    double scale, origin, margin;
};

// The constructor reads row i for axes i, so this order and the row count must follow the enum: a
// swapped pair would put a rail's line in the other rail's strip without any error. Mind that the
// axes go left before right, while the areas and placements go right before left.
constexpr VE2230AxesRow e2230Axes[] = {
    {E2230::AREA_KM, 1, 0, 40},           {E2230::AREA_WIDTH, 30, 1520, 50},
    {E2230::AREA_PUSH, 30, 0, 50},        {E2230::AREA_CANT_LEFT, 10, 5, 50},
    {E2230::AREA_CANT_RIGHT, 10, 5, 50},  {E2230::AREA_NPK_LEFT, 10, 5, 50},
    {E2230::AREA_NPK_RIGHT, 10, 5, 50},   {E2230::AREA_WEAR_LEFT, 15, 0, 100},
    {E2230::AREA_WEAR_RIGHT, 15, 0, 100}, {E2230::AREA_ZAZOR_LEFT, 25, 0, 100},
    {E2230::AREA_ZAZOR_RIGHT, 25, 0, 100}, {E2230::AREA_EVENTS, 1, 0, 50},
    {E2230::AREA_FRAME, 1, 0, 50},
};

// --- Norm lines. The cant and inclination lines lie at 5 ("1/20"), at
// 100/11 labelled "1/12" and at 100/61 labelled "1/60", as the tapes have
// always drawn them.
constexpr VDash E2230_LONG_DASH{1.0, 1.0};

// Built on the first call and then shared by every page of this kind, so nothing in it may depend
// on an option or on the ride.
const std::vector<VTapeNormRow>& E2230NormRows()
{
    static const std::vector<VTapeNormRow> rows = []
    {
        std::vector<VTapeNormRow> r;
        for (double v : {1542, 1536, 1524, 1520, 1512})
            r.push_back({E2230::AXES_WIDTH, v, v, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB});
        // The negative lines carry their own signed value for the label, unlike the 436р table,
        // where the line at -50 carries 50.
        for (double v : {10, 5, 0, -5, -10})
            r.push_back({E2230::AXES_PUSH, v, v, 0, nullptr, TAPE_DOTTED, TAPE_CLIP_TB});
        // These four axes have their origin at 5, so the "1/20" line lies on the origin itself.
        // The line at 100/11 (about 9.09) lies 4.09 from it on one side, and the line at 100/61
        // (about 1.64) lies 3.36 from it on the other.
        for (E2230::Axes axes : {E2230::AXES_CANT_LEFT, E2230::AXES_CANT_RIGHT,
                                 E2230::AXES_NPK_LEFT, E2230::AXES_NPK_RIGHT})
        {
            r.push_back({axes, 5.0, 0, 0, L"1/20", E2230_LONG_DASH, 0});
            r.push_back({axes, 100.0 / 11.0, 0, 0, L"1/12", TAPE_DOTTED, 0});
            r.push_back({axes, 100.0 / 61.0, 0, 0, L"1/60", TAPE_DOTTED, 0});
            r.push_back({axes, 0.0, 0, -1, nullptr, TAPE_DOTTED, 0});
        }
        // Four lines for each rail. The values are whole numbers turned into double, so the
        // comparison with 0 is exact and picks just the zero line for the long dash.
        for (E2230::Axes axes : {E2230::AXES_WEAR_LEFT, E2230::AXES_WEAR_RIGHT})
            for (double v : {0, 8, 12, 15})
                r.push_back({axes, v, v, 0, nullptr, v == 0 ? E2230_LONG_DASH : TAPE_DOTTED, 0});
        for (E2230::Axes axes : {E2230::AXES_ZAZOR_LEFT, E2230::AXES_ZAZOR_RIGHT})
            for (double v : {0, 25, 30, 35})
                r.push_back({axes, v, v, 0, nullptr, v == 0 ? E2230_LONG_DASH : TAPE_DOTTED, 0});
        return r;
    }();
    return rows;
}

// --- Elements.
constexpr size_t E2230Mark(E2230::Mark m) { return TAPE_MARK_BASE + m; }
// Marks and overstep lists are numbered from 0 in their own enums. The base added here keeps them
// apart once they are plain numbers in an element row: OVR_WIDTH and MARK_ZAZOR_LEFT are both 0
// without it.
constexpr size_t E2230Ovr(E2230::Oversteps o) { return TAPE_OVR_BASE + o; }

constexpr VColour E2230_GAP_SHADE = 0xff000080;

// One such row stands for all norm lines of its axes. The axes index goes where other rows pass an
// area, and the normLines callback set in the constructor expands the row from E2230NormRows().
VTapeElementRow E2230NormsRow(E2230::Axes axes)
{
    return TapeAreaRow(L"Frames", TAPE_NORM_LINES, axes);
}

// All eight measured lines of the page take their style from here, so a change of colour or dash
// reaches every one of them.
VTapeElementRow E2230Line(E2230::Axes axes, E2230::Line line)
{
    return TapeLineRow(axes, line, TAPE_BLACK, TAPE_CORRUPT, TAPE_CORRUPT_DASH);
}

const std::vector<VTapeElementRow>& E2230ElementRows()
{
    static const std::vector<VTapeElementRow> rows = []
    {
        std::vector<VTapeElementRow> r;
        AppendTapeHeadRows(r, E2230::AREA_HEADER, E2230::AREA_PAGE_NUMBER, E2230::AREA_SUMMARY,
                           E2230::AREA_MARGIN, E2230::AREA_KM);
        // The four group areas (cant, inclination, wear, gaps) have no axes of their own; they are
        // placed so that the group name has a box across both rails.
        const std::pair<E2230::Area, const wchar_t*> names[] = {
            {E2230::AREA_KM, L"Км"},           {E2230::AREA_WIDTH, L"Шаблон"},
            {E2230::AREA_PUSH, L"Отжатия"},    {E2230::AREA_CANT_LEFT, L"Лев."},
            {E2230::AREA_CANT_RIGHT, L"Прав."}, {E2230::AREA_CANT, L"Подуклонка"},
            {E2230::AREA_NPK_LEFT, L"Лев."},   {E2230::AREA_NPK_RIGHT, L"Прав."},
            {E2230::AREA_NPK, L"НакПовКат"},   {E2230::AREA_WEAR_LEFT, L"Лев."},
            {E2230::AREA_WEAR_RIGHT, L"Прав."}, {E2230::AREA_WEAR, L"Износ"},
            {E2230::AREA_ZAZOR_LEFT, L"Лев."}, {E2230::AREA_ZAZOR_RIGHT, L"Прав."},
            {E2230::AREA_ZAZOR, L"Зазор"},
        };
        for (const auto& [area, name] : names)
            r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, area, 0, name));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_FRAME, E2230::AREA_FRAME, 10));
        r.push_back(TapeAreaRow(L"Events", TAPE_PEREGON, E2230::AREA_EVENTS));
        r.push_back(TapeAreaRow(L"Events", TAPE_EVENT_AREA_NAME, E2230::AREA_EVENTS));
        AppendTapeStripRows(r, E2230::AXES_KM);

        r.push_back(E2230Line(E2230::AXES_WIDTH, E2230::LINE_WIDTH));
        r.push_back(E2230NormsRow(E2230::AXES_WIDTH));
        r.push_back(E2230Line(E2230::AXES_PUSH, E2230::LINE_PUSH));
        r.push_back(E2230NormsRow(E2230::AXES_PUSH));
        // Here the norm lines come before the measured line, while the gauge, push and wear rows
        // have them after it. Elements are added in table order, so joining these loops into one
        // would change that order.
        const std::pair<E2230::Axes, E2230::Line> normsFirst[] = {
            {E2230::AXES_CANT_LEFT, E2230::LINE_CANT_LEFT},
            {E2230::AXES_CANT_RIGHT, E2230::LINE_CANT_RIGHT},
            {E2230::AXES_NPK_LEFT, E2230::LINE_NPK_LEFT},
            {E2230::AXES_NPK_RIGHT, E2230::LINE_NPK_RIGHT},
        };
        for (const auto& [axes, line] : normsFirst)
        {
            r.push_back(E2230NormsRow(axes));
            r.push_back(E2230Line(axes, line));
        }
        // The pairs are spelled with make_pair because a bare nested brace list gives the loop no
        // element type to deduce.
        for (const auto& [axes, line] : {std::make_pair(E2230::AXES_WEAR_LEFT, E2230::LINE_WEAR_LEFT),
                                         std::make_pair(E2230::AXES_WEAR_RIGHT, E2230::LINE_WEAR_RIGHT)})
        {
            r.push_back(E2230Line(axes, line));
            r.push_back(E2230NormsRow(axes));
        }
        r.push_back(E2230NormsRow(E2230::AXES_ZAZOR_LEFT));
        r.push_back(E2230NormsRow(E2230::AXES_ZAZOR_RIGHT));
        for (auto [axes, mark] : {std::make_pair(E2230::AXES_ZAZOR_LEFT, E2230::MARK_ZAZOR_LEFT),
                                  std::make_pair(E2230::AXES_ZAZOR_RIGHT, E2230::MARK_ZAZOR_RIGHT)})
        {
            VTapeElementRow sticks = TapeStripRow(TAPE_STICKS, axes, E2230Mark(mark), TAPE_BLACK,
                                                  E2230_GAP_SHADE, 0, TAPE_CLIP_LR);
            // Set before push_back, which copies the row: a later change to this variable would
            // not reach the table.
            sticks.labels = true;
            r.push_back(sticks);
        }
        r.push_back(TapeStripRow(TAPE_OVERSTEPS, E2230::AXES_WIDTH, E2230Ovr(E2230::OVR_WIDTH),
                                 TAPE_RED, TAPE_RED_SHADE, 0.2, TAPE_CLIP_LR));
        AppendTapeTailRows(r, E2230::AXES_EVENTS, E2230::AXES_FRAME, E2230::AXES_KM);
        return r;
    }();
    return rows;
}
} // namespace

VRTExtraGraph2230::VRTExtraGraph2230(const std::wstring& reportFolder,
                                     const std::wstring& rideFolder, const std::wstring& fileBase)
    : VRTTablePage(VRTPageKind::EXTRA_2230, reportFolder, rideFolder, fileBase)
{
    // Both results are dropped; the calls are made for their check, ahead of StartPage, so that
    // missing options or a missing situation stop the constructor before anything is built.
    CheckedDetectOptions();
    CheckedSituation();
    StartPage();
    // Every index gets an area, since the placement and axes loops below pass the pointers on
    // without a null test.
    for (auto& area : m_areas)
        area = std::make_shared<VArea>();
    // The header, summary, margin and page number areas have no placement row, so their size does
    // not come from the table.
    SetFrameAreas();
    for (const VE2230PlacementRow& row : e2230Placements)
        m_placements.push_back(
            std::make_shared<VAreaSizer>(m_areas[row.area], 0, row.y, row.width, row.height));

    // For example, i = AXES_WIDTH takes the second row: the gauge area, 30 as the scale, 1520 as
    // the origin and 50 as the margin.
    for (size_t i = 0; i < AXES_COUNT; ++i)
    {
        const VE2230AxesRow& row = e2230Axes[i];
        AddPageAxes(i, m_areas[row.area], row.scale, row.origin, row.margin);
    }
    // Must follow the whole loop, because it takes the last axes added as the graph frame.
    FinishAxes();
    VTapeTargets targets = Targets();
    // The callback refers to the local targets that also holds it, so it is good only while this
    // constructor runs; a copy kept longer would refer to a dead object. No condition callback is
    // set, as no row of this page carries a condition.
    targets.normLines = [this, &targets](const VTapeElementRow& row)
    { AddNormRows(E2230NormRows(), row, targets); };
    AddTableElements(E2230ElementRows(), targets);
    FinishPage();
}

VRTExtraGraph2230::~VRTExtraGraph2230() = default;
