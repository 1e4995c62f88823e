// Ends a dialog with a return code whether it runs modally or was only shown
// (as the window tests show it): wxDialog::EndDialog keeps the code only of a
// modal dialog.
#pragma once

#include <wx/dialog.h>

inline void EndDialogWithCode(wxDialog& dialog, int code)
{
    if (dialog.IsModal())
    {
        dialog.EndModal(code);
        return;
    }
    dialog.SetReturnCode(code);
    dialog.Hide();
}
