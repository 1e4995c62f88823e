/*
 * Answers path requests either through an installed replacement function or through the toolkit's
 * modal dialogs. The replacement is one shared object, tested at each request, so a change takes
 * effect from the next call.
 */
#include "uilib/common/choosers.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace
{
VPathChooser& ThePathChooser()
{
    // Built on first use, so it exists even for a caller that runs during static initialisation.
    static VPathChooser chooser;
    return chooser;
}
} // namespace

VPathChooser SetPathChooser(VPathChooser chooser)
{
    // Moved out before the assignment below; the caller can pass the result back later to restore
    // it.
    VPathChooser previous = std::move(ThePathChooser());
    ThePathChooser() = std::move(chooser);
    return previous;
}

std::wstring ChoosePath(const VPathRequest& request)
{
    if (ThePathChooser())
        return ThePathChooser()(request);
    if (request.kind == VPathRequest::FOLDER)
    {
        wxDirDialog dialog(request.parent, request.message, request.start,
                           request.style ? request.style : wxDD_DEFAULT_STYLE);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().ToStdWstring() : std::wstring();
    }
    // A style of 0 means the default for the kind of request.
    const long style = request.style ? request.style
                       : request.kind == VPathRequest::OPEN_FILE
                           ? wxFD_OPEN | wxFD_FILE_MUST_EXIST
                           : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    wxFileDialog dialog(request.parent, request.message, request.start, request.fileName,
                        request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                                 : wxString(request.wildcard),
                        style);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().ToStdWstring() : std::wstring();
}
