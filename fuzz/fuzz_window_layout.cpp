// libFuzzer target: arbitrary bytes as a window layout file
// (".rtgeometry"), read by the settings importer the main frame reads it
// with, then asked for every column width of the main window's lists. The
// widths themselves are set on the list windows, which need a display; what
// is fuzzed here is everything before them. Broken files must give a tree
// without the settings, never crash or hang.
#include "calclib/options/config_importer.h"
#include "fuzz/fuzz_kit.h"

#include <filesystem>
#include <string>

namespace
{
std::string windowLayoutPath;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (windowLayoutPath.empty())
        windowLayoutPath = lavesta_fuzz::MakeScratchFile("fuzz_layout", ".rtgeometry");
    lavesta_fuzz::WriteScratchFile(windowLayoutPath, data, size);
    const VConfigImporter layout(std::filesystem::path(windowLayoutPath).wstring());
    std::wstring text;
    for (const wchar_t* list : {L"OvrMain", L"OvrAdd", L"OvrExpress", L"KmList", L"CtrlAreas",
                                L"ZazorList", L"AprObjs", L"OpMarks"})
        for (int column = 0; column < 12; ++column)
            if (!layout.GetTree().ReadString(std::wstring(list) + L"_" + std::to_wstring(column),
                                             &text, L""))
                break;
    return 0;
}
