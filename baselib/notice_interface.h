// Notices to the operator: a message box raised by library code that runs
// off the user-interface thread (the ride thread above all).
//
// Library code takes this interface from its owner and never names a window.
// Notify never waits for the operator: the shell posts the notice to the
// user-interface thread, which shows it as a message box with an OK button
// and the kind's icon. A notice may be raised from any thread; an
// implementation guards what it shares.
#pragma once

#include <string>

enum class VNoticeKind
{
    Information,
    Warning,
    Error,
};

class VNoticeInterface
{
public:
    virtual ~VNoticeInterface() = default;
    virtual void Notify(VNoticeKind kind, const std::wstring& caption,
                        const std::wstring& text) = 0;
};
