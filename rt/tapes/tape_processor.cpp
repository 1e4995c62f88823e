/*
 * Feeds finished km records to up to three tape pages and collects the print rasters they produce.
 * The work sits in the steps that take a page kind; the versions without a kind loop over the
 * kinds in index order and call them. Rasters first gather inside each page, and FlushPages then
 * moves them to m_outputPages, the queue that Ready, Front and Pop serve. ProcessKm alone
 * therefore puts nothing into that queue.
 */
#include "rt/tapes/tape_processor.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/extra2230_page.h"
#include "rt/tapes/extra_page.h"
#include "rt/tapes/geometry_page.h"

// Each maker sits at the index of its kind's enum value, the index by which the constructor fills
// m_pages and GetPage reads it.
VRTPageMakers GetTapePageMakers()
{
    VRTPageMakers makers{};
    makers[static_cast<size_t>(VRTPageKind::GEOMETRY)] =
        [](const std::wstring& reportFolder, const std::wstring& rideFolder,
           const std::wstring& fileBase) -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VRTGeometryGraph>(reportFolder, rideFolder, fileBase); };
    makers[static_cast<size_t>(VRTPageKind::EXTRA)] =
        [](const std::wstring& reportFolder, const std::wstring& rideFolder,
           const std::wstring& fileBase) -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VRTExtraGraph>(reportFolder, rideFolder, fileBase); };
    makers[static_cast<size_t>(VRTPageKind::EXTRA_2230)] =
        [](const std::wstring& reportFolder, const std::wstring& rideFolder,
           const std::wstring& fileBase) -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VRTExtraGraph2230>(reportFolder, rideFolder, fileBase); };
    return makers;
}

VRTGraphProcessor::VRTGraphProcessor(const std::wstring& reportFolder,
                                     const std::wstring& rideFolder, const std::wstring& fileBase,
                                     const VDateTime* rideStart, const std::wstring& title,
                                     const std::wstring& aprinfoDate, const std::wstring& rideKind,
                                     const std::wstring& vps, const std::wstring& vpsVendor,
                                     const std::wstring& vpsModel, const VRTPageMakers& makers)
{
    // An empty maker leaves its slot null, which every later step checks for.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (makers[i])
            m_pages[i] = makers[i](reportFolder, rideFolder, fileBase);
    const std::wstring chief = CheckedDetectOptions().GetOption(L"CHIEF")->GetValue();
    for (const auto& page : m_pages)
    {
        if (!page)
            continue;
        VRTHeaderProvider& header = *page->GetHeader();
        header.m_vps = vps;
        header.m_vpsVendor = vpsVendor;
        header.m_vpsModel = vpsModel;
        header.m_chief = chief;
        // The start is copied into the header, so the pointer need only be valid during
        // construction.
        if (rideStart)
            header.m_rideStart = *rideStart;
        page->SetTitle(title);
        header.m_aprinfoDate = aprinfoDate;
        header.m_rideKind = rideKind;
    }
}

// Runs while the pages still exist, since members are destroyed after this body. A ride PDF
// completed earlier by WriteRidePdfs is not written again.
VRTGraphProcessor::~VRTGraphProcessor()
{
    WriteRidePdfs();
}

void VRTGraphProcessor::Put(const VRTKmDataPtr& km)
{
    ProcessKm(km, VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance()));
    FlushPages();
}

void VRTGraphProcessor::ProcessKm(const VRTKmDataPtr& km, const VSituation& situation)
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        ProcessKm(static_cast<VRTPageKind>(i), km, situation);
}

void VRTGraphProcessor::ProcessKm(VRTPageKind kind, const VRTKmDataPtr& km,
                                  const VSituation& situation)
{
    // Checked outside the try block and before the page lookup, so a null record throws to the
    // caller even for a kind without a page.
    if (!km)
        ThrowNullPointer(__FILE__, __LINE__);
    VRTGraph* page = GetPage(kind);
    if (!page || km->GetFrameCount() == 0)
        return;
    try
    {
        page->ProcessKm(km, situation);
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << ToWide(e.what());
    }
}

// With two geometry rasters, none from the second page and one from the third, the queue gains
// geometry 1, geometry 2, then the third page's raster. Whatever a page holds after a logged error
// is taken too.
void VRTGraphProcessor::FlushPages()
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        for (VRawData& page : TakePages(static_cast<VRTPageKind>(i)))
            m_outputPages.push_back(std::move(page));
}

std::deque<VRawData> VRTGraphProcessor::TakePages(VRTPageKind kind)
{
    std::deque<VRawData> pages;
    if (VRTGraph* page = GetPage(kind))
        while (page->GetPageCount() != 0)
        {
            // The move only empties the raster; PopPrintPage must follow to remove its entry, or
            // the loop would never end.
            pages.push_back(std::move(page->GetPrintPage()));
            page->PopPrintPage();
        }
    return pages;
}

void VRTGraphProcessor::WriteRidePdfs()
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        WriteRidePdf(static_cast<VRTPageKind>(i));
}

void VRTGraphProcessor::WriteRidePdf(VRTPageKind kind)
{
    VRTGraph* page = GetPage(kind);
    if (!page)
        return;
    try
    {
        page->WriteRidePdf();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << ToWide(e.what());
    }
}

// The queue must not be empty here, so callers check Ready first.
void VRTGraphProcessor::Pop()
{
    m_outputPages.pop_front();
    if (m_outputPages.empty())
        std::deque<VRawData>().swap(m_outputPages);
}

// Each page keeps shared ownership, so the notices object is still there when the destructor
// writes the ride PDFs.
void VRTGraphProcessor::SetOutputNotices(const std::shared_ptr<VOutputNotices>& notices)
{
    for (const auto& page : m_pages)
        if (page)
            page->SetOutputNotices(notices);
}

// The processor keeps ownership of the returned page. A kind outside the array raises
// std::out_of_range instead of giving null.
VRTGraph* VRTGraphProcessor::GetPage(VRTPageKind kind) const
{
    return m_pages.at(static_cast<size_t>(kind)).get();
}

void VRTGraphProcessor::SetPrinting(VRTPageKind kind, bool on)
{
    if (VRTGraph* page = GetPage(kind))
        page->SetPrinting(on);
}
