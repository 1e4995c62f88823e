// An empty home folder of the benchmark's own for the length of main: the
// program makes its folders and option files there, never in the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class VTempHome
{
public:
    // name: the folder's prefix under /tmp.
    explicit VTempHome(const char* name) : path("/tmp/" + std::string(name) + "-XXXXXX")
    {
        ok = mkdtemp(path.data()) != nullptr;
        if (!ok)
            return;
        setenv("HOME", path.c_str(), 1);
        setenv("USERPROFILE", path.c_str(), 1);
    }
    ~VTempHome()
    {
        std::error_code ignored;
        if (ok)
            std::filesystem::remove_all(path, ignored);
    }
    VTempHome(const VTempHome&) = delete;
    VTempHome& operator=(const VTempHome&) = delete;

    bool ok = false;

private:
    std::string path;
};
