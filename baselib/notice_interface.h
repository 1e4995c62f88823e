// Notices to the operator raised by library code, which takes this
// interface from its owner and never names a window; many run off the
// user-interface thread (the ride thread and the tape worker above all).
//
// Notify never waits for the operator and may be called from any thread; an
// implementation guards what it shares. In the program the ride's notices
// (a store, a conversion or an output file that cannot write, a failed
// point, a siding) are posted to the user-interface thread and shown in the
// strip above the panes of the main window, which never takes the focus;
// the notices of the control messages are shown as message boxes. The kind
// chooses the icon.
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
