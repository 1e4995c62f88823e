/*
 * Puts one data block into a file piece by piece, packed with zstd or plain, and builds its header
 * once the data are through. A block goes through Begin, Write calls that add up to the announced
 * length, and Finish; a failure on the way gives the block up, and only a new Begin starts again.
 * Plain bytes gather in pending, while bytes to be packed are laid in one mapped region and
 * compressed from there. The checksum runs over the unpacked bytes either way. The two header
 * functions also serve VDataBlock::Save.
 */
#include "o5flib/block_writer.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/version.h"
#include "o5flib/checksum.h"
#include "o5flib/data_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <exception>

// The packing is the one VDataBlock::Save does in one call, fed in pieces:
// zstd's buffer-less interface packs pieces of one contiguous range exactly
// as it packs the whole range at once, which its streaming interface does
// not promise.
#define ZSTD_STATIC_LINKING_ONLY
#define ZSTD_DISABLE_DEPRECATE_WARNINGS
#include <zstd.h>

namespace
{
// Unpacked bytes handed to the file at a time, and packed at a time: a
// multiple of zstd's largest block, so that the pieces are packed in the
// same blocks as the whole.
constexpr uint64_t WRITE_PIECE = 1u << 20;
static_assert(WRITE_PIECE % ZSTD_BLOCKSIZE_MAX == 0, "pieces are whole zstd blocks");

// The level VDataBlock::Save packs with.
constexpr int PACK_LEVEL = 3;

void PutHeaderTime(uint8_t* header, uint32_t offset, const VDateTime& time)
{
    std::memcpy(header + offset, &time, sizeof(time));
}
} // namespace

// Expects a length that fits 32 bits, which both callers check first. The header describes
// unpacked data; for a packed block SetPackedLength has to follow.
void MakeBlockHeader(uint8_t* header, const VBlockHeaderFields& f, uint32_t checksum)
{
    // Whatever is not set below stays 0, including the tail of a short version string.
    std::memset(header, 0, BLOCK_HEADER_SIZE);
    SetHeaderU32(header, BH_HEADER_LENGTH, BLOCK_HEADER_SIZE);
    std::memcpy(header + BH_MARKER, BLOCK_MARKER, 8);
    uint32_t flags = BLOCK_FLAG_CHANNEL | BLOCK_FLAG_TIME1 | BLOCK_FLAG_TIME2;
    if (f.hasAuxValue)
    {
        flags |= BLOCK_FLAG_AUX_VALUE;
        SetHeaderU32(header, BH_AUX_VALUE, static_cast<uint32_t>(f.auxValue));
    }
    SetHeaderU32(header, BH_TYPE, static_cast<uint32_t>(f.type));
    PutHeaderTime(header, BH_TIME1, f.time1);
    PutHeaderTime(header, BH_TIME2, f.time2);
    SetHeaderU32(header, BH_CHANNEL, static_cast<uint32_t>(f.channel));
    SetHeaderU32(header, BH_STORED_LENGTH, static_cast<uint32_t>(f.dataLength));
    SetHeaderU32(header, BH_RECORD_COUNT, static_cast<uint32_t>(f.recordCount));
    SetHeaderU32(header, BH_RECORD_SIZE, static_cast<uint32_t>(f.recordSize));
    SetHeaderU32(header, BH_CHECKSUM, checksum);
    const std::string programVersion = GetVersionStringA();
    // A version as long as the field or longer fills it without a closing zero, so a reader has to
    // stop at BH_VERSION_SIZE.
    std::memcpy(header + BH_VERSION, programVersion.data(),
                std::min<size_t>(programVersion.size(), BH_VERSION_SIZE));
    // Only logged: the header is still filled and the block still written.
    if (f.type == BLOCK_TYPE_ABS_COORD && (f.recordSize != 8 || f.valueType != VALUE_DOUBLE))
    {
        VLogMessage(1) << L"Попытка записать абсолютную координату с записью типа "
                       << f.valueType << L" (sizeof=" << f.recordSize << L")";
    }
    // The count and size were stored above even when 0; the flags tell a reader whether they mean
    // anything.
    if (f.recordCount != 0)
        flags |= BLOCK_FLAG_RECORD_COUNT;
    if (f.recordSize != 0)
        flags |= BLOCK_FLAG_RECORD_SIZE;
    if (f.valueType != VALUE_OTHER)
    {
        flags |= BLOCK_FLAG_VALUE_TYPE;
        SetHeaderU32(header, BH_VALUE_TYPE, static_cast<uint32_t>(f.valueType));
    }
    SetHeaderU32(header, BH_FLAGS, flags);
}

// Must come after MakeBlockHeader, because it takes the unpacked length from the stored-length
// field before overwriting it. With 5,000,000 bytes packed into 1,200,000, the field goes from
// 5,000,000 to 1,200,000 and the unpacked length becomes 5,000,000.
void SetPackedLength(uint8_t* header, uint64_t storedLength)
{
    const uint32_t dataLength = GetHeaderU32(header, BH_STORED_LENGTH);
    SetHeaderU32(header, BH_STORED_LENGTH, static_cast<uint32_t>(storedLength));
    SetHeaderU32(header, BH_UNPACKED_LENGTH, dataLength);
    SetHeaderU32(header, BH_FLAGS, GetHeaderU32(header, BH_FLAGS) | BLOCK_FLAG_PACKED);
    header[BH_PACK_METHOD] = 1;
}

// Either member can be null after construction, so Begin tests both before using them.
struct VBlockWriter::VPacker
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    std::unique_ptr<uint8_t[]> out{new (std::nothrow) uint8_t[ZSTD_compressBound(WRITE_PIECE)]};
    ~VPacker() { ZSTD_freeCCtx(context); }
};

VBlockWriter::VBlockWriter(VBaseDataFile& file) : file(file) {}

VBlockWriter::~VBlockWriter()
{
    Release();
}

// Can be called in any state and any number of times. The file is told to abandon the block only
// while active is set, so code that has already ended the block with the file clears active first.
void VBlockWriter::Release()
{
    if (active)
        file.AbandonBlock();
    active = false;
    packer.reset();
    // The mapping's length is not kept separately: fields must still be those the region was
    // mapped with.
    if (region)
        munmap(region, fields.dataLength);
    region = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(pending);
}

// Leaves the writer inactive, so later Write and Finish calls fail too and replace the status with
// that of invalid arguments. The first failure's status is the telling one.
bool VBlockWriter::Fail(VStatusCode code)
{
    Release();
    status = StatusText(code);
    return false;
}

bool VBlockWriter::Begin(const VBlockHeaderFields& newFields, bool newPacked)
{
    // Has to precede the assignment of fields, since an older region is unmapped by its old
    // length.
    Release();
    fields = newFields;
    packed = newPacked;
    received = storedLength = packedUpTo = dropped = 0;
    checksum = 0;
    if (!file.IsOpen())
        return Fail(STATUS_FILE_NOT_OPEN);
    // Finish counts on at least one byte: with none, Pack's loop would not run and the zstd frame
    // would never be ended.
    if (fields.dataLength == 0 || fields.dataLength >= O5F_MAX_FILE_SIZE)
        return Fail(STATUS_INVALID_ARGUMENTS);
    if (packed)
    {
        // Address space for the whole data; pages are taken only as the
        // data come, and given back once the packing is past them.
        void* p = mmap(nullptr, fields.dataLength, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return Fail(STATUS_ALLOCATION_FAILED);
        region = static_cast<uint8_t*>(p);
        packer = std::make_unique<VPacker>();
        if (!packer->context || !packer->out)
            return Fail(STATUS_ALLOCATION_FAILED);
        // The full length is given here and again as the pledged size, so the parameters suit the
        // whole data and the frame records the length that VDataBlock::ReadHeader later asks for.
        const ZSTD_parameters params = ZSTD_getParams(PACK_LEVEL, fields.dataLength, 0);
        window = uint64_t(1) << params.cParams.windowLog;
        if (ZSTD_isError(ZSTD_compressBegin_advanced(packer->context, nullptr, 0, params,
                                                     fields.dataLength)))
            return Fail(STATUS_BLOCK_WRITE_FAILED);
    }
    else
        pending.reserve(static_cast<size_t>(std::min(fields.dataLength, WRITE_PIECE)));
    try
    {
        // Comes last, so that the failures above have nothing to undo in the file.
        file.BeginBlock();
    }
    catch (const std::exception&)
    {
        return Fail(STATUS_BLOCK_WRITE_FAILED);
    }
    active = true;
    status = StatusText(STATUS_OK);
    return true;
}

bool VBlockWriter::FlushPlain()
{
    try
    {
        file.AddBlockData(pending.data(), pending.size());
    }
    catch (const VException& e)
    {
        VLogMessage(1) << e.GetFullText();
        // Keeps Release from calling AbandonBlock after the file has thrown.
        active = false;
        return Fail(STATUS_BLOCK_WRITE_FAILED);
    }
    storedLength += pending.size();
    pending.clear();
    return true;
}

// Unless last is set, upTo must lie a whole number of pieces past packedUpTo, because each round
// takes a full piece. With last set the loop runs once and closes the frame.
bool VBlockWriter::Pack(uint64_t upTo, bool last)
{
    while (packedUpTo < upTo)
    {
        // The last piece is at most a piece long too (Write leaves no more).
        const uint64_t n = last ? upTo - packedUpTo : WRITE_PIECE;
        uint8_t* out = packer->out.get();
        const size_t capacity = ZSTD_compressBound(WRITE_PIECE);
        const size_t made =
            last ? ZSTD_compressEnd(packer->context, out, capacity, region + packedUpTo, n)
                 : ZSTD_compressContinue(packer->context, out, capacity, region + packedUpTo, n);
        if (ZSTD_isError(made))
        {
            VLogMessage(1) << L"Ошибка упаковки: " << ZSTD_getErrorName(made);
            return Fail(STATUS_BLOCK_WRITE_FAILED);
        }
        try
        {
            file.AddBlockData(out, made);
        }
        catch (const VException& e)
        {
            VLogMessage(1) << e.GetFullText();
            active = false;
            return Fail(STATUS_BLOCK_WRITE_FAILED);
        }
        storedLength += made;
        packedUpTo += n;
        // What lies more than the packing's window (and a piece to spare)
        // behind is never looked at again.
        const uint64_t page = 4096;
        if (packedUpTo > window + WRITE_PIECE)
        {
            // With a 2 MiB window and 5 MiB packed, the first 2 MiB are given back. Rounding down
            // to a page keeps the start of the next madvise call aligned. The addresses stay
            // mapped until Release, so the pieces remain contiguous.
            const uint64_t upToDrop = (packedUpTo - window - WRITE_PIECE) / page * page;
            if (upToDrop > dropped)
            {
                madvise(region + dropped, upToDrop - dropped, MADV_DONTNEED);
                dropped = upToDrop;
            }
        }
    }
    return true;
}

bool VBlockWriter::Write(const void* bytes, uint64_t length)
{
    if (!active)
        return Fail(STATUS_INVALID_ARGUMENTS);
    // Compared with what is still to come, not as a sum, so a huge length cannot overflow;
    // received never exceeds dataLength. Too many bytes cost the whole block, not just this call.
    if (length > fields.dataLength - received || (!bytes && length != 0))
        return Fail(STATUS_INVALID_ARGUMENTS);
    checksum = ContinueBlockChecksum(checksum, bytes, length);
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (packed)
    {
        std::memcpy(region + received, p, length);
        received += length;
        // The last byte stays for the end, which marks the last zstd block.
        if (received - packedUpTo > WRITE_PIECE)
            return Pack(packedUpTo + (received - packedUpTo - 1) / WRITE_PIECE * WRITE_PIECE, false);
        return true;
    }
    received += length;
    while (length > 0)
    {
        // With 1,000,000 bytes pending and 100,000 coming, 48,576 complete the piece, which is
        // flushed, and 51,424 start the next one.
        const uint64_t n = std::min<uint64_t>(length, WRITE_PIECE - pending.size());
        pending.insert(pending.end(), p, p + n);
        p += n;
        length -= n;
        if (pending.size() == WRITE_PIECE && !FlushPlain())
            return false;
    }
    return true;
}

bool VBlockWriter::Finish()
{
    if (!active || received != fields.dataLength)
        return Fail(STATUS_INVALID_ARGUMENTS);
    if (packed ? !Pack(received, true) : (!pending.empty() && !FlushPlain()))
        return false;
    // Built only now, because the checksum and the packed length are not known before the last
    // byte is through.
    uint8_t header[BLOCK_HEADER_SIZE];
    MakeBlockHeader(header, fields, checksum);
    if (packed)
        SetPackedLength(header, storedLength);
    try
    {
        // Cleared before the call, so that Release does not abandon the block whether FinishBlock
        // succeeds or throws.
        active = false;
        file.FinishBlock(header);
    }
    catch (const VException& e)
    {
        VLogMessage(1) << e.GetFullText();
        return Fail(STATUS_BLOCK_WRITE_FAILED);
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << e.what();
        return Fail(STATUS_BLOCK_WRITE_FAILED);
    }
    Release();
    status = StatusText(STATUS_OK);
    return true;
}
