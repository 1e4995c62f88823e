/*
 * The constructor tries for the lock and ends in one of three states: held here, with this process
 * id written to the file; held by another program, whose id is read; or neither, with both members
 * at their defaults.
 */
#include "rt/shell/instance_lock.h"

#include "baselib/platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

VRtInstanceLock::VRtInstanceLock(const std::wstring& path) : lock(platform::ToNativePath(path))
{
    const int fd = lock.GetDescriptor();
    if (lock.IsLocked())
    {
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        // Emptied first, because a shorter id would leave the old tail: "99" and a newline written
        // over "12345" would keep "45" behind them.
        if (::ftruncate(fd, 0) == 0)
        {
            const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
            (void)written;
        }
        return;
    }
    if (lock.IsHeldElsewhere())
    {
        anotherRunning = true;
        char buffer[32] = {};
        // One byte less than the zeroed buffer, so strtol always meets a terminator.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
        if (got > 0)
        {
            char* end = nullptr;
            const long value = std::strtol(buffer, &end, 10);
            if (end != buffer && value > 0)
                otherProcess = value;
        }
    }
    // Must follow the read above, which uses the lock's descriptor.
    lock.Release();
}

VRtInstanceLock::~VRtInstanceLock() = default;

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
