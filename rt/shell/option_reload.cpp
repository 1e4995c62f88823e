/*
 * Re-reads three option groups from the given folder, one file per group, through a template that
 * picks the group by its type.
 */
#include "rt/shell/option_reload.h"

#include "baselib/file_name.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"

namespace
{
template <class T> void ReloadOptionGroup(const std::wstring& folder, const wchar_t* file)
{
    // The group's shared instance is reopened, not replaced; CheckInitialized gets it first.
    T& group = VSingleton<T>::CheckInitialized(VSingleton<T>::Instance());
    group.Open(VFileName(folder, file).GetFullPath());
}
} // namespace

void ReloadOptionGroups(const std::wstring& configFolder)
{
    ReloadOptionGroup<VCalcOptions>(configFolder, L".calcoptions");
    ReloadOptionGroup<VDetectOptions>(configFolder, L".detectoptions");
    ReloadOptionGroup<VExportOptions>(configFolder, L".exportoptions");
}
