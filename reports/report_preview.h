// VPreview: the operator's choice of rows of a QUERY before a report uses
// them. The shell implements it with a modal dialog; the report builder
// calls it on the thread that builds the report.
#pragma once

#include <string>
#include <vector>

class VIBDataHandlerParameter;

class VPreview
{
public:
    virtual ~VPreview() = default;
    // Shows the result's rows under the title with the columns of the list
    // ("column=heading;..."; other columns hidden), every row chosen at
    // first. True when the operator confirmed, false when cancelled.
    virtual bool Preview(const std::wstring& title, const VIBDataHandlerParameter& result,
                         const std::wstring& columns) = 0;
    // The rows chosen in the last confirmed preview, one flag per row.
    virtual std::vector<bool> GetSelection() = 0;
};
