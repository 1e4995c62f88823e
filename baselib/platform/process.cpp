#include "baselib/platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

std::string StartDetachedProcess(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return "no program named";
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // glibc's posix_spawnp reports a failed exec as its result.
    const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0)
        return std::strerror(error);
    std::thread(
        [pid]
        {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return std::string();
}

namespace
{
// The file name of the process's executable, without the kernel's mark of a
// replaced file; empty when it cannot be read.
std::string ProcessExecutableName(const std::string& procFolder)
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(procFolder + "/exe", ec);
    if (ec)
        return std::string();
    std::string name = exe.filename().string();
    const std::string replaced = " (deleted)";
    if (name.size() > replaced.size() && name.ends_with(replaced))
        name.resize(name.size() - replaced.size());
    return name;
}

std::string ProcessShortName(const std::string& procFolder)
{
    std::ifstream in(procFolder + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}
} // namespace

bool IsRunningThisProgram(long processId)
{
    if (processId <= 0)
        return false;
    const std::string folder = "/proc/" + std::to_string(processId);
    std::ifstream stat(folder + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() &&
        (line[close + 2] == 'Z' || line[close + 2] == 'X'))
        return false;
    const std::string ours = ProcessExecutableName("/proc/self");
    const std::string theirs = ProcessExecutableName(folder);
    if (!ours.empty() && !theirs.empty())
        return ours == theirs;
    const std::string ourShort = ProcessShortName("/proc/self");
    const std::string theirShort = ProcessShortName(folder);
    // Nothing to compare: the process is taken for ours.
    if (ourShort.empty() || theirShort.empty())
        return true;
    return ourShort == theirShort;
}
