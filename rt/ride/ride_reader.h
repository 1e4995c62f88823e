// The readers of a ride folder's files for the conversion: files of records
// read a piece at a time (a whole row of a long ride, mapped or copied at
// once, would add its length to the conversion's memory), and VRideReader,
// which reads everything after "absCoord" into the data set and writes the
// per-frame rows straight into the file as the save asks for them.
#pragma once

#include "rt/ride/convert.h"

#include "baselib/file_name.h"
#include "baselib/platform/file_system.h"
#include "calclib/options/rt_debug_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class VDataSet;

// A failed read of a ride file of records.
struct VRecordReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A ride file of records of one size, read where it is asked.
class VRecordFile
{
public:
    VRecordFile() = default;
    ~VRecordFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    VRecordFile(const VRecordFile&) = delete;
    VRecordFile& operator=(const VRecordFile&) = delete;

    // False when the file is missing, cannot be opened or is no plain file;
    // a trailing partial record is not counted.
    bool Open(const VFileName& path, size_t recordSize)
    {
        fd = ::open(platform::ToNativePath(path.GetFullPath()).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        count = static_cast<uint64_t>(st.st_size) / recordSize;
        return true;
    }
    uint64_t GetCount() const { return count; }

    // Reads length bytes from the offset whole, or throws VRecordReadError.
    void Read(void* to, uint64_t length, uint64_t offset) const
    {
        auto* bytes = static_cast<char*>(to);
        uint64_t done = 0;
        while (done < length)
        {
            const ssize_t got =
                ::pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw VRecordReadError(got < 0 ? std::strerror(errno) : "file shortened");
            done += static_cast<uint64_t>(got);
        }
    }

private:
    int fd = -1;
    uint64_t count = 0;
};

// A file of fixed-size records read a few pieces at a time: the oversteps of
// a rough ride fill hundreds of megabytes, which a whole mapping would add
// to the conversion's memory. Records are asked for in the order of their
// numbers as texts (0, 1, 10, 100, ..., 101, ..., 11, ...), which comes
// back to the same neighbourhoods at each number of digits: the few pieces
// used last are kept. A failed read throws VRecordReadError.
template <class T> class VRecordFileReader
{
public:
    // False when the file is missing or cannot be opened; a trailing partial
    // record is not counted.
    bool Open(const VFileName& path) { return file.Open(path, sizeof(T)); }
    uint64_t GetCount() const { return file.GetCount(); }

    // Record i, i below the count.
    const T& Get(uint64_t i)
    {
        const uint64_t piece = i / PIECE_RECORDS;
        VPiece* slot = nullptr;
        for (VPiece& p : pieces)
            if (p.loaded && p.index == piece)
                slot = &p;
        if (slot == nullptr)
        {
            slot = &pieces[0];
            for (VPiece& p : pieces)
                if (!p.loaded || p.used < slot->used)
                    slot = &p;
            Load(*slot, piece);
        }
        slot->used = ++clock;
        return slot->records[i - piece * PIECE_RECORDS];
    }

private:
    static constexpr uint64_t PIECE_RECORDS = 32;
    struct VPiece
    {
        bool loaded = false;
        uint64_t index = 0;
        uint64_t used = 0;
        std::vector<T> records;
    };

    void Load(VPiece& slot, uint64_t piece)
    {
        slot.loaded = false;
        const uint64_t first = piece * PIECE_RECORDS;
        const uint64_t n = std::min(PIECE_RECORDS, file.GetCount() - first);
        slot.records.resize(n);
        file.Read(slot.records.data(), n * sizeof(T), first * sizeof(T));
        slot.index = piece;
        slot.loaded = true;
    }

    VRecordFile file;
    uint64_t clock = 0;
    std::array<VPiece, 8> pieces;
};

// A per-frame file of a ride folder read through a buffer of a bounded
// size: a whole row of a long ride, mapped or copied at once, would add its
// length to the conversion's memory. A failed read throws VRecordReadError.
template <class T> class VFrameFileReader
{
public:
    // False when the file is missing or cannot be opened; a trailing partial
    // record is not counted.
    bool Open(const VFileName& path) { return file.Open(path, sizeof(T)); }
    uint64_t GetCount() const { return file.GetCount(); }

    // As VMemoryMappedContainer::IsConstant: no record, or every record
    // equal to the first (a NaN equals nothing); never under WRITE_ZEROS 1
    // or more.
    bool IsConstant()
    {
        if (WRITE_ZEROS::Instance().value >= 1)
            return false;
        T first{};
        bool any = false;
        bool constant = true;
        ForEachPiece(file.GetCount(), 1,
                     [&](uint64_t, T* values, uint64_t k)
                     {
                         if (!any)
                         {
                             first = values[0];
                             any = true;
                         }
                         for (uint64_t j = 0; j < k; ++j)
                             if (!(values[j] == first))
                                 return constant = false;
                         return true;
                     });
        return constant;
    }

    // Hands the first n records to use in data-set order (as they are for
    // direction 1 or more, reversed otherwise), a piece at a time:
    // use(first frame of the piece, values, count), which may change the
    // values and answers false to stop.
    template <class Use> void ForEachPiece(uint64_t n, int32_t direction, Use use)
    {
        held = false;
        buffer.resize(static_cast<size_t>(std::min(n, PIECE_RECORDS)));
        for (uint64_t done = 0; done < n;)
        {
            const uint64_t k = std::min(PIECE_RECORDS, n - done);
            if (direction >= 1)
                Read(done, k);
            else
            {
                Read(n - done - k, k);
                std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(k));
            }
            if (!use(done, buffer.data(), k))
                return;
            done += k;
        }
    }

    // Record of data-set frame i of the first n: frames asked for in their
    // order read each piece once.
    T InOrder(uint64_t i, uint64_t n, int32_t direction)
    {
        const uint64_t first = i / PIECE_RECORDS * PIECE_RECORDS;
        if (!held || first != heldFirst)
        {
            held = false;
            const uint64_t k = std::min(PIECE_RECORDS, n - first);
            buffer.resize(static_cast<size_t>(std::min(n, PIECE_RECORDS)));
            if (direction >= 1)
                Read(first, k);
            else
            {
                Read(n - first - k, k);
                std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(k));
            }
            held = true;
            heldFirst = first;
        }
        return buffer[i - first];
    }

    static constexpr uint64_t PIECE_RECORDS = RIDE_CONVERT_PIECE_FRAMES;

private:
    void Read(uint64_t first, uint64_t k)
    {
        file.Read(buffer.data(), k * sizeof(T), first * sizeof(T));
    }

    VRecordFile file;
    std::vector<T> buffer;
    // The buffer holds the piece of InOrder from that frame.
    bool held = false;
    uint64_t heldFirst = 0;
};


// Everything read from the folder into the data set after "absCoord".
class VRideReader
{
public:
    VRideReader(const std::wstring& folder, VDataSet& dataSet, uint64_t n, int32_t direction);
    ~VRideReader();
    VRideReader(const VRideReader&) = delete;
    VRideReader& operator=(const VRideReader&) = delete;

    // Reads what is not a row of values per frame. The per-frame rows come
    // from Provide, one at a time as the save writes them: a whole ride of
    // them at once would take memory in proportion to its length.
    void Read();
    // Writes the per-frame row of that type, once, straight from its ride
    // file into the file's block; nothing for another type.
    void Provide(int32_t code);
    // Loads the rows of the types (GPS and float rows) at the ride's start
    // for the look, and drops them again.
    void LookAt(std::initializer_list<int32_t> codes, const std::function<void()>& look);
    // The per-frame rows that Provide wrote whole into the file, each of
    // the frames the reader was made for.
    const std::vector<int32_t>& GetWrittenRows() const;

private:
    class VImpl;
    std::unique_ptr<VImpl> impl;
};
