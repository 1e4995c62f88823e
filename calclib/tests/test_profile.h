// A profile folder of its own for test programs that touch the user data
// tree: USERPROFILE points into a fresh temporary folder before any test
// runs (a child started with its own USERPROFILE and TEST_PROFILE_SET keeps
// them), and the folder goes at exit. Files read once per process, such as
// the tuning files, are tested in child processes (RunChildTest).
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testprofile
{
inline std::filesystem::path MakeTempFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "_XXXXXX";
    return mkdtemp(pattern.data());
}

// The profile folder of this process.
inline const std::filesystem::path& Profile()
{
    static const std::filesystem::path profile = []
    {
        if (const char* set = std::getenv("TEST_PROFILE_SET"))
            return std::filesystem::path(set);
        static const std::filesystem::path made = MakeTempFolder("profile");
        setenv("USERPROFILE", made.c_str(), 1);
        setenv("TEST_PROFILE_SET", made.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(made); });
        return made;
    }();
    return profile;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Called by a child test when its checks have run, so that a filter that
// matches nothing cannot pass for a child that passed.
inline void MarkChildRan()
{
    WriteFile(Profile() / "child_ran", "");
}

// Runs one test of this program (usually a DISABLED_ one that only makes
// sense in a fresh process) with the given profile folder; its exit status.
// program: another path of this program (a link in another folder), for
// tests of what the program finds beside itself.
inline int RunChildTest(const std::string& test, const std::filesystem::path& profile,
                        const std::filesystem::path& program = {})
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    env["USERPROFILE"] = profile.string();
    env["TEST_PROFILE_SET"] = profile.string();
    std::vector<std::string> entries;
    for (const auto& [k, v] : env)
        entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = program.empty()
                           ? std::filesystem::read_symlink("/proc/self/exe").string()
                           : program.string();
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    std::filesystem::remove(profile / "child_ran");
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (!WIFEXITED(status))
        return 128 + WTERMSIG(status);
    if (WEXITSTATUS(status) == 0 && !std::filesystem::exists(profile / "child_ran"))
        return -2;
    return WEXITSTATUS(status);
}
} // namespace testprofile
