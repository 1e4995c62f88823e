/*
 * Ties the four option singletons to their files in the configuration folder. Start-up reads each
 * file into a temporary group and assigns that to the singleton; a reload opens the file in the
 * singleton itself, and the exit pass saves it. Reload and save pass over a group that is not
 * marked initialised, so LoadOptionGroups has to run before them.
 */
#include "calclib/options/option_groups.h"

#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"

#include <filesystem>

const wchar_t* const CALC_OPTIONS_FILE = L".calcoptions";
const wchar_t* const DETECT_OPTIONS_FILE = L".detectoptions";
const wchar_t* const REPORT_OPTIONS_FILE = L".reportoptions";
const wchar_t* const EXPORT_OPTIONS_FILE = L".exportoptions";

namespace
{
void LogError(const std::exception& e)
{
    VLog::Instance().Write(VLogRecord(std::string(e.what()), 1));
}

template <class T> void StartGroup(const std::wstring& folder, const wchar_t* name)
{
    const std::wstring path =
        ToWide((std::filesystem::path(ToNarrow(folder)) / ToNarrow(name)).string());
    T& instance = VSingleton<T>::Instance();
    {
        const T loaded(path);
        // The assignment takes over the file name along with the values; ReloadGroup and the later
        // Save depend on it.
        instance = loaded;
        // Set last, so that a reader let in by the initialised check finds the loaded values in
        // place.
        instance.SetInitialized(true);
        // The loaded copy writes the file back as it goes; its destructor
        // logs a failure instead of throwing.
    }
}

template <class T> void ReloadGroup()
{
    T& instance = VSingleton<T>::Instance();
    const std::wstring path = instance.GetFileName();
    if (instance.IsInitialized() && !path.empty())
        instance.Open(path);
}

template <class T> void SaveGroup()
{
    T& instance = VSingleton<T>::Instance();
    if (!instance.IsInitialized())
        return;
    // Caught for each group separately, so one file that cannot be written does not keep the
    // remaining groups from being saved.
    try
    {
        instance.Save();
    }
    catch (const std::exception& e)
    {
        LogError(e);
    }
}
} // namespace

void LoadOptionGroups(const std::wstring& configFolder)
{
    StartGroup<VCalcOptions>(configFolder, CALC_OPTIONS_FILE);
    StartGroup<VDetectOptions>(configFolder, DETECT_OPTIONS_FILE);
    StartGroup<VBuildReportOptions>(configFolder, REPORT_OPTIONS_FILE);
    StartGroup<VExportOptions>(configFolder, EXPORT_OPTIONS_FILE);
}

void LoadOptionGroups()
{
    LoadOptionGroups(VFolders::Instance().GetConfigFolder().GetFullPath());
}

void ReloadOptionGroups()
{
    ReloadGroup<VCalcOptions>();
    ReloadGroup<VDetectOptions>();
    ReloadGroup<VExportOptions>();
}

void SaveOptionGroups()
{
    SaveGroup<VCalcOptions>();
    SaveGroup<VDetectOptions>();
    SaveGroup<VBuildReportOptions>();
    SaveGroup<VExportOptions>();
}
