// The thin layer of drawing functions over cairo that every element uses.
//
// Lengths are device units. Text goes through one seam (VTextSeam) that a
// test may replace to record what is shown and measured.
#pragma once

#include "grlib/colour.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Throws "%1% %2%:%3%" with cairo's status text when the status is an error.
void CheckCairoStatus(cairo_status_t status, const char* file, int line);
#define V_CHECK_CAIRO(status) CheckCairoStatus((status), __FILE__, __LINE__)

void SetColour(cairo_t* cr, VColour colour);
// Never thinner than 1.
void SetLineWidth(cairo_t* cr, double width);
// Each length is at least 1; (0, 0) means a solid line.
void SetDash(cairo_t* cr, double on, double off);
void SetFont(cairo_t* cr, cairo_font_face_t* face, double size);
// Shows the UTF-8 form of the text at the current point.
void ShowText(cairo_t* cr, const std::wstring& text);
void ShowText(cairo_t* cr, const wchar_t* text);
void GetTextExtents(cairo_t* cr, const std::wstring& text, cairo_text_extents_t* extents);
// No antialiasing for shapes and text: what the printer and the tape files get.
void PrepareContext(cairo_t* cr);

// Where ShowText and GetTextExtents end up. The default shows and measures
// with cairo; a test installs its own (usually recording, then calling the
// default) with SetTextSeam.
class VTextSeam
{
public:
    virtual ~VTextSeam() = default;
    virtual void ShowText(cairo_t* cr, const std::wstring& text, const std::string& utf8);
    virtual void TextExtents(cairo_t* cr, const std::wstring& text, const std::string& utf8,
                             cairo_text_extents_t* extents);
};

// A seam that records every call (text, current point, face and size) and
// then shows or measures as the default does.
class VTextRecorder : public VTextSeam
{
public:
    struct Call
    {
        std::wstring text;
        // The current point in user space when the call was made.
        double x = 0.0, y = 0.0;
        cairo_font_face_t* face = nullptr;
        // The font matrix's vertical scale.
        double size = 0.0;
        // True for GetTextExtents, false for ShowText.
        bool measured = false;
    };

    void ShowText(cairo_t* cr, const std::wstring& text, const std::string& utf8) override;
    void TextExtents(cairo_t* cr, const std::wstring& text, const std::string& utf8,
                     cairo_text_extents_t* extents) override;
    // The calls so far, in order.
    std::vector<Call> GetCalls() const;
    void Clear();

private:
    void Record(cairo_t* cr, const std::wstring& text, bool measured);

    // Guards calls; painting threads append, the test reads.
    mutable std::mutex lock;
    std::vector<Call> calls;
};

// Installs a seam (null restores the default) and returns the previous one.
// Meant for tests: set it before painting starts.
std::shared_ptr<VTextSeam> SetTextSeam(std::shared_ptr<VTextSeam> seam);
