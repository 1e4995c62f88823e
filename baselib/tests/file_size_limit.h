// For the tests of a full disk: while it lives, files of this process grow
// to at most the given bytes (a write beyond fails with EFBIG instead of
// raising SIGXFSZ); the limit and the signal's handling are put back after.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

class VFileSizeLimit
{
public:
    explicit VFileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &old) != 0)
            throw std::runtime_error("no file size limit to read");
        oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old;
        lowered.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        {
            std::signal(SIGXFSZ, oldSignal);
            throw std::runtime_error("no file size limit to set");
        }
    }
    ~VFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    }
    VFileSizeLimit(const VFileSizeLimit&) = delete;
    VFileSizeLimit& operator=(const VFileSizeLimit&) = delete;

private:
    rlimit old{};
    void (*oldSignal)(int) = nullptr;
};
