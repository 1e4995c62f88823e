// VBuildReportOptions: where written statements go, how they are opened and
// in which formats they and their charts are written; kept in
// ".reportoptions", read only at start.
#pragma once

#include "calclib/options/options.h"

#include <string>

class VBuildReportOptions : public VOptions
{
public:
    // Registers the 6 options at their defaults.
    VBuildReportOptions();
    // The same, then binds the group to the file and loads it.
    explicit VBuildReportOptions(const std::wstring& path);

    static std::string ClassName() { return "VBuildReportOptions"; }

    // The user's report folder in the default mode; otherwise SAVE_FOLDER as
    // it stands (possibly empty), also when the operator is to be asked.
    std::wstring GetSaveFolder() const;

    // The command template that opens a written statement, for an opener
    // that runs no shell: split it into words (double quotes group), then
    // replace "%f" inside each word by the statement's path, so the path is
    // always one argument. Empty for the built-in viewer.
    std::wstring GetOpenCommand() const;
};
