// VRTGraph: the base of the three live tape pages (geometry, additional by
// 436р, additional by 2230). A page is an A4 landscape drawing at 300 dots
// per inch (3507.87 x 2480.31 device units) that lives for the whole ride
// inside the tape processor and draws one km record at a time.
//
// What a page constructor does: construct the base with the three folders
// and its kind (which fixes its file names and policies, page_kinds.h); add
// its layers, among them "Frames" and "Graphs" (hidden on the event overflow
// pages); create its areas with their placements in m_placements, the frame
// areas it uses (m_headerArea, m_leftArea, m_leftAreaTall, m_cornerArea), its
// axes (those whose x follows the page in m_axes, one of them m_mainAxes,
// whose far end closes a page), m_header, m_pageNumber, the common providers
// (AddAprinfoProviders), m_summaryText, m_peregonText, m_events, m_events2,
// m_xLines and its own providers and elements; then SetXScale and Layout.
//
// Per km (ProcessKm, page_output.cpp): DrawKm fills the providers; the page
// is painted once per page width along the km, each page recorded for the
// ride PDF, added to the km PDF (save policy; both PDFs have sheets of the
// paper size in points, 841.89 x 595.28), painted into the km image for
// the measurement file (speed status 4 or SAVE_POLICY_O5F) and rendered
// for the printer (printing flag and print policy); events that did not fit
// get overflow pages without frames and graphs; ClearData and ClearMarks
// empty the providers. WriteRidePdf completes the ride PDF at ride end, its
// pages turned round when the sorting asks for the other order.
//
// A km PDF, km image or ride PDF that cannot be written is told to the
// output notices when the page has them (SetOutputNotices), at the moment
// it fails; the section's tapes are told once.
//
// One thread at a time; no locks.
#pragma once

#include "baselib/output_notices.h"
#include "calclib/live/km_record.h"
#include "grlib/aprinfo_providers.h"
#include "grlib/axes.h"
#include "grlib/drawing.h"
#include "grlib/live_providers.h"
#include "grlib/output.h"
#include "grlib/point_providers.h"
#include "grlib/text_providers.h"
#include "rt/tapes/header_provider.h"
#include "rt/tapes/page_kinds.h"
#include "rt/tapes/page_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VSituation;

class VRTGraph : public VDrawing
{
public:
    VRTGraph(const VRTGraph&) = delete;
    VRTGraph& operator=(const VRTGraph&) = delete;
    ~VRTGraph() override;

    // Places the areas: every placement inside the page box (top 0.4 cm,
    // left m, bottom 0.1 cm, right 1.5 cm, m = 1.5 cm when LARGE_LEFT_MARGIN
    // is "Да", else 1.0 cm), then, each when set, the header strip at (m, 0)
    // of W - m - 1.5 by 0.4 cm, the corner box at (W - 1.5, 0) of 1.5 by
    // 0.4 cm and the left strips at (m - 0.9, 0.4) of 0.7 by 14.5 and 18.5 cm.
    void Layout(double width, double height) override;
    void Layout() { Layout(GetWidth(), GetHeight()); }
    // The rendered pages waiting in m_printPages.
    uint64_t GetPageCount() const override { return m_printPages.size(); }

    virtual void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) = 0;
    // ClearCommon and the page's own providers.
    virtual void ClearData() = 0;
    // Empties the summary and the stretch title lines.
    virtual void ClearMarks();
    virtual std::wstring GetPdfName() const;
    virtual std::wstring GetPdfNameForKm(uint64_t counter, const std::wstring& text) const;
    virtual std::wstring GetPngName(uint64_t counter, const std::wstring& text) const;
    virtual std::wstring GetTempName(uint64_t counter, const std::wstring& text) const;
    virtual bool NeedPrint(const VRTKmDataPtr& km) const;
    virtual bool NeedSave(const VRTKmDataPtr& km) const;

    // Draws and outputs the km (page_output.cpp). Errors propagate; the km
    // PDF and image are released and the layers shown again on every exit.
    void ProcessKm(const VRTKmDataPtr& km, const VSituation& situation);
    // Completes the ride PDF (an empty one when no page was recorded), its
    // pages in the order PAGE_SORTING asks for; raises what failed when a
    // page could not be written into it. Once only: later calls do nothing.
    void WriteRidePdf();

    // Empties the common providers; of m_events only what was shown.
    void ClearCommon();
    // Drops the first rendered page, giving back the storage when none is left.
    void PopPrintPage();
    // The first rendered page; the processor moves it out before PopPrintPage.
    VRawData& GetPrintPage() { return m_printPages.front(); }
    // The scale on every axes of m_axes, made current.
    void SetXScale(double scale);
    // The page's title and the header's copy of it.
    void SetTitle(const std::wstring& title);
    // New empty common providers (replacing any there were).
    void AddAprinfoProviders();

    VRTPageKind GetKind() const { return m_kind; }
    // Where the page's write failures are told (may be null).
    void SetOutputNotices(std::shared_ptr<VOutputNotices> notices)
    {
        m_outputNotices = std::move(notices);
    }
    void SetPrinting(bool on) { m_printing = on; }
    bool IsPrinting() const { return m_printing; }
    uint64_t GetRecordedPageCount() const { return m_ridePageCount; }
    const std::shared_ptr<VRTHeaderProvider>& GetHeader() const { return m_header; }

    // A norm line as added: its value and label, the index of its axes in
    // the page's own axes, its clip and its dash.
    struct NormLine
    {
        std::shared_ptr<VYConstantData> data;
        size_t axes;
        uint32_t clip;
        VDash dash;
    };
    const std::vector<NormLine>& GetNormLines() const { return m_normLines; }
    // The elements made from table rows (the norm lines not counted).
    size_t GetElementCount() const { return m_elementCount; }

protected:
    // Copies the folders; 300 dots per inch, 29.7 by 21 cm.
    VRTGraph(VRTPageKind kind, const std::wstring& reportFolder, const std::wstring& rideFolder,
             const std::wstring& fileBase);

    // Fills what every page shows of a km (common_drawing.cpp): the
    // a-priori objects of the km, the events of curves, speeds, stations,
    // divisions, repairs, test runs, switches and side tracks with their
    // x-lines, the status strips, welded rails, subgrade, insulated joints,
    // the switch zones (and in developer mode the switch marks and spans),
    // RFID labels, operator marks (SHOW_OPERATOR_MARKS) and the x-line at
    // the km's end. A page's DrawKm calls it after its own providers; the
    // events stay in call order for the page to sort. Lists and frames are
    // read by bounds-checked index: a broken record raises std::out_of_range.
    void DrawCommon(const VRTKmDataPtr& km, const VSituation& situation);
    // What a page's DrawKm starts with: the header items of the km (with the
    // instruction text as given) and its title line, "%s Км: %d", or
    // "%s [боковой путь]" when the first frame is on a side way.
    void DrawKmHead(const VRTKmDataPtr& km, const std::wstring& instruction);
    // What it ends with, after its own providers: the binding-log events of
    // the km, DrawCommon, the rail-type events (when asked and the tuning
    // value SHOW_RAILS_TYPE is set), the situation points of the km, the
    // summary lines (the km header and the rating of the group) and both
    // event lists sorted.
    void DrawKmTail(const VRTKmDataPtr& km, const VSituation& situation, int32_t ratingGroup,
                    bool railTypes);

    // What a page constructor does first: the base text and glyph sizes
    // 0.25 cm and the six layers "Background", "Summary", "Frames",
    // "Graphs", "Events" and "Debug"; and, once the providers exist, the
    // km and picket labels over the situation's a-priori information.
    void StartPage();
    void MakeCoordinates();
    // What it does last: Layout, the X scale of SCALE (GetGraphScale) and
    // the X direction of INVERSE_X_AXIS on every axes of m_axes, then the
    // crowded norm labels dropped.
    void FinishPage();

    // Where the rows of a page table point: the page's own areas and axes
    // by index, its providers by data id, its row conditions, and the maker
    // of its norm lines (for a row TAPE_NORM_LINES, given that row).
    struct VTapeTargets
    {
        const std::shared_ptr<VArea>* areas = nullptr;
        size_t areaCount = 0;
        const std::shared_ptr<VAxes>* axes = nullptr;
        size_t axesCount = 0;
        std::function<std::shared_ptr<VDataProvider>(size_t)> data;
        std::function<bool(int32_t)> wanted;
        std::function<void(const VTapeElementRow&)> normLines;
    };
    // Every wanted row's element, in row order.
    void AddTableElements(const std::vector<VTapeElementRow>& rows, const VTapeTargets& targets);
    // The element of a table row (page_tables.cpp) on the area or axes with
    // the provider, added to the row's layer; norm-line rows are the page's.
    void AddTableElement(const VTapeElementRow& row, const std::shared_ptr<VArea>& area,
                         const std::shared_ptr<VAxes>& axes,
                         const std::shared_ptr<VDataProvider>& data);
    // The common provider of a row's data id (TAPE_COORDS and on).
    std::shared_ptr<VDataProvider> CommonData(size_t id) const;
    // The norm lines of the table on the row's axes (row.place) whose
    // condition holds, in table order.
    void AddNormRows(const std::vector<VTapeNormRow>& table, const VTapeElementRow& row,
                     const VTapeTargets& targets);
    // Clears the label of a norm line whose text would overlap a label kept
    // already: the labels nearest their axes' origin are kept first. Run
    // once the page is laid out.
    void DropCrowdedNormLabels();
    // A blue norm line on the "Frames" layer, labelled right of its area
    // while its value lies in the visible range; recorded in m_normLines.
    std::shared_ptr<VYConstantData> AddNormLine(size_t axesIndex, const std::shared_ptr<VAxes>& axes,
                                                double value, const std::wstring& label,
                                                VDash dash, uint32_t clip);

    bool m_printing = false;
    uint64_t m_pageCounter = 0;
    uint64_t m_pdfCounter = 0;
    uint64_t m_tmpCounter = 0;
    std::wstring m_title;
    int32_t m_directionSign = 0;
    int32_t m_direction = 0;
    std::vector<std::shared_ptr<VAreaSizer>> m_placements;
    std::vector<std::shared_ptr<VAxes>> m_axes;
    std::shared_ptr<VArea> m_headerArea;
    std::shared_ptr<VArea> m_leftArea;
    std::shared_ptr<VArea> m_leftAreaTall;
    std::shared_ptr<VArea> m_cornerArea;
    std::shared_ptr<VAxes> m_mainAxes;
    // Km and picket labels over the situation's a-priori information.
    std::shared_ptr<VCoordinatesData> m_coordinates;
    std::vector<NormLine> m_normLines;
    size_t m_elementCount = 0;
    std::shared_ptr<VAprinfoBridgeData> m_bridges, m_bridgeZones;
    std::shared_ptr<VAprinfoTunnelData> m_tunnels, m_tunnelZones;
    std::shared_ptr<VAprinfoCrossingData> m_crossings;
    std::shared_ptr<VAprinfoChamferedJointData> m_chamferedJoints;
    std::shared_ptr<VRTHeaderProvider> m_header;
    std::shared_ptr<VUserTextProvider> m_summaryText, m_peregonText;
    std::shared_ptr<VRTEventInfoData> m_events;
    std::shared_ptr<VDequeData> m_xLines;
    std::shared_ptr<VRTEventInfoData> m_events2;
    std::shared_ptr<VDequeData> m_passportStatus, m_spalaStatus, m_threadStatus, m_wobLeft,
        m_wobRight, m_subgrade, m_rfid, m_operatorMarks, m_insulatedJoints;
    std::shared_ptr<VSwitchData> m_switches;
    std::shared_ptr<VSwitchSectionsData> m_switchSections;
    // Second switch and switch-section providers: drawn in their own colour
    // on the geometry page, filled by no km drawing.
    std::shared_ptr<VSwitchData> m_switches2;
    std::shared_ptr<VSwitchSectionsData> m_switchSections2;
    std::shared_ptr<VDequeData> m_switchZonesLeft, m_switchZonesRight, m_switchSpans,
        m_switchMarksLeft, m_switchMarksRight, m_sideways;
    std::shared_ptr<uint64_t> m_pageNumber;
    std::shared_ptr<VPngSurface> m_tmpImage;
    std::shared_ptr<VPdfSurface> m_ridePdf;
    std::shared_ptr<VPdfSurface> m_kmPdf;
    std::wstring m_reportFolder;
    std::wstring m_rideFolder;
    std::wstring m_fileBase;
    std::deque<VRawData> m_printPages;
    // Pages recorded for the ride PDF; the first failure to write one (the
    // PDF is then left as it is and the failure raised at ride end).
    uint64_t m_ridePageCount = 0;
    std::string m_ridePdfFailure;
    std::wstring m_ridePdfPath;
    bool m_ridePdfDone = false;

private:
    void OpenKmOutputs(const VRTKmDataPtr& km, const VSituation& situation);
    void OutputPage(const VRTKmDataPtr& km);
    void OpenRidePdf();
    // WriteRidePdf's work once no page has failed.
    void CompleteRidePdf();
    void AddRidePage(const VRecordingSurface& page);
    void SetPageStarts(double x0);
    void SetFramesVisible(bool visible);
    // Title, subject, keywords and creator of a PDF of this page.
    void SetPdfMetadata(VPdfSurface& pdf) const;
    // Runs a step that writes the file at path; what it raises is told to
    // the output notices as `what` and raised again.
    void WriteStep(const std::wstring& what, const std::wstring& path,
                   const std::function<void()>& step);
    // The notice words of the page's km PDF, km image and ride PDF.
    std::wstring OutputWhat(const wchar_t* file) const;

    VRTPageKind m_kind;
    std::shared_ptr<VOutputNotices> m_outputNotices;
    std::wstring m_kmPdfPath;
    std::wstring m_tmpImagePath;
};

// A page built from tables: its own areas, axes, lines (one point per
// frame), marks and overstep lists in arrays indexed by the page's enums,
// and the row targets over them (data ids as in page_tables.h).
template <size_t AREAS, size_t AXES, size_t LINES, size_t MARKS, size_t OVERSTEPS>
class VRTTablePage : public VRTGraph
{
public:
    // ClearCommon and every own provider (among them every overstep list).
    void ClearData() override
    {
        ClearCommon();
        ClearOwnProviders();
    }

    // Read access for the tests and the benchmark, by the page's own enums
    // (Area, Axes, Line, Mark, Oversteps).
    const std::shared_ptr<VArea>& GetArea(size_t area) const { return m_areas[area]; }
    const std::shared_ptr<VAxes>& GetAxes(size_t axes) const { return m_pageAxes[axes]; }
    const std::shared_ptr<VVectorData>& GetLine(size_t line) const { return m_lines[line]; }
    const std::shared_ptr<VDequeData>& GetMarks(size_t mark) const { return m_marks[mark]; }
    const std::shared_ptr<VRTOverstepData>& GetOversteps(size_t list) const
    {
        return m_oversteps[list];
    }

protected:
    using VRTGraph::VRTGraph;

    // Every line, mark and overstep provider, empty.
    void MakeOwnProviders()
    {
        for (auto& line : m_lines)
            line = std::make_shared<VVectorData>();
        for (auto& marks : m_marks)
            marks = std::make_shared<VDequeData>();
        for (auto& list : m_oversteps)
            list = std::make_shared<VRTOverstepData>();
    }
    void ClearOwnProviders()
    {
        for (const auto& line : m_lines)
            line->Clear();
        for (const auto& marks : m_marks)
            marks->Clear();
        for (const auto& list : m_oversteps)
            list->Clear();
    }
    std::shared_ptr<VDataProvider> Data(size_t id) const
    {
        if (id < TAPE_MARK_BASE)
            return m_lines.at(id);
        if (id < TAPE_OVR_BASE)
            return m_marks.at(id - TAPE_MARK_BASE);
        if (id < TAPE_NO_DATA)
            return m_oversteps.at(id - TAPE_OVR_BASE);
        return CommonData(id);
    }
    // The targets over the arrays; the page adds its conditions and norm lines.
    VTapeTargets Targets()
    {
        VTapeTargets targets;
        targets.areas = m_areas.data();
        targets.areaCount = m_areas.size();
        targets.axes = m_pageAxes.data();
        targets.axesCount = m_pageAxes.size();
        targets.data = [this](size_t id) { return Data(id); };
        targets.wanted = [](int32_t) { return true; };
        return targets;
    }
    // The page's axes `index` on the area with its Y scale, origin and margin,
    // listed in m_axes for SetXScale.
    VAxes& AddPageAxes(size_t index, const std::shared_ptr<VArea>& area, double scale,
                       double origin, double margin)
    {
        auto axes = std::make_shared<VAxes>(area, device);
        axes->SetScaleY(scale);
        axes->SetOrigin(origin);
        axes->SetMargin(margin);
        m_pageAxes.at(index) = axes;
        m_axes.push_back(axes);
        return *axes;
    }
    // After the axes: the graph frame (the last axes) spans the whole width,
    // so its far end closes a page; then the km and picket labels and the
    // page's own providers.
    void FinishAxes()
    {
        m_mainAxes = m_pageAxes.back();
        MakeCoordinates();
        MakeOwnProviders();
    }
    // The frame areas of VRTGraph::Layout are the page's first four areas:
    // header, summary, margin, page number.
    void SetFrameAreas()
    {
        m_headerArea = m_areas[0];
        m_leftArea = m_areas[1];
        m_leftAreaTall = m_areas[2];
        m_cornerArea = m_areas[3];
    }

    std::array<std::shared_ptr<VArea>, AREAS> m_areas;
    std::array<std::shared_ptr<VAxes>, AXES> m_pageAxes;
    std::array<std::shared_ptr<VVectorData>, LINES> m_lines;
    std::array<std::shared_ptr<VDequeData>, MARKS> m_marks;
    std::array<std::shared_ptr<VRTOverstepData>, OVERSTEPS> m_oversteps;
};
