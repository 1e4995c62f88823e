#include "rt/shell/instance_lock.h"

#include "baselib/platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

VRtInstanceLock::VRtInstanceLock(const std::wstring& path)
{
    const std::string native = platform::ToNativePath(path).string();
    fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
    {
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(fd, 0) == 0)
        {
            const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
            (void)written;
        }
        return;
    }
    if (errno == EWOULDBLOCK)
    {
        anotherRunning = true;
        char buffer[32] = {};
        const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
        if (got > 0)
        {
            char* end = nullptr;
            const long value = std::strtol(buffer, &end, 10);
            if (end != buffer && value > 0)
                otherProcess = value;
        }
    }
    ::close(fd);
    fd = -1;
}

VRtInstanceLock::~VRtInstanceLock()
{
    // Closing the descriptor drops the lock; the file stays, so that a
    // program starting meanwhile never locks a file about to be removed.
    if (fd >= 0)
        ::close(fd);
}

std::wstring AnotherProgramText(long process, uint16_t coordServerPort, uint16_t controlPort)
{
    std::wstring text = L"Программа уже запущена";
    if (process > 0)
        text += L" (процесс " + std::to_wstring(process) + L")";
    text += L" с этой же папкой настроек. Эта копия не сможет:\n"
            L"- открыть базу данных (её держит уже запущенная программа), поэтому поездку в "
            L"ней начать нельзя;\n"
            L"- занять порт сервера координат " +
            std::to_wstring(coordServerPort) + L" и порт управляющих сообщений " +
            std::to_wstring(controlPort) +
            L";\n"
            L"- восстановить незавершённые поездки (их записывает уже запущенная программа).\n"
            L"Закройте эту копию и работайте в уже запущенной программе.";
    return text;
}
