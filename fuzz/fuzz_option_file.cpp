// libFuzzer target: arbitrary bytes as an option file of each of the four
// option groups, as the options text of a measurement file (block 221), as
// the live settings (".lavesta") and as the database list (".databases").
// Broken text must leave the values it cannot read at their defaults,
// never crash or hang.
#include "calclib/options/calc_options.h"
#include "calclib/options/config_importer.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"
#include "fuzz/fuzz_kit.h"
#include "rt/rt_config.h"
#include "rt/shell/control_message_handler.h"

#include <filesystem>
#include <string>

namespace
{
std::string optionFilePath;
std::string optionBlockPath;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (optionFilePath.empty())
    {
        optionFilePath = lavesta_fuzz::MakeScratchFile("fuzz_options");
        optionBlockPath = lavesta_fuzz::MakeScratchFile("fuzz_options", ".o5f");
    }
    lavesta_fuzz::WriteScratchFile(optionFilePath, data, size);
    const std::wstring path = std::filesystem::path(optionFilePath).wstring();
    {
        VCalcOptions calc;
        calc.Load(path);
        VDetectOptions detect;
        detect.Load(path);
        VExportOptions exportOptions(L"", L"");
        exportOptions.Load(path);
        VBuildReportOptions report;
        report.Load(path);
        calc.GetText();
        detect.GetText();
    }
    if (VBaseDataFile file;
        lavesta_fuzz::OpenTextBlockFile(file, optionBlockPath, 221, data, size))
    {
        VDetectOptions stored;
        stored.LoadFromBlock(file, 221);
    }
    VRtConfig live = VRtConfig::Load(path);
    live.SelectDatabase(path);
    ReadDatabaseList(path);
    return 0;
}
