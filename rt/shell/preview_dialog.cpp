/*
 * Shows a query's rows modally and keeps what was chosen.
 */
#include "rt/shell/preview_dialog.h"

#include "uilib/reports/query_results_dialog.h"

bool VPreviewDialog::Preview(const std::wstring& title, const VIBDataHandlerParameter& result,
                             const std::wstring& columns)
{
    // Cleared first, so a cancelled preview keeps no earlier choice.
    selection.clear();
    VQueryResultsDialog dialog(parent, title, result, columns);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    selection = dialog.GetSelection();
    return true;
}
