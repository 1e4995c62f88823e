// libFuzzer target: arbitrary bytes as a ride's measurement file, opened by
// the data set (header, speed sign, file information, stored a-priori
// information) and then asked for every data type the file stores. A
// damaged file must be refused with the container's exception or a false
// load with its reason, never crash, hang or take memory out of proportion
// to its size.
#include "bench/program_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "fuzz/fuzz_kit.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::string dataSetFilePath;
std::vector<int32_t> storedDataTypes;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDefaultProgramOptions();
    for (const auto& [code, info] : GetDataTypeRegistry())
        if (info.blockType != 0)
            storedDataTypes.push_back(code);
    dataSetFilePath = lavesta_fuzz::MakeScratchFile("fuzz_data_set", ".o5f");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lavesta_fuzz::WriteScratchFile(dataSetFilePath, data, size);
    VDataSet dataSet;
    try
    {
        dataSet.OpenFile(VFileName(std::filesystem::path(dataSetFilePath).wstring()), 1);
    }
    catch (const VException&)
    {
        return 0;
    }
    for (int32_t code : storedDataTypes)
    {
        try
        {
            dataSet.Load(code);
        }
        catch (const VException&)
        {
        }
    }
    dataSet.GetWayCoordRange();
    return 0;
}
