// Helpers of the measurement-file tests: a temporary folder, file bytes,
// raw blocks and the log lines written since a mark.
#pragma once

#include "baselib/exception.h"
#include "baselib/log.h"
#include "o5flib/base_data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace o5ftest
{
using Bytes = std::vector<uint8_t>;

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "o5f_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::wstring WFile(const std::string& name) const { return (path / name).wstring(); }

private:
    std::filesystem::path path;
};

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t U32At(const Bytes& b, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

inline void PutU32(Bytes& b, size_t offset, uint32_t v)
{
    std::memcpy(b.data() + offset, &v, 4);
}

// Runs a shell command and returns its exit status.
inline int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Python()
{
    return std::string("python3 ") + TEST_DATA_DIR + "/o5f_golden.py";
}

// A raw block header of the type and stored length, marker set.
inline Bytes RawHeader(uint32_t type, uint32_t storedLength)
{
    Bytes h(BLOCK_HEADER_SIZE, 0);
    PutU32(h, BH_HEADER_LENGTH, BLOCK_HEADER_SIZE);
    PutU32(h, BH_STORED_LENGTH, storedLength);
    PutU32(h, BH_TYPE, type);
    std::memcpy(h.data() + BH_MARKER, BLOCK_MARKER, 8);
    return h;
}

// The 1088-byte header of a new file.
inline Bytes NewFileHeader()
{
    Bytes h(O5F_FILE_HEADER_SIZE, 0);
    std::memcpy(h.data(), "O5F", 4);
    PutU32(h, 4, 3);
    PutU32(h, 8, 64);
    PutU32(h, 12, 1);
    PutU32(h, 16, 1);
    PutU32(h, 28, 1020);
    return h;
}

// Log lines (level, text) written after a mark taken with LogMark.
inline size_t LogMark()
{
    return VLog::Instance().GetRecordCount();
}
inline std::vector<std::pair<int, std::wstring>> LogSince(size_t mark)
{
    std::vector<std::pair<int, std::wstring>> lines;
    auto& log = VLog::Instance();
    for (size_t i = mark; i < log.GetRecordCount(); ++i)
    {
        auto record = log.GetRecord(i);
        lines.emplace_back(record.GetLevel(), record.GetText());
    }
    return lines;
}

// Expects the exception's message.
template <class F> void ExpectThrowMessage(F&& f, const std::wstring& message)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception";
    }
    catch (const VException& e)
    {
        EXPECT_EQ(e.GetMessage(), message);
    }
}
} // namespace o5ftest
