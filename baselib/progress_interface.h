// Progress of a long operation, shown by a window of the user interface.
//
// Library code that runs long operations (database backup and validation,
// report building, curve marking, loading at ride start) takes this
// interface from its caller and never names a window. Every call is made on
// the thread that owns the user interface.
//
// Index 0 and 1 select the first and the second message line or gauge; any
// other index selects nothing. A gauge with range 0 pulses (indeterminate).
// Update refreshes the display and lets pending events run; it answers
// whether the display is still shown. IsAborted turns true once the operator
// asked to stop (or the display went away) and never turns back.
#pragma once

#include <cstdint>

class VProgressInterface
{
public:
    virtual ~VProgressInterface() = default;
    // A non-zero range makes the gauge determinate; 0 makes it pulse.
    virtual void SetRange(uint64_t gauge, int32_t range) = 0;
    // Moves the gauge to the position (pulses an indeterminate one).
    virtual void SetPosition(uint64_t gauge, int32_t position) = 0;
    // Advances the gauge by one, never past its range.
    virtual void Step(uint64_t gauge) = 0;
    virtual void SetMessage(uint64_t line, const wchar_t* text) = 0;
    virtual void SetTitle(const wchar_t* text) = 0;
    virtual bool IsAborted() = 0;
    virtual bool Update() = 0;
};
