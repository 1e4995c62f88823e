/*
 * Shows a measurement file's comment in a resizable text box and saves it on OK. The data set
 * opened in the constructor lives as long as the dialog, and OnOk writes through that same object.
 */
#include "uilib/dialogs/comment_dialog.h"

#include "uilib/common/functions.h"
#include "uilib/dialogs/end_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
// Loading and marking as changed must name the same block, hence one constant.
constexpr int32_t kCommentDataType = 8;
} // namespace

VCommentDialog::VCommentDialog(wxWindow* parent, const VFileName& file)
    : wxDialog(parent, wxID_ANY, L"Комментарий", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    dataSet.OpenFile(file, 1);
    // A file without a comment block starts with an empty comment.
    dataSet.Load(kCommentDataType);
    text = new wxTextCtrl(this, wxID_ANY, dataSet.comment.GetText(), wxDefaultPosition, wxSize(400, 200),
                          wxTE_MULTILINE);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 gives the text box all the extra height when the dialog is resized.
    main->Add(text, 1, wxEXPAND | wxALL, 5);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    // Neither handler calls Skip, so wxDialog's own button handling does not run and OnOk can keep
    // the dialog open.
    Bind(wxEVT_BUTTON, &VCommentDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VCommentDialog::OnCancel, this, wxID_CANCEL);
}

void VCommentDialog::OnOk(wxCommandEvent&)
{
    // A comment that could not be written stays in the dialog with the
    // reason shown, so that the operator's text is not lost.
    try
    {
        dataSet.comment.SetText(text->GetValue().ToStdWstring());
        dataSet.MarkChanged(kCommentDataType);
        // Failure arrives either as false with a reason in message or as an exception; both leave
        // the dialog open for another try.
        if (!dataSet.Save(L""))
        {
            wxMessageBox(dataSet.message, L"Ошибка", wxOK | wxICON_ERROR | wxCENTRE, this);
            return;
        }
    }
    catch (const VException& e)
    {
        ShowException(e, this);
        return;
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
        return;
    }
    EndDialogWithCode(*this, wxID_OK);
}

// The edited text is copied to the data set only in OnOk, so cancelling leaves nothing to undo.
void VCommentDialog::OnCancel(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_CANCEL);
}
