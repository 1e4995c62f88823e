// libFuzzer target: arbitrary bytes as a measurement file, opened by the
// container and by the main file's type check, every block mapped and the
// first block of each type unpacked with its checksum tested. A damaged file
// must be refused with the container's exception or a block's false, never
// crash, hang or take memory out of proportion to its size.
#include "fuzz/fuzz_kit.h"
#include "o5flib/main_file.h"

#include <filesystem>
#include <set>
#include <string>

namespace
{
std::string o5fContainerPath;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (o5fContainerPath.empty())
        o5fContainerPath = lavesta_fuzz::MakeScratchFile("fuzz_o5f", ".o5f");
    lavesta_fuzz::WriteScratchFile(o5fContainerPath, data, size);
    const std::wstring path = std::filesystem::path(o5fContainerPath).wstring();
    {
        VBaseDataFile file;
        try
        {
            file.Open(path, 1);
        }
        catch (const VException&)
        {
            return 0;
        }
        std::set<uint32_t> types;
        for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
        {
            types.insert(file.GetEntry(i).GetType());
            try
            {
                file.LoadBlock(i);
                file.UnloadBlock(i);
            }
            catch (const VException&)
            {
            }
        }
        for (uint32_t type : types)
        {
            VDataBlock block;
            if (block.LoadNoThrow(file, static_cast<int32_t>(type), true))
            {
                uint64_t offset = 0;
                uint8_t byte;
                while (block.ReadBytes(&byte, 1, offset) && offset < 64)
                {
                }
            }
        }
    }
    VMainFile main;
    try
    {
        main.Open(path, 1);
    }
    catch (const VException&)
    {
    }
    return 0;
}
