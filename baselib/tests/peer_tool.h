// Runs a command-line tool over byte strings written to temporary files and
// returns its standard output: the independent peer that our encoders are
// compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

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

// The tool run once over each of the byte strings, all in one shell, since
// a process start costs far more than the tool's work here: each output, or
// nothing where the tool failed on that input.
inline std::vector<std::optional<std::string>> RunToolOnEach(const std::string& tool,
                                                             const std::vector<std::string>& inputs)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lavesta_peer_XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        ADD_FAILURE() << "cannot make a folder for " << tool;
        return std::vector<std::optional<std::string>>(inputs.size());
    }
    const std::filesystem::path dir = pattern;
    for (size_t i = 0; i < inputs.size(); ++i)
        std::ofstream(dir / std::to_string(i), std::ios::binary) << inputs[i];
    const std::string script = "cd '" + dir.string() + "' && i=0; while [ $i -lt " +
                               std::to_string(inputs.size()) + " ]; do " + tool +
                               " $i > $i.out 2>/dev/null || rm -f $i.out; i=$((i+1)); done";
    EXPECT_EQ(std::system(script.c_str()), 0) << tool;
    std::vector<std::optional<std::string>> outputs;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        std::ifstream in(dir / (std::to_string(i) + ".out"), std::ios::binary);
        if (in)
            outputs.emplace_back(std::string(std::istreambuf_iterator<char>(in), {}));
        else
            outputs.emplace_back();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return outputs;
}

inline std::string RandomBytes(std::mt19937& random, size_t size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(byte(random));
    return bytes;
}
