/*
 * Converts the operation history and single texts of a measurement file between memory and the
 * file's blocks. A history block is a run of records without gaps or an end mark, so reading
 * passes one offset from record to record and stops by the count in the block header. The record's
 * reader and writer have to keep the same byte layout, with numbers stored low byte first. Texts
 * are written as UTF-8, while reading also accepts the older code page.
 */
#include "calclib/dataset/history.h"

#include "baselib/text.h"
#include "o5flib/data_block.h"

#include <cstring>
#include <stdexcept>

namespace
{
constexpr uint64_t HISTORY_TIME_SIZE = 16;

// Low byte first on any machine: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Does no bounds check; the caller must have made sure that 4 bytes are there.
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Eight 16-bit fields make up the 16 bytes of HISTORY_TIME_SIZE. The day of the week stands before
// the day of the month, and GetTime relies on the same order.
void PutTime(std::vector<uint8_t>& out, const VDateTime& t)
{
    for (uint16_t f :
         {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.millisecond})
    {
        out.push_back(uint8_t(f));
        out.push_back(uint8_t(f >> 8));
    }
}

VDateTime GetTime(const uint8_t* p)
{
    uint16_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
    VDateTime t;
    t.year = f[0];
    t.month = f[1];
    t.dayOfWeek = f[2];
    t.day = f[3];
    t.hour = f[4];
    t.minute = f[5];
    t.second = f[6];
    t.millisecond = f[7];
    return t;
}

// Stored texts may be UTF-8 or code page 1251; a byte the code page leaves
// undefined must not lose the record.
std::wstring DecodeStored(const std::string& bytes)
{
    try
    {
        return DecodeText(bytes);
    }
    catch (const std::exception&)
    {
        return Utf8ToWide(bytes);
    }
}
} // namespace

// The layout is time (16 bytes), code (4), text length (4), text, data length (4), data; a 5-byte
// text with no data takes 33 bytes. The members and the offset are assigned only after the last
// length check, so a false result leaves both untouched.
bool VOperationRecord::Read(const uint8_t* bytes, uint64_t length, uint64_t& offset)
{
    uint64_t at = offset;
    // Comparing n with the remaining length, rather than at + n with the whole, cannot overflow;
    // the first test keeps the subtraction from wrapping below zero.
    auto has = [&](uint64_t n) { return at <= length && n <= length - at; };
    if (!has(HISTORY_TIME_SIZE + 8))
        return false;
    const VDateTime newTime = GetTime(bytes + at);
    const int32_t newCode = int32_t(GetU32(bytes + at + HISTORY_TIME_SIZE));
    const uint64_t n = GetU32(bytes + at + HISTORY_TIME_SIZE + 4);
    at += HISTORY_TIME_SIZE + 8;
    if (!has(n))
        return false;
    std::string raw(reinterpret_cast<const char*>(bytes + at), n);
    at += n;
    if (!has(4))
        return false;
    const uint64_t m = GetU32(bytes + at);
    at += 4;
    if (!has(m))
        return false;
    // The stored text is taken up to its first zero byte.
    raw.resize(std::strlen(raw.c_str()));
    time = newTime;
    code = newCode;
    text = DecodeStored(raw);
    data.assign(bytes + at, bytes + at + m);
    offset = at + m;
    return true;
}

void VOperationRecord::Write(std::vector<uint8_t>& out) const
{
    PutTime(out, time);
    PutU32(out, uint32_t(code));
    const std::string utf8 = ToUtf8(text);
    // The length counts UTF-8 bytes, not characters, and no zero byte follows the text.
    PutU32(out, uint32_t(utf8.size()));
    out.insert(out.end(), utf8.begin(), utf8.end());
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

VOperationRecord& VHistory::GetItem(uint64_t index)
{
    if (index >= records.size())
        throw std::out_of_range("invalid vector subscript");
    return records[index];
}

const VOperationRecord& VHistory::GetItem(uint64_t index) const
{
    if (index >= records.size())
        throw std::out_of_range("invalid vector subscript");
    return records[index];
}

void VHistory::Add(int32_t code, const std::wstring& text)
{
    VOperationRecord record;
    record.time.SetCurrentTime();
    record.code = code;
    record.text = text;
    records.push_back(std::move(record));
}

bool VHistory::Load(VBaseDataFile& file)
{
    // Records are appended below, so a second pass over the block would duplicate them.
    if (loaded)
        return true;
    if (!file.IsOpen())
        return false;
    const int64_t index = file.FindBlock(BLOCK_TYPE_HISTORY);
    if (index < 0)
        return false;
    const VBlockEntry* entry = nullptr;
    try
    {
        entry = file.LoadBlock(uint64_t(index));
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (entry == nullptr || entry->header == nullptr || entry->data == nullptr)
        return false;
    const uint64_t length = GetHeaderU32(entry->header, BH_STORED_LENGTH);
    const uint64_t count = GetHeaderU32(entry->header, BH_RECORD_COUNT);
    // The bytes are copied because the block is unloaded before the records are parsed.
    const std::vector<uint8_t> bytes(entry->data, entry->data + length);
    file.UnloadBlock(uint64_t(index));

    bool whole = true;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        VOperationRecord record;
        if (!record.Read(bytes.data(), bytes.size(), offset))
        {
            // A record that is cut off ends the reading but keeps those before it: if the third of
            // three is damaged, two remain and the status reports an unexpected end.
            whole = false;
            break;
        }
        records.push_back(std::move(record));
    }
    loaded = true;
    SetStatus(whole ? STATUS_OK : STATUS_UNEXPECTED_END);
    return whole;
}

// An empty history writes no block and returns false, the same result as a failed write.
bool VHistory::Save(VBaseDataFile& file)
{
    if (records.empty())
        return false;
    std::vector<uint8_t> bytes;
    for (const VOperationRecord& r : records)
        r.Write(bytes);
    VDataBlock block;
    if (!block.Allocate(BLOCK_TYPE_HISTORY, VALUE_OTHER, bytes.size(), records.size(), 0, 1, false,
                        false))
        return false;
    std::memcpy(block.GetWritableData(), bytes.data(), bytes.size());
    return block.Save(file);
}

void VTextData::Clear()
{
    text.clear();
    status = StatusText(STATUS_NOT_LOADED);
}

// A text that is not empty counts as loaded, whatever type is asked for, so call Clear before
// reading another block into the same object.
bool VTextData::Load(VBaseDataFile& file, int32_t type)
{
    if (!text.empty())
        return true;
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false))
    {
        status = block.GetStatus();
        return false;
    }
    const char* p = reinterpret_cast<const char*>(block.GetData());
    const uint64_t length = block.GetDataLength();
    uint64_t n = 0;
    // The length bounds the search, since the stored text may lack its zero byte.
    while (n < length && p[n] != 0)
        ++n;
    // The text has to be decoded before the unload, as p points into the block's data.
    text = DecodeStored(std::string(p, n));
    block.Unload(file, type);
    status.clear();
    return true;
}

bool VTextData::Save(VBaseDataFile& file, int32_t type)
{
    const std::string utf8 = ToUtf8(text);
    // One byte more for the terminating zero: "abc" takes 4 bytes, and an empty text still makes a
    // block of 1.
    const uint64_t length = utf8.size() + 1;
    VDataBlock block;
    if (!block.Allocate(type, VALUE_CHAR, length, length, 1, 1, false, false))
    {
        status = StatusText(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    uint8_t* data = block.GetWritableData();
    std::memset(data, 0, length);
    std::memcpy(data, utf8.data(), utf8.size());
    if (!block.Save(file))
    {
        status = StatusText(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    status.clear();
    return true;
}
