// The operation history of a measurement file, and its free-text blocks.
//
// VHistory: every operation that changes a data set appends a record (local
// time, operation code, text, optional attached data). Stored as block 132,
// value type 10, record size 0, one record after another, little-endian:
// sixteen bytes of time (eight 16-bit fields), the code (signed 32 bits),
// the UTF-8 text preceded by its byte length (unsigned 32 bits), the data
// length (unsigned 32 bits) and the data. The block is written unpacked and
// read without testing its checksum; texts that are not UTF-8 are read as
// code page 1251.
//
// VTextData: one text in a block of value type 6 and record size 1, the
// UTF-8 bytes followed by one zero byte. Loaded means: the text is not empty.
#pragma once

#include "baselib/date_time.h"
#include "calclib/dataset/template_parameter.h"
#include "o5flib/base_data_file.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t BLOCK_TYPE_HISTORY = 132;

struct VOperationRecord
{
    VDateTime time;
    int32_t code = 0;
    std::wstring text;
    std::vector<uint8_t> data;

    // One record from the bytes at the offset, which advances past it; false,
    // with the offset unchanged, when the record does not lie whole inside
    // the bytes.
    bool Read(const uint8_t* bytes, uint64_t length, uint64_t& offset);
    void Write(std::vector<uint8_t>& out) const;
    void SetData(const uint8_t* bytes, uint64_t length) { data.assign(bytes, bytes + length); }
};

class VHistory : public VParameterProto<VOperationRecord>
{
public:
    uint64_t GetCount() const override { return records.size(); }
    VOperationRecord& GetItem(uint64_t index) override;
    const VOperationRecord& GetItem(uint64_t index) const override;

    // A record with the current local time and no data.
    void Add(const std::wstring& text) { Add(0, text); }
    void Add(int32_t code, const std::wstring& text);

    // False, status unchanged, when the file has no history block or it
    // cannot be mapped. A block cut inside a record keeps the records before
    // the cut and answers false with "Неожиданный конец блока"; the history
    // then counts as loaded, so a second load does not add them again.
    bool Load(VBaseDataFile& file);
    // False, nothing written, for an empty history; the status is not changed.
    bool Save(VBaseDataFile& file);
    // No records, not loaded, "Загрузка не производилась".
    void Clear()
    {
        records.clear();
        loaded = false;
        SetStatus(STATUS_NOT_LOADED);
    }

private:
    std::vector<VOperationRecord> records;
};

class VTextData
{
public:
    const std::wstring& GetText() const { return text; }
    void SetText(const std::wstring& value) { text = value; }
    bool IsLoaded() const { return !text.empty(); }
    const std::wstring& GetStatus() const { return status; }
    void Clear();

    // Loaded already: true without reading. The text ends at the first zero
    // byte or at the end of the block.
    bool Load(VBaseDataFile& file, int32_t type);
    bool Save(VBaseDataFile& file, int32_t type);

private:
    std::wstring text;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
};
