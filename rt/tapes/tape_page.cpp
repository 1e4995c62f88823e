/*
 * Holds the state shared by the tape pages and the steps around building one. The constructor
 * creates the providers and sets the paper size; StartPage adds the layers that row elements are
 * put into; FinishPage places the areas and settles the axes once all elements and norm lines
 * exist. Between pages the Clear methods empty the providers in place, so elements keep pointing
 * at the same objects. File names and print or save decisions are taken from the page kind's row.
 */
#include "rt/tapes/tape_page.h"

#include "baselib/exception.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/fonts.h"

#include <limits>

VRTGraph::VRTGraph(VRTPageKind kind, const std::wstring& reportFolder,
                   const std::wstring& rideFolder, const std::wstring& fileBase)
    : m_reportFolder(reportFolder), m_rideFolder(rideFolder), m_fileBase(fileBase), m_kind(kind)
{
    GetPageKindRow(kind);
    // The providers that the km output and the processor use on every page
    // exist from the start; a page constructor may replace them.
    m_header = std::make_shared<VRTHeaderProvider>();
    // A shared counter: the page number element is given this same pointer, so the number is
    // changed through it rather than by replacing it.
    m_pageNumber = std::make_shared<uint64_t>(0);
    m_summaryText = std::make_shared<VUserTextProvider>();
    m_peregonText = std::make_shared<VUserTextProvider>();
    m_events = std::make_shared<VRTEventInfoData>();
    m_events2 = std::make_shared<VRTEventInfoData>();
    m_xLines = std::make_shared<VDequeData>();
    AddAprinfoProviders();

    SetResolution(300, 300);
    // A4 landscape, 29.7 by 21.0 cm, in device units. The resolution is set first because the
    // conversion depends on it.
    SetSize(device->CmToDrawingX(29.7), device->CmToDrawingY(21.0));
}

VRTGraph::~VRTGraph() = default;

void VRTGraph::StartPage()
{
    SetBaseFontSize(0.25);
    SetBaseGlyphSize(0.25);
    for (const wchar_t* layer : {L"Background", L"Summary", L"Frames", L"Graphs", L"Events", L"Debug"})
        AddLayer(layer);
}

void VRTGraph::MakeCoordinates()
{
    // Covers the whole way from 0 upwards. Has to run before a row with TAPE_COORDS is resolved,
    // since CommonData returns whatever m_coordinates holds then.
    m_coordinates = std::make_shared<VCoordinatesData>(
        CheckedSituation().GetAprinfo(), VOptionalRange(0, std::numeric_limits<double>::max()));
}

void VRTGraph::FinishPage()
{
    // The order matters: Layout gives the areas their positions, then the axes get scale and
    // direction, and only then can DropCrowdedNormLabels measure where the labels fall.
    Layout();
    SetXScale(GetGraphScale());
    const bool inverse = INVERSE_X_AXIS::Instance().value;
    for (const auto& axes : m_axes)
        axes->SetDirectionX(inverse);
    DropCrowdedNormLabels();
}

void VRTGraph::Layout(double width, double height)
{
    const double margin =
        CheckedDetectOptions().GetOption(L"LARGE_LEFT_MARGIN")->IsYes() ? 1.5 : 1.0;
    for (const auto& placement : m_placements)
        placement->Apply(0.4, margin, 0.1, 1.5, width, height, device);
    // The header and the corner share the top band. With a margin of 1.0 on a 29.7 cm page the
    // header is 29.7 - 1.0 - 1.5 = 27.2 cm wide and the corner takes the last 1.5 cm.
    const double left = device->CmToDrawingX(margin);
    const double top = device->CmToDrawingY(0.4);
    const double right = device->CmToDrawingX(1.5);
    if (m_headerArea)
    {
        m_headerArea->SetPosition(left, 0);
        m_headerArea->SetSize(width - left - right, top);
    }
    if (m_cornerArea)
    {
        m_cornerArea->SetPosition(width - right, 0);
        m_cornerArea->SetSize(right, top);
    }
    for (const auto& strip :
         {std::make_pair(m_leftArea, 14.5), std::make_pair(m_leftAreaTall, 18.5)})
        if (strip.first)
        {
            // Stays inside the left margin: with 1.0 cm the strip runs from 0.1 to 0.8 cm, with
            // 1.5 cm from 0.6 to 1.3 cm, 0.2 cm short of the margin's edge either way.
            strip.first->SetPosition(left - device->CmToDrawingX(0.9), top);
            strip.first->SetSize(device->CmToDrawingX(0.7), device->CmToDrawingY(strip.second));
        }
}

void VRTGraph::ClearMarks()
{
    m_summaryText->Clear();
    m_peregonText->Clear();
}

std::wstring VRTGraph::GetPdfName() const
{
    return MakePagePdfName(GetPageKindRow(m_kind), m_fileBase);
}

std::wstring VRTGraph::GetPdfNameForKm(uint64_t counter, const std::wstring& text) const
{
    return MakePagePdfNameForKm(GetPageKindRow(m_kind), m_fileBase, counter, text);
}

std::wstring VRTGraph::GetPngName(uint64_t counter, const std::wstring& text) const
{
    return MakePagePngName(GetPageKindRow(m_kind), m_fileBase, counter, text);
}

std::wstring VRTGraph::GetTempName(uint64_t counter, const std::wstring& text) const
{
    return MakePageTempName(GetPageKindRow(m_kind), counter, text);
}

bool VRTGraph::NeedPrint(const VRTKmDataPtr& km) const
{
    const VRTPageKindRow& row = GetPageKindRow(m_kind);
    // NeedPrint and NeedSave ask the same check and differ only in the policy key of the row.
    return CheckPagePolicy(row, row.printPolicyKey, *km);
}

bool VRTGraph::NeedSave(const VRTKmDataPtr& km) const
{
    const VRTPageKindRow& row = GetPageKindRow(m_kind);
    return CheckPagePolicy(row, row.savePolicyKey, *km);
}

void VRTGraph::ClearCommon()
{
    m_bridges->Clear();
    m_bridgeZones->Clear();
    m_tunnels->Clear();
    m_tunnelZones->Clear();
    m_crossings->Clear();
    m_chamferedJoints->Clear();
    // The list copies the pointers, not the data, so Clear acts on the page's own providers. Its
    // entries must all have one pointer type for the loop to compile.
    for (const auto& points : {m_wobLeft, m_wobRight, m_subgrade, m_passportStatus, m_spalaStatus,
                               m_threadStatus, m_sideways, m_switchZonesLeft, m_switchZonesRight,
                               m_switchSpans, m_switchMarksLeft, m_switchMarksRight,
                               m_insulatedJoints, m_rfid, m_operatorMarks, m_xLines})
        points->Clear();
    m_switches->Clear();
    m_switchSections->Clear();
    m_switches2->Clear();
    m_switchSections2->Clear();
    m_events2->Clear();
    // Events not shown yet stay for the next page.
    m_events->RemoveDrawn();
}

void VRTGraph::PopPrintPage()
{
    // The queue must not be empty here. Once the last page is gone, the swap with a temporary
    // gives back the memory the deque still holds.
    m_printPages.pop_front();
    if (m_printPages.empty())
        std::deque<VRawData>().swap(m_printPages);
}

void VRTGraph::SetXScale(double scale)
{
    for (const auto& axes : m_axes)
        axes->SetScaleX(scale);
}

void VRTGraph::SetTitle(const std::wstring& title)
{
    m_title = title;
    // The title is copied into the current header provider, so a page that replaces m_header has
    // to do so before setting the title.
    m_header->m_pageTitle = title;
}

// ClearCommon and CommonData count on these members: ClearCommon calls into them without a null
// test, so a provider added there has to be created here too.
void VRTGraph::AddAprinfoProviders()
{
    m_bridges = std::make_shared<VAprinfoBridgeData>();
    m_bridgeZones = std::make_shared<VAprinfoBridgeData>();
    m_tunnels = std::make_shared<VAprinfoTunnelData>();
    m_tunnelZones = std::make_shared<VAprinfoTunnelData>();
    m_crossings = std::make_shared<VAprinfoCrossingData>();
    m_chamferedJoints = std::make_shared<VAprinfoChamferedJointData>();
    m_passportStatus = std::make_shared<VDequeData>();
    m_spalaStatus = std::make_shared<VDequeData>();
    m_threadStatus = std::make_shared<VDequeData>();
    m_wobLeft = std::make_shared<VDequeData>();
    m_wobRight = std::make_shared<VDequeData>();
    m_switches = std::make_shared<VSwitchData>();
    m_switchSections = std::make_shared<VSwitchSectionsData>();
    m_switches2 = std::make_shared<VSwitchData>();
    m_switchSections2 = std::make_shared<VSwitchSectionsData>();
    m_insulatedJoints = std::make_shared<VDequeData>();
    m_sideways = std::make_shared<VDequeData>();
    m_subgrade = std::make_shared<VDequeData>();
    m_switchZonesLeft = std::make_shared<VDequeData>();
    m_switchZonesRight = std::make_shared<VDequeData>();
    m_switchSpans = std::make_shared<VDequeData>();
    m_switchMarksLeft = std::make_shared<VDequeData>();
    m_switchMarksRight = std::make_shared<VDequeData>();
    m_rfid = std::make_shared<VDequeData>();
    m_operatorMarks = std::make_shared<VDequeData>();
}
