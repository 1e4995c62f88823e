/*
 * Stores the result of a query in memory and converts its fields to numbers, texts and times.
 * OnDescribe must come first, as it sets up the columns; OnFetch then adds one row per call, and
 * the GetField functions find a field for the conversion functions below. Rows lie in growing
 * blocks, and values too long for a field's own buffer go to separate byte blocks. Fields point at
 * their column and at such bytes, so they are valid only as long as the handler keeps its content.
 * The conversions treat the lowest bit of a type as the nullable flag and mask it before choosing
 * a case.
 */
#include "dblib/ib_data_handler.h"

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_error.h"
#include "dblib/ib_log.h"
#include "dblib/ib_text.h"

#include <algorithm>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <iomanip>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <utility>

namespace
{
std::string Name(const char* text, short length)
{
    // The name is cut at 32 bytes, at a zero byte or at the given length, whichever comes first. A
    // negative length gives an empty name.
    size_t n = length < 0 ? 0 : std::min<size_t>(length, 32);
    n = strnlen(text, n);
    return dbtext::WideToUtf8(dbtext::Cp1251ToWide(std::string_view(text, n)));
}

std::wstring Lower(const std::wstring& text)
{
    // The global locale decides the folding. Aliases are folded when the result is described and
    // wanted names at lookup, so a change of that locale in between can make a name unfindable.
    const auto& ct = std::use_facet<std::ctype<wchar_t>>(std::locale());
    std::wstring out = text;
    for (auto& c : out)
        c = ct.tolower(c);
    return out;
}

// Reads a whole text BLOB; read errors are logged and what was read is kept.
std::string ReadTextBlob(isc_db_handle* attachment, VIBTransaction& transaction, ISC_QUAD id)
{
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    std::string text;
    if (isc_open_blob2(status, attachment, &transaction.handle, &blob, &id, 0, nullptr))
    {
        IBLog(1, "Не удалось прочитать текстовый BLOB: " + IBErrorText(status));
        return text;
    }
    char buffer[80];
    for (;;)
    {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof(buffer), buffer);
        // Part of a segment is appended just like a whole one. A segment of 200 bytes arrives as
        // 80, 80 and 40, and the segment borders leave no trace in the text.
        if (rc == 0 || status[1] == isc_segment)
        {
            text.append(buffer, got);
            continue;
        }
        if (status[1] != isc_segstr_eof)
            IBLog(1, "Не удалось прочитать текстовый BLOB: " + IBErrorText(status));
        break;
    }
    isc_close_blob(status, &blob);
    return text;
}

// Copies the value out, because the stored bytes need not be aligned for T. When fewer bytes are
// stored than T needs, the result is zero.
template <class T> T Load(const VIBField& f)
{
    T value{};
    const std::string_view data = f.Data();
    if (data.size() >= sizeof(T))
        std::memcpy(&value, data.data(), sizeof(T));
    return value;
}

[[noreturn]] void Unsupported(const std::wstring& details = std::wstring())
{
    V_THROW_SIMPLE(L"Тип данных не поддерживается.", details);
}

// Cuts the padding of fixed-length columns: "ab" in a column of five characters comes back without
// its three blanks. Leading blanks stay.
std::wstring TextOf(const VIBField& f)
{
    std::string_view bytes = f.Data();
    bytes = bytes.substr(0, std::min<size_t>(f.Length(), bytes.size()));
    // A NULL in a varying column (sent without its NULL flag) comes as zeros.
    while (!bytes.empty() &&
           (bytes.back() == '\0' || std::isspace(static_cast<unsigned char>(bytes.back()))))
        bytes.remove_suffix(1);
    return dbtext::Cp1251ToWide(bytes);
}

std::wstring PutTime(const std::tm& tm, const wchar_t* format, const std::locale& locale)
{
    std::wostringstream out;
    out.imbue(locale);
    const auto& tp = std::use_facet<std::time_put<wchar_t>>(locale);
    std::wstring fmt(format);
    tp.put(std::ostreambuf_iterator<wchar_t>(out), out, L' ', &tm, fmt.data(),
           fmt.data() + fmt.size());
    return out.str();
}
} // namespace

namespace
{
// Blocks of rows: the first holds up to 16 rows, each next one twice as many
// while it stays within 64 KB of the heap; after that every block is one
// huge page (or as many as one row needs).
constexpr size_t FIRST_BLOCK_ROWS = 16;
// Row blocks and byte blocks share this limit.
constexpr size_t MAX_HEAP_BLOCK = 65536;
// Byte blocks: 4 KB, doubling up to 64 KB, then huge pages; a longer value
// gets a block of its size.
constexpr size_t FIRST_BYTE_BLOCK = 4096;
} // namespace

VIBBlockMemory::VIBBlockMemory(size_t wanted)
{
    // Small blocks come from the heap uninitialised. From HUGE_PAGE upwards the memory is mapped,
    // and the size is rounded up to whole pages of that size: one byte more than a page gives two.
    if (wanted < HUGE_PAGE)
    {
        base = new char[wanted];
        size = wanted;
        return;
    }
    size = (wanted + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    // Map one huge page more than needed and cut it down to an aligned run.
    const size_t span = size + HUGE_PAGE;
    void* area = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(area);
    // Rounds the address up to the next multiple of HUGE_PAGE, which must be a power of two for
    // this mask. The extra page in the span guarantees that size bytes still fit behind the
    // aligned address.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) &
                                            ~uintptr_t(HUGE_PAGE - 1));
    // The unaligned front and the surplus at the end go back to the system, so Free later has
    // exactly size bytes to unmap from base.
    if (aligned > start)
        ::munmap(start, static_cast<size_t>(aligned - start));
    if (aligned + size < start + span)
        ::munmap(aligned + size, static_cast<size_t>(start + span - (aligned + size)));
    // Only advice: without huge pages the block works with small ones.
    ::madvise(aligned, size, MADV_HUGEPAGE);
    base = aligned;
    mapped = true;
}

// The mapped flag has to travel with the pointer, because Free chooses between munmap and delete[]
// by it. The source is left empty, and its destructor then frees nothing.
VIBBlockMemory::VIBBlockMemory(VIBBlockMemory&& other) noexcept
    : base(std::exchange(other.base, nullptr)), size(std::exchange(other.size, 0)),
      mapped(std::exchange(other.mapped, false))
{
}

VIBBlockMemory& VIBBlockMemory::operator=(VIBBlockMemory&& other) noexcept
{
    if (this != &other)
    {
        // The old block must go before base is overwritten, or its address would be lost.
        Free();
        base = std::exchange(other.base, nullptr);
        size = std::exchange(other.size, 0);
        mapped = std::exchange(other.mapped, false);
    }
    return *this;
}

VIBBlockMemory::~VIBBlockMemory()
{
    Free();
}

// Ends in the empty state, in which a further call does nothing: delete[] accepts a null pointer.
void VIBBlockMemory::Free() noexcept
{
    if (mapped)
        ::munmap(base, size);
    else
        delete[] base;
    base = nullptr;
    size = 0;
    mapped = false;
}

void VIBDataHandlerParameter::SetContext(VIBDatabase* c, VIBTransaction* t)
{
    connection = c;
    transaction = t;
}

VIBDataHandlerParameter::VIBDataHandlerParameter(const VIBDataHandlerParameter& other)
{
    *this = other;
}

VIBDataHandlerParameter& VIBDataHandlerParameter::operator=(const VIBDataHandlerParameter& other)
{
    if (this == &other)
        return *this;
    Clear();
    connection = other.connection;
    transaction = other.transaction;
    // The columns are copied before the rows, because the new fields take the addresses of
    // elements in this object's own vector.
    columnCount = other.columnCount;
    columns = other.columns;
    columnNames = other.columnNames;
    for (size_t r = 0; r < other.rowCount; ++r)
    {
        // A result without columns has no fields to store, and its rows are merely counted. AddRow
        // must not be called for it, since it divides by the row size.
        if (columnCount == 0)
        {
            ++rowCount;
            continue;
        }
        const VIBField* from = other.Row(r);
        VIBField* to = AddRow();
        for (size_t i = 0; i < columnCount; ++i)
        {
            // The pointer is redirected to this object's columns, and the bytes are stored anew
            // below. The copy therefore remains valid when the other handler is cleared or
            // destroyed.
            to[i].column = from[i].column ? &columns[i] : nullptr;
            to[i].length = from[i].length;
            to[i].indicator = from[i].indicator;
            if (from[i].hasData)
            {
                const std::string_view data = from[i].Data();
                Store(to[i], data.data(), data.size());
            }
        }
    }
    return *this;
}

VIBDataHandlerParameter::VIBDataHandlerParameter(VIBDataHandlerParameter&& other) noexcept
{
    *this = std::move(other);
}

VIBDataHandlerParameter&
VIBDataHandlerParameter::operator=(VIBDataHandlerParameter&& other) noexcept
{
    if (this == &other)
        return *this;
    connection = other.connection;
    transaction = other.transaction;
    columnCount = std::exchange(other.columnCount, 0);
    rowCount = std::exchange(other.rowCount, 0);
    // Moved vectors keep their elements in place, so the fields' column
    // pointers and byte pointers stay valid.
    columns = std::move(other.columns);
    columnNames = std::move(other.columnNames);
    blocks = std::move(other.blocks);
    byteBlocks = std::move(other.byteBlocks);
    bytesFree = std::exchange(other.bytesFree, nullptr);
    bytesLeft = std::exchange(other.bytesLeft, 0);
    nextByteBlock = std::exchange(other.nextByteBlock, FIRST_BYTE_BLOCK);
    // Brings the source into a defined empty state so that it can be filled again. Its connection
    // and transaction pointers remain set.
    other.Clear();
    return *this;
}

// Drops the rows together with the column descriptions and invalidates references to fields handed
// out earlier. The context set by SetContext is kept.
void VIBDataHandlerParameter::Clear()
{
    blocks.clear();
    byteBlocks.clear();
    bytesFree = nullptr;
    bytesLeft = 0;
    nextByteBlock = FIRST_BYTE_BLOCK;
    rowCount = 0;
    columnNames.clear();
    columns.clear();
    columnCount = 0;
}

void VIBDataHandlerParameter::OnDescribe(XSQLDA* area)
{
    Clear();
    columnCount = area ? static_cast<size_t>(area->sqld) : 0;
    // The vector gets its full size before any row exists. Resizing it later would leave the
    // column pointers of stored fields dangling.
    columns.resize(columnCount);
    for (size_t i = 0; i < columnCount; ++i)
    {
        const XSQLVAR& v = area->sqlvar[i];
        VIBColumn& column = columns[i];
        // Subtype 1 marks a text BLOB. The mask removes the nullable bit, so that types 520 and
        // 521 are both recognised as SQL_BLOB.
        column.textBlob = (v.sqltype & ~1) == SQL_BLOB && v.sqlsubtype == 1;
        // A text BLOB becomes a text that is never NULL (an empty one).
        column.type = column.textBlob ? short(SQL_TEXT) : v.sqltype;
        column.scale = column.textBlob ? short(0) : v.sqlscale;
        column.subtype = column.textBlob ? short(0) : v.sqlsubtype;
        column.names.field = Name(v.sqlname, v.sqlname_length);
        column.names.relation = Name(v.relname, v.relname_length);
        column.names.owner = Name(v.ownname, v.ownname_length);
        column.names.alias = Name(v.aliasname, v.aliasname_length);
        column.lowerAlias = Lower(dbtext::Utf8ToWide(column.names.alias));
        columnNames.insert(column.lowerAlias);
    }
}

// Returns the fields of a new row, still without values. Rows already added stay where they are,
// because a further block is placed beside the existing ones and nothing is copied over.
VIBField* VIBDataHandlerParameter::AddRow()
{
    if (blocks.empty() || rowCount == blocks.back().firstRow + blocks.back().rows)
    {
        const size_t rowBytes = columnCount * sizeof(VFieldStorage);
        size_t bytes;
        // With rows of 1000 bytes the blocks hold 16, 32 and 64 rows; the next would take 128000
        // bytes and becomes a huge page. With rows of 10000 bytes only 6 fit the first block. A
        // row larger than the heap limit still gets a block of at least one row.
        if (blocks.empty())
            bytes = std::clamp<size_t>(MAX_HEAP_BLOCK / rowBytes, 1, FIRST_BLOCK_ROWS) * rowBytes;
        else if ((bytes = blocks.back().rows * 2 * rowBytes) > MAX_HEAP_BLOCK)
            bytes = std::max(VIBBlockMemory::HUGE_PAGE, rowBytes);
        // Raw storage: each row's fields are made when the row is added, so
        // that a block's memory is written once, by the fetch.
        VIBBlockMemory memory(bytes);
        // The count comes from the real size of the block, which may have been rounded up beyond
        // the request.
        const size_t rows = memory.Size() / rowBytes;
        blocks.push_back({rowCount, rows, std::move(memory)});
    }
    const VFieldBlock& block = blocks.back();
    VFieldStorage* storage = &block.Fields()[(rowCount - block.firstRow) * columnCount];
    VIBField* row = std::launder(reinterpret_cast<VIBField*>(storage));
    for (size_t i = 0; i < columnCount; ++i)
        new (&storage[i]) VIBField;
    ++rowCount;
    return row;
}

const VIBField* VIBDataHandlerParameter::Row(size_t row) const
{
    if (row >= rowCount)
        throw std::out_of_range("VIBDataHandlerParameter: row out of range");
    // The last block whose first row is not after the row.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), row,
                               [](size_t r, const VFieldBlock& b) { return r < b.firstRow; });
    // For blocks starting at rows 0, 16 and 48, row 20 makes the search stop at 48. The block
    // before it starts at 16, and the row is the fifth in it.
    const VFieldBlock& block = *std::prev(it);
    return std::launder(
        reinterpret_cast<const VIBField*>(&block.Fields()[(row - block.firstRow) * columnCount]));
}

// Copies the bytes into the field itself or into a byte block. The size is not recorded here, so
// callers set the field's length themselves.
void VIBDataHandlerParameter::Store(VIBField& field, const char* data, size_t size)
{
    field.hasData = true;
    if (size <= sizeof(field.bytes.local))
    {
        if (size > 0)
            std::memcpy(field.bytes.local, data, size);
        return;
    }
    // The value does not fit the rest of the current block. That rest stays unused, as a value is
    // never split over two blocks.
    if (size > bytesLeft)
    {
        // Block sizes run 4096, 8192 and so on up to 65536, then HUGE_PAGE. A first value of
        // 100000 bytes gets a block of that size, and the next regular one is 8192.
        byteBlocks.emplace_back(std::max(nextByteBlock, size));
        bytesFree = byteBlocks.back().Get();
        bytesLeft = byteBlocks.back().Size();
        nextByteBlock =
            nextByteBlock < MAX_HEAP_BLOCK ? nextByteBlock * 2 : VIBBlockMemory::HUGE_PAGE;
    }
    char* const target = bytesFree;
    // Values are packed without alignment gaps, which is why Load copies them out instead of
    // casting the pointer.
    bytesFree += size;
    bytesLeft -= size;
    std::memcpy(target, data, size);
    field.bytes.external = target;
}

void VIBDataHandlerParameter::OnFetch(XSQLDA* area, isc_db_handle* attachment,
                                      VIBTransaction& trans)
{
    if (columnCount == 0)
    {
        ++rowCount;
        return;
    }
    VIBField* row = AddRow();
    // Guards both sides should the fetched area differ from the described one. Fields beyond n
    // keep their initial state.
    const size_t n = std::min<size_t>(columnCount, static_cast<size_t>(area->sqld));
    for (size_t i = 0; i < n; ++i)
    {
        const XSQLVAR& v = area->sqlvar[i];
        const VIBColumn& column = columns[i];
        VIBField& field = row[i];
        // The column keeps its name for every field, text BLOBs included, so
        // that each can be found by name.
        field.column = &column;
        if (column.textBlob)
        {
            // The indicator counts only when the type carries the nullable bit, as in IsFieldNull.
            // For a NULL no BLOB is opened and an empty text is stored.
            const bool null = (v.sqltype & 1) && v.sqlind && *v.sqlind == -1;
            ISC_QUAD id{};
            std::memcpy(&id, v.sqldata, sizeof(id));
            const std::string text = null ? std::string() : ReadTextBlob(attachment, trans, id);
            field.length = static_cast<uint32_t>(text.size());
            Store(field, text.data(), text.size());
            continue;
        }
        field.length = static_cast<uint16_t>(v.sqllen);
        // A column without an indicator reads as 0, which means not NULL.
        field.indicator = v.sqlind ? *v.sqlind : short(0);
        if (v.sqldata)
            Store(field, v.sqldata, field.StoredSize());
    }
}

const VIBField& VIBDataHandlerParameter::GetField(size_t row, size_t column) const
{
    const VIBField* fields = Row(row);
    if (column >= columnCount)
        throw std::out_of_range("VIBDataHandlerParameter: column out of range");
    return fields[column];
}

const VIBField& VIBDataHandlerParameter::GetField(size_t row, const std::wstring& name) const
{
    const VIBField* fields = Row(row);
    const std::wstring lower = Lower(name);
    // When two columns share an alias, the first one wins. The search folds the name and walks the
    // columns on each call, so access by index is cheaper inside long loops.
    for (size_t i = 0; i < columnCount; ++i)
    {
        if (fields[i].column && fields[i].column->lowerAlias == lower)
            return fields[i];
    }
    V_THROW_SIMPLE(L"Не удалось получить значение поля.", name);
}

bool VIBDataHandlerParameter::HasField(const std::wstring& name) const
{
    // Asks the described columns and not a row, so it also answers for a result without rows,
    // where GetField would throw.
    return columnNames.count(Lower(name)) > 0;
}

bool IsFieldNull(const VIBField& f)
{
    // Both conditions are needed: a column that is not nullable is never NULL, whatever its
    // indicator holds.
    return (f.Type() & 1) && f.Indicator() == -1;
}

uint16_t GetFieldType(const VIBField& f)
{
    // The nullable bit is still included: a nullable SQL_LONG gives 497, not 496. Callers that
    // compare types have to mask it.
    return static_cast<uint16_t>(f.Type());
}

std::wstring GetFieldName(const VIBField& f)
{
    return f.Names() ? dbtext::Utf8ToWide(f.Names()->alias) : std::wstring();
}

double GetFieldDouble(const VIBField& f)
{
    // NULL and a stored zero give the same result; a caller that must tell them apart asks
    // IsFieldNull first.
    if (IsFieldNull(f))
        return 0.0;
    double value;
    switch (f.Type() & ~1)
    {
    case SQL_DOUBLE:
        // Floating-point types return at once, since the scale below applies to integers that
        // stand for decimal numbers.
        return Load<double>(f);
    case SQL_FLOAT:
        return Load<float>(f);
    case SQL_LONG:
        value = Load<int32_t>(f);
        break;
    case SQL_SHORT:
        value = Load<int16_t>(f);
        break;
    case SQL_INT64:
        // Beyond 2 to the power of 53 a double can no longer hold each integer exactly, so large
        // values may be rounded.
        value = static_cast<double>(Load<int64_t>(f));
        break;
    default:
        Unsupported();
    }
    // A stored 12345 with scale -2 is divided by 100 and gives 123.45.
    if (f.Scale() < 0)
        value /= std::pow(10.0, -f.Scale());
    return value;
}

int64_t GetFieldInt(const VIBField& f)
{
    if (IsFieldNull(f))
        return 0;
    switch (f.Type() & ~1)
    {
    case SQL_TEXT:
    {
        std::wstring text = TextOf(f);
        std::string narrow = dbtext::WideToUtf8(text);
        // One leading plus is dropped before the conversion. lexical_cast throws for a text that
        // is not a whole number, which includes an empty one and one with leading blanks.
        if (!narrow.empty() && narrow[0] == '+')
            narrow.erase(0, 1);
        return boost::lexical_cast<int64_t>(narrow);
    }
    case SQL_DOUBLE:
        // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(Load<double>(f));
    case SQL_FLOAT:
        return static_cast<int64_t>(Load<float>(f));
    case SQL_LONG:
        return Load<int32_t>(f);
    case SQL_SHORT:
        return Load<int16_t>(f);
    case SQL_INT64:
        return Load<int64_t>(f);
    default:
        Unsupported((boost::wformat(L"[%d]") % f.Type()).str());
    }
}

std::wstring FormatReal(long double value, const std::locale& locale)
{
    std::wostringstream out;
    out.imbue(locale);
    // Without a set precision the stream writes six decimals, so 0.0000001 ends up as "0".
    out << std::fixed << value;
    std::wstring text = out.str();
    wchar_t point = std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point();
    // Zeros are removed only behind a decimal point: "1.500000" becomes "1.5" and "2.000000"
    // becomes "2". The point is the locale's own, so a decimal comma works as well.
    if (text.find(point) != std::wstring::npos)
    {
        while (!text.empty() && text.back() == L'0')
            text.pop_back();
        if (!text.empty() && text.back() == point)
            text.pop_back();
    }
    return text;
}

std::wstring GetFieldWString(const VIBField& f, const std::locale& locale)
{
    if (IsFieldNull(f))
        return std::wstring();
    switch (f.Type() & ~1)
    {
    case SQL_TEXT:
        return f.Data().empty() ? std::wstring() : TextOf(f);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FormatReal(Load<double>(f), locale);
    case SQL_FLOAT:
        return FormatReal(Load<float>(f), locale);
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
    {
        // The three integer types are widened to one so that the scale is handled in a single
        // place.
        int64_t v = (f.Type() & ~1) == SQL_LONG    ? Load<int32_t>(f)
                    : (f.Type() & ~1) == SQL_SHORT ? Load<int16_t>(f)
                                                   : Load<int64_t>(f);
        std::wostringstream out;
        // A locale with digit grouping puts separators into the number. Texts meant for further
        // processing need the classic locale.
        out.imbue(locale);
        // A scale of -2 fixes two decimals: 12345 becomes "123.45" and 12300 becomes "123.00".
        // Unlike FormatReal, this keeps the trailing zeros.
        if (f.Scale() == 0)
            out << v;
        else
            out << std::fixed << std::setprecision(std::abs(f.Scale()))
                << static_cast<double>(v) * std::pow(10.0, f.Scale());
        return out.str();
    }
    case SQL_TIMESTAMP:
    {
        std::tm tm{};
        ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(f);
        isc_decode_timestamp(&ts, &tm);
        // The locale determines the form of both date and time, so the same field can read
        // differently from one locale to another.
        return PutTime(tm, L"%x %X", locale);
    }
    case SQL_TYPE_DATE:
    {
        std::tm tm{};
        ISC_DATE d = Load<ISC_DATE>(f);
        isc_decode_sql_date(&d, &tm);
        return PutTime(tm, L"%x", locale);
    }
    case SQL_TYPE_TIME:
    {
        std::tm tm{};
        ISC_TIME t = Load<ISC_TIME>(f);
        isc_decode_sql_time(&t, &tm);
        return PutTime(tm, L"%X", locale);
    }
    case SQL_BLOB:
        // Shows just the id of a BLOB that is not text. The content has to be fetched through
        // VIBDatabase::ReadBlob.
        return (boost::wformat(L"BLOB(id=%1%)") % Load<int64_t>(f)).str();
    case SQL_ARRAY:
        return L"SQL_ARRAY";
    case SQL_QUAD:
        return L"SQL_QUAD";
    case SQL_VARYING:
        // The raw bytes of a varying field begin with a two-byte length, which the text conversion
        // would take for characters. Such columns must therefore be described as SQL_TEXT before
        // the fetch.
        V_THROW_SIMPLE(L"Все поля SQL_VARYING должны быть преобразованы в SQL_TEXT.", L"");
    default:
        Unsupported();
    }
}

std::tm GetFieldTm(const VIBField& f)
{
    std::tm tm{};
    // NULL gives a structure of zeros. Its day of the month is 0, which no real date has, so
    // callers can recognise it where a date is expected.
    if (IsFieldNull(f))
        return tm;
    switch (f.Type() & ~1)
    {
    case SQL_TIMESTAMP:
    {
        ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(f);
        isc_decode_timestamp(&ts, &tm);
        return tm;
    }
    case SQL_TYPE_TIME:
    {
        ISC_TIME t = Load<ISC_TIME>(f);
        isc_decode_sql_time(&t, &tm);
        return tm;
    }
    case SQL_TYPE_DATE:
    {
        ISC_DATE d = Load<ISC_DATE>(f);
        isc_decode_sql_date(&d, &tm);
        return tm;
    }
    default:
        // Text columns end up here too: a date kept as text is not parsed but raises the
        // exception.
        Unsupported();
    }
}
