// The preview of the a-priori check report: the rows of a template's query
// shown in the query results dialog over the start-of-ride dialog, the
// operator's choice kept for the report builder.
#pragma once

#include "reports/report_preview.h"

#include <vector>

class wxWindow;

class VPreviewDialog : public VPreview
{
public:
    explicit VPreviewDialog(wxWindow* parent) : parent(parent) {}

    // Empties the kept selection, shows the rows modally and keeps the
    // operator's choice when it ends with "OK".
    bool Preview(const std::wstring& title, const VIBDataHandlerParameter& result,
                 const std::wstring& columns) override;
    std::vector<bool> GetSelection() override { return selection; }

private:
    wxWindow* parent;
    std::vector<bool> selection;
};
