// Helpers of the option tests: a temporary folder, whole files, and the log
// records written since a mark.
#pragma once

#include "baselib/log.h"
#include "baselib/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace optest
{
// Creates a folder of its own on construction and removes it with everything in it on destruction,
// so files must be closed and bound groups gone before it goes out of scope.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "options_XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters in place, so it needs the
        // string's own writable buffer.
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // With an error code remove_all does not report failures by throwing, which a destructor
        // must avoid.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::wstring WFile(const std::string& name) const { return ToWide(File(name)); }
    std::wstring Wide() const { return ToWide(path.string()); }

    std::filesystem::path path;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes can be read back
    // straight away.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Comment and value line pairs, CR LF.
inline std::string OptionText(const std::vector<std::string>& valueLines)
{
    std::string text;
    for (const auto& line : valueLines)
        text += "// comment\r\n" + line + "\r\n";
    return text;
}

// Records of the process log from a mark on (all levels).
class LogMark
{
public:
    LogMark()
    {
        // Raised before counting, so that debug records are kept too; the level is not put back
        // afterwards.
        VLog::Instance().SetLevel(4);
        start = VLog::Instance().GetRecordCount();
    }
    std::vector<VLogRecord> Since() const
    {
        std::vector<VLogRecord> out;
        for (size_t i = start; i < VLog::Instance().GetRecordCount(); ++i)
            out.push_back(VLog::Instance().GetRecord(i));
        return out;
    }
    bool Holds(const std::wstring& part, int level) const
    {
        // The level must match exactly, while the text need only contain the part.
        for (const auto& r : Since())
            if (r.GetLevel() == level && r.GetText().find(part) != std::wstring::npos)
                return true;
        return false;
    }

private:
    size_t start = 0;
};
} // namespace optest
