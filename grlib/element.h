// A drawable piece of a page, held by shared pointer in a layer (and maybe
// elsewhere). The layer wraps Paint in BeginPaint/EndPaint, which save and
// restore the cairo state, so nothing an element sets reaches the next one.
//
// What every element of the library keeps to:
// - lengths handed to constructors (widths, dashes, marks) are millimetres;
//   fixed lengths along X convert with the horizontal resolution, along Y and
//   line widths and dashes with the vertical one (MmToX, MmToY);
// - an element that draws in an area brackets its drawing with the area's
//   BeginPaint/EndPaint, also when it draws nothing, so coordinates are
//   area-local device units;
// - graph elements visit only the indices the provider reports visible in
//   the axes' window, and skip points whose device coordinates are not
//   finite: such a value would put cairo into an error state and lose the
//   whole page;
// - a null collaborator at construction raises "Null pointer %1%:%2%".
#pragma once

#include "grlib/drawing.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

class VAxes;
class VDataProvider;

class VElement : public VEventHandler, public VActiveObject
{
public:
    // No element of the library handles events.
    bool HandleEvent(const VEvent&) override { return false; }
    virtual void BeginPaint(cairo_t* cr) { cairo_save(cr); }
    virtual void EndPaint(cairo_t* cr) { cairo_restore(cr); }
    virtual void Paint(cairo_t* cr) = 0;
    virtual bool IsFirstQuery() const { return false; }
    virtual bool IsSecondQuery() const { return false; }
    // Ascending keys paint last, i.e. on top.
    virtual int32_t GetOrder() const { return 0; }
};

// The four faces of the elements. Each thread has faces of its own, made on
// its first use and kept until the thread ends: a face is valid on the
// calling thread only, and is never handed to another.
cairo_font_face_t* GetArialFace();
cairo_font_face_t* GetArialBoldFace();
cairo_font_face_t* GetArialNarrowFace();
cairo_font_face_t* GetArialNarrowBoldFace();

// Millimetres to device units of the axes' drawing.
double MmToX(const VAxes& axes, double mm);
double MmToY(const VAxes& axes, double mm);
double MmToX(const VDrawingDevice& device, double mm);
double MmToY(const VDrawingDevice& device, double mm);

// The provider's visible index range over the axes' window: empty or
// {first, last}.
std::vector<uint64_t> GetVisibleIndices(const VDataProvider& provider, const VAxes& axes);

// Orientation of ShowTextAt and of the text graph: 1 reads upwards.
constexpr int32_t TEXT_VERTICAL = 1;

// Shows the text next to the anchor (x, y) (area-local units) as the
// position code says, `offset` centimetres away (w, h: the text's extents;
// H: the height of the axes' area):
//   code  horizontal start           vertical start (then rotated by -pi/2)
//   0     (x - w/2, y - d)           (x + h/2, y - d)       above the anchor
//   1     (x - w/2, y + h + d)       (x + h/2, y + w + d)   below it
//   2     (x - w - dx, y + h/2)      (x - dx, y + w/2)      left of it
//   3     (x + dx, y + h/2)          (x + dx + h, y + w/2)  right of it
//   4     (x - w/2, H - d)           (x + h/2, H - d)       inside the bottom edge
//   5     (x - w/2, H + h + d)       (x + h/2, H + d + w)   below the bottom edge
//   6     (x - w/2, -d)              (x + h/2, -d)          above the top edge
//   7     (x - w/2, d + h)           (x + h/2, d + w)       inside the top edge
// with d the offset in vertical and dx in horizontal units. Any other code
// shows the text at the current point (rotated when vertical).
void ShowTextAt(cairo_t* cr, const VAxes& axes, double x, double y, const std::wstring& text,
                int32_t orientation, int32_t code, double offset);
