// Runs a command-line tool over a byte string written to a temporary file
// and returns its standard output: the independent peer that our encoders
// are compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

inline std::string RunToolOnBytes(const std::string& tool, const std::string& bytes)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("lavesta_peer_" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string output;
    if (FILE* pipe = ::popen((tool + " '" + path.string() + "'").c_str(), "r"))
    {
        char chunk[256];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
        EXPECT_EQ(::pclose(pipe), 0) << tool;
    }
    else
        ADD_FAILURE() << "cannot run " << tool;
    std::filesystem::remove(path);
    return output;
}

inline std::string RandomBytes(std::mt19937& random, size_t size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(byte(random));
    return bytes;
}
