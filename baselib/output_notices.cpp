/*
 * Turns a failed write of an output file into at most one error notice per key. Failed claims the
 * key under the mutex; then, with the mutex released, DescribeWriteFailure finds the cause and
 * MakeOutputFailureText puts it into the sentence handed to Notify. The cause is looked up after
 * the failure, so it describes the folder and the disk as they are at that moment.
 */
#include "baselib/output_notices.h"

#include "baselib/text.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/statvfs.h>
#include <unistd.h>

// The folder is checked first, then the listed error numbers, then the state of the disk. An
// unlisted nonzero error ends as the system's own message, so fallback is used only with error 0.
std::wstring DescribeWriteFailure(const std::wstring& path, int error, const std::wstring& fallback)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ToNarrow(path)).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec))
    {
        // The nearest part of the path that is there tells a folder removed
        // from one that a file stands in for.
        for (fs::path up = folder; !up.empty() && up != up.root_path(); up = up.parent_path())
        {
            // With /a/b/c where b is a file, c does not exist, so the climb goes on to /a/b and
            // reports it. The loop has to stop at the root, whose parent is itself.
            const fs::file_status status = fs::status(up, ec);
            if (fs::is_directory(status))
                break;
            if (fs::exists(status))
                return L"на месте папки " + ToWide(up.string()) + L" находится файл";
        }
        return L"нет папки " + ToWide(folder.string());
    }
    switch (error)
    {
    case ENOSPC:
        return L"нет места на диске";
    case EDQUOT:
        return L"превышена дисковая квота";
    case EFBIG:
        return L"файл превысил допустимый размер";
    case EACCES:
    case EPERM:
        return L"нет прав на запись";
    case EROFS:
        return L"диск доступен только для чтения";
    default:
        break;
    }
    // The library behind the writer may not have kept the error: the disk
    // and the folder say what it was.
    struct statvfs disk{};
    if (!folder.empty() && statvfs(folder.c_str(), &disk) == 0)
    {
        if ((disk.f_flag & ST_RDONLY) != 0)
            return L"диск доступен только для чтения";
        // f_bavail counts the blocks open to unprivileged users, so it can be 0 while reserved
        // blocks are still free.
        if (disk.f_bavail == 0)
            return L"нет места на диске";
    }
    if (!folder.empty() && access(folder.c_str(), W_OK) != 0 && errno == EACCES)
        return L"нет прав на запись в папку " + ToWide(folder.string());
    if (error != 0)
        return ToWide(std::generic_category().message(error));
    return fallback.empty() ? std::wstring(L"ошибка записи") : fallback;
}

std::wstring MakeOutputFailureText(const std::wstring& what, const std::wstring& path,
                                   const std::wstring& cause, const std::wstring& rideFolder)
{
    std::wstring text = L"Не удалось записать " + what + L" " + path + L": " + cause + L".";
    if (!rideFolder.empty())
        text += L"\nДанные поездки по-прежнему записываются в папку " + rideFolder + L".";
    return text;
}

VOutputNotices::VOutputNotices(VNoticeInterface* notices, std::wstring rideFolder)
    : notices(notices), rideFolder(std::move(rideFolder))
{
}

void VOutputNotices::Failed(const std::wstring& key, const std::wstring& what,
                            const std::wstring& path, int error, const std::wstring& fallback)
{
    {
        // Testing and inserting in one step lets only one of two threads with the same key go on.
        // The guard ends before the disk is examined and Notify is called.
        std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(key).second)
            return;
    }
    if (notices != nullptr)
        notices->Notify(VNoticeKind::Error, L"Ошибка",
                        MakeOutputFailureText(what, path, DescribeWriteFailure(path, error, fallback),
                                              rideFolder));
}
