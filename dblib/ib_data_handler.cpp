#include "dblib/ib_data_handler.h"

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_error.h"
#include "dblib/ib_log.h"
#include "dblib/ib_text.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <iomanip>
#include <sstream>

namespace
{
std::string Name(const char* text, short length)
{
    size_t n = length < 0 ? 0 : std::min<size_t>(length, 32);
    n = strnlen(text, n);
    return dbtext::WideToUtf8(dbtext::Cp1251ToWide(std::string_view(text, n)));
}

std::wstring Lower(const std::wstring& text)
{
    const auto& ct = std::use_facet<std::ctype<wchar_t>>(std::locale());
    std::wstring out = text;
    for (auto& c : out)
        c = ct.tolower(c);
    return out;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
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

template <class T> T Load(const VIBField& f)
{
    T value{};
    if (f.data.size() >= sizeof(T))
        std::memcpy(&value, f.data.data(), sizeof(T));
    return value;
}

[[noreturn]] void Unsupported(const std::wstring& details = std::wstring())
{
    V_THROW_SIMPLE(L"Тип данных не поддерживается.", details);
}

std::wstring TextOf(const VIBField& f)
{
    size_t n = std::min<size_t>(f.length, f.data.size());
    std::string_view bytes(f.data.data(), n);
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

VIBField::VIBField(const XSQLVAR& var, std::shared_ptr<const VIBColumnNames> n)
    : type(var.sqltype), scale(var.sqlscale), subtype(var.sqlsubtype),
      length(static_cast<uint16_t>(var.sqllen)), names(std::move(n))
{
    short base = var.sqltype & ~1;
    size_t size = length + ((base == SQL_TEXT || base == SQL_VARYING) ? 2 : 0);
    if (var.sqldata)
        data.assign(var.sqldata, size);
    indicator = var.sqlind ? *var.sqlind : 0;
}

VIBField VIBField::Text(std::string bytes)
{
    VIBField f;
    f.type = SQL_TEXT;
    f.length = static_cast<uint32_t>(bytes.size());
    f.data = std::move(bytes);
    return f;
}

void VIBDataHandlerParameter::SetContext(VIBDatabase* c, VIBTransaction* t)
{
    connection = c;
    transaction = t;
}

void VIBDataHandlerParameter::OnDescribe(XSQLDA* area)
{
    rows.clear();
    columnNames.clear();
    columns.clear();
    columnCount = area ? static_cast<size_t>(area->sqld) : 0;
    for (size_t i = 0; i < columnCount; ++i)
    {
        const XSQLVAR& v = area->sqlvar[i];
        auto names = std::make_shared<VIBColumnNames>();
        names->field = Name(v.sqlname, v.sqlname_length);
        names->relation = Name(v.relname, v.relname_length);
        names->owner = Name(v.ownname, v.ownname_length);
        names->alias = Name(v.aliasname, v.aliasname_length);
        columnNames.insert(Lower(dbtext::Utf8ToWide(names->alias)));
        columns.push_back(std::move(names));
    }
}

void VIBDataHandlerParameter::OnFetch(XSQLDA* area, isc_db_handle* attachment,
                                      VIBTransaction& trans)
{
    VIBRow row;
    size_t n = std::min<size_t>(columnCount, static_cast<size_t>(area->sqld));
    row.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const XSQLVAR& v = area->sqlvar[i];
        if ((v.sqltype & ~1) == SQL_BLOB && v.sqlsubtype == 1)
        {
            bool null = (v.sqltype & 1) && v.sqlind && *v.sqlind == -1;
            ISC_QUAD id{};
            std::memcpy(&id, v.sqldata, sizeof(id));
            row.push_back(
                VIBField::Text(null ? std::string() : ReadTextBlob(attachment, trans, id)));
            // The column keeps its name, so that it can be found by name.
            row.back().names = i < columns.size() ? columns[i] : nullptr;
        }
        else
            row.emplace_back(v, i < columns.size() ? columns[i] : nullptr);
    }
    rows.push_back(std::move(row));
}

const VIBField& VIBDataHandlerParameter::GetField(size_t row, size_t column) const
{
    return rows.at(row).at(column);
}

const VIBField& VIBDataHandlerParameter::GetField(size_t row, const std::wstring& name) const
{
    const VIBRow& r = rows.at(row);
    for (const auto& f : r)
    {
        if (f.names && EqualNoCase(dbtext::Utf8ToWide(f.names->alias), name))
            return f;
    }
    V_THROW_SIMPLE(L"Не удалось получить значение поля.", name);
}

bool VIBDataHandlerParameter::HasField(const std::wstring& name) const
{
    return columnNames.count(Lower(name)) > 0;
}

bool IsFieldNull(const VIBField& f)
{
    return (f.type & 1) && f.indicator == -1;
}

uint16_t GetFieldType(const VIBField& f)
{
    return static_cast<uint16_t>(f.type);
}

std::wstring GetFieldName(const VIBField& f)
{
    return f.names ? dbtext::Utf8ToWide(f.names->alias) : std::wstring();
}

double GetFieldDouble(const VIBField& f)
{
    if (IsFieldNull(f))
        return 0.0;
    double value;
    switch (f.type & ~1)
    {
    case SQL_DOUBLE:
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
        value = static_cast<double>(Load<int64_t>(f));
        break;
    default:
        Unsupported();
    }
    if (f.scale < 0)
        value /= std::pow(10.0, -f.scale);
    return value;
}

int64_t GetFieldInt(const VIBField& f)
{
    if (IsFieldNull(f))
        return 0;
    switch (f.type & ~1)
    {
    case SQL_TEXT:
    {
        std::wstring text = TextOf(f);
        std::string narrow = dbtext::WideToUtf8(text);
        if (!narrow.empty() && narrow[0] == '+')
            narrow.erase(0, 1);
        return boost::lexical_cast<int64_t>(narrow);
    }
    case SQL_DOUBLE:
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
        Unsupported((boost::wformat(L"[%d]") % f.type).str());
    }
}

std::wstring FormatReal(long double value, const std::locale& locale)
{
    std::wostringstream out;
    out.imbue(locale);
    out << std::fixed << value;
    std::wstring text = out.str();
    wchar_t point = std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point();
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
    switch (f.type & ~1)
    {
    case SQL_TEXT:
        return f.data.empty() ? std::wstring() : TextOf(f);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FormatReal(Load<double>(f), locale);
    case SQL_FLOAT:
        return FormatReal(Load<float>(f), locale);
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
    {
        int64_t v = (f.type & ~1) == SQL_LONG    ? Load<int32_t>(f)
                    : (f.type & ~1) == SQL_SHORT ? Load<int16_t>(f)
                                                 : Load<int64_t>(f);
        std::wostringstream out;
        out.imbue(locale);
        if (f.scale == 0)
            out << v;
        else
            out << std::fixed << std::setprecision(std::abs(f.scale))
                << static_cast<double>(v) * std::pow(10.0, f.scale);
        return out.str();
    }
    case SQL_TIMESTAMP:
    {
        std::tm tm{};
        ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(f);
        isc_decode_timestamp(&ts, &tm);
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
        return (boost::wformat(L"BLOB(id=%1%)") % Load<int64_t>(f)).str();
    case SQL_ARRAY:
        return L"SQL_ARRAY";
    case SQL_QUAD:
        return L"SQL_QUAD";
    case SQL_VARYING:
        V_THROW_SIMPLE(L"Все поля SQL_VARYING должны быть преобразованы в SQL_TEXT.", L"");
    default:
        Unsupported();
    }
}

std::tm GetFieldTm(const VIBField& f)
{
    std::tm tm{};
    if (IsFieldNull(f))
        return tm;
    switch (f.type & ~1)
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
        Unsupported();
    }
}
