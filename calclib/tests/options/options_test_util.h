// Helpers of the option tests: a temporary folder, whole files, option
// texts, and the log records written since a mark.
#pragma once

#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace optest
{
using TempDir = TempFolder;

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    WriteFile(path, bytes);
}

// Comment and value line pairs, CR LF.
inline std::string OptionText(const std::vector<std::string>& valueLines)
{
    std::string text;
    for (const auto& line : valueLines)
        text += "// comment\r\n" + line + "\r\n";
    return text;
}

// Records of the process log from a mark on, at every level.
class LogMark : public VLogCapture
{
public:
    LogMark() : VLogCapture(EveryLevel{}) {}
    std::vector<VLogRecord> Since() const { return Records(); }
};
} // namespace optest
