// A data block in memory: the fields of its 128-byte header as values, the
// data as a byte buffer, and the status text of the last operation.
//
// Writers Allocate a block, fill it with WriteBytes or the tagged-field
// writers and Save it into an open file; Save replaces the older block of
// the type. Readers Load the first block of a type (unpacking it and testing
// its checksum) and read it at a running offset. Reads and writes are
// bounded by the data length: one that would pass the end answers false and
// copies nothing.
//
// A block never throws on its own account: it answers false and leaves a
// status text (status_texts.h). Exceptions of the file's LoadBlock pass
// through Load; readers that must answer a damaged file with false use
// LoadNoThrow.
#pragma once

#include "baselib/date_time.h"
#include "o5flib/base_data_file.h"
#include "o5flib/checksum.h"
#include "o5flib/status_texts.h"

#include <cstdint>
#include <memory>
#include <string>

// Value types of the records of a block.
enum VValueType : int32_t
{
    VALUE_FLOAT = 0,
    VALUE_DOUBLE = 1,
    VALUE_INT32 = 2,
    VALUE_UINT32 = 3,
    VALUE_LONG = 4,
    VALUE_ULONG = 5,
    VALUE_CHAR = 6,
    VALUE_UINT8 = 7,
    VALUE_INT16 = 8,
    VALUE_UINT16 = 9,
    VALUE_OTHER = 10,
};

// Block type of the absolute coordinates: 8-byte doubles.
constexpr int32_t BLOCK_TYPE_ABS_COORD = 11;

class VDataBlock
{
public:
    VDataBlock();
    ~VDataBlock();
    VDataBlock(const VDataBlock&) = delete;
    VDataBlock& operator=(const VDataBlock&) = delete;

    // Clears the block and allocates an owned, uninitialised buffer.
    bool Allocate(int32_t type, int32_t valueType, uint64_t dataLength, uint64_t recordCount,
                  uint64_t recordSize, int32_t channel, bool hasAuxValue, bool packed);
    // Clears the block and points it at the caller's bytes, which must stay
    // unchanged until the block is cleared: a save then writes them without
    // a copy. The block cannot be written to.
    bool Borrow(int32_t type, int32_t valueType, const void* source, uint64_t dataLength,
                uint64_t recordCount, uint64_t recordSize, int32_t channel, bool hasAuxValue,
                bool packed);
    // Stores the block in the open file, replacing older blocks of its type.
    bool Save(VBaseDataFile& file);
    // Reads the first block of the type. Unpacked data are read in place in
    // the file's mapping when copy is false (valid until the file changes).
    // A packed block whose data would unpack to more than maxUnpacked bytes
    // (what the caller knows the type to hold at most) or than its type can
    // hold in this file (block_bounds.h) is refused before anything is
    // reserved: status "Некорректный блок данных" and a line at level 1.
    bool Load(VBaseDataFile& file, int32_t type, bool copy, uint64_t maxUnpacked = UINT64_MAX);
    // As Load, but a block the file cannot map (a damaged marker, data past
    // the end of the file) gives false, the status "Блок данных в файле
    // недоступен" and the file's error in the log at level 1.
    bool LoadNoThrow(VBaseDataFile& file, int32_t type, bool copy,
                     uint64_t maxUnpacked = UINT64_MAX);
    // Releases the file's view of the first block of the type.
    void Unload(VBaseDataFile& file, int32_t type);
    // Frees an owned buffer and returns to the state of a new block.
    void Clear();

    // The two steps of Load.
    bool ReadHeader(const VBlockEntry* entry);
    bool Unpack(const VBlockEntry* entry, bool copy);

    // Copy n bytes at the offset and advance it; false, with nothing copied
    // and the offset unchanged, when the bytes are not all inside the data.
    // Writing needs a buffer that the block owns.
    bool ReadBytes(void* destination, uint64_t n, uint64_t& offset) const;
    bool WriteBytes(const void* source, uint64_t n, uint64_t& offset);
    bool ReadDouble(double* out, uint64_t& offset) const { return ReadBytes(out, 8, offset); }
    // True when n bytes from the offset lie inside the data.
    bool HasRoom(uint64_t offset, uint64_t n) const
    {
        return offset <= dataLength && n <= dataLength - offset;
    }

    bool IsLoaded() const { return loaded; }
    bool IsOwned() const { return owned; }
    bool IsPacked() const { return packed; }
    bool HasAuxValue() const { return hasAuxValue; }
    const uint8_t* GetData() const { return data; }
    // Null unless the block owns its buffer.
    uint8_t* GetWritableData() { return owned ? data : nullptr; }
    int32_t GetType() const { return type; }
    int32_t GetChannel() const { return channel; }
    const VDateTime& GetTime1() const { return time1; }
    const VDateTime& GetTime2() const { return time2; }
    uint64_t GetRecordCount() const { return recordCount; }
    uint64_t GetRecordSize() const { return recordSize; }
    uint64_t GetDataLength() const { return dataLength; }
    uint64_t GetStoredLength() const { return storedLength; }
    int64_t GetAuxValue() const { return auxValue; }
    void SetAuxValue(int64_t value) { auxValue = value; }
    int32_t GetValueType() const { return valueType; }
    uint32_t GetFlags() const { return flags; }
    uint8_t GetPackMethod() const { return packMethod; }
    const std::wstring& GetVersion() const { return version; }
    const std::wstring& GetStatus() const { return status; }
    void SetStatus(VStatusCode code) { status = StatusText(code); }
    void SetStatus(const std::wstring& text) { status = text; }

private:
    void SetFields(uint8_t* data, bool owned, int32_t type, int32_t valueType,
                   uint64_t dataLength, uint64_t recordCount, uint64_t recordSize,
                   int32_t channel, bool hasAuxValue, bool packed);

    bool loaded = false;
    bool hasAuxValue = false;
    bool packed = false;
    uint8_t* data = nullptr;
    bool owned = false;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t type = -1;
    int32_t channel = 0;
    VDateTime time1;
    VDateTime time2;
    uint64_t recordCount = 0;
    uint64_t recordSize = 0;
    uint64_t dataLength = 0;
    uint64_t storedLength = 0;
    int64_t auxValue = 0;
    int32_t valueType = -1;
    uint32_t flags = 0;
    uint8_t packMethod = 0;
    std::wstring version;
    std::wstring status;
};
