// A drawable piece of a page, held by shared pointer in a layer (and maybe
// elsewhere). The layer wraps Paint in BeginPaint/EndPaint, which save and
// restore the cairo state, so nothing an element sets reaches the next one.
#pragma once

#include "grlib/drawing.h"

#include <cstdint>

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
