// The HTTP and FTP servers of tests/data/upload_servers.py on loopback, for
// the tests of the overstep upload and of the incident export.
#pragma once

#include "rt/tests/rt_test_util.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rttest
{
const char* const FTP_USER = "upload";
// Characters that would change the meaning of a login inside an address.
const char* const FTP_PASSWORD = "p@ss:w/rd";

// The servers for one test.
class Servers
{
public:
    Servers()
    {
        const std::string command = "/usr/bin/python3 " TEST_DATA_DIR "/upload_servers.py " +
                                    dir.path.string() + " " + FTP_USER + " '" + FTP_PASSWORD + "'";
        pipe = popen(command.c_str(), "r");
        char word[16];
        for (int i = 0; i < 3; ++i)
        {
            long value = 0;
            if (!pipe || std::fscanf(pipe, "%15s %ld", word, &value) != 2)
                break;
            const std::string name = word;
            if (name == "PID")
                pid = static_cast<pid_t>(value);
            else if (name == "HTTP")
                http = static_cast<int>(value);
            else if (name == "FTP")
                ftp = static_cast<int>(value);
        }
    }
    ~Servers()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
        if (pipe)
            pclose(pipe);
    }
    bool Ready() const { return pid > 0 && http > 0 && ftp > 0; }

    // The recorded requests, one JSON line each.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> out;
        std::ifstream in(dir.File("requests.jsonl"));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::string Stored(const std::string& name) const
    {
        std::ifstream in(dir.path / "ftp" / "in" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir;
    FILE* pipe = nullptr;
    pid_t pid = 0;
    int http = 0;
    int ftp = 0;
};
} // namespace rttest
