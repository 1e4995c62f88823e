// libFuzzer target: the stored overstep list of a ride's measurement file
// (block 210, fuzz_kit.h block head): a key tree or fixed 2048-byte
// records, read as the data set reads it, then every shown record's texts
// as the lists and reports show them. Broken blocks must leave the list
// not loaded with a status, never crash or hang.
#include "bench/program_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "fuzz/fuzz_kit.h"

#include <filesystem>
#include <string>

namespace
{
std::string overstepListPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDefaultProgramOptions();
    overstepListPath = lavesta_fuzz::MakeScratchFile("fuzz_ovrs", ".o5f");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VBaseDataFile file;
    if (!lavesta_fuzz::OpenBlockFile(file, overstepListPath, 210, data, size))
        return 0;
    VOverstepList list;
    if (!list.Load(file, 210, 100))
    {
        if (list.IsLoaded() || list.GetCount() != 0)
            __builtin_trap();
        return 0;
    }
    size_t shown = 0;
    for (const VBasicOverstepPtr& record : list.GetShown())
    {
        if (++shown > 64)
            break;
        record->GetDescription();
        record->GetCommentText();
        record->GetTypeName();
        record->GetDegreeText();
        record->GetValueText();
        record->GetLengthText();
        record->GetMetreText();
        record->GetAbsCoord();
    }
    return 0;
}
