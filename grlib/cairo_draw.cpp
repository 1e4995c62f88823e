/*
 * Sets colours, lines, dashes and fonts on a cairo context and passes text on to cairo through a
 * replaceable seam. ShowText and GetTextExtents take the same path: pin the font, convert to
 * UTF-8, then call the installed seam or, without one, the default. The installed seam is shared
 * by all threads behind a mutex, with an atomic flag in front that skips the lock while none is
 * installed.
 */
#include "grlib/cairo_draw.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "grlib/fonts.h"

#include <atomic>
#include <mutex>

void CheckCairoStatus(cairo_status_t status, const char* file, int line)
{
    if (status != CAIRO_STATUS_SUCCESS)
        ThrowFault(cairo_status_to_string(status), file, line);
}

void SetColour(cairo_t* cr, VColour colour)
{
    cairo_set_source_rgba(cr, GetRed(colour) / 255.0, GetGreen(colour) / 255.0,
                          GetBlue(colour) / 255.0, GetAlpha(colour) / 255.0);
}

void SetLineWidth(cairo_t* cr, double width)
{
    // Written so that a NaN width also gives 1.
    cairo_set_line_width(cr, width > 1.0 ? width : 1.0);
}

void SetDash(cairo_t* cr, double on, double off)
{
    if (on != 0.0 || off != 0.0)
    {
        // Clamping keeps out negative and all-zero dashes, which cairo treats as an error: (3, 0)
        // becomes 3 on, 1 off. Cairo copies the array, so a local one will do.
        const double dashes[2] = {on < 1.0 ? 1.0 : on, off < 1.0 ? 1.0 : off};
        cairo_set_dash(cr, dashes, 2, 0.0);
    }
    else
    {
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }
}

void SetFont(cairo_t* cr, cairo_font_face_t* face, double size)
{
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
}

void PrepareContext(cairo_t* cr)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Text has its own antialias setting, which cairo_set_antialias does not touch. The current
    // options are read first so that the others survive.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void VTextSeam::ShowText(cairo_t* cr, const std::wstring&, const std::string& utf8)
{
    cairo_show_text(cr, utf8.c_str());
}

void VTextSeam::TextExtents(cairo_t* cr, const std::wstring&, const std::string& utf8,
                            cairo_text_extents_t* extents)
{
    cairo_text_extents(cr, utf8.c_str(), extents);
}

void VTextRecorder::Record(cairo_t* cr, const std::wstring& text, bool measured)
{
    Call call;
    call.text = text;
    // Without a current point x and y stay 0. The callers record before they draw, because
    // cairo_show_text moves the point.
    if (cairo_has_current_point(cr))
        cairo_get_current_point(cr, &call.x, &call.y);
    // Borrowed: no reference is taken, so the pointer is good only while the font lives elsewhere.
    call.face = cairo_get_font_face(cr);
    cairo_matrix_t matrix;
    cairo_get_font_matrix(cr, &matrix);
    call.size = matrix.yy;
    call.measured = measured;
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
}

void VTextRecorder::ShowText(cairo_t* cr, const std::wstring& text, const std::string& utf8)
{
    Record(cr, text, false);
    VTextSeam::ShowText(cr, text, utf8);
}

void VTextRecorder::TextExtents(cairo_t* cr, const std::wstring& text, const std::string& utf8,
                                cairo_text_extents_t* extents)
{
    Record(cr, text, true);
    VTextSeam::TextExtents(cr, text, utf8, extents);
}

std::vector<VTextRecorder::Call> VTextRecorder::GetCalls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

void VTextRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
}

namespace
{
// Guards the installed seam; taken by every text call of every painting
// thread and by the tests that install a seam. The seam runs outside it.
std::mutex grlibTextSeamLock;

// Hold grlibTextSeamLock while using the returned reference.
std::shared_ptr<VTextSeam>& GrlibInstalledSeam()
{
    static std::shared_ptr<VTextSeam> seam;
    return seam;
}

VTextSeam& GrlibDefaultSeam()
{
    static VTextSeam seam;
    return seam;
}

// Installed seams are rare (tests): the flag spares painting the lock.
std::atomic<bool> grlibSeamInstalled{false};

std::shared_ptr<VTextSeam> GrlibCurrentSeam()
{
    if (!grlibSeamInstalled.load(std::memory_order_acquire))
        return nullptr;
    // The copy keeps the seam alive while it runs outside the lock, even if it is replaced
    // meanwhile. It may still be null when the seam was removed after the flag was read; callers
    // then use the default.
    std::lock_guard<std::mutex> guard(grlibTextSeamLock);
    return GrlibInstalledSeam();
}
} // namespace

std::shared_ptr<VTextSeam> SetTextSeam(std::shared_ptr<VTextSeam> seam)
{
    std::lock_guard<std::mutex> guard(grlibTextSeamLock);
    // Flag and pointer change under one lock, so a thread that sees the flag early waits for the
    // swap. After the swap the parameter holds the previous seam.
    grlibSeamInstalled.store(seam != nullptr, std::memory_order_release);
    GrlibInstalledSeam().swap(seam);
    return seam;
}

void ShowText(cairo_t* cr, const std::wstring& text)
{
    PinContextFont(cr);
    const std::string utf8 = ToUtf8(text);
    if (auto seam = GrlibCurrentSeam())
        seam->ShowText(cr, text, utf8);
    else
        GrlibDefaultSeam().ShowText(cr, text, utf8);
}

void ShowText(cairo_t* cr, const wchar_t* text)
{
    // A null pointer is shown as an empty text.
    ShowText(cr, std::wstring(text ? text : L""));
}

void GetTextExtents(cairo_t* cr, const std::wstring& text, cairo_text_extents_t* extents)
{
    PinContextFont(cr);
    const std::string utf8 = ToUtf8(text);
    if (auto seam = GrlibCurrentSeam())
        seam->TextExtents(cr, text, utf8, extents);
    else
        GrlibDefaultSeam().TextExtents(cr, text, utf8, extents);
}
