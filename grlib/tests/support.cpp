#include "grlib/tests/support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

VTempFolder::VTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "grlib-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

VTempFolder::~VTempFolder()
{
    // GRLIB_KEEP_TEST_FILES=1 keeps the files to look at (the path is printed).
    if (const char* keep = std::getenv("GRLIB_KEEP_TEST_FILES"); keep && *keep == '1')
    {
        std::fprintf(stderr, "kept %s\n", path.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string RunInChild(const std::function<void()>& setup, const std::function<void()>& action)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        close(fds[0]);
        std::string answer = "OK";
        try
        {
            setup();
            action();
        }
        catch (const std::exception& e)
        {
            answer = e.what();
        }
        if (write(fds[1], answer.data(), answer.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    std::array<char, 256> buffer;
    ssize_t n;
    while ((n = read(fds[0], buffer.data(), buffer.size())) > 0)
        answer.append(buffer.data(), static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        answer += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return answer;
}

int RunCommand(const std::string& command, std::string* out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t PixelAt(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    uint32_t word;
    std::memcpy(&word, data + static_cast<ptrdiff_t>(y) * stride + x * 4, 4);
    return word & 0xFFFFFFu;
}
