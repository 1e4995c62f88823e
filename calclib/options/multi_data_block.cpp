// The block form of a key tree.
#include "calclib/options/multi_data.h"

#include "calclib/aprinfo/tagged_speeds.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/platform/temp_spool.h"
#include "baselib/text.h"
#include "o5flib/block_writer.h"
#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// The bytes of a block put aside while its parts are made once, to be read
// back once its length is known: packing a block takes its length before
// the first byte. They go into a file without a name in the folder of the
// measurement file, which the system removes with the last descriptor,
// whatever becomes of the process; memory holds one piece.
class VSpool
{
public:
    // Below malloc's threshold for pieces of their own: freeing a larger
    // one would raise that threshold, and later large blocks would stay in
    // the heap.
    static constexpr size_t PIECE = 64u << 10;

    explicit VSpool(const std::wstring& besideFile)
        : file(std::make_unique<platform::VTempSpool>(FolderOf(besideFile)))
    {
        if (!file->IsOpen())
        {
            VLogMessage(2) << L"Не удалось создать временный файл рядом с " << besideFile << L": "
                           << ToWide(std::strerror(errno));
            file.reset();
        }
        else
            buffer.reserve(PIECE);
    }
    VSpool(const VSpool&) = delete;
    VSpool& operator=(const VSpool&) = delete;

    bool IsOpen() const { return file != nullptr; }
    void Close()
    {
        file.reset();
        std::vector<uint8_t>().swap(buffer);
    }
    // False, with the spool closed, when the file refuses the bytes.
    bool Write(const uint8_t* bytes, uint64_t length)
    {
        while (length > 0)
        {
            const uint64_t n = std::min<uint64_t>(length, PIECE - buffer.size());
            buffer.insert(buffer.end(), bytes, bytes + n);
            bytes += n;
            length -= n;
            if (buffer.size() == PIECE && !Flush())
                return false;
        }
        return true;
    }
    // Hands what is still in memory to the file; false, with the spool
    // closed, when the file refuses it.
    bool Flush()
    {
        if (!file->Append(buffer.data(), buffer.size()))
        {
            VLogMessage(2) << L"Не удалось записать временный файл: "
                           << ToWide(std::strerror(errno));
            Close();
            return false;
        }
        buffer.clear();
        return true;
    }
    // Hands the length bytes put aside (after Flush) to the writer a piece
    // at a time.
    bool CopyTo(VBlockWriter& writer, uint64_t length)
    {
        buffer.resize(PIECE);
        for (uint64_t at = 0; at < length;)
        {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(length - at, PIECE));
            if (!file->ReadAt(at, buffer.data(), n))
            {
                VLogMessage(1) << L"Не удалось прочитать временный файл: "
                               << (errno != 0 ? ToWide(std::strerror(errno))
                                              : std::wstring(L"конец файла"));
                return false;
            }
            if (!writer.Write(buffer.data(), n))
                return false;
            at += n;
        }
        return true;
    }

private:
    static std::filesystem::path FolderOf(const std::wstring& file)
    {
        std::filesystem::path folder = platform::ToNativePath(file).parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }

    std::unique_ptr<platform::VTempSpool> file;
    std::vector<uint8_t> buffer;
};

// Bytes of the tagged value of an entry.
uint64_t ValueSize(const VMultiData::Value& v)
{
    switch (v.kind)
    {
    case VMultiData::DOUBLE:
    case VMultiData::INTEGER:
    case VMultiData::WAY_COORD:
        return 12;
    case VMultiData::TEXT:
        return GetTaggedStringSize(v.text);
    case VMultiData::SPEEDS:
        return TAGGED_SPEEDS_SIZE;
    case VMultiData::TIME:
        return 20;
    case VMultiData::PICTURE:
        return v.picture.GetStoredSize();
    default:
        return 0;
    }
}

// Starts the block of a tree written in pieces: size bytes of count entries,
// its record count (1 for none) as the aux value, as a whole-tree save
// writes them.
bool BeginTreeBlock(VBlockWriter& writer, int32_t type, uint64_t size, uint64_t count,
                    uint64_t recordCount)
{
    VBlockHeaderFields fields;
    fields.type = type;
    fields.valueType = VALUE_OTHER;
    fields.dataLength = size;
    fields.recordCount = count;
    fields.hasAuxValue = true;
    fields.auxValue = static_cast<int64_t>(recordCount == 0 ? 1 : recordCount);
    fields.time1.SetCurrentTime();
    fields.time2 = fields.time1;
    return writer.Begin(fields, ZIPPED_MULTIDATA::Instance().value);
}

bool WriteValue(const VMultiData::Value& v, VDataBlock& block, uint64_t& offset)
{
    switch (v.kind)
    {
    case VMultiData::DOUBLE:
        return WriteTag(TAG_DOUBLE, block, offset) && block.WriteBytes(&v.number, 8, offset);
    case VMultiData::INTEGER:
        return WriteTag(TAG_INT64, block, offset) && block.WriteBytes(&v.integer, 8, offset);
    case VMultiData::WAY_COORD:
        return WriteTag(TAG_WAY_COORD, block, offset) && block.WriteBytes(&v.coord.km, 4, offset) &&
               block.WriteBytes(&v.coord.m, 4, offset);
    case VMultiData::TEXT:
        return WriteTaggedString(v.text, block, offset);
    case VMultiData::SPEEDS:
        return WriteTaggedSpeeds(v.speeds, block, offset);
    case VMultiData::TIME:
        return WriteTaggedTime(v.time, block, offset);
    case VMultiData::PICTURE:
        return v.picture.Write(block, offset);
    default:
        return false;
    }
}

// Reads the value whose tag starts at the offset; false when a field runs
// past the data.
bool ReadValue(VMultiData::Value& v, const VDataBlock& block, uint64_t& offset)
{
    const uint64_t start = offset;
    uint32_t tag = 0;
    if (!block.ReadBytes(&tag, 4, offset))
        return false;
    switch (tag)
    {
    case TAG_DOUBLE:
        v.kind = VMultiData::DOUBLE;
        return block.ReadBytes(&v.number, 8, offset);
    case TAG_INT64:
        v.kind = VMultiData::INTEGER;
        return block.ReadBytes(&v.integer, 8, offset);
    case TAG_WAY_COORD:
        v.kind = VMultiData::WAY_COORD;
        return block.ReadBytes(&v.coord.km, 4, offset) && block.ReadBytes(&v.coord.m, 4, offset);
    case TAG_STRING_UTF8:
    case TAG_STRING_UTF16:
        v.kind = VMultiData::TEXT;
        offset = start;
        return ReadTaggedString(v.text, block, offset);
    case TAG_SPEEDS:
        v.kind = VMultiData::SPEEDS;
        offset = start;
        return ReadTaggedSpeeds(v.speeds, block, offset);
    case TAG_TIME:
        v.kind = VMultiData::TIME;
        offset = start;
        return ReadTaggedTime(v.time, block, offset);
    case TAG_PICTURE:
        v.kind = VMultiData::PICTURE;
        offset = start;
        return v.picture.Read(block, offset);
    default:
        // Unknown: an entry of kind 0, and the next entry right after the tag.
        v.kind = VMultiData::UNDEFINED;
        return true;
    }
}
} // namespace

bool VMultiData::Save(VDataBlock& block, int32_t type, int32_t channel) const
{
    uint64_t size = 0;
    uint64_t count = 0;
    for (const auto& [key, value] : entries)
    {
        if (value.kind == UNDEFINED)
            continue;
        size += GetTaggedStringSize(key) + ValueSize(value);
        ++count;
    }
    const bool packed = ZIPPED_MULTIDATA::Instance().value;
    if (!block.Allocate(type, VALUE_OTHER, size, count, 0, channel, true, packed))
        return false;
    uint64_t offset = 0;
    for (const auto& [key, value] : entries)
    {
        if (value.kind == UNDEFINED)
            continue;
        if (!WriteTaggedString(key, block, offset) || !WriteValue(value, block, offset))
        {
            // The sizes above and the writers disagree: never store such a block.
            block.Clear();
            block.SetStatus(STATUS_BLOCK_CREATE_FAILED);
            return false;
        }
    }
    const uint64_t recordCount = GetRecordCount();
    block.SetAuxValue(static_cast<int64_t>(recordCount == 0 ? 1 : recordCount));
    return true;
}

bool VMultiData::Load(const VDataBlock& block)
{
    Clear();
    uint64_t offset = 0;
    for (uint64_t i = 0; i < block.GetRecordCount(); ++i)
    {
        std::wstring key;
        if (!ReadTaggedString(key, block, offset))
            return false;
        // A block lists its keys in order: each goes on at the end after a
        // single comparison (any other is looked for from the root).
        const size_t before = entries.size();
        const auto it = entries.try_emplace(entries.end(), std::move(key));
        if (entries.size() != before)
        {
            if (!ReadValue(it->second, block, offset))
            {
                entries.erase(it);
                return false;
            }
        }
        else
        {
            // A repeated key: its value is read past and dropped.
            Value dropped;
            if (!ReadValue(dropped, block, offset))
                return false;
        }
    }
    return true;
}

bool VMultiData::SaveToFile(VBaseDataFile& file, int32_t type) const
{
    VDataBlock block;
    return Save(block, type, 0) && block.Save(file);
}

std::vector<uint64_t> VMultiData::RecordsInKeyOrder(uint64_t count)
{
    // "i." orders as i's decimal digits: "1." comes before "10." since "."
    // comes before every digit. The walk goes down a digit while it can,
    // else on to the next number, up as many digits as that needs.
    std::vector<uint64_t> order;
    order.reserve(count);
    if (count == 0)
        return order;
    order.push_back(0);
    uint64_t i = 1;
    while (i < count)
    {
        order.push_back(i);
        if (i <= (count - 1) / 10)
        {
            i *= 10;
            continue;
        }
        while (i % 10 == 9 || i + 1 >= count)
        {
            i /= 10;
            if (i == 0)
                return order;
        }
        ++i;
    }
    return order;
}

bool VMultiData::SaveInPartsToFile(VBaseDataFile& file, int32_t type, const VMultiData& outside,
                                   uint64_t parts,
                                   const std::function<std::wstring(uint64_t)>& partPrefix,
                                   const std::function<void(uint64_t, VMultiData&)>& makePart)
{
    const VUtf16Less less;
    VMultiData part;
    // Walks the entries in key order into put: the entries outside the parts
    // up to a part's prefix go before it. False for parts out of order, a
    // key outside its part, or put refusing bytes.
    auto walk = [&](const VByteSink& put, uint64_t& size, uint64_t& count)
    {
        std::wstring previous;
        auto next = outside.entries.begin();
        for (uint64_t k = 0; k < parts; ++k)
        {
            std::wstring prefix = partPrefix(k);
            if (k > 0 && !less(previous, prefix))
            {
                VLogMessage(1) << L"Части набора параметров не по порядку: " << previous << L", "
                               << prefix;
                return false;
            }
            Map before;
            while (next != outside.entries.end() && !less(prefix, next->first))
            {
                before.insert(*next);
                ++next;
            }
            part.Clear();
            makePart(k, part);
            for (const auto& entry : part.entries)
                if (entry.first.compare(0, prefix.size(), prefix) != 0)
                {
                    VLogMessage(1) << L"Ключ " << entry.first << L" вне своей части " << prefix;
                    return false;
                }
            if (!WriteEntries(before, type, &put, size, count) ||
                !WriteEntries(part.entries, type, &put, size, count))
                return false;
            previous = std::move(prefix);
        }
        const Map after(next, outside.entries.end());
        return WriteEntries(after, type, &put, size, count);
    };

    // The parts are made once, their bytes put aside; only when nothing can
    // be put aside are they made twice, once to measure the block and once
    // to write it.
    VSpool spool(file.GetFileName());
    uint64_t size = 0;
    uint64_t count = 0;
    const VByteSink aside = [&spool](const uint8_t* bytes, uint64_t length)
    {
        // A spool that fails is given up; the walk goes on measuring.
        if (spool.IsOpen())
            spool.Write(bytes, length);
        return true;
    };
    if (!walk(aside, size, count) || count == 0)
        return false;
    // The last bytes reach the file before the block starts: a spool that
    // fails now still leaves the way of making the parts twice.
    if (spool.IsOpen())
        spool.Flush();

    VBlockWriter writer(file);
    if (!BeginTreeBlock(writer, type, size, count, outside.GetRecordCount()))
        return false;
    if (spool.IsOpen())
        return spool.CopyTo(writer, size) && writer.Finish();
    uint64_t written = 0;
    uint64_t entries = 0;
    const VByteSink toWriter = [&writer](const uint8_t* bytes, uint64_t length)
    { return writer.Write(bytes, length); };
    return walk(toWriter, written, entries) && writer.Finish();
}

bool VMultiData::WriteEntries(const Map& entries, int32_t type, const VByteSink* sink,
                              uint64_t& size, uint64_t& count)
{
    uint64_t length = 0;
    for (const auto& [key, value] : entries)
        if (value.kind != UNDEFINED)
        {
            length += GetTaggedStringSize(key) + ValueSize(value);
            ++count;
        }
    size += length;
    if (!sink || length == 0)
        return true;
    VDataBlock buffer;
    if (!buffer.Allocate(type, VALUE_OTHER, length, 0, 0, 0, false, false))
        return false;
    uint64_t offset = 0;
    for (const auto& [key, value] : entries)
        if (value.kind != UNDEFINED &&
            (!WriteTaggedString(key, buffer, offset) || !WriteValue(value, buffer, offset)))
            return false;
    return offset == length && (*sink)(buffer.GetData(), length);
}

bool VMultiData::SaveInWindowsToFile(VBaseDataFile& file, int32_t type,
                                     const std::function<void(VMultiData&)>& fill,
                                     uint64_t windowEntries)
{
    // The windows: each the windowEntries smallest keys above the last one
    // of the window before.
    VMultiData part;
    part.window.on = true;
    part.window.cap = std::max<uint64_t>(windowEntries, 1);
    bool severalWindows = false;
    // Every window but the last is put aside once it is made, so that each
    // is made once; only when nothing can be put aside are they made again
    // to write them. A tree of one window is written from memory.
    std::optional<VSpool> spool;
    const VByteSink aside = [&spool](const uint8_t* bytes, uint64_t length)
    {
        // A spool that fails is given up; the windows are then made twice.
        if (spool->IsOpen())
            spool->Write(bytes, length);
        return true;
    };
    uint64_t asideSize = 0;
    uint64_t lastSize = 0;
    uint64_t count = 0;
    uint64_t recordCount = 0;
    for (;;)
    {
        part.Clear();
        fill(part);
        if (part.entries.empty())
            break;
        if (part.Contains(MULTIDATA_REC_COUNT))
            recordCount = part.GetRecordCount();
        if (part.entries.size() < part.window.cap)
        {
            WriteEntries(part.entries, type, nullptr, lastSize, count);
            break;
        }
        if (!spool)
            spool.emplace(file.GetFileName());
        // A window whose bytes could not be laid out is counted but not put
        // aside: the windows are then made twice.
        if (!WriteEntries(part.entries, type, &aside, asideSize, count))
            spool->Close();
        severalWindows = true;
        part.window.hasFloor = true;
        part.window.floor = std::prev(part.entries.end())->first;
    }
    if (count == 0)
        return false;
    // The last bytes reach the file before the block starts: a spool that
    // fails now still leaves the way of making the windows twice.
    if (spool && spool->IsOpen())
        spool->Flush();

    VBlockWriter writer(file);
    if (!BeginTreeBlock(writer, type, asideSize + lastSize, count, recordCount))
        return false;
    const VByteSink toWriter = [&writer](const uint8_t* bytes, uint64_t length)
    { return writer.Write(bytes, length); };
    uint64_t written = 0;
    uint64_t entries = 0;
    if (!severalWindows)
        return WriteEntries(part.entries, type, &toWriter, written, entries) && writer.Finish();
    // The last window (empty when the one before was exactly full) is still
    // in memory.
    if (spool->IsOpen())
        return spool->CopyTo(writer, asideSize) &&
               WriteEntries(part.entries, type, &toWriter, written, entries) && writer.Finish();
    // Nothing was put aside: the windows are made again, into the block.
    return WriteInWindows(fill, windowEntries, toWriter, entries) && writer.Finish();
}

bool VMultiData::WriteInWindows(const std::function<void(VMultiData&)>& fill,
                                uint64_t windowEntries,
                                const std::function<bool(const uint8_t*, uint64_t)>& put,
                                uint64_t& count)
{
    VMultiData part;
    part.window.on = true;
    part.window.cap = std::max<uint64_t>(windowEntries, 1);
    count = 0;
    uint64_t size = 0;
    for (;;)
    {
        part.Clear();
        fill(part);
        if (!WriteEntries(part.entries, -1, &put, size, count))
            return false;
        if (part.entries.size() < part.window.cap)
            return true;
        part.window.hasFloor = true;
        part.window.floor = std::prev(part.entries.end())->first;
    }
}

bool VMultiData::LoadFromFile(VBaseDataFile& file, int32_t type)
{
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false))
        return false;
    return Load(block);
}
