// A python3 fake PPR server on 127.0.0.1 (tests/data/fake_ppr_server.py),
// started with a JSON script of answers and stopped at destruction, and the
// calculation options pointed at it. A test program of another folder names
// the script with FAKE_PPR_SERVER_SCRIPT.
#pragma once

#ifndef FAKE_PPR_SERVER_SCRIPT
#define FAKE_PPR_SERVER_SCRIPT TEST_DATA_DIR "/fake_ppr_server.py"
#endif

#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/options/options_test_util.h"

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pprfake
{
// The time limit where the limit itself is not under test: a loaded machine
// may hold the fake server back for longer than the client's default second.
constexpr int64_t LOADED_MACHINE_LIMIT = 20;

// One request as the server saw it.
struct Request
{
    uint32_t fileCode = 0;
    uint32_t frame = 0;
    uint32_t kind = 0;
};

// One camera request: the value, the two text fields in hex ("-" when all
// zero) and whether bytes 40..1023 were all zero.
struct CameraRequest
{
    int32_t value = 0;
    std::string first, second;
    int restZero = 0;
};

class Server
{
public:
    // With camera, the server reads the 1024-byte requests of the rail-gap
    // camera servers.
    explicit Server(const std::string& script, bool camera = false)
    {
        const std::string scriptPath = dir.File("script.json");
        logPath = dir.File("requests.log");
        optest::WriteAll(scriptPath, script);
        optest::WriteAll(logPath, "");
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = FAKE_PPR_SERVER_SCRIPT;
        std::vector<std::string> args = {"python3", program, scriptPath, logPath};
        if (camera)
            args.push_back("--camera");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0)
        {
            close(fds[0]);
            throw std::runtime_error("python3 did not start");
        }
        // The first line is the port.
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        port = line;
        if (port.empty())
            throw std::runtime_error("the fake PPR server gave no port");
    }
    ~Server()
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    const std::string& Port() const { return port; }

    // Points the calculation options at this server.
    void Use() const
    {
        rtkit::Calc();
        VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
        options.SetValue(L"PPR_SERVER_ADDRESS", L"127.0.0.1");
        options.SetValue(L"PPR_SERVER_PORT", ToWide(port));
    }

    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        std::ifstream in(logPath);
        Request r;
        while (in >> r.fileCode >> r.frame >> r.kind)
            requests.push_back(r);
        return requests;
    }

    std::vector<CameraRequest> CameraRequests() const
    {
        std::vector<CameraRequest> requests;
        std::ifstream in(logPath);
        CameraRequest r;
        while (in >> r.value >> r.first >> r.second >> r.restZero)
            requests.push_back(r);
        return requests;
    }

private:
    optest::TempDir dir;
    std::string logPath;
    std::string port;
    pid_t pid = 0;
};

// JSON of a float series answer.
inline std::string Floats(const std::vector<double>& values)
{
    std::ostringstream s;
    s << "{\"floats\": [";
    for (size_t i = 0; i < values.size(); ++i)
        s << (i ? ", " : "") << values[i];
    s << "]}";
    return s.str();
}

inline std::string Ints(const std::vector<int>& values)
{
    std::ostringstream s;
    s << "{\"ints\": [";
    for (size_t i = 0; i < values.size(); ++i)
        s << (i ? ", " : "") << values[i];
    s << "]}";
    return s.str();
}
} // namespace pprfake
