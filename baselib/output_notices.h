// The operator's notices of a ride's output files: the workbooks, the tape
// PDFs, the ride pages and the other files written during a ride or at its
// end. A file that cannot be written (a full disk, a folder gone or replaced
// by a file, no rights) goes to the journal by its writer; through this
// object it also reaches the window at once, in Russian, naming the file,
// the cause and the folder where the raw ride is still recorded, so the
// operator knows what is lost and what is safe.
//
// One object serves one section of a ride. Each kind of output (the tapes,
// the ride pages, the workbooks...) is told once under its key: a folder
// that is gone fails every km's PDF and every page row, and a full disk may
// come and go; the strip must keep room for the store's own notices, and
// the journal holds every failure. Any thread may call (the tape worker
// writes on a thread of its own).
#pragma once

#include "baselib/notice_interface.h"

#include <mutex>
#include <set>
#include <string>

// Why the file at `path` could not be written, in words for the operator:
// the folder missing or a file standing in its place, no room on the disk,
// the file-size limit, no rights, a read-only disk. `error` is the errno of
// the failed call when known (else 0); `fallback` is said when neither the
// error nor the folder tells more (a library's own text).
std::wstring DescribeWriteFailure(const std::wstring& path, int error,
                                  const std::wstring& fallback = std::wstring());

// "Не удалось записать <what> <path>: <cause>." and the raw-ride line.
std::wstring MakeOutputFailureText(const std::wstring& what, const std::wstring& path,
                                   const std::wstring& cause, const std::wstring& rideFolder);

class VOutputNotices
{
public:
    // notices may be null (the window is not told); rideFolder: the raw ride
    // folder of the section whose outputs these are.
    VOutputNotices(VNoticeInterface* notices, std::wstring rideFolder);

    // Tells the window that `what` (words in the accusative: "отчет XLSX")
    // at `path` was not written, unless a failure under `key` was told
    // before. error and fallback: as DescribeWriteFailure takes them.
    void Failed(const std::wstring& key, const std::wstring& what, const std::wstring& path,
                int error, const std::wstring& fallback = std::wstring());

    const std::wstring& GetRideFolder() const { return rideFolder; }

private:
    VNoticeInterface* const notices;
    const std::wstring rideFolder;
    // Guards told; taken by the ride thread and the tape worker.
    std::mutex lock;
    std::set<std::wstring> told;
};
