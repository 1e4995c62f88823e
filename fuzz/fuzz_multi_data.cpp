// libFuzzer target: arbitrary bytes through every outside form of the key
// tree (VMultiData): a standalone "MultiData000" file, a key-tree block of a
// measurement file (fuzz_kit.h block head) and the ini, JSON and XML
// imports of the bytes as UTF-8 text. Broken input must give false, never
// crash, hang or overflow the stack.
#include "baselib/file_name.h"
#include "baselib/text.h"
#include "calclib/options/multi_data.h"
#include "fuzz/fuzz_kit.h"

#include <filesystem>
#include <string>

namespace
{
std::string multiDataFilePath;
std::string multiDataBlockPath;

// What a reader does with a tree it got: walk its entries and records.
void WalkMultiData(const VMultiData& tree)
{
    const int64_t count = tree.GetInt(MULTIDATA_REC_COUNT, 0);
    for (int64_t i = 0; i < count && i < 4; ++i)
        tree.ExtractRecord(static_cast<uint64_t>(i));
    std::wstring text;
    for (const auto& entry : tree.GetEntries())
    {
        tree.ReadString(entry.first, &text, L"");
        int32_t number;
        tree.ReadInt(entry.first, &number, 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (multiDataFilePath.empty())
    {
        multiDataFilePath = lavesta_fuzz::MakeScratchFile("fuzz_multidata");
        multiDataBlockPath = lavesta_fuzz::MakeScratchFile("fuzz_multidata", ".o5f");
    }
    VMultiData tree;
    lavesta_fuzz::WriteScratchFile(multiDataFilePath, data, size);
    tree.Import(VFileName(std::filesystem::path(multiDataFilePath).wstring()));
    WalkMultiData(tree);

    if (VBaseDataFile file;
        lavesta_fuzz::OpenBlockFile(file, multiDataBlockPath, 266, data, size))
    {
        VMultiData stored;
        stored.LoadFromFile(file, 266);
        WalkMultiData(stored);
    }

    const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    VMultiData imported;
    imported.FromIni(text);
    WalkMultiData(imported);
    imported.FromJson(text);
    WalkMultiData(imported);
    imported.FromXml(text);
    WalkMultiData(imported);
    return 0;
}
