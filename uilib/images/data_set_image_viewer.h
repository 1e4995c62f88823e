// VDataSetImageViewDialog: the left and the right picture of a loaded ride
// side by side, from two image sources bound to the ride's frames. The
// operator steps both sides together, saves either side's picture, or
// jumps to a way coordinate, which becomes a frame of the ride for both.
//
// Each shown picture is a canvas: a white band of 55 pixels with the date
// and caption lines, then the whole picture below it.
#pragma once

#include "baselib/way_coord.h"
#include "uilib/images/image_panel.h"

#include <wx/dialog.h>

#include <memory>
#include <string>

class VDataSet;
class VImageSource;
class wxSizer;

class VDataSetImageViewDialog : public wxDialog
{
public:
    enum
    {
        ID_JUMP = 0,
        ID_PREVIOUS = 1,
        ID_NEXT = 2,
        ID_EXPORT_LEFT = 4,
        ID_EXPORT_RIGHT = 5
    };

    // The data set gives the frames' absolute coordinates and its a-priori
    // information; both sources report and take frame indices of it. All
    // three are required (std::invalid_argument otherwise).
    VDataSetImageViewDialog(wxWindow* parent, std::shared_ptr<VDataSet> dataSet,
                            std::shared_ptr<VImageSource> left, std::shared_ptr<VImageSource> right,
                            const std::wstring& title);

    // Shows the current picture of each side; a side whose source has no
    // picture keeps what it showed. The dialog takes the new sizes in place.
    void ShowFrames();
    // Asks for a way coordinate, starting at the left picture's place, and
    // moves both sources there. std::out_of_range, nothing changed, when the
    // left source is at no frame of the ride.
    void Jump();
    // Moves the left source, then the right one, to the frame of the way
    // coordinate (the first or last frame for a coordinate outside the ride)
    // and shows both.
    void JumpTo(const VWayCoord& coord);

    VImagePanel2* GetPanel(int side) const { return side == -1 ? leftPanel : rightPanel; }
    // "<side's source name>.png".
    wxString GetExportFileName(int side) const;
    bool SavePicture(int side, const wxString& path) const;

private:
    void ShowSide(VImagePanel2* panel, VImageSource& source);
    void OnJump(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    std::shared_ptr<VDataSet> dataSet;
    wxSizer* mainSizer = nullptr;
    VImagePanel2* leftPanel = nullptr;
    VImagePanel2* rightPanel = nullptr;
    std::shared_ptr<VImageSource> leftSource, rightSource;
};
