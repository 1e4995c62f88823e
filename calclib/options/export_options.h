// VExportOptions: exports and uploads (folders, web-service addresses, FTP
// accounts), kept in ".exportoptions".
//
// The site's server addresses and FTP accounts are not built into the
// program: their defaults come from the installed file
// "exportoptions.defaults" beside the program (option text, the same keys),
// and are used wherever ".exportoptions" does not name the key. The build
// copies the file beside every program that reads this group
// (cmake/ExportDefaults.cmake). A missing file gives one warning at level
// 2 naming the path, once per path and process. Where the file or a key is
// missing, the default is unknown (VOption::SetDefaultUnknown): the option
// shows an empty text and is written to ".exportoptions" only once it has
// a value of its own (read from that file or set), so that one start
// without the site's file never overwrites what a later start would take.
// The option file of this group holds passwords: it is written with mode
// 0600.
#pragma once

#include "calclib/options/options.h"

#include <string>

// "exportoptions.defaults" in the program's folder.
std::wstring GetExportDefaultsPath();

class VExportOptions : public VOptions
{
public:
    // Registers the 38 options, site defaults from GetExportDefaultsPath().
    VExportOptions();
    // The same, then binds the group to the file and loads it.
    explicit VExportOptions(const std::wstring& path);
    // Site defaults from the given file ("" for none: every site default is
    // unknown), then the file at path when it is not empty.
    VExportOptions(const std::wstring& path, const std::wstring& defaultsPath);

    static std::string ClassName() { return "VExportOptions"; }
};
