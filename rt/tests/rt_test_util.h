// Helpers of the rt tests: a temporary folder, whole files and the records
// that the program log received since a mark.
#pragma once

#include "baselib/log.h"
#include "baselib/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace rttest
{
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rt_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::wstring WFile(const std::string& name) const { return ToWide(File(name)); }
    std::wstring Wide() const { return ToWide(path.string()); }

    std::filesystem::path path;
};

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using LogLines = std::vector<std::pair<int, std::wstring>>;

// (level, text) of the program log from a mark on, at every level.
class LogMark
{
public:
    LogMark()
    {
        VLog::Instance().SetLevel(4);
        start = VLog::Instance().GetRecordCount();
    }
    LogLines Since() const
    {
        LogLines out;
        for (size_t i = start; i < VLog::Instance().GetRecordCount(); ++i)
        {
            VLogRecord r = VLog::Instance().GetRecord(i);
            out.emplace_back(r.GetLevel(), r.GetText());
        }
        return out;
    }
    // The lines of one level.
    std::vector<std::wstring> At(int level) const
    {
        std::vector<std::wstring> out;
        for (const auto& [l, text] : Since())
            if (l == level)
                out.push_back(text);
        return out;
    }

private:
    size_t start;
};
} // namespace rttest
