// The viewers of track pictures: VImageViewDialog shows the current picture
// of one image source under two caption lines, VDualImageViewDialog the
// pictures of a left and a right source side by side. Both let the
// operator save the shown picture and step the sources.
//
// A shown picture is a canvas: a white band with the caption lines, then
// the decoded picture below it, whole (the canvas is as much taller as the
// band). Bytes that do not decode show black; nothing is reported, as a
// viewer over a failed fetch shows what it had.
#pragma once

#include "uilib/images/image_panel.h"

#include <wx/dialog.h>

#include <memory>
#include <string>
#include <vector>

class VImageSource;
class wxButton;
class wxSizer;
class wxTextCtrl;

// The source's current picture decoded (PNG or JPEG by content); an invalid
// image when it has none or its bytes do not decode.
wxImage DecodeSourcePicture(VImageSource& source);
// The picture below a white band of 5 + 25 m pixels with caption line k at
// (30, 5 + 25 k).
wxImage MakeCaptionedCanvas(const wxImage& picture, const std::vector<std::wstring>& lines);

// The PNG and JPEG decoders, registered once.
void RegisterViewerImageHandlers();
// A flat button of the viewers.
wxButton* MakeViewerButton(wxWindow* parent, int id, const char* label);
// Asks for a file name, proposing "<name>.png", and writes the picture
// there; a cancelled or failed save changes nothing.
void ExportViewerPicture(wxWindow* parent, const wxString& proposed, const wxImage& picture);
// Writes the picture, the format following the extension; false when it is
// invalid or could not be written.
bool SaveViewerPicture(const wxImage& picture, const wxString& path);
// Steps the source (nothing without one); a failed fetch (a camera that
// stopped answering) is shown to the operator and the viewer goes on with
// the picture it had.
void StepViewerSource(VImageSource* source, bool forward, wxWindow* parent);

class VImageViewDialog : public wxDialog
{
public:
    enum
    {
        ID_PREVIOUS = 0,
        ID_NEXT = 1,
        ID_EXPORT = 2
    };

    VImageViewDialog(wxWindow* parent, std::shared_ptr<VImageSource> source, bool navigation,
                     bool confirmation, const std::wstring& title);

    // Shows the source's current picture with the date and caption lines.
    void ShowFrame();
    VImagePanel2* GetPanel() const { return panel; }
    // "<source name>.png".
    wxString GetExportFileName() const;
    // Writes the panel's picture (unzoomed, with its captions); the format
    // follows the extension. False when it could not be written.
    bool SavePicture(const wxString& path) const;

private:
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    wxSizer* mainSizer = nullptr;
    VImagePanel2* panel = nullptr;
    std::shared_ptr<VImageSource> source;

    wxDECLARE_EVENT_TABLE();
};

class VDualImageViewDialog : public wxDialog
{
public:
    enum
    {
        ID_PREVIOUS = 0,
        ID_NEXT = 1,
        ID_EXPORT_LEFT = 2,
        ID_EXPORT_RIGHT = 3
    };

    VDualImageViewDialog(wxWindow* parent, std::shared_ptr<VImageSource> left,
                         std::shared_ptr<VImageSource> right,
                         const std::vector<std::wstring>& leftLines,
                         const std::vector<std::wstring>& rightLines, const std::wstring& title);

    void ShowFrames();
    VImagePanel2* GetPanel(int side) const { return side == -1 ? leftPanel : rightPanel; }
    wxTextCtrl* GetCaptionField(int side) const { return side == -1 ? leftCaption : rightCaption; }
    wxString GetExportFileName(int side) const;
    bool SavePicture(int side, const wxString& path) const;

private:
    void ShowSide(VImagePanel2* panel, wxTextCtrl* caption, VImageSource* source,
                  const std::vector<std::wstring>& lines, int side);
    void Export(int side);
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnExportLeft(wxCommandEvent& event);
    void OnExportRight(wxCommandEvent& event);

    wxSizer* mainSizer = nullptr;
    wxTextCtrl* leftCaption = nullptr;
    wxTextCtrl* rightCaption = nullptr;
    std::vector<std::wstring> leftLines, rightLines;
    VImagePanel2* leftPanel = nullptr;
    VImagePanel2* rightPanel = nullptr;
    std::shared_ptr<VImageSource> leftSource, rightSource;

    wxDECLARE_EVENT_TABLE();
};
