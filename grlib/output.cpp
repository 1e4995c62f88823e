/*
 * Writes drawings to SVG, PDF and PNG, renders them to raw RGB pixels, and wraps cairo surfaces
 * for callers that paint directly. The drawing methods share one path: make a surface, paint on it
 * through GrlibPaintOn, check its status, then finish it or encode it. File output passes through
 * VOutputFile, whose write callback remembers a failure until Close reports it. Cairo keeps errors
 * as a status on its objects, so checks stand after groups of calls. A vector surface must be
 * finished before its file is closed, because finishing still writes. ReversePdfPages works
 * separately, editing a finished PDF in place.
 */
#include "grlib/output.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/fonts.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace
{
// Owning handles, so that a throw in the middle destroys what was made.
struct GrlibSurfaceRelease
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct GrlibContextRelease
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using GrlibSurface = std::unique_ptr<cairo_surface_t, GrlibSurfaceRelease>;
using GrlibContext = std::unique_ptr<cairo_t, GrlibContextRelease>;

// Paints the drawing on a new context of the surface and checks the context.
void GrlibPaintOn(VDrawing& drawing, cairo_surface_t* surface, bool prepared)
{
    // Cairo's create functions return an object in an error state and not null, so the status is
    // what has to be tested.
    V_CHECK_CAIRO(cairo_surface_status(surface));
    GrlibContext cr(cairo_create(surface));
    V_CHECK_CAIRO(cairo_status(cr.get()));
    if (prepared)
        PrepareContext(cr.get());
    drawing.Paint(cr.get());
    // A cairo context keeps its first error and ignores later drawing, so this one check covers
    // everything Paint did.
    V_CHECK_CAIRO(cairo_status(cr.get()));
}

// Ends a vector surface (writing what it still holds) and checks it.
void GrlibFinish(cairo_surface_t* surface)
{
    // Finishing is explicit because destroying the surface would also write the rest but return no
    // status to check.
    cairo_surface_finish(surface);
    V_CHECK_CAIRO(cairo_surface_status(surface));
}

cairo_status_t GrlibStreamWrite(void* closure, const unsigned char* data, unsigned int length)
{
    auto* stream = static_cast<std::ostream*>(closure);
    stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    // A bad stream is reported back to cairo, which turns it into an error status on the surface
    // or the PNG call.
    return stream->good() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

GrlibSurface GrlibImageSurface(cairo_format_t format, double width, double height)
{
    GrlibSurface surface(cairo_image_surface_create(format, static_cast<int>(std::lround(width)),
                                                    static_cast<int>(std::lround(height))));
    V_CHECK_CAIRO(cairo_surface_status(surface.get()));
    return surface;
}

// The image surface RenderImage paints on, kept per thread between renders:
// a printer page is tens of megabytes, and a fresh one costs more in
// first-touch page faults and zeroing than the painting itself. A render
// takes it out of the slot and puts it back when done, so a render nested
// in another's painting gets a surface of its own.
struct GrlibKeptImage
{
    GrlibSurface surface;
    // Matches no real surface, so an unused slot cannot be taken for a fitting one.
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    int width = 0, height = 0;
};
// One slot per thread means that renders on different threads need no lock.
thread_local GrlibKeptImage grlibKeptImage;

// A surface of the format and size holding what a new one holds (every
// byte zero): the kept one cleared, or a new one.
GrlibSurface GrlibTakeKeptImage(cairo_format_t format, double width, double height)
{
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    // The move leaves the slot null, which is how a nested render finds nothing to reuse. If the
    // render raises, its surface is destroyed and the slot stays without one.
    GrlibSurface surface = std::move(grlibKeptImage.surface);
    if (!surface || grlibKeptImage.format != format || grlibKeptImage.width != w ||
        grlibKeptImage.height != h)
    {
        // Frees the misfitting image before the new one is allocated, so the two are not in memory
        // together.
        surface.reset();
        return GrlibImageSurface(format, width, height);
    }
    GrlibContext cr(cairo_create(surface.get()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr.get());
    V_CHECK_CAIRO(cairo_status(cr.get()));
    return surface;
}

// Takes the format and size from the surface itself, so they are the rounded values the next
// request is compared with. A surface left in the slot by a nested render is destroyed by the
// final move.
void GrlibKeepImage(GrlibSurface surface)
{
    grlibKeptImage.format = cairo_image_surface_get_format(surface.get());
    grlibKeptImage.width = cairo_image_surface_get_width(surface.get());
    grlibKeptImage.height = cairo_image_surface_get_height(surface.get());
    grlibKeptImage.surface = std::move(surface);
}
} // namespace

// --- VOutputFile ---------------------------------------------------------

VOutputFile::VOutputFile(const std::string& path) : file(std::fopen(path.c_str(), "wb"))
{
    if (!file)
        V_CHECK_CAIRO(CAIRO_STATUS_WRITE_ERROR);
}

VOutputFile::~VOutputFile()
{
    // The file is still open here only if Close was not reached, for instance after an exception;
    // a failure to close is then ignored.
    if (file)
        std::fclose(file);
}

cairo_status_t VOutputFile::WriteFunction(void* closure, const unsigned char* data, unsigned int length)
{
    auto* self = static_cast<VOutputFile*>(closure);
    // The failure is latched: later chunks are refused, so nothing is appended after a gap, and
    // Close raises even if its own flush succeeds.
    if (self->failed || !self->file || std::fwrite(data, 1, length, self->file) != length)
    {
        self->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void VOutputFile::Close()
{
    if (!file)
        return;
    // fwrite may merely have filled the buffer, so an error such as a full disk can first show at
    // the flush or the close.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    // Cleared before the check can raise, so the destructor does not close the file a second time.
    // It also makes a repeated Close do nothing.
    file = nullptr;
    if (failed || !flushed || !closed)
        V_CHECK_CAIRO(CAIRO_STATUS_WRITE_ERROR);
}

// --- VRawData ------------------------------------------------------------

VRawData::VRawData(uint64_t width, uint64_t height)
    : width(width), height(height), pixels(new uint8_t[width * height * 3])
{
}

// Copies the pixels themselves, so the two rasters share no memory. Copying a raster without
// pixels gives one without pixels.
VRawData::VRawData(const VRawData& other) : width(other.width), height(other.height)
{
    if (other.pixels)
    {
        pixels.reset(new uint8_t[other.GetSize()]);
        std::memcpy(pixels.get(), other.pixels.get(), other.GetSize());
    }
}

VRawData& VRawData::operator=(const VRawData& other)
{
    if (this != &other)
    {
        // The copy is complete before this object changes, so a failed allocation leaves the old
        // raster intact.
        VRawData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// --- VDrawing output -----------------------------------------------------

void VDrawing::SaveSVG(const std::string& file)
{
    // Declared before the surface so that it is destroyed after it: when painting raises,
    // destroying the surface may still write through this object.
    VOutputFile output(file);
    GrlibSurface surface(cairo_svg_surface_create_for_stream(
        &VOutputFile::WriteFunction, &output, static_cast<double>(std::lround(width)),
        static_cast<double>(std::lround(height))));
    GrlibPaintOn(*this, surface.get(), false);
    GrlibFinish(surface.get());
    output.Close();
}

// The page keeps its fractional size, whereas SaveSVG rounds both sides to whole units.
void VDrawing::SavePDF(const std::string& file)
{
    VOutputFile output(file);
    GrlibSurface surface(
        cairo_pdf_surface_create_for_stream(&VOutputFile::WriteFunction, &output, width, height));
    GrlibPaintOn(*this, surface.get(), false);
    GrlibFinish(surface.get());
    output.Close();
}

void VDrawing::SavePNG(const std::string& file)
{
    GrlibSurface surface = GrlibImageSurface(format, width, height);
    GrlibPaintOn(*this, surface.get(), false);
    V_CHECK_CAIRO(cairo_surface_status(surface.get()));
    // Opened after painting has succeeded, because opening truncates: a failed paint leaves an
    // existing file as it was.
    VOutputFile output(file);
    V_CHECK_CAIRO(cairo_surface_write_to_png_stream(surface.get(), &VOutputFile::WriteFunction, &output));
    output.Close();
}

// The stream stays the caller's: it is neither flushed nor closed here.
void VDrawing::WritePNG(std::ostream& stream)
{
    GrlibSurface surface = GrlibImageSurface(format, width, height);
    GrlibPaintOn(*this, surface.get(), false);
    V_CHECK_CAIRO(cairo_surface_status(surface.get()));
    V_CHECK_CAIRO(cairo_surface_write_to_png_stream(surface.get(), &GrlibStreamWrite, &stream));
}

void VDrawing::WriteSVG(std::ostream& stream)
{
    GrlibSurface surface(cairo_svg_surface_create_for_stream(&GrlibStreamWrite, &stream, width, height));
    GrlibPaintOn(*this, surface.get(), false);
    GrlibFinish(surface.get());
}

void VDrawing::RenderImage(VRawData& data)
{
    GrlibSurface surface = GrlibTakeKeptImage(format, width, height);
    GrlibPaintOn(*this, surface.get(), true);
    // Cairo requires a flush before the pixel memory is read directly, as drawing may still be
    // pending.
    cairo_surface_flush(surface.get());
    V_CHECK_CAIRO(cairo_surface_status(surface.get()));

    const int w = cairo_image_surface_get_width(surface.get());
    const int h = cairo_image_surface_get_height(surface.get());
    // The bytes from one row to the next may include padding, so rows are located by the stride
    // and not by four times the width.
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* source = cairo_image_surface_get_data(surface.get());
    // The caller's raster is written over when it already has the size.
    if (!data.HasData() || data.GetWidth() != static_cast<uint64_t>(w) ||
        data.GetHeight() != static_cast<uint64_t>(h))
    {
        // Drops the old pixels first, so that the old and the new raster are not held at the same
        // time.
        data = VRawData();
        data = VRawData(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    }
    uint8_t* out = data.GetData();
    for (int row = 0; row < h; ++row)
    {
        // A pixel is one native-endian 32-bit word, 0x??RRGGBB.
        const unsigned char* in = source + static_cast<ptrdiff_t>(row) * stride;
        for (int col = 0; col < w; ++col, in += 4, out += 3)
        {
            // The word 0xFF336699 gives the bytes 0x33, 0x66, 0x99. The top byte is dropped, and
            // since cairo stores ARGB32 colours premultiplied, translucent pixels come out as if
            // laid over black.
            uint32_t pixel;
            std::memcpy(&pixel, in, sizeof pixel);
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
        }
    }
    // The surface goes back after the copy, because source points into its memory.
    GrlibKeepImage(std::move(surface));
    // Reached only when everything succeeded; a render that raises leaves the flag as it was.
    changed = false;
}

// --- VPdfSurface ---------------------------------------------------------

VPdfSurface::VPdfSurface(const std::wstring& file, double width, double height)
{
    // A destructor does not run for an object whose constructor threw, so the raw cairo pointers
    // have to be released here.
    try
    {
        // Cairo keeps the address of this object as its write closure, so it must exist before the
        // surface and outlive it.
        output = std::make_unique<VOutputFile>(ToUtf8(file));
        surface = cairo_pdf_surface_create_for_stream(&VOutputFile::WriteFunction, output.get(), width,
                                                      height);
        cr = cairo_create(surface);
        PrepareContext(cr);
        V_CHECK_CAIRO(cairo_status(cr));
        V_CHECK_CAIRO(cairo_surface_status(surface));
    }
    catch (...)
    {
        Release();
        throw;
    }
}

VPdfSurface::~VPdfSurface()
{
    Release();
}

void VPdfSurface::Release() noexcept
{
    // The order matters: the context goes first, then the surface, whose finishing may write
    // through output, and output last. Null members are skipped, so this also serves a half-built
    // object and repeated calls.
    if (cr)
        cairo_destroy(cr);
    cr = nullptr;
    if (surface)
    {
        // Writes the rest of the document when Finish was not called; a
        // failure here cannot be reported any more.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    surface = nullptr;
    output.reset();
}

void VPdfSurface::SetMetadata(int key, const std::wstring& text)
{
    cairo_pdf_surface_set_metadata(surface, static_cast<cairo_pdf_metadata_t>(key), ToUtf8(text).c_str());
}

void VPdfSurface::AddPage(cairo_surface_t* source)
{
    PinFontsForTarget(cr);
    // The source is placed at the origin without being scaled to the page, so it should have been
    // made in the page's size.
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    ShowPage();
}

void VPdfSurface::ShowPage()
{
    // Emits the page and starts an empty one. AddPage already ends with this call, so calling it
    // again after AddPage would add a blank page.
    cairo_show_page(cr);
    // The context would otherwise keep the page's source alive until the
    // next page.
    cairo_set_source_rgb(cr, 0, 0, 0);
    V_CHECK_CAIRO(cairo_status(cr));
    V_CHECK_CAIRO(cairo_surface_status(surface));
}

void VPdfSurface::Finish()
{
    // Finishing writes the end of the document through output, so the file is closed afterwards.
    // No page can be added after this.
    GrlibFinish(surface);
    output->Close();
}

// --- ReversePdfPages

namespace
{
[[noreturn]] void ThrowPdfPagesError(const std::wstring& file, const char* what)
{
    throw std::runtime_error(std::string("Не удалось изменить порядок страниц PDF (") + what +
                             "): " + ToUtf8(file));
}

// `size` bytes of the file from `offset` on (fewer at its end).
std::string ReadPdfBytes(std::fstream& pdf, uint64_t offset, uint64_t size)
{
    std::string bytes(size, '\0');
    // An earlier read may have hit the end of the file, and the fail state it leaves would make
    // the seek fail.
    pdf.clear();
    pdf.seekg(static_cast<std::streamoff>(offset));
    pdf.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(pdf.gcount()));
    return bytes;
}

// The whole number after `key` (and white space) in text from `from` on,
// with the position past it; -1 when there is none.
int64_t PdfNumberAfter(const std::string& text, const std::string& key, size_t& at,
                       size_t from = 0)
{
    // For "/Root 5 0 R" and the key "/Root" the result is 5, with at just past the digit. If the
    // key is missing, at keeps its old value; a from of npos also counts as missing.
    const size_t k = text.find(key, from);
    if (k == std::string::npos)
        return -1;
    size_t i = k + key.size();
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t digits = i;
    int64_t value = 0;
    // Stopping at 15 digits keeps the value below 10^15, so it cannot overflow the 64-bit result.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digits < 15)
        value = value * 10 + (text[i++] - '0');
    at = i;
    return i == digits ? -1 : value;
}

// The object's reference number after `key` ("/Root 5 0 R"); -1 without.
int64_t PdfReferenceAfter(const std::string& text, const std::string& key)
{
    size_t at = 0;
    const int64_t id = PdfNumberAfter(text, key, at);
    // Just generation 0 is accepted; a reference such as "5 1 R" gives -1.
    return id >= 0 && text.compare(at, 4, " 0 R") == 0 ? id : -1;
}

// The file offset of the object by the cross-reference table at `xref` (one
// subsection, as cairo writes it); 0 when it is not there.
uint64_t PdfObjectOffset(std::fstream& pdf, uint64_t xref, int64_t id)
{
    const std::string head = ReadPdfBytes(pdf, xref, 64);
    if (id < 0 || head.compare(0, 4, "xref") != 0)
        return 0;
    size_t at = 0;
    const int64_t first = PdfNumberAfter(head, "xref", at);
    // An empty key is found right at the given position, so this reads the next number after the
    // first one.
    const int64_t count = PdfNumberAfter(head, "", at, at);
    if (first < 0 || count < 0 || id < first || id >= first + count)
        return 0;
    while (at < head.size() && head[at] != '\n')
        ++at;
    // Entries are 20 bytes each and start after the line with the counts. With "xref", a line
    // break and "0 8", that line ends at byte 8, so object 5 is at xref + 9 + 100.
    const uint64_t entryAt = xref + at + 1 + 20 * static_cast<uint64_t>(id - first);
    const std::string entry = ReadPdfBytes(pdf, entryAt, 20);
    // An entry is ten offset digits, a blank, five generation digits, a blank and the type, which
    // puts the type at 17; 'n' marks an object in use.
    if (entry.size() != 20 || entry[17] != 'n')
        return 0;
    return std::strtoull(entry.substr(0, 10).c_str(), nullptr, 10);
}

// The object's text from its offset up to "endobj" (at most `limit` bytes);
// empty when it does not end within that.
std::string ReadPdfObject(std::fstream& pdf, uint64_t offset, uint64_t limit)
{
    if (offset == 0)
        return {};
    // Each round reads again from the start of the object with twice the size, so an "endobj" cut
    // by one chunk's end is whole in the next.
    for (uint64_t chunk = 4096; chunk <= limit; chunk *= 2)
    {
        const std::string text = ReadPdfBytes(pdf, offset, chunk);
        const size_t end = text.find("endobj");
        if (end != std::string::npos)
            return text.substr(0, end);
        // A short read means the file has ended, so a larger chunk would bring nothing new.
        if (text.size() < chunk)
            break;
    }
    return {};
}
} // namespace

void ReversePdfPages(const std::wstring& file)
{
    // Opening for both reading and writing without truncation keeps the content, and fails if the
    // file does not exist.
    std::fstream pdf(ToUtf8(file), std::ios::in | std::ios::out | std::ios::binary);
    if (!pdf)
        ThrowPdfPagesError(file, "файл не открыт");
    pdf.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(pdf.tellg());
    const uint64_t tailSize = std::min<uint64_t>(size, 1024);
    const std::string tail = ReadPdfBytes(pdf, size - tailSize, tailSize);
    size_t at = 0;
    // Searching from the last "startxref" picks the newest table when the tail holds more than
    // one.
    const int64_t xref = PdfNumberAfter(tail, "startxref", at, tail.rfind("startxref"));
    if (xref < 0)
        ThrowPdfPagesError(file, "нет таблицы ссылок");
    // Failures pass down the chain: a missing reference gives -1, that gives offset 0, and that an
    // empty text. The page list check below then raises for all of them.
    const std::string catalog = ReadPdfObject(
        pdf, PdfObjectOffset(pdf, static_cast<uint64_t>(xref), PdfReferenceAfter(tail, "/Root")),
        1 << 16);
    const uint64_t pagesAt =
        PdfObjectOffset(pdf, static_cast<uint64_t>(xref), PdfReferenceAfter(catalog, "/Pages"));
    const std::string pages = ReadPdfObject(pdf, pagesAt, uint64_t(1) << 26);
    const size_t open = pages.find("/Kids [");
    // If "/Kids [" was not found, this search starts at npos and fails too. A second "/Kids" is
    // refused, since the object is expected to hold one list.
    const size_t close = pages.find(']', open);
    if (pages.find("/Type /Pages") == std::string::npos || open == std::string::npos ||
        close == std::string::npos || pages.find("/Kids", open + 1) != std::string::npos)
        ThrowPdfPagesError(file, "нет списка страниц");
    // The kids are "N 0 R" each: the same texts in the other order, spaced as
    // before, fill the same bytes.
    const size_t from = open + 7;
    const std::string list = pages.substr(from, close - from);
    std::vector<std::string> kids;
    for (size_t i = 0; i < list.size();)
    {
        // The list " 4 0 R 9 0 R " is cut after each R into "4 0 R" and "9 0 R". They are rejoined
        // as " 9 0 R 4 0 R", 12 bytes against 13.
        const size_t r = list.find('R', i);
        if (r == std::string::npos)
            break;
        const size_t start = list.find_first_not_of(' ', i);
        kids.push_back(list.substr(start, r + 1 - start));
        i = r + 1;
    }
    std::string reversed;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        reversed += " " + *it;
    // A longer text would run over the closing bracket, and any other character means the list is
    // not made of plain references. Both are refused before a byte is written.
    if (reversed.size() > list.size() ||
        list.find_first_not_of(" 0123456789R") != std::string::npos)
        ThrowPdfPagesError(file, "список страниц не разобран");
    // Padding to the old length leaves every later byte in place, so the offsets in the
    // cross-reference table stay right.
    reversed.append(list.size() - reversed.size(), ' ');
    pdf.clear();
    pdf.seekp(static_cast<std::streamoff>(pagesAt + from));
    pdf.write(reversed.data(), static_cast<std::streamsize>(reversed.size()));
    // Forces the bytes out now, because a failure in the stream's destructor would go unnoticed.
    pdf.flush();
    if (!pdf)
        ThrowPdfPagesError(file, "сбой записи");
}

// --- VPngSurface ---------------------------------------------------------

VPngSurface::VPngSurface(const std::wstring& file, double width, double height) : fileName(file)
{
    try
    {
        // RGB24 has no alpha, so the picture is opaque. No file is opened until Write, which can
        // be called again and then overwrites it.
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(width)),
                                             static_cast<int>(std::lround(height)));
        cr = cairo_create(surface);
        PrepareContext(cr);
        V_CHECK_CAIRO(cairo_status(cr));
        V_CHECK_CAIRO(cairo_surface_status(surface));
    }
    catch (...)
    {
        Release();
        throw;
    }
}

VPngSurface::~VPngSurface()
{
    Release();
}

void VPngSurface::Release() noexcept
{
    if (cr)
        cairo_destroy(cr);
    cr = nullptr;
    if (surface)
        cairo_surface_destroy(surface);
    surface = nullptr;
}

void VPngSurface::Write()
{
    // Checked before the file is opened, so a drawing error does not truncate an existing picture.
    V_CHECK_CAIRO(cairo_status(cr));
    VOutputFile output(ToUtf8(fileName));
    V_CHECK_CAIRO(cairo_surface_write_to_png_stream(surface, &VOutputFile::WriteFunction, &output));
    output.Close();
}

// --- VRecordingSurface ---------------------------------------------------

VRecordingSurface::VRecordingSurface(double width, double height) : extents{0, 0, width, height}
{
    try
    {
        // A recording surface stores the drawing operations and not pixels, so replaying it on a
        // vector target can keep them as vectors. The extents bound what is recorded.
        surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cr = cairo_create(surface);
        PrepareContext(cr);
        V_CHECK_CAIRO(cairo_status(cr));
        V_CHECK_CAIRO(cairo_surface_status(surface));
    }
    catch (...)
    {
        Release();
        throw;
    }
}

VRecordingSurface::~VRecordingSurface()
{
    Release();
}

void VRecordingSurface::Release() noexcept
{
    if (cr)
        cairo_destroy(cr);
    cr = nullptr;
    // This gives up the object's own reference; a context that still uses the surface as its
    // source keeps it alive.
    if (surface)
        cairo_surface_destroy(surface);
    surface = nullptr;
}
