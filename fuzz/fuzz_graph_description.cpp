// libFuzzer target: arbitrary bytes as a graph description file (XML),
// read into a description that holds one area already. Broken files must
// leave the description as it was or raise the reader's value error, never
// crash, hang or load anything from outside the file.
#include "fuzz/fuzz_kit.h"
#include "grlib/graph_description.h"

#include <filesystem>
#include <string>

namespace
{
std::string graphDescriptionPath;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (graphDescriptionPath.empty())
        graphDescriptionPath = lavesta_fuzz::MakeScratchFile("fuzz_graphs", ".xml");
    lavesta_fuzz::WriteScratchFile(graphDescriptionPath, data, size);
    VGraphDescription description;
    description.AddArea(VAreaDescription());
    try
    {
        ReadGraphDescription(description, std::filesystem::path(graphDescriptionPath).wstring());
    }
    catch (const VGraphDescriptionValueError&)
    {
    }
    if (description.areas.empty())
        __builtin_trap();
    return 0;
}
