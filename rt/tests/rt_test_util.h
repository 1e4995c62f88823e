// Helpers of the rt tests: a temporary folder, whole files and the records
// that the program log received since a mark, at every level.
#pragma once

#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"

#include <string>
#include <utility>
#include <vector>

namespace rttest
{
using TempDir = TempFolder;

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    WriteFile(path, bytes);
}

using LogLines = std::vector<std::pair<int, std::wstring>>;

class LogMark : public VLogCapture
{
public:
    LogMark() : VLogCapture(EveryLevel{}) {}
    LogLines Since() const { return Lines(); }
};
} // namespace rttest
