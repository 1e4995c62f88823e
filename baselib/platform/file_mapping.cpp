/*
 * Keeps a whole regular file mapped as shared memory and changes its size and contents through the
 * descriptor. Open locks and maps the file; from then on fileSize is the logical size and Remap
 * brings the mapping to it, which may move base, so pointers into the mapping must be taken again
 * after a size change. WriteBeyondEnd puts bytes past the logical end, where they stay outside the
 * mapping until Extend takes them in or DropBeyondEnd cuts them off. Fail keeps the error number
 * for GetLastErrorText.
 */
#include "baselib/platform/file_mapping.h"

#include "baselib/log.h"
#include "baselib/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

VMappedFile::VMappedFile() : granularity(static_cast<uint64_t>(sysconf(_SC_PAGESIZE))) {}

VMappedFile::~VMappedFile()
{
    Close();
}

bool VMappedFile::Fail(int error)
{
    lastError = error;
    return false;
}

std::wstring VMappedFile::GetLastErrorText() const
{
    char buffer[256];
    // This form of strerror_r may return a text of its own and leave the buffer untouched, so the
    // result is read and not the buffer.
    return ToWide(strerror_r(lastError, buffer, sizeof(buffer)));
}

uint64_t VMappedFile::AlignOffset(uint64_t offset) const
{
    // The start of the page that holds the byte before offset: with 4096-byte pages, 4096 gives 0
    // and 4097 gives 4096.
    return offset == 0 ? 0 : (offset - 1) / granularity * granularity;
}

void VMappedFile::Unmap()
{
    if (base)
        munmap(base, mappedSize);
    base = nullptr;
    mappedSize = 0;
}

void VMappedFile::ReleasePages(uint64_t offset, uint64_t length)
{
    if (!base || offset >= mappedSize)
        return;
    // Limiting length to the rest of the mapping first keeps the sum from overflowing. The start
    // is rounded up and the end down, so only pages wholly inside the range go: with 4096-byte
    // pages, offset 100 and length 10000 give 4096 to 8192, one page.
    const uint64_t end = std::min(mappedSize, offset + std::min(length, mappedSize - offset));
    const uint64_t first = (offset + granularity - 1) / granularity * granularity;
    const uint64_t last = end / granularity * granularity;
    // A shared mapping loses nothing by it: the pages come back from the file.
    if (first < last)
        madvise(base + first, last - first, MADV_DONTNEED);
}

void VMappedFile::FindData(uint64_t offset, uint64_t& start, uint64_t& end) const
{
    const uint64_t size = GetFileSize();
    // The result is the first run of data at or after offset, as start up to but not including
    // end; the two are equal when no data is left.
    start = std::min(offset, size);
    end = size;
    if (fd < 0 || offset >= size)
        return;
    const off_t data = lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0)
    {
        // ENXIO: nothing but a hole from the offset on; other errors (a file
        // system without the query) leave the whole rest to be read.
        if (errno == ENXIO)
            start = size;
        return;
    }
    start = std::min(static_cast<uint64_t>(data), size);
    const off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole >= 0)
        end = std::max(start, std::min(static_cast<uint64_t>(hole), size));
}

// Maps [0, newSize) of the file; an empty file has no mapping.
bool VMappedFile::Remap(uint64_t newSize)
{
    if (newSize == mappedSize && (base || newSize == 0))
        return true;
    if (newSize == 0)
    {
        Unmap();
        return true;
    }
    void* p;
    if (base)
        p = mremap(base, mappedSize, newSize, MREMAP_MAYMOVE);
    else
    {
        int prot = mode == 1 ? PROT_READ : PROT_READ | PROT_WRITE;
        p = mmap(nullptr, newSize, prot, MAP_SHARED, fd, 0);
    }
    if (p == MAP_FAILED)
    {
        // errno is taken before munmap can change it. After a failure there is no mapping at all,
        // even if the old one was still in place.
        int error = errno;
        Unmap();
        return Fail(error);
    }
    base = static_cast<uint8_t*>(p);
    mappedSize = newSize;
    return true;
}

bool VMappedFile::Open(const std::wstring& name, int newMode)
{
    Close();
    fileName = name;
    mode = newMode;
    int flags;
    // Mode 1 only reads, 2 reads and writes an existing file, 3 creates a file or empties the one
    // there.
    switch (newMode)
    {
    case 1:
        flags = O_RDONLY;
        break;
    case 2:
        flags = O_RDWR;
        break;
    case 3:
        // No O_TRUNC: the file is cut only after the lock is ours.
        flags = O_RDWR | O_CREAT;
        break;
    default:
        return Fail(EINVAL);
    }
    fd = ::open(ToNarrow(name).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(errno);
    int error = 0;
    struct stat st;
    // Readers share the lock, while a writer needs it alone. LOCK_NB makes a file held elsewhere
    // fail at once instead of waiting. The chain stops at the first error, so nothing is cut
    // unless the lock was taken and the file is a regular one.
    if (flock(fd, (newMode == 1 ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        error = errno;
    else if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    // Only a file that has bytes is cut: cutting an empty one would make the
    // filesystem flush everything written afterwards when it is closed (its
    // guard for files rewritten in place), which a new file does not need.
    else if (newMode == 3 && st.st_size != 0 && ftruncate(fd, 0) != 0)
        error = errno;
    if (error == 0)
    {
        fileSize = static_cast<uint64_t>(st.st_size);
        // st was filled before the cut and still has the old size.
        if (newMode == 3)
            fileSize = 0;
        if (Remap(fileSize))
        {
            isOpen = true;
            lastError = 0;
            return true;
        }
        error = lastError;
    }
    ::close(fd);
    fd = -1;
    fileSize = 0;
    return Fail(error);
}

bool VMappedFile::Close()
{
    if (!isOpen && fd < 0)
        return true;
    Unmap();
    bool ok = true;
    // Closing the descriptor also gives up the lock taken in Open. A failure is reported, but the
    // object still ends up closed.
    if (fd >= 0 && ::close(fd) != 0)
        ok = Fail(errno);
    fd = -1;
    isOpen = false;
    fileSize = 0;
    return ok;
}

bool VMappedFile::SetFileSize(uint64_t newSize)
{
    if (!isOpen || mode == 1)
        return Fail(EBADF);
    if (newSize > fileSize)
    {
        // The blocks are allocated now, so a full disk shows up here as an error and not later as
        // a SIGBUS when a mapped page is written. posix_fallocate returns the error number and
        // does not set errno.
        int error = posix_fallocate(fd, static_cast<off_t>(fileSize),
                                    static_cast<off_t>(newSize - fileSize));
        if (error != 0)
        {
            // A partial allocation may have moved the end: put it back.
            if (ftruncate(fd, static_cast<off_t>(fileSize)) != 0)
                error = errno;
            return Fail(error);
        }
        fileSize = newSize;
        return Remap(newSize);
    }
    if (newSize < fileSize)
    {
        // Shrink the mapping first, so that no page of it lies past the end.
        if (!Remap(newSize))
            return false;
        if (ftruncate(fd, static_cast<off_t>(newSize)) != 0)
        {
            // Saved first, since Remap may change errno while it restores the old mapping.
            int error = errno;
            Remap(fileSize);
            return Fail(error);
        }
        fileSize = newSize;
    }
    return true;
}

namespace
{
// Bytes moved at a time inside the file.
constexpr uint64_t MOVE_CHUNK = 8u << 20;

bool WriteAll(int fd, const uint8_t* p, uint64_t length, uint64_t offset, int& error)
{
    while (length > 0)
    {
        ssize_t n = pwrite(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, uint64_t length, uint64_t offset, int& error)
{
    while (length > 0)
    {
        ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means that the file ended before length bytes were read.
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    return true;
}
} // namespace

bool VMappedFile::Write(uint64_t offset, const void* source, uint64_t length)
{
    // Writes only within the present size. offset is tested first, so that the subtraction cannot
    // wrap.
    if (!isOpen || mode == 1 || offset > fileSize || length > fileSize - offset)
        return Fail(EINVAL);
    int error = 0;
    if (!WriteAll(fd, static_cast<const uint8_t*>(source), length, offset, error))
        return Fail(error);
    lastError = 0;
    return true;
}

// Changes the file on disk alone; fileSize and the mapping are left to the caller.
bool VMappedFile::Truncate(uint64_t newSize)
{
    if (ftruncate(fd, static_cast<off_t>(newSize)) != 0)
        return Fail(errno);
    return true;
}

// Writes two parts back to back at the end. With beforeFirst the second part is written first,
// then the callback runs, and the first part follows only if it agreed. With a fileSize of 1000
// and a first part of 16 bytes, the second goes to 1016 and then the first to 1000.
bool VMappedFile::Append(const void* first, uint64_t firstLength, const void* second,
                         uint64_t secondLength, const std::function<bool()>& beforeFirst)
{
    if (!isOpen || mode == 1)
        return Fail(EBADF);
    const uint64_t oldSize = fileSize;
    const auto* p1 = static_cast<const uint8_t*>(first);
    const auto* p2 = static_cast<const uint8_t*>(second);
    int error = 0;
    bool ok;
    if (!beforeFirst)
        ok = WriteAll(fd, p1, firstLength, oldSize, error) &&
             WriteAll(fd, p2, secondLength, oldSize + firstLength, error);
    else
    {
        ok = WriteAll(fd, p2, secondLength, oldSize + firstLength, error);
        if (ok)
        {
            // An exception from the callback counts as a refusal, and the append ends with
            // ECANCELED.
            bool ready = false;
            try
            {
                ready = beforeFirst();
            }
            catch (...)
            {
            }
            if (!ready)
            {
                ok = false;
                error = ECANCELED;
            }
        }
        ok = ok && WriteAll(fd, p1, firstLength, oldSize, error);
    }
    if (!ok)
    {
        // Whatever was written of the block goes again.
        Truncate(oldSize);
        // Comes after Truncate, which may set lastError itself, so that the error of the append is
        // the one kept.
        return Fail(error);
    }
    fileSize = oldSize + firstLength + secondLength;
    if (!Remap(fileSize))
        return false;
    lastError = 0;
    return true;
}

// offset counts from the logical end, not from the start of the file. fileSize stays as it is, so
// a later Append would write over these bytes.
bool VMappedFile::WriteBeyondEnd(uint64_t offset, const void* source, uint64_t length)
{
    if (!isOpen || mode == 1)
        return Fail(EBADF);
    int error = 0;
    if (!WriteAll(fd, static_cast<const uint8_t*>(source), length, fileSize + offset, error))
        return Fail(error);
    lastError = 0;
    return true;
}

// Takes length bytes already on disk past the end into the file and cuts off what lies beyond
// them. With a fileSize of 1000, 1500 bytes on disk and a length of 300, the file ends at 1300.
bool VMappedFile::Extend(uint64_t length)
{
    if (!isOpen || mode == 1)
        return Fail(EBADF);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return Fail(errno);
    // Only bytes that were written count: a hole would read as zeros.
    if (static_cast<uint64_t>(st.st_size) < fileSize + length)
        return Fail(EINVAL);
    const uint64_t oldSize = fileSize;
    fileSize = oldSize + length;
    if (!Remap(fileSize))
    {
        // The failed Remap dropped the old mapping as well, so the old size is mapped anew.
        // Truncate and Remap may overwrite lastError, hence the copy.
        const int error = lastError;
        fileSize = oldSize;
        Truncate(oldSize);
        Remap(oldSize);
        return Fail(error);
    }
    if (static_cast<uint64_t>(st.st_size) > fileSize && !Truncate(fileSize))
        return false;
    lastError = 0;
    return true;
}

bool VMappedFile::DropBeyondEnd()
{
    if (!isOpen || mode == 1)
        return Fail(EBADF);
    if (!Truncate(fileSize))
        return false;
    lastError = 0;
    return true;
}

bool VMappedFile::Move(uint64_t to, uint64_t from, uint64_t length)
{
    if (length == 0 || to == from)
        return true;
    const uint64_t chunk = std::min(length, MOVE_CHUNK);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunk]);
    if (!buffer)
        return Fail(ENOMEM);
    int error = 0;
    // The ranges may overlap, and the direction keeps a chunk from overwriting bytes not yet read.
    // Moving 20 MiB up takes the chunks at 12, 4 and 0 MiB, the last one 4 MiB long.
    for (uint64_t done = 0; done < length;)
    {
        uint64_t n = std::min(chunk, length - done);
        // Down: from the front; up: from the back.
        uint64_t at = to < from ? done : length - done - n;
        if (!ReadAll(fd, buffer.get(), n, from + at, error) ||
            !WriteAll(fd, buffer.get(), n, to + at, error))
            return Fail(error);
        done += n;
    }
    return true;
}

// Opens a zeroed gap at position by moving the tail into space added at the end. With 1000 bytes,
// position 200 and length 50, bytes 200 to 999 go to 250 to 1049.
bool VMappedFile::InsertPart(uint64_t position, uint64_t length)
{
    if (!isOpen || position > fileSize)
        return Fail(EINVAL);
    const uint64_t oldSize = fileSize;
    if (!SetFileSize(oldSize + length))
        return false;
    if (!Move(position + length, position, oldSize - position))
    {
        // An I/O error (the space itself was allocated before the move).
        int error = lastError;
        SetFileSize(oldSize);
        return Fail(error);
    }
    // The gap still holds the old bytes. base is read only here, since SetFileSize may have moved
    // the mapping.
    std::memset(base + position, 0, length);
    lastError = 0;
    return true;
}

// Removes the bytes from target up to source. With 1000 bytes, target 200 and source 300, the last
// 700 bytes move down and the size becomes 900. The move has to come before the cut, which would
// otherwise take the tail.
bool VMappedFile::DeleteBlock(uint64_t target, uint64_t source)
{
    if (!isOpen)
    {
        VLogMessage(1) << L"Delete block: file is not loaded";
        return Fail(EBADF);
    }
    // An empty or reversed block is refused; source may equal the file size, and then the file is
    // simply cut at target.
    if (target >= source || source > fileSize)
    {
        VLogMessage(1) << L"Delete block: Target >= Source || Source > FileSize";
        return Fail(EINVAL);
    }
    if (!Move(target, source, fileSize - source))
    {
        VLogMessage(1) << L"Delete block: Move failed: " << GetLastErrorText();
        return false;
    }
    if (!SetFileSize(fileSize - (source - target)))
    {
        VLogMessage(1) << L"Delete block: SetFileSize() failed";
        return false;
    }
    lastError = 0;
    return true;
}
