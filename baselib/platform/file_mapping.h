// A file and one memory mapping of all of it, over mmap.
//
// Modes: 1 read only (others may read too), 2 read and write of an existing
// file, 3 create (an existing file is cut to length 0); 2 and 3 allow no
// other open at the same time. Sharing is enforced with flock locks taken
// before anything is changed, so a second writer fails at once instead of
// waiting or cutting a file that someone else has open.
//
// The mapping always covers exactly the file's length and serves reading.
// Pointers into it stay valid until the length changes (SetFileSize, Append,
// InsertPart, DeleteBlock) or the file is closed. New bytes and moved bytes
// are written with pwrite and the file grows only through pwrite or
// posix_fallocate, so a full disk or a file-size limit is an error return,
// never a signal on a write through the mapping, and a failed growth puts
// the old length back.
//
// Nothing here throws: failures answer false or null and keep the system's
// error code as the last error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VMappedFile
{
public:
    VMappedFile();
    ~VMappedFile();
    VMappedFile(const VMappedFile&) = delete;
    VMappedFile& operator=(const VMappedFile&) = delete;

    // Closes what is open, then opens the file in the given mode and maps it.
    bool Open(const std::wstring& name, int mode);
    bool Close();
    bool IsOpen() const { return isOpen; }
    int GetMode() const { return mode; }
    const std::wstring& GetFileName() const { return fileName; }
    // The file's length, 0 when not open.
    uint64_t GetFileSize() const { return isOpen ? fileSize : 0; }
    // The system's error code of the last failed call; 0 after a success.
    int GetLastError() const { return lastError; }
    // The system's text for the last error.
    std::wstring GetLastErrorText() const;
    // The granularity of the system's mappings (the page size).
    uint64_t GetGranularity() const { return granularity; }
    // The largest multiple of the granularity below the offset, or 0.
    uint64_t AlignOffset(uint64_t offset) const;

    // Start of the mapping of the whole file; null when closed or empty.
    // Writable in modes 2 and 3 only.
    uint8_t* Data() const { return base; }

    // Gives the memory of the pages wholly inside [offset, offset + length)
    // back to the system: a block read and copied would otherwise stay
    // resident, as part of the process, until the file is closed. The bytes
    // stay in the file (also those written through the mapping) and are read
    // again at the next touch, so pointers into the range stay good.
    void ReleasePages(uint64_t offset, uint64_t length);
    // The extent [start, end) of data at or after the offset that the file
    // system keeps: holes of a sparse file read as zeros and are skipped
    // without being read. start = end = the file's length when only a hole
    // follows; [offset, length) when the file system cannot tell.
    void FindData(uint64_t offset, uint64_t& start, uint64_t& end) const;

    // Changes the length; added bytes read as zero. The mapping moves.
    bool SetFileSize(uint64_t newSize);
    // Writes bytes inside the file (not past its end).
    bool Write(uint64_t offset, const void* source, uint64_t length);
    // Writes the two pieces at the end of the file; on failure the file
    // keeps its old length. With beforeFirst the second piece is written
    // first, then beforeFirst is called and the first piece written last,
    // so that a header (first) can take what was computed while its data
    // (second) were being written; beforeFirst answering false (or
    // throwing) fails the append.
    bool Append(const void* first, uint64_t firstLength, const void* second, uint64_t secondLength,
                const std::function<bool()>& beforeFirst = {});
    // Writes bytes past the end of the file, starting offset bytes after it,
    // without making them part of the file: its length and mapping stay
    // until Extend takes them in, and DropBeyondEnd cuts them off again.
    // A block can so be written piece by piece and count only once whole.
    bool WriteBeyondEnd(uint64_t offset, const void* source, uint64_t length);
    // Makes the length bytes after the end (written by WriteBeyondEnd) part
    // of the file; the mapping moves.
    bool Extend(uint64_t length);
    // Cuts off whatever was written past the end.
    bool DropBeyondEnd();
    // Opens a zero-filled gap of the given length at the position, moving
    // the bytes after it up.
    bool InsertPart(uint64_t position, uint64_t length);
    // Removes the bytes from target up to source, moving the rest down, and
    // shortens the file.
    bool DeleteBlock(uint64_t target, uint64_t source);

private:
    bool Fail(int error);
    bool Remap(uint64_t newSize);
    void Unmap();
    // Moves [from, from + length) to "to" through a bounded buffer, in the
    // order that never overwrites bytes still to be read.
    bool Move(uint64_t to, uint64_t from, uint64_t length);
    bool Truncate(uint64_t newSize);

    int fd = -1;
    uint8_t* base = nullptr;
    uint64_t mappedSize = 0;
    uint64_t fileSize = 0;
    std::wstring fileName;
    int mode = 0;
    bool isOpen = false;
    uint64_t granularity = 0;
    int lastError = 0;
};
