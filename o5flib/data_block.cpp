/*
 * Holds one data block in memory and moves it to and from a file. Its bytes are either owned, in a
 * buffer of its own, or merely pointed to, in a caller's memory or the file's pages, and the owned
 * flag decides whether they may be written. Save builds the header, packs if asked and has the
 * file replace the block; Load finds the block, takes the fields from its header with ReadHeader
 * and then fetches the bytes with Unpack. Lengths claimed by a packed block are bounded before
 * memory is reserved for them. Results are reported as a bool and a status text.
 */
#include "o5flib/data_block.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "o5flib/block_bounds.h"
#include "o5flib/block_writer.h"

#include <algorithm>
#include <array>
#include <future>
#include <new>
#include <system_error>
#include <type_traits>
#include <zstd.h>

static_assert(sizeof(VDateTime) == 16 && std::is_trivially_copyable_v<VDateTime>,
              "a time stamp is stored as its 16 bytes");

namespace
{
// Blocks from this length on have their checksum computed alongside the
// packing and writing; below it a thread costs more than it saves.
constexpr uint64_t PARALLEL_CHECKSUM_LENGTH = 1u << 20;

// Zstandard's best case is a run-length block: 3 bytes of block header and
// one byte standing for up to 128 KiB of output.
constexpr uint64_t ZSTD_MAX_RATIO = (128u << 10) / 4;

// The largest unpacked length a packed block may claim: what its record
// fields allow when it has both (a partial last record, as writers of odd
// lengths leave, but no whole record more), below the container's largest
// block, and no more than its stored bytes can expand to.
uint64_t UnpackedLimit(uint64_t storedLength, bool hasRecords, uint64_t recordCount,
                       uint64_t recordSize)
{
    // Ten stored bytes can claim at most 10 * 32768 = 327,680.
    uint64_t limit = std::min(O5F_MAX_FILE_SIZE - 1, storedLength * ZSTD_MAX_RATIO);
    // For 50 records of 8 bytes the limit is 50 * 8 + 8 - 1 = 407: seven stray bytes pass, a 51st
    // record does not. Count and size come from 32-bit fields, so the sum fits 64 bits.
    if (hasRecords && recordCount != 0 && recordSize != 0)
        limit = std::min(limit, recordCount * recordSize + recordSize - 1);
    return limit;
}

// Gives null instead of throwing when memory runs out, and leaves the bytes uninitialised, so
// callers test the pointer and fill the whole buffer.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t length)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]);
}

VDateTime GetTime(const uint8_t* header, uint32_t offset)
{
    VDateTime time;
    std::memcpy(&time, header + offset, sizeof(time));
    return time;
}
} // namespace

VDataBlock::VDataBlock()
{
    Clear();
}

VDataBlock::~VDataBlock()
{
    Clear();
}

// Drops the bytes only if they are the block's own; borrowed or mapped memory is just forgotten.
// Both times become the same current instant, which is what a block keeps when nobody sets them or
// its header carries none.
void VDataBlock::Clear()
{
    buffer.reset();
    data = nullptr;
    owned = false;
    loaded = hasAuxValue = packed = false;
    type = -1;
    channel = 0;
    time1.SetCurrentTime();
    time2 = time1;
    recordCount = recordSize = dataLength = storedLength = 0;
    auxValue = 0;
    valueType = -1;
    flags = 0;
    packMethod = 0;
    version.clear();
    SetStatus(STATUS_NOT_LOADED);
}

// The new bytes are uninitialised and the caller has to fill them before Save. Times and the
// auxiliary value are reset here, so they are to be set afterwards. The record count and size are
// not compared with the data length.
bool VDataBlock::Allocate(int32_t newType, int32_t newValueType, uint64_t newDataLength,
                          uint64_t newRecordCount, uint64_t newRecordSize, int32_t newChannel,
                          bool newHasAuxValue, bool newPacked)
{
    Clear();
    if (newDataLength == 0)
    {
        SetStatus(STATUS_INVALID_ARGUMENTS);
        return false;
    }
    buffer = NewBuffer(newDataLength);
    if (!buffer)
    {
        SetStatus(STATUS_ALLOCATION_FAILED);
        return false;
    }
    SetFields(buffer.get(), true, newType, newValueType, newDataLength, newRecordCount,
              newRecordSize, newChannel, newHasAuxValue, newPacked);
    return true;
}

// The source has to stay valid and unchanged for as long as the block uses it, as no copy is made.
// It must not be this block's own buffer, which Clear frees first.
bool VDataBlock::Borrow(int32_t newType, int32_t newValueType, const void* source,
                        uint64_t newDataLength, uint64_t newRecordCount, uint64_t newRecordSize,
                        int32_t newChannel, bool newHasAuxValue, bool newPacked)
{
    Clear();
    if (newDataLength == 0 || !source)
    {
        SetStatus(STATUS_INVALID_ARGUMENTS);
        return false;
    }
    // Never written through: the block does not own it.
    SetFields(const_cast<uint8_t*>(static_cast<const uint8_t*>(source)), false, newType,
              newValueType, newDataLength, newRecordCount, newRecordSize, newChannel,
              newHasAuxValue, newPacked);
    return true;
}

// Leaves the times and the auxiliary value as Clear set them. newOwned may be true only for memory
// held by buffer, since it opens the bytes to WriteBytes.
void VDataBlock::SetFields(uint8_t* newData, bool newOwned, int32_t newType,
                           int32_t newValueType, uint64_t newDataLength, uint64_t newRecordCount,
                           uint64_t newRecordSize, int32_t newChannel, bool newHasAuxValue,
                           bool newPacked)
{
    data = newData;
    owned = newOwned;
    type = newType;
    valueType = newValueType;
    dataLength = newDataLength;
    recordCount = newRecordCount;
    recordSize = newRecordSize;
    channel = newChannel;
    hasAuxValue = newHasAuxValue;
    packed = newPacked;
    loaded = true;
    SetStatus(STATUS_OK);
}

// The offset moves on only when the read succeeds, so a failed read can be retried or reported
// from the same place. Reading 0 bytes needs no data pointer.
bool VDataBlock::ReadBytes(void* destination, uint64_t n, uint64_t& offset) const
{
    if (!HasRoom(offset, n) || (n && !data))
        return false;
    if (n)
        std::memcpy(destination, data + offset, n);
    offset += n;
    return true;
}

// Refuses blocks that do not own their bytes: writing through a borrowed or mapped pointer would
// change the caller's memory or touch the file's pages.
bool VDataBlock::WriteBytes(const void* source, uint64_t n, uint64_t& offset)
{
    if (!HasRoom(offset, n) || (n && !owned))
        return false;
    if (n)
        std::memcpy(data + offset, source, n);
    offset += n;
    return true;
}

// Leaves the block's data and fields alone whether it succeeds or not; only the status changes, so
// the same block can be saved again. The packed flag decides the stored form, and the checksum is
// that of the unpacked bytes in both forms.
bool VDataBlock::Save(VBaseDataFile& file)
{
    if (!file.IsOpen())
    {
        SetStatus(STATUS_FILE_NOT_OPEN);
        return false;
    }
    // The header holds lengths in 32 bits, and a block of no data is invalid.
    if (!data || dataLength == 0 || dataLength >= O5F_MAX_FILE_SIZE)
    {
        SetStatus(STATUS_INVALID_ARGUMENTS);
        return false;
    }
    VBlockHeaderFields fields;
    fields.type = type;
    fields.valueType = valueType;
    fields.dataLength = dataLength;
    fields.recordCount = recordCount;
    fields.recordSize = recordSize;
    fields.channel = channel;
    fields.hasAuxValue = hasAuxValue;
    fields.auxValue = auxValue;
    fields.time1 = time1;
    fields.time2 = time2;
    // The checksum of a large block is computed on a second thread while the
    // block is packed and written; the header takes it last. Without a
    // thread it is computed here.
    std::future<uint32_t> checksum;
    if (dataLength >= PARALLEL_CHECKSUM_LENGTH)
    {
        try
        {
            // The thread reads the block's bytes directly, so they must not change until it is
            // done. A future from std::async waits in its destructor, so the early returns below
            // cannot leave the thread reading freed memory.
            checksum = std::async(std::launch::async,
                                  [p = data, n = dataLength] { return BlockChecksum(p, n); });
        }
        catch (const std::system_error&)
        {
        }
    }
    uint8_t header[BLOCK_HEADER_SIZE];
    // While the thread runs, the checksum field holds 0 and is filled in during ReplaceBlock.
    MakeBlockHeader(header, fields, checksum.valid() ? 0 : BlockChecksum(data, dataLength));

    const uint8_t* payload = data;
    if (packed)
    {
        // The packing buffer stays with the thread: fresh pages for every
        // block would cost as much as the packing itself.
        thread_local std::unique_ptr<uint8_t[]> packBuffer;
        thread_local size_t packCapacity = 0;
        size_t bound = ZSTD_compressBound(dataLength);
        if (packCapacity < bound)
        {
            // The old buffer goes before the new one is reserved, so the two never take memory
            // together. The capacity is zeroed with it; otherwise a failed allocation would leave
            // a size with no buffer behind it for the thread's next Save.
            packBuffer.reset();
            packCapacity = 0;
            packBuffer = NewBuffer(bound);
            if (!packBuffer)
            {
                SetStatus(STATUS_ALLOCATION_FAILED);
                return false;
            }
            packCapacity = bound;
        }
        // The level has to equal PACK_LEVEL in block_writer.cpp for both ways of writing to give
        // the same bytes.
        size_t packedLength = ZSTD_compress(packBuffer.get(), bound, data, dataLength, 3);
        if (ZSTD_isError(packedLength))
        {
            VLogMessage(1) << L"Ошибка упаковки: " << ZSTD_getErrorName(packedLength);
            SetStatus(STATUS_BLOCK_WRITE_FAILED);
            return false;
        }
        SetPackedLength(header, packedLength);
        payload = packBuffer.get();
    }

    try
    {
        // The callback waits for the thread if it is still computing and puts the result into the
        // header it is handed, not into the local one. Without a thread the checksum is already
        // there and the callback changes nothing.
        file.ReplaceBlock(header, payload,
                          [&checksum](uint8_t* finalHeader)
                          {
                              if (checksum.valid())
                                  SetHeaderU32(finalHeader, BH_CHECKSUM, checksum.get());
                              return true;
                          });
    }
    catch (const VException& e)
    {
        VLogMessage(1) << e.GetFullText();
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << e.what();
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}

// Unless the block is packed or a copy is asked for, the data point into the file's mapped block
// and are usable only while that stays mapped. maxUnpacked limits packed blocks alone. The file
// may throw from here; LoadNoThrow turns that into a status.
bool VDataBlock::Load(VBaseDataFile& file, int32_t blockType, bool copy, uint64_t maxUnpacked)
{
    Clear();
    if (!file.IsOpen())
    {
        SetStatus(STATUS_FILE_NOT_OPEN);
        return false;
    }
    int64_t index = file.FindBlock(blockType, 0);
    if (index < 0 || static_cast<uint64_t>(index) >= file.GetBlockCount())
    {
        SetStatus(STATUS_NO_BLOCK);
        return false;
    }
    const VBlockEntry* entry = file.LoadBlock(static_cast<uint64_t>(index));
    if (!entry)
    {
        SetStatus(STATUS_BLOCK_UNAVAILABLE);
        return false;
    }
    // Sets the packed flag, type and lengths that the checks below and Unpack work with.
    if (!ReadHeader(entry))
        return false;
    // The caller's limit can only be tightened by the file's own bound, never raised.
    if (packed)
        maxUnpacked = std::min(maxUnpacked, BlockUnpackedBound(file, type, storedLength));
    if (packed && dataLength > maxUnpacked)
    {
        // Logged before Clear, which would reset the length and type shown in the message.
        VLogMessage(1) << L"Длина распакованного блока [" << dataLength
                       << L"] больше допустимой для файла [" << maxUnpacked << L"], тип "
                       << type;
        Clear();
        SetStatus(STATUS_INVALID_BLOCK);
        return false;
    }
    if (!Unpack(entry, copy))
        return false;
    // A copy (or the unpacked bytes) no longer reads the file's pages.
    if (owned)
        file.ReleaseBlockPages(static_cast<uint64_t>(index));
    return true;
}

bool VDataBlock::LoadNoThrow(VBaseDataFile& file, int32_t blockType, bool copy,
                             uint64_t maxUnpacked)
{
    try
    {
        return Load(file, blockType, copy, maxUnpacked);
    }
    catch (const std::exception& e)
    {
        // The file could not map the block: its marker is damaged or its
        // data run past the end of the file.
        VLogMessage(1) << L"Блок данных [" << blockType << L"] не загружен: " << ToWide(e.what());
        // The exception may have come after fields were already read, so the block is emptied
        // before the status is set.
        Clear();
        SetStatus(STATUS_BLOCK_UNAVAILABLE);
        return false;
    }
}

// Blocks loaded without a copy still point into the file's block, so this belongs after their last
// use. A type the file does not have is ignored.
void VDataBlock::Unload(VBaseDataFile& file, int32_t blockType)
{
    int64_t index = file.FindBlock(blockType, 0);
    if (index >= 0)
        file.UnloadBlock(static_cast<uint64_t>(index));
}

// Fills in the fields only: data stays null and loaded stays false until Unpack. A failure on the
// way clears what was read so far.
bool VDataBlock::ReadHeader(const VBlockEntry* entry)
{
    Clear();
    if (!entry || !entry->header || !entry->data ||
        GetHeaderU32(entry->header, BH_STORED_LENGTH) == 0)
    {
        SetStatus(STATUS_INVALID_BLOCK);
        return false;
    }
    const uint8_t* h = entry->header;
    flags = GetHeaderU32(h, BH_FLAGS);
    type = static_cast<int32_t>(GetHeaderU32(h, BH_TYPE));
    if (type > 300)
        VLogMessage(2) << L"Неизвестный тип параметра [" << type << L"]";
    // Without the flag the time stays at the current one set by Clear.
    if (flags & BLOCK_FLAG_TIME1)
        time1 = GetTime(h, BH_TIME1);
    if (flags & BLOCK_FLAG_TIME2)
        time2 = GetTime(h, BH_TIME2);
    channel = (flags & BLOCK_FLAG_CHANNEL) ? static_cast<int32_t>(GetHeaderU32(h, BH_CHANNEL)) : 0;
    // One of the two flags is enough to read both fields; the other may then be 0, and
    // UnpackedLimit leaves the records out of its bound.
    const bool hasRecords = flags & (BLOCK_FLAG_RECORD_COUNT | BLOCK_FLAG_RECORD_SIZE);
    if (hasRecords)
    {
        recordCount = GetHeaderU32(h, BH_RECORD_COUNT);
        recordSize = GetHeaderU32(h, BH_RECORD_SIZE);
    }
    valueType = (flags & BLOCK_FLAG_VALUE_TYPE)
                    ? static_cast<int32_t>(GetHeaderU32(h, BH_VALUE_TYPE))
                    : VALUE_OTHER;
    // Right as it stands for plain data; a packed block's dataLength is replaced further down by
    // the length from its zstd frame.
    dataLength = storedLength = GetHeaderU32(h, BH_STORED_LENGTH);
    hasAuxValue = flags & BLOCK_FLAG_AUX_VALUE;
    auxValue = GetHeaderU32(h, BH_AUX_VALUE);
    packed = flags & BLOCK_FLAG_PACKED;
    const char* text = reinterpret_cast<const char*>(h + BH_VERSION);
    // Stops at a zero or at the field's end, as a version that fills the field has no closing
    // zero. Going through unsigned char keeps bytes above 127 from turning negative.
    for (uint32_t i = 0; i < BH_VERSION_SIZE && text[i]; ++i)
        version += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));

    if (packed)
    {
        // The length is taken from the zstd frame, not from the header's unpacked-length field,
        // because the frame is what the decompression will follow.
        unsigned long long size = ZSTD_getFrameContentSize(entry->data, storedLength);
        if (size == ZSTD_CONTENTSIZE_ERROR)
        {
            Clear();
            SetStatus(STATUS_TEXT_ZSTD_ERROR);
            return false;
        }
        if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == 0 || size > 0xFFFFFFFFull)
        {
            VLogMessage(2) << L"Неизвестна длина блока данных";
            Clear();
            SetStatus(STATUS_TEXT_ZSTD_ERROR);
            return false;
        }
        // The frame's own claim decides the buffer: it is bounded before
        // anything is reserved, so that a few damaged bytes cannot ask for
        // gigabytes.
        const uint64_t limit = UnpackedLimit(storedLength, hasRecords, recordCount, recordSize);
        if (size > limit)
        {
            VLogMessage(2) << L"Длина распакованного блока [" << size
                           << L"] больше возможной [" << limit << L"], тип " << type;
            Clear();
            SetStatus(STATUS_INVALID_BLOCK);
            return false;
        }
        dataLength = size;
        packMethod = h[BH_PACK_METHOD];
    }
    // Without record fields the whole data are one record.
    if (!hasRecords)
    {
        recordCount = 1;
        recordSize = dataLength;
    }
    return true;
}

// Relies on ReadHeader having set packed, dataLength and storedLength from this same entry.
bool VDataBlock::Unpack(const VBlockEntry* entry, bool copy)
{
    if (!entry || !entry->header || !entry->data)
    {
        SetStatus(STATUS_INVALID_BLOCK);
        return false;
    }
    // Plain data without a copy need no buffer and leave owned false, so the block stays
    // read-only.
    if (packed || copy)
    {
        buffer = NewBuffer(dataLength);
        if (!buffer)
        {
            Clear();
            SetStatus(STATUS_ALLOCATION_FAILED);
            return false;
        }
        data = buffer.get();
        owned = true;
    }
    if (packed)
    {
        // A shorter result is refused as well, since the rest of the buffer would hold
        // uninitialised bytes.
        size_t result = ZSTD_decompress(data, dataLength, entry->data, storedLength);
        if (ZSTD_isError(result) || result != dataLength)
        {
            if (ZSTD_isError(result))
                VLogMessage(1) << L"Ошибка распаковки: " << ZSTD_getErrorName(result);
            else
                VLogMessage(1) << L"Размер разархивированного блока [" << result
                               << L"] не совпадает с ожидаемым [" << dataLength << L"]";
            Clear();
            SetStatus(STATUS_TEXT_ZSTD_ERROR);
            return false;
        }
    }
    else if (copy)
        std::memcpy(data, entry->data, dataLength);
    else
        data = entry->data;

    // Taken over the unpacked bytes, as when writing, so it also covers the decompression. A
    // stored 0 is not compared; data made only of zero bytes have that checksum too, because the
    // register starts at 0.
    uint32_t stored = GetHeaderU32(entry->header, BH_CHECKSUM);
    if (stored != 0 && stored != BlockChecksum(data, dataLength))
    {
        VLogMessage(1) << L"Контрольная сумма блока не совпадает с записанной в заголовке [" << type
                       << L"]";
        Clear();
        return false;
    }
    loaded = true;
    SetStatus(STATUS_OK);
    return true;
}
