// The km output of a tape page: the pages of one km into the ride's
// recordings, the km PDF, the measurement-file image and the print rasters;
// and the ride PDF at ride end.
#include "rt/tapes/tape_page.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/live/getters.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/cairo_draw.h"
#include "rt/tapes/page_utils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace
{
// The tapes of a section are told once, whichever file of which page fails
// first.
const wchar_t* const TAPE_NOTICE_KEY = L"ленты";

std::wstring TapeOptionText(const wchar_t* key)
{
    return CheckedDetectOptions().GetOption(key)->GetValue();
}

// A portrait sheet holds the landscape page turned by a quarter: the sheet
// is `sheetWidth` wide (the page's height).
void TurnTapeSheet(cairo_t* cr, double sheetWidth)
{
    cairo_translate(cr, sheetWidth, 0);
    cairo_rotate(cr, M_PI / 2);
}

// The holder made by `make` on the path; a failure names the path, so that
// the log line says which file could not be written.
template <class Holder, class... Args>
std::shared_ptr<Holder> OpenTapeFile(const std::wstring& path, Args... args)
{
    try
    {
        return std::make_shared<Holder>(path, args...);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(std::string(e.what()) + " " + ToUtf8(path));
    }
}

// Points (1/72 inch) per device unit of the page: a PDF sheet is measured
// in points, and a page drawn at 300 dots per inch must print at its paper
// size, not at its pixel count taken as points.
double TapePointsPerUnit(const VDrawing& page)
{
    const std::shared_ptr<VDrawingDevice>& device = page.GetDevice();
    const double unitsPerCm = device ? device->GetUnitsPerCmX() : 0;
    return unitsPerCm > 0 ? 72.0 / 2.54 / unitsPerCm : 1.0;
}

// A PDF of the page's paper size, landscape or turned into a portrait
// sheet, whose context takes the page's device units.
std::shared_ptr<VPdfSurface> OpenTapePdf(const std::wstring& path, const VDrawing& page,
                                         bool portrait)
{
    const double k = TapePointsPerUnit(page);
    const double w = page.GetWidth() * k, h = page.GetHeight() * k;
    auto pdf = OpenTapeFile<VPdfSurface>(path, portrait ? h : w, portrait ? w : h);
    if (portrait)
        TurnTapeSheet(pdf->GetContext(), h);
    cairo_scale(pdf->GetContext(), k, k);
    return pdf;
}

// The path of a new km file in folder/sub; an existing file is named in the
// log and then overwritten.
std::wstring TapeKmFilePath(const std::wstring& folder, const wchar_t* sub,
                            const std::wstring& name)
{
    const std::wstring target = folder + GetPathSeparator() + sub;
    // A failure shows when the file is opened, with its path.
    CreateDirectories(target);
    const VFileName file(target, name);
    if (file.Exists())
        VLogMessage(1) << file.GetFullPath();
    return file.GetFullPath();
}

// Ends the km however ProcessKm leaves: the km files are released and the
// frames and graphs shown again, so that a failed km neither lends its PDF
// to the next km nor hides the graphs of the next pages.
struct VTapeKmScope
{
    std::shared_ptr<VPdfSurface>& pdf;
    std::shared_ptr<VPngSurface>& image;
    std::function<void()> showFrames;
    ~VTapeKmScope()
    {
        pdf.reset();
        image.reset();
        try
        {
            showFrames();
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << ToWide(e.what());
        }
    }
};
} // namespace

void VRTGraph::SetPdfMetadata(VPdfSurface& pdf) const
{
    pdf.SetMetadata(VPdfSurface::TITLE, L"ГД");
    pdf.SetMetadata(VPdfSurface::SUBJECT, m_title);
    pdf.SetMetadata(VPdfSurface::KEYWORDS, L"ШК - " + GetWidthSourceText()(m_directionSign) +
                                               L" Износ - " + TapeOptionText(L"WEAR_SOURCE") +
                                               L" Зазоры - " + TapeOptionText(L"ZAZOR_SOURCE") +
                                               L" Кривые - " + TapeOptionText(L"PASSPORT"));
    pdf.SetMetadata(VPdfSurface::CREATOR, GetVersionString());
}

std::wstring VRTGraph::OutputWhat(const wchar_t* file) const
{
    return std::wstring(file) + L" ленты " + GetPageKindRow(m_kind).word;
}

void VRTGraph::WriteStep(const std::wstring& what, const std::wstring& path,
                         const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const std::exception& e)
    {
        if (m_outputNotices)
            m_outputNotices->Failed(TAPE_NOTICE_KEY, what, path, 0, ToWide(e.what()));
        throw;
    }
}

void VRTGraph::SetPageStarts(double x0)
{
    for (const auto& axes : m_axes)
        axes->SetStartX(x0);
}

void VRTGraph::SetFramesVisible(bool visible)
{
    GetLayer(L"Frames")->SetVisible(visible);
    GetLayer(L"Graphs")->SetVisible(visible);
}

void VRTGraph::OpenKmOutputs(const VRTKmDataPtr& km, const VSituation& situation)
{
    const double w = GetWidth(), h = GetHeight();
    if (NeedSave(km))
    {
        const bool portrait = DetectOptionYes(L"PORTRAIT_ORIENTATION_SPLITTED_PDF");
        m_kmPdfPath =
            TapeKmFilePath(m_reportFolder, L"Графики",
                           GetPdfNameForKm(m_pdfCounter++, km->GetAdminSectionPostfix()));
        WriteStep(OutputWhat(L"PDF км"), m_kmPdfPath,
                  [&] { m_kmPdf = OpenTapePdf(m_kmPdfPath, *this, portrait); });
        SetPdfMetadata(*m_kmPdf);
    }

    const bool speedStatus4 = situation.CheckSpeedStatus();
    if (!speedStatus4 && !(DetectOptionYes(L"SAVE_POLICY_O5F") && !m_rideFolder.empty()))
        return;
    if (m_rideFolder.empty())
    {
        // Without a ride folder the image would land in "graph" at the root
        // of the file system.
        VLogMessage(1) << L"Нет папки поездки: изображение км " << km->GetKmText()
                       << L" не сохранено";
        return;
    }
    const bool portrait = speedStatus4 || DetectOptionYes(L"PORTRAIT_ORIENTATION_TMP");
    m_tmpImagePath =
        TapeKmFilePath(m_rideFolder, L"graph", GetTempName(m_tmpCounter++, km->GetKmText()));
    WriteStep(OutputWhat(L"изображение км"), m_tmpImagePath,
              [&] {
                  m_tmpImage =
                      OpenTapeFile<VPngSurface>(m_tmpImagePath, portrait ? h : w, portrait ? w : h);
              });
    if (portrait)
        TurnTapeSheet(m_tmpImage->GetContext(), std::lround(h));
}

void VRTGraph::OutputPage(const VRTKmDataPtr& km)
{
    ++m_pageCounter;
    *m_pageNumber = m_pageCounter;

    VRecordingSurface recorded(GetWidth(), GetHeight());
    m_header->m_duplicate = DetectOptionYes(L"MARK_AS_DUPLICATE");
    Paint(recorded.GetContext());
    V_CHECK_CAIRO(cairo_status(recorded.GetContext()));
    AddRidePage(recorded);

    if (m_tmpImage)
    {
        m_header->m_duplicate = false;
        cairo_t* cr = m_tmpImage->GetContext();
        // Every page of the km goes over the same image: none shows through.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
        Paint(cr);
        WriteStep(OutputWhat(L"изображение км"), m_tmpImagePath, [this] { m_tmpImage->Write(); });
    }
    if (m_kmPdf)
        WriteStep(OutputWhat(L"PDF км"), m_kmPdfPath,
                  [&] { m_kmPdf->AddPage(recorded.GetSurface()); });
    if (m_printing && NeedPrint(km))
    {
        m_header->m_duplicate = false;
        VRawData raster;
        RenderImage(raster);
        m_printPages.push_back(std::move(raster));
    }
}

void VRTGraph::ProcessKm(const VRTKmDataPtr& km, const VSituation& situation)
{
    if (!km || !m_mainAxes)
        ThrowNullPointer(__FILE__, __LINE__);
    VTapeKmScope scope{m_kmPdf, m_tmpImage, [this] { SetFramesVisible(true); }};

    // The km's time is when the car reached it: its own first frame. The
    // record opens with frames of the km before it, whose time is that km's
    // end (a minute early on the tape at 60 km/h).
    const auto [ownFirst, ownEnd] = km->GetOwnFrameRange(situation);
    m_header->m_kmTime = ownFirst < ownEnd ? VDateTime(GetFrameTime()(km->frames[ownFirst]))
                                           : km->GetFirstFrameTime();
    m_directionSign = km->GetDirectionSign();
    m_direction = km->GetDirection();
    OpenKmOutputs(km, situation);
    DrawKm(km, situation);

    const VAprinfoKmRecord record = situation.GetKm(km->GetKmNumber());
    double x0 = std::min(km->GetBegin(), record.base);
    for (;;)
    {
        SetPageStarts(x0);
        OutputPage(km);
        const double xEnd = m_mainAxes->GetEndX();
        m_events->RemoveDrawn();
        if (!(xEnd < record.end))
            break;
        if (!(xEnd > x0))
        {
            // A page of no width would be drawn again and again.
            VLogMessage(1) << L"Лента " << GetPageKindRow(m_kind).word << L": страница км "
                           << km->GetKmText() << L" не продвигается, остаток км не выведен";
            break;
        }
        x0 = xEnd;
    }
    ClearData();

    // Events that did not fit get pages of their own, without frames and graphs.
    while (m_events->GetCount() != 0)
    {
        const uint64_t before = m_events->GetCount();
        SetFramesVisible(false);
        SetPageStarts(m_events->GetX(0));
        OutputPage(km);
        ClearData();
        m_events->RemoveDrawn();
        SetFramesVisible(true);
        if (m_events->GetCount() >= before)
        {
            // The page showed none of them: another would show none either.
            VLogMessage(1) << L"Лента " << GetPageKindRow(m_kind).word << L": события км "
                           << km->GetKmText() << L" не выведены: " << m_events->GetCount();
            m_events->Clear();
        }
    }
    ClearMarks();
    if (m_kmPdf)
        WriteStep(OutputWhat(L"PDF км"), m_kmPdfPath, [this] { m_kmPdf->Finish(); });
}

void VRTGraph::OpenRidePdf()
{
    const bool portrait = DetectOptionYes(L"PORTRAIT_ORIENTATION_SINGLE_PDF");
    m_ridePdfPath = VFileName(m_reportFolder, GetPdfName()).GetFullPath();
    // Written under another name until it is complete: the ride PDF's own
    // name appears only at ride end.
    m_ridePdf = OpenTapePdf(m_ridePdfPath + L".part", *this, portrait);
}

void VRTGraph::AddRidePage(const VRecordingSurface& page)
{
    // Written as made, so that a long ride keeps no page in memory; a
    // failure leaves the km's other outputs alone and is raised at ride end.
    ++m_ridePageCount;
    if (!m_ridePdfFailure.empty() || m_ridePdfDone)
        return;
    try
    {
        if (!m_ridePdf)
            OpenRidePdf();
        m_ridePdf->AddPage(page.GetSurface());
    }
    catch (const std::exception& e)
    {
        m_ridePdfFailure = e.what();
        m_ridePdf.reset();
        // Told now: the ride's end may be hours away.
        if (m_outputNotices)
            m_outputNotices->Failed(TAPE_NOTICE_KEY, OutputWhat(L"PDF поездки"), m_ridePdfPath, 0,
                                    ToWide(m_ridePdfFailure));
    }
}

void VRTGraph::WriteRidePdf()
{
    if (m_ridePdfDone)
        return;
    m_ridePdfDone = true;
    // The failure of a page added earlier was told when it happened.
    if (!m_ridePdfFailure.empty())
    {
        m_ridePdf.reset();
        throw std::runtime_error(m_ridePdfFailure);
    }
    WriteStep(OutputWhat(L"PDF поездки"), m_ridePdfPath, [this] { CompleteRidePdf(); });
}

void VRTGraph::CompleteRidePdf()
{
    if (!m_ridePdf)
        OpenRidePdf();
    // The figures of the ride's end, as the whole ride is known now.
    SetPdfMetadata(*m_ridePdf);
    const VOptionPtr sorting = CheckedDetectOptions().GetOption(L"PAGE_SORTING");
    const bool reversed = (m_direction == 1 && sorting->Is(L"на убывание пикетажа")) ||
                          (m_direction == -1 && sorting->Is(L"на нарастание пикетажа"));
    const std::shared_ptr<VPdfSurface> pdf = std::move(m_ridePdf);
    pdf->Finish();
    const std::wstring part = m_ridePdfPath + L".part";
    if (reversed && m_ridePageCount > 1)
        ReversePdfPages(part);
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(ToUtf8(part)),
                            std::filesystem::path(ToUtf8(m_ridePdfPath)), error);
    if (error)
        throw std::runtime_error(error.message() + " " + ToUtf8(m_ridePdfPath));
}
