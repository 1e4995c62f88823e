// The process-wide option groups: VSingleton<VCalcOptions>,
// VSingleton<VDetectOptions>, VSingleton<VBuildReportOptions> and
// VSingleton<VExportOptions>. Readers take a group with
// VSingleton<T>::CheckInitialized(VSingleton<T>::Instance()), which throws
// until the start-up below has run. All three functions run on the
// interface thread; readers on other threads stay safe (options.h).
#pragma once

#include <string>

// File names of the groups in the configuration folder.
extern const wchar_t* const CALC_OPTIONS_FILE;   // ".calcoptions"
extern const wchar_t* const DETECT_OPTIONS_FILE; // ".detectoptions"
extern const wchar_t* const REPORT_OPTIONS_FILE; // ".reportoptions"
extern const wchar_t* const EXPORT_OPTIONS_FILE; // ".exportoptions"

// Start-up, in the order calculation, detection, report, export: each group
// is read from its file in the folder into its singleton (defaults for what
// the file does not name, or for a missing file), which is then marked
// initialised, and the file is written back whole. A file that cannot be
// written back is logged at level 1; the start goes on.
void LoadOptionGroups(const std::wstring& configFolder);
// The same in the configuration folder of VFolders.
void LoadOptionGroups();
// After a change in the configuration folder: the calculation, detection
// and export groups are read again from their files; values a file does not
// name stay. The report group is read only at start.
void ReloadOptionGroups();
// At exit: every initialised group writes its file; failures are logged.
void SaveOptionGroups();
