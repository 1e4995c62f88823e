/*
 * Keeps two picture sources of one ride on show and lets the operator move through them. The
 * current frame lives in the sources: a step or a jump changes their position, and ShowFrames then
 * reads both again and refits the dialog. ShowSide turns a source's bytes into a captioned canvas
 * and hands it to the panel; sizing, export and saving then work from that panel image and not
 * from the source. A jump converts frame index to absolute coordinate to way coordinate for the
 * dialog, and JumpTo goes the same way back.
 */
#include "uilib/images/data_set_image_viewer.h"

#include "baselib/exception.h"
#include "calclib/dataset/data_set.h"
#include "calclib/live/image_source.h"
#include "uilib/common/functions.h"
#include "uilib/dialogs/end_dialog.h"
#include "uilib/dialogs/way_coordinate_dialog.h"
#include "uilib/images/image_viewers.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <stdexcept>

namespace
{
// What a side takes before its first picture, or for bytes that do not
// decode.
const wxSize kDataSetViewerEmptySize(640, 480);

// The size follows the canvas with its caption band, not the bare picture: an 800 x 600 picture
// with two lines gives 800 x 655.
wxSize DataSetViewerPanelSize(const VImagePanel2* panel)
{
    return panel->GetImage().IsOk() ? panel->GetImage().GetSize() : kDataSetViewerEmptySize;
}
} // namespace

VDataSetImageViewDialog::VDataSetImageViewDialog(wxWindow* parent,
                                                 std::shared_ptr<VDataSet> dataSet,
                                                 std::shared_ptr<VImageSource> left,
                                                 std::shared_ptr<VImageSource> right,
                                                 const std::wstring& title)
    : wxDialog(parent, wxID_ANY, wxString(title)), dataSet(std::move(dataSet)),
      leftSource(std::move(left)), rightSource(std::move(right))
{
    // The member has to be tested through this->, because the parameter of the same name hides it
    // and has already been moved from.
    if (!this->dataSet || !leftSource || !rightSource)
        throw std::invalid_argument("the ride's image viewer needs a data set and two sources");

    leftPanel = new VImagePanel2(this, wxID_ANY, wxDefaultPosition, kDataSetViewerEmptySize,
                                 wxTAB_TRAVERSAL);
    rightPanel = new VImagePanel2(this, wxID_ANY, wxDefaultPosition, kDataSetViewerEmptySize,
                                  wxTAB_TRAVERSAL);
    auto* pictures = new wxBoxSizer(wxHORIZONTAL);
    pictures->Add(leftPanel, 0, wxALL, 1);
    pictures->Add(rightPanel, 0, wxALL, 1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(MakeViewerButton(this, ID_PREVIOUS, "Предыдущий кадр"), 1, wxEXPAND | wxALL, 1);
    buttons->Add(MakeViewerButton(this, ID_EXPORT_LEFT, "Экспорт (лев.сторона)"), 1,
                 wxEXPAND | wxALL, 1);
    buttons->Add(MakeViewerButton(this, ID_JUMP, "Перейти к координате"), 1, wxEXPAND | wxALL, 1);
    buttons->Add(MakeViewerButton(this, wxID_OK, "Закрыть"), 1, wxEXPAND | wxALL, 1);
    buttons->Add(MakeViewerButton(this, ID_EXPORT_RIGHT, "Экспорт (прав.сторона)"), 1,
                 wxEXPAND | wxALL, 1);
    buttons->Add(MakeViewerButton(this, ID_NEXT, "Следующий кадр"), 1, wxEXPAND | wxALL, 1);

    // ShowFrames uses mainSizer, so the sizer must be complete before the first call.
    mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(pictures, 1, wxEXPAND, 0);
    mainSizer->Add(buttons, 0, wxEXPAND, 0);

    // Must come before ShowFrames, since decoding the first pictures needs the PNG and JPEG
    // handlers.
    RegisterViewerImageHandlers();
    SetSizer(mainSizer);
    mainSizer->Fit(this);
    // The dialog is centred once, while both panels still have their empty size; ShowFrames
    // changes its size afterwards but does not centre it again.
    Centre(wxBOTH);
    ShowFrames();

    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnJump, this, ID_JUMP);
    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnPrevious, this, ID_PREVIOUS);
    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnNext, this, ID_NEXT);
    // Both export buttons share one handler, which tells the sides apart by the event's id.
    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnExport, this, ID_EXPORT_LEFT);
    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnExport, this, ID_EXPORT_RIGHT);
    Bind(wxEVT_BUTTON, &VDataSetImageViewDialog::OnOk, this, wxID_OK);
}

// Bytes that do not decode replace the old picture with an invalid one, so the panel turns black
// and takes the 640 x 480 size.
void VDataSetImageViewDialog::ShowSide(VImagePanel2* panel, VImageSource& source)
{
    if (source.GetSize() == 0)
        return;
    const wxImage picture = DecodeSourcePicture(source);
    // The band is as tall as the two caption lines need (55 pixels), so the
    // whole picture stays visible below it.
    panel->SetImage(picture.IsOk() ? MakeCaptionedCanvas(picture, {L"Дата: " + source.GetDateText(),
                                                                   source.GetCaption()})
                                   : wxImage());
    panel->Paint();
    // Has to follow SetImage, because the size is read from the image the panel now holds.
    panel->SetSize(DataSetViewerPanelSize(panel));
}

void VDataSetImageViewDialog::ShowFrames()
{
    ShowSide(leftPanel, *leftSource);
    ShowSide(rightPanel, *rightSource);
    // The dialog grows or shrinks to the pictures where it stands: moving it
    // at every step would chase the operator's pointer.
    mainSizer->SetItemMinSize(leftPanel, DataSetViewerPanelSize(leftPanel));
    // SetItemMinSize searches nested sizers too, so the main sizer finds the panels inside the row
    // of pictures. Fit works from these minimum sizes, so both must be set before it.
    mainSizer->SetItemMinSize(rightPanel, DataSetViewerPanelSize(rightPanel));
    mainSizer->Fit(this);
}

void VDataSetImageViewDialog::Jump()
{
    // The cast below turns -1 into 2^64 - 1, so a source at no frame fails as an index past the
    // end and needs no test of its own.
    const int64_t index = leftSource->GetIndex();
    // A source at no frame (-1) or beyond the ride ends the jump here.
    const double abs = dataSet->absCoord.GetItem(static_cast<uint64_t>(index));
    const VWayCoord start = dataSet->aprinfo.GetRealCoord(abs);
    VWayCoordinateDialog dialog(this, start, dataSet);
    // Cancelling returns before either source is touched, so the pictures shown stay current.
    if (dialog.ShowModal() != wxID_OK)
        return;
    const auto [km, m] = dialog.GetWayCoord();
    JumpTo(VWayCoord(km, m));
}

// Both sources count frames of the same data set, so one index found here serves both sides.
void VDataSetImageViewDialog::JumpTo(const VWayCoord& coord)
{
    const double abs = dataSet->aprinfo.GetAbsCoord(coord);
    const int64_t frame = dataSet->absCoord.FindIndex(abs, true);
    leftSource->SetIndex(frame);
    rightSource->SetIndex(frame);
    ShowFrames();
}

// As in GetPanel, -1 means the left side and any other value the right.
wxString VDataSetImageViewDialog::GetExportFileName(int side) const
{
    return wxString((side == -1 ? leftSource : rightSource)->GetName()) + ".png";
}

// Saves the canvas with its caption band at its own size; the panel's zoom, offset and ruler do
// not affect the file. The result is false when the side has no valid picture or the save fails.
bool VDataSetImageViewDialog::SavePicture(int side, const wxString& path) const
{
    return SaveViewerPicture(GetPanel(side)->GetImage(), path);
}

void VDataSetImageViewDialog::OnJump(wxCommandEvent&)
{
    // An error must not leave the event handler: the application would end.
    try
    {
        Jump();
    }
    catch (const VException& e)
    {
        ShowException(e, this);
    }
    catch (const std::exception& e)
    {
        // The std::out_of_range of a left source at no frame of the ride ends up here.
        ShowStdException(e, this);
    }
}

void VDataSetImageViewDialog::OnPrevious(wxCommandEvent&)
{
    // Both sides move before either is redrawn, the left one first.
    StepViewerSource(leftSource.get(), false, this);
    // StepViewerSource reports an exception itself, so an error on the left side does not keep the
    // right side from stepping or the dialog from being redrawn.
    StepViewerSource(rightSource.get(), false, this);
    ShowFrames();
}

void VDataSetImageViewDialog::OnNext(wxCommandEvent&)
{
    StepViewerSource(leftSource.get(), true, this);
    StepViewerSource(rightSource.get(), true, this);
    ShowFrames();
}

void VDataSetImageViewDialog::OnExport(wxCommandEvent& event)
{
    const int side = event.GetId() == ID_EXPORT_LEFT ? -1 : 1;
    ExportViewerPicture(this, GetExportFileName(side), GetPanel(side)->GetImage());
}

// The closing button carries wxID_OK, so the dialog ends with that code and not with wxID_CANCEL.
void VDataSetImageViewDialog::OnOk(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_OK);
}
