// A file without a name for bytes that a process puts aside and reads back
// itself: the system removes it with its last descriptor, whatever becomes
// of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform
{
class VTempSpool
{
public:
    // In the folder, or the system's temporary folder when it is empty: an
    // unnamed file where the file system has them, else a named one removed
    // at once. Not open, with errno set, when neither could be made.
    explicit VTempSpool(const std::filesystem::path& folder = {});
    ~VTempSpool() { Close(); }
    VTempSpool(const VTempSpool&) = delete;
    VTempSpool& operator=(const VTempSpool&) = delete;

    bool IsOpen() const { return fd >= 0; }
    void Close();
    // Bytes appended so far.
    uint64_t Size() const { return size; }
    // Appends the bytes whole (see WriteWhole); false with errno set when
    // the file refused them, the size then as before. After a refusal the
    // spool takes no more (EIO), and what it holds can still be read.
    bool Append(const void* bytes, size_t length);
    // Reads the length bytes at the offset whole; false with errno set, 0
    // when the file ends first.
    bool ReadAt(uint64_t offset, void* to, size_t length) const;

private:
    int fd = -1;
    uint64_t size = 0;
    bool refused = false;
};
} // namespace platform
