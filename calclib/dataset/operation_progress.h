// Progress of a long operation on a data set (the curve marking), with a
// way for the operator to stop it. The caller supplies it; the operation
// never names a window.
#pragma once

#include "baselib/progress_interface.h"

#include <string>

class VOperationProgress : public VProgressInterface
{
public:
    // Line 1 carries the caption, line 0 the current step.
    virtual void SetText(int line, const std::wstring& text) = 0;
    // The maximum of a gauge (0 the first).
    virtual void SetRange(int gauge, int maximum) = 0;
    // True once the operator asked to stop.
    virtual bool IsCancelled() = 0;
};
