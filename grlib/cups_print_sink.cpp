#include "grlib/cups_print_sink.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "grlib/cairo_draw.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace
{
using GrlibClock = std::chrono::steady_clock;

const double kPointsPerHundredthMm = 72.0 / 2540.0;

// How long one wait on the scheduler lasts before the deadline is asked
// again; the deadline bounds the whole page.
const double kCupsWaitStep = 0.25;

struct GrlibHttpClose
{
    void operator()(http_t* http) const { httpClose(http); }
};
struct GrlibDestFree
{
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct GrlibDestInfoFree
{
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct GrlibPdfSurfaceRelease
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct GrlibPdfContextRelease
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Answered by libcups whenever a wait on the scheduler has lasted the wait
// step: 1 waits on, 0 gives up.
int GrlibCupsKeepWaiting(http_t*, void* deadline)
{
    return GrlibClock::now() < *static_cast<const GrlibClock::time_point*>(deadline) ? 1 : 0;
}

// The scheduler's words for what failed last; `otherwise` when it has none.
std::wstring GrlibCupsReason(const std::wstring& otherwise)
{
    const char* text = cupsLastErrorString();
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && text && *text)
        return Utf8ToWide(text);
    return otherwise;
}

cairo_status_t GrlibAppendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The host and port of a server text: a socket path, a host or host:port.
void GrlibSplitServer(const std::string& server, std::string& host, int& port)
{
    host = server;
    port = ippPort();
    if (server.empty() || server[0] == '/')
        return;
    const size_t colon = server.rfind(':');
    // A bracketed IPv6 address keeps its colons.
    if (colon != std::string::npos && server.find(']', colon) == std::string::npos &&
        colon + 1 < server.size() &&
        std::all_of(server.begin() + static_cast<ptrdiff_t>(colon) + 1, server.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
    {
        host = server.substr(0, colon);
        port = std::stoi(server.substr(colon + 1));
    }
}
} // namespace

VCupsPrintSink::VCupsPrintSink(std::chrono::milliseconds timeout, std::string server)
    : timeout(timeout), server(std::move(server))
{
}

std::string VCupsPrintSink::MakeDocument(const VRawData& page, const VPrintMedia& media)
{
    std::vector<uint32_t> pixels;
    return MakeDocument(page, media, pixels);
}

std::string VCupsPrintSink::MakeDocument(const VRawData& page, const VPrintMedia& media,
                                         std::vector<uint32_t>& pixels)
{
    if (!page.HasData() || page.GetWidth() == 0 || page.GetHeight() == 0)
        ThrowFault("Empty page", __FILE__, __LINE__);
    // Landscape: the medium turned a quarter to the left, so its right margin
    // is now at the top, its top at the left, and so on.
    const double pageWidth = std::max(media.width, media.length) * kPointsPerHundredthMm;
    const double pageHeight = std::min(media.width, media.length) * kPointsPerHundredthMm;
    const double left = media.top * kPointsPerHundredthMm;
    const double right = media.bottom * kPointsPerHundredthMm;
    const double top = media.right * kPointsPerHundredthMm;
    const double bottom = media.left * kPointsPerHundredthMm;
    const double printableWidth = pageWidth - left - right;
    const double printableHeight = pageHeight - top - bottom;
    if (!(printableWidth > 0 && printableHeight > 0))
        ThrowFault("The medium has no printable area", __FILE__, __LINE__);

    const int w = static_cast<int>(page.GetWidth());
    const int h = static_cast<int>(page.GetHeight());
    // Rows of cairo's RGB24 are whole 32-bit pixels, so the stride is w.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w) != w * 4)
        ThrowFault("Page too wide", __FILE__, __LINE__);
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const uint8_t* in = page.GetData();
    uint32_t* out = pixels.data();
    for (size_t i = 0, n = pixels.size(); i < n; ++i, in += 3)
        out[i] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | uint32_t(in[2]);
    std::unique_ptr<cairo_surface_t, GrlibPdfSurfaceRelease> image(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, w, h, w * 4));
    V_CHECK_CAIRO(cairo_surface_status(image.get()));

    std::string document;
    {
        std::unique_ptr<cairo_surface_t, GrlibPdfSurfaceRelease> pdf(
            cairo_pdf_surface_create_for_stream(&GrlibAppendToString, &document, pageWidth, pageHeight));
        V_CHECK_CAIRO(cairo_surface_status(pdf.get()));
        std::unique_ptr<cairo_t, GrlibPdfContextRelease> cr(cairo_create(pdf.get()));
        cairo_rectangle(cr.get(), left, top, printableWidth, printableHeight);
        cairo_clip(cr.get());
        cairo_translate(cr.get(), left, top);
        cairo_scale(cr.get(), printableWidth / w, printableHeight / h);
        cairo_set_source_surface(cr.get(), image.get(), 0, 0);
        // Pixels are copied, not blended: thin graph lines stay sharp.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
        cairo_paint(cr.get());
        V_CHECK_CAIRO(cairo_status(cr.get()));
        cr.reset();
        cairo_surface_finish(pdf.get());
        V_CHECK_CAIRO(cairo_surface_status(pdf.get()));
    }
    return document;
}

bool VCupsPrintSink::Print(const std::wstring& title, const VRawData& page, std::wstring& reason)
{
    const GrlibClock::time_point deadline = GrlibClock::now() + timeout;
    const auto timedOut = [&deadline] { return GrlibClock::now() >= deadline; };
    const std::wstring timeoutText = L"сервер печати не ответил за отведённое время";

    std::string host;
    int port = 0;
    GrlibSplitServer(server.empty() ? std::string(cupsServer()) : server, host, port);
    int cancel = 0;
    errno = 0;
    std::unique_ptr<http_t, GrlibHttpClose> http(
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                     static_cast<int>(std::max<int64_t>(1, timeout.count())), &cancel));
    if (!http)
    {
        const int error = errno;
        reason = L"нет связи с сервером печати " + Utf8ToWide(host);
        if (error)
            reason += L": " + Utf8ToWide(std::strerror(error));
        return false;
    }
    GrlibClock::time_point deadlineCopy = deadline;
    httpSetTimeout(http.get(), kCupsWaitStep, &GrlibCupsKeepWaiting, &deadlineCopy);

    std::unique_ptr<cups_dest_t, GrlibDestFree> dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
    if (!dest)
    {
        reason = timedOut() ? timeoutText : GrlibCupsReason(L"нет принтера по умолчанию");
        return false;
    }
    std::unique_ptr<cups_dinfo_t, GrlibDestInfoFree> info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info)
    {
        reason = timedOut() ? timeoutText : GrlibCupsReason(L"принтер не ответил на запрос свойств");
        return false;
    }

    // The medium: the user's choice for the destination, else the printer's
    // default ("media-default"; cupsGetDestMediaDefault alone answers Letter
    // for a printer whose default is A4), else what libcups calls the default;
    // a printer that names none prints on A4 without margins.
    VPrintMedia media;
    cups_size_t size{};
    const char* mediaName = cupsGetOption(CUPS_MEDIA, dest->num_options, dest->options);
    if (!mediaName)
        if (ipp_attribute_t* preset = cupsFindDestDefault(http.get(), dest.get(), info.get(), CUPS_MEDIA))
            mediaName = ippGetString(preset, 0, nullptr);
    const bool sized =
        (mediaName &&
         cupsGetDestMediaByName(http.get(), dest.get(), info.get(), mediaName, CUPS_MEDIA_FLAGS_DEFAULT, &size)) ||
        cupsGetDestMediaDefault(http.get(), dest.get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (sized && size.width > 0 && size.length > 0)
    {
        media.width = size.width;
        media.length = size.length;
        media.left = size.left;
        media.right = size.right;
        media.top = size.top;
        media.bottom = size.bottom;
    }
    if (timedOut())
    {
        reason = timeoutText;
        return false;
    }
    const std::string document = MakeDocument(page, media, pixels);

    const std::string name = ToUtf8(title);
    int optionCount = 0;
    cups_option_t* options = nullptr;
    optionCount = cupsAddOption(CUPS_ORIENTATION, CUPS_ORIENTATION_LANDSCAPE, optionCount, &options);
    if (mediaName)
        optionCount = cupsAddOption(CUPS_MEDIA, mediaName, optionCount, &options);
    else if (sized && size.media[0])
        optionCount = cupsAddOption(CUPS_MEDIA, size.media, optionCount, &options);
    int jobId = 0;
    const ipp_status_t created =
        cupsCreateDestJob(http.get(), dest.get(), info.get(), &jobId, name.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (created != IPP_STATUS_OK || jobId <= 0)
    {
        reason = timedOut() ? timeoutText : GrlibCupsReason(L"принтер не принял задание");
        return false;
    }

    if (cupsStartDestDocument(http.get(), dest.get(), info.get(), jobId, name.c_str(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) == HTTP_STATUS_CONTINUE)
    {
        const bool written =
            cupsWriteRequestData(http.get(), document.data(), document.size()) == HTTP_STATUS_CONTINUE;
        // Called after a failed write too: it reads the scheduler's answer,
        // and with it the reason.
        const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest.get(), info.get());
        if (written && finished == IPP_STATUS_OK)
            return true;
    }
    reason = timedOut() ? timeoutText : GrlibCupsReason(L"принтер не принял документ");
    // A job without its document would wait in the queue for ever.
    if (!timedOut())
        cupsCancelDestJob(http.get(), dest.get(), jobId);
    return false;
}
