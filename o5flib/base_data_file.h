// The measurement-file container: a 1088-byte file header followed by data
// blocks, each a 128-byte block header marked "DATABLK" and its data.
//
// The container knows nothing of what the blocks mean. It keeps a directory
// of the blocks in file order, hands out pointers to a block's header and
// data, and inserts, appends, replaces and deletes whole blocks.
//
// Every length read from the file is checked against the file's size before
// a byte it points to is touched. Pointers handed out by LoadBlock and
// GetHeaderRecord stay valid until the next insert, append, replace, delete
// or close; indices of the directory change with inserts and deletes.
//
// Failures of Open, InsertBlock, DeleteBlock and LoadBlock throw
// VSimpleException with a fixed Russian message.
#pragma once

#include "baselib/platform/file_mapping.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

static_assert(std::endian::native == std::endian::little, "the file format is little-endian");

// The file header.
constexpr uint64_t O5F_FILE_HEADER_SIZE = 1088;
constexpr uint64_t O5F_HEADER_RECORD_OFFSET = 68;
constexpr uint64_t O5F_HEADER_RECORD_SIZE = 1020;
// Files stay below 2 GiB: readers elsewhere hold sizes and offsets in 32 bits.
constexpr uint64_t O5F_MAX_FILE_SIZE = 0x80000000ull;

// The block header: offsets of its fields.
constexpr uint32_t BLOCK_HEADER_SIZE = 128;
enum VBlockHeaderOffset : uint32_t
{
    BH_HEADER_LENGTH = 0,
    BH_STORED_LENGTH = 4,
    BH_TYPE = 8,
    BH_FLAGS = 12,
    BH_RECORD_COUNT = 16,
    BH_RECORD_SIZE = 20,
    BH_VALUE_TYPE = 28,
    BH_CHANNEL = 36,
    BH_TIME1 = 40,
    BH_TIME2 = 56,
    BH_CHECKSUM = 76,
    BH_UNPACKED_LENGTH = 84,
    BH_AUX_VALUE = 88,
    BH_PACK_METHOD = 92,
    BH_VERSION = 93,
    BH_VERSION_SIZE = 17,
    BH_MARKER = 120,
};
// Flags of the block header.
enum VBlockFlag : uint32_t
{
    BLOCK_FLAG_RECORD_COUNT = 0x1,
    BLOCK_FLAG_RECORD_SIZE = 0x2,
    BLOCK_FLAG_VALUE_TYPE = 0x8,
    BLOCK_FLAG_CHANNEL = 0x20,
    BLOCK_FLAG_TIME1 = 0x40,
    BLOCK_FLAG_TIME2 = 0x80,
    BLOCK_FLAG_AUX_VALUE = 0x400,
    BLOCK_FLAG_PACKED = 0x800,
};
// "DATABLK" and a zero byte.
extern const char BLOCK_MARKER[8];

// Little-endian 32-bit field of a header.
inline uint32_t GetHeaderU32(const uint8_t* header, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, header + offset, 4);
    return v;
}
inline void SetHeaderU32(uint8_t* header, uint32_t offset, uint32_t value)
{
    std::memcpy(header + offset, &value, 4);
}

// One block of the directory.
struct VBlockEntry
{
    // Set by LoadBlock, cleared by UnloadBlock and every change of the file.
    uint8_t* header = nullptr;
    uint8_t* data = nullptr;
    uint8_t* view = nullptr;
    // File offset of the block header.
    uint64_t position = 0;
    // The block header as found when the directory was built.
    std::array<uint8_t, BLOCK_HEADER_SIZE> headerCopy{};

    uint32_t GetType() const { return GetHeaderU32(headerCopy.data(), BH_TYPE); }
    uint32_t GetStoredLength() const { return GetHeaderU32(headerCopy.data(), BH_STORED_LENGTH); }
};

class VBaseDataFile
{
public:
    VBaseDataFile() = default;
    virtual ~VBaseDataFile();
    VBaseDataFile(const VBaseDataFile&) = delete;
    VBaseDataFile& operator=(const VBaseDataFile&) = delete;

    // Mode 1 read only, 2 read and write, 3 create. An open container is
    // closed first. Throws on failure and stays closed.
    void Open(const std::wstring& fileName, int mode);
    void Close();
    bool IsOpen() const { return isOpen; }
    const std::wstring& GetFileName() const { return fileName; }
    uint64_t GetBlockCount() const { return directory.size(); }
    uint64_t GetFileSize() const { return file.GetFileSize(); }
    int GetMode() const { return file.GetMode(); }
    // The data-set header record at file offset 68 (1020 bytes); null when
    // closed. Writable in modes 2 and 3 only.
    uint8_t* GetHeaderRecord() const { return headerRecord; }
    // The directory entry at the index (no pointers unless loaded).
    const VBlockEntry& GetEntry(uint64_t index) const;

    // True in the base; the main file tests its header fields.
    virtual bool CheckType() { return true; }
    // InsertBlock before every other block, i.e. at the end of the file.
    virtual bool AppendBlock(const uint8_t* header, const uint8_t* data);
    // Writes the block before the block at the index, or at the end when the
    // index is not below the count. Throws on failure; the file keeps what
    // it held.
    virtual bool InsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index);
    // The index of the occurrence-th block (0 the first) of the type, or -1.
    virtual int64_t FindBlock(int32_t type, int32_t occurrence = 0);

    // Called with the header about to be written, after the block's data
    // were written: it fills in what was computed meanwhile (the data's
    // checksum) and changes no length; false abandons the insertion.
    using VCompleteHeader = std::function<bool(uint8_t* header)>;

    // Appends the block and, once that has succeeded, deletes every older
    // block of its type: a failed append loses nothing, and after an
    // interrupted replacement the old block is still the first of its type.
    bool ReplaceBlock(const uint8_t* header, const uint8_t* data,
                      const VCompleteHeader& completeHeader = {});

    // A block appended piece by piece, for data too large to hold at once:
    // BeginBlock, its data in any number of AddBlockData calls, then
    // FinishBlock with its header, which goes in front of them and replaces
    // every older block of its type as ReplaceBlock does. Until the finish
    // the file's blocks and length are as before; AbandonBlock (also called
    // by Close and by a new BeginBlock) cuts off what was written. Failures
    // throw as InsertBlock's and leave the file as before the block. While
    // a block is open, InsertBlock, AppendBlock, ReplaceBlock and
    // DeleteBlock are refused (they throw and change nothing): they would
    // move the file's end that the open block is written beyond.
    void BeginBlock();
    void AddBlockData(const uint8_t* data, uint64_t length);
    // The header's stored length must be the length of the data added.
    void FinishBlock(const uint8_t* header);
    void AbandonBlock();

    // Removes the block and everything up to the next block header; nothing
    // when the index is not below the count.
    void DeleteBlock(uint64_t index);

    // Sets the header and data pointers of the entry; throws "Блок не найден
    // в файле" for a bad index and "Не удалось загрузить блок данных" when
    // the header's marker or stored length does not fit the file.
    VBlockEntry* LoadBlock(uint64_t index);
    // Clears the entry's pointers; the memory of the block's pages goes back
    // to the system (see ReleaseBlockPages).
    void UnloadBlock(uint64_t index);
    // The memory of the block's pages given back to the system once its
    // bytes were copied or unpacked; its pointers stay good (the bytes are
    // read again from the file when touched). Nothing for a bad index.
    void ReleaseBlockPages(uint64_t index);
    void UnloadAll();

protected:
    // The insertion itself, without the rules of derived classes.
    void DoInsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index,
                       const VCompleteHeader& completeHeader = {});

private:
    bool MapHeader();
    void UnmapHeader();
    bool InitBlockList();

    VMappedFile file;
    std::deque<VBlockEntry> directory;
    uint8_t* headerView = nullptr;
    uint8_t* magic = nullptr;
    uint8_t* headerRecord = nullptr;
    bool isOpen = false;
    std::wstring fileName;
    // The block being appended piece by piece: whether one is, and the
    // length of its data written so far.
    bool appending = false;
    uint64_t appended = 0;
};
