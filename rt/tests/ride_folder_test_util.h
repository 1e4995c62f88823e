// The ride folders of the store's tests: the temporary folder of the test
// profile, a section's folder and one of its files.
#pragma once

#include "rt/ride_store.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "calclib/tests/test_profile.h"

#include <cstdint>
#include <filesystem>
#include <string>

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

inline std::filesystem::path Folder(uint64_t index)
{
    return platform::ToNativePath(GetRideFolderPath(index));
}

inline std::filesystem::path RideFile(uint64_t index, const std::string& name)
{
    return Folder(index) / (name + ".tmp");
}
} // namespace ridetest
