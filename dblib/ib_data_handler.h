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
#include <deque>
#include <locale>
#include <memory>
#include <set>
#include <string>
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

// One column value of one row, owning its data.
class VIBField
{
public:
    VIBField() = default;
    // Copies the column's current value.
    explicit VIBField(const XSQLVAR& var, std::shared_ptr<const VIBColumnNames> names);
    // A text value (text BLOBs): SQL_TEXT, not nullable, the bytes as given.
    static VIBField Text(std::string bytes);

    short type = 0; // with the nullable bit
    short scale = 0;
    short subtype = 0;
    uint32_t length = 0; // bytes of data
    short indicator = 0;
    std::string data; // raw bytes, CP1251 for texts
    std::shared_ptr<const VIBColumnNames> names;
};

using VIBRow = std::vector<VIBField>;

class VIBDataHandlerParameter : public VIBDataHandler
{
public:
    VIBDataHandlerParameter() = default;

    void SetContext(VIBDatabase* connection, VIBTransaction* transaction) override;
    void OnDescribe(XSQLDA* area) override;
    void OnFetch(XSQLDA* area, isc_db_handle* attachment, VIBTransaction& transaction) override;

    size_t GetRowCount() const { return rows.size(); }
    size_t GetColumnCount() const { return columnCount; }
    // std::out_of_range past the end.
    const VIBField& GetField(size_t row, size_t column) const;
    // The first field whose alias equals the name ignoring case;
    // VSimpleException "Не удалось получить значение поля." when none.
    const VIBField& GetField(size_t row, const std::wstring& name) const;
    bool HasField(const std::wstring& name) const;

private:
    VIBDatabase* connection = nullptr;
    VIBTransaction* transaction = nullptr;
    size_t columnCount = 0;
    std::deque<VIBRow> rows;
    std::set<std::wstring> columnNames;
    std::vector<std::shared_ptr<const VIBColumnNames>> columns;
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
