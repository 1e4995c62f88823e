// The ride folders of the store's tests: the temporary folder of the test
// profile, a section's folder and one of its files, and a file's bytes.
#pragma once

#include "rt/ride/store.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "calclib/tests/test_profile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ridetest
{
inline const std::filesystem::path& TempRoot()
{
    static const std::filesystem::path root = [] {
        testprofile::Profile();
        return platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    }();
    return root;
}

// Empties the temporary folder, making it when missing.
inline void ClearTempRoot()
{
    std::filesystem::create_directories(TempRoot());
    for (const auto& entry : std::filesystem::directory_iterator(TempRoot()))
        std::filesystem::remove_all(entry.path());
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path Folder(uint64_t index)
{
    return platform::ToNativePath(GetRideFolderPath(index));
}

inline std::filesystem::path RideFile(uint64_t index, const std::string& name)
{
    return Folder(index) / (name + ".tmp");
}
// The values' bytes as a file, its folder made first.
template <class T> void WriteRecords(const std::filesystem::path& path, const std::vector<T>& values)
{
    std::filesystem::create_directories(path.parent_path());
    std::string bytes(values.size() * sizeof(T), '\0');
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    testprofile::WriteFile(path, bytes);
}
} // namespace ridetest
