// Result handlers and field access.
//
// VIBDatabase::ExecuteQuery gives the handler the described columns once
// (OnDescribe) and every fetched row (OnFetch). VIBDataHandlerParameter copies
// every row so that the caller reads the result afterwards, by row and
// column index or by column name, through the field functions below.
//
// Text columns arrive in CP1251 (the connection's character set); the field
// functions turn them into wide text. Text BLOB columns are read whole during
// the fetch and become text fields.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <ctime>
#include <locale>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class VIBDatabase;
struct VIBTransaction;

class VIBDataHandler
{
public:
    virtual ~VIBDataHandler() = default;
    // Before the first call: the connection and the transaction of the query.
    virtual void SetContext(VIBDatabase* /*connection*/, VIBTransaction* /*transaction*/) {}
    virtual void OnDescribe(XSQLDA* area) = 0;
    virtual void OnFetch(XSQLDA* area, isc_db_handle* attachment, VIBTransaction& transaction) = 0;
};

// Field, relation, owner and alias names of a column (UTF-8 from CP1251).
struct VIBColumnNames
{
    std::string field, relation, owner, alias;
};

// What every field of one result column shares.
struct VIBColumn
{
    short type = 0; // with the nullable bit; SQL_TEXT for a text BLOB column
    short scale = 0;
    short subtype = 0;
    bool textBlob = false; // read whole during the fetch, kept as text
    VIBColumnNames names;
    std::wstring lowerAlias; // for the lookup by name
};

// One column value of one row, as the handler keeps it: its description is
// the column's, values of up to 8 bytes sit in the field itself, longer
// ones in the handler's byte blocks. A field lives in its handler and is
// valid until the handler is destroyed or runs its next query; it cannot be
// copied out of it.
class VIBField
{
public:
    VIBField() = default;
    VIBField(const VIBField&) = delete;
    VIBField& operator=(const VIBField&) = delete;

    short Type() const { return column ? column->type : short(0); }
    short Scale() const { return column ? column->scale : short(0); }
    short SubType() const { return column ? column->subtype : short(0); }
    // Bytes of data: the column's declared length, or a text BLOB's length.
    uint32_t Length() const { return length; }
    short Indicator() const { return indicator; }
    // The raw bytes (CP1251 for texts); empty when the value had no buffer.
    std::string_view Data() const
    {
        if (!hasData)
            return {};
        const size_t size = StoredSize();
        return {size <= sizeof(bytes.local) ? bytes.local : bytes.external, size};
    }
    const VIBColumnNames* Names() const { return column ? &column->names : nullptr; }

private:
    friend class VIBDataHandlerParameter;

    size_t StoredSize() const { return size_t(length) + ((Type() & ~1) == SQL_VARYING ? 2 : 0); }

    const VIBColumn* column = nullptr;
    union
    {
        const char* external;
        char local[8];
    } bytes{};
    uint32_t length = 0;
    short indicator = 0;
    bool hasData = false;
};

// Memory of one block of a stored result: from the heap when small; a
// block of whole huge pages (2 MB) is mapped on its own and the kernel is
// asked to back it with huge pages, so that a large result costs a few
// page faults instead of one per 4 KB.
class VIBBlockMemory
{
public:
    static constexpr size_t HUGE_PAGE = size_t(2) << 20;

    // At least `size` bytes, not initialised; std::bad_alloc when none.
    explicit VIBBlockMemory(size_t size);
    VIBBlockMemory(VIBBlockMemory&& other) noexcept;
    VIBBlockMemory& operator=(VIBBlockMemory&& other) noexcept;
    ~VIBBlockMemory();

    char* Get() const { return base; }
    size_t Size() const { return size; }

private:
    void Free() noexcept;

    char* base = nullptr;
    size_t size = 0;
    bool mapped = false;
};

class VIBDataHandlerParameter : public VIBDataHandler
{
public:
    VIBDataHandlerParameter() = default;
    // A copy holds its own rows; fields of the original stay with it.
    VIBDataHandlerParameter(const VIBDataHandlerParameter& other);
    VIBDataHandlerParameter& operator=(const VIBDataHandlerParameter& other);
    // Moving keeps the fields where they are.
    VIBDataHandlerParameter(VIBDataHandlerParameter&& other) noexcept;
    VIBDataHandlerParameter& operator=(VIBDataHandlerParameter&& other) noexcept;

    void SetContext(VIBDatabase* connection, VIBTransaction* transaction) override;
    void OnDescribe(XSQLDA* area) override;
    void OnFetch(XSQLDA* area, isc_db_handle* attachment, VIBTransaction& transaction) override;

    size_t GetRowCount() const { return rowCount; }
    size_t GetColumnCount() const { return columnCount; }
    // std::out_of_range past the end.
    const VIBField& GetField(size_t row, size_t column) const;
    // The first field whose alias equals the name ignoring case;
    // VSimpleException "Не удалось получить значение поля." when none.
    const VIBField& GetField(size_t row, const std::wstring& name) const;
    bool HasField(const std::wstring& name) const;

private:
    // Rows are kept in blocks of fields, row after row, that grow from a
    // few rows to huge pages, so that a large result costs few allocations,
    // few page faults and no copying as it grows, and a one-row result stays
    // small.
    // Room for one field; fields need no destruction.
    struct VFieldStorage
    {
        alignas(VIBField) unsigned char bytes[sizeof(VIBField)];
    };
    static_assert(std::is_trivially_destructible_v<VIBField>);
    struct VFieldBlock
    {
        size_t firstRow;
        size_t rows;
        VIBBlockMemory memory;
        VFieldStorage* Fields() const { return reinterpret_cast<VFieldStorage*>(memory.Get()); }
    };

    void Clear();
    VIBField* AddRow();
    const VIBField* Row(size_t row) const;
    void Store(VIBField& field, const char* data, size_t size);

    VIBDatabase* connection = nullptr;
    VIBTransaction* transaction = nullptr;
    size_t columnCount = 0;
    size_t rowCount = 0;
    std::vector<VIBColumn> columns;
    std::set<std::wstring> columnNames;
    std::vector<VFieldBlock> blocks;
    // Values longer than a field holds, packed one after another.
    std::vector<VIBBlockMemory> byteBlocks;
    char* bytesFree = nullptr;
    size_t bytesLeft = 0;
    size_t nextByteBlock = 4096;
};

bool IsFieldNull(const VIBField& field);
uint16_t GetFieldType(const VIBField& field);
std::wstring GetFieldName(const VIBField& field);
double GetFieldDouble(const VIBField& field);
int64_t GetFieldInt(const VIBField& field);
std::wstring GetFieldWString(const VIBField& field, const std::locale& locale = std::locale());
std::tm GetFieldTm(const VIBField& field);

// Real formatting: fixed, six decimals, then trailing zeros and a trailing
// decimal point removed (12.5, 3, 0 for 1e-7, 100).
std::wstring FormatReal(long double value, const std::locale& locale);
