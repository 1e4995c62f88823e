/*
 * Runs an SQL query and keeps its rows in memory as drawable points with extents, labels and
 * flags. The constructor checks its handles and calls Load, which maps the known column names to
 * indices, converts each row and gathers the bounds on the way. Rows and bounds are replaced
 * together at the end. GetVisibleRange then searches the stored rows without touching the
 * database, which requires the query to return them in ascending x.
 */
#include "grlib/query_data.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "dblib/ib_data_handler.h"
#include "dblib/ib_database.h"

#include <algorithm>
#include <array>
#include <limits>
#include <locale>
#include <stdexcept>

namespace
{
// The result columns, in the order of QueryColumnIndices.
enum QueryColumn
{
    QUERY_X,
    QUERY_Y,
    QUERY_SIZE_X,
    QUERY_SIZE_Y,
    QUERY_LABEL,
    QUERY_SHORT_LABEL,
    QUERY_LABEL_X,
    QUERY_LABEL_Y,
    QUERY_FLAGS,
    QUERY_COLUMN_COUNT
};

// Must stay in the order of QueryColumn, whose values index this array.
const wchar_t* const queryColumnNames[QUERY_COLUMN_COUNT] = {
    L"x", L"y", L"size_x", L"size_y", L"label", L"short_label", L"label_x", L"label_y", L"flags"};

constexpr size_t QUERY_NO_COLUMN = std::numeric_limits<size_t>::max();

// The index of each named column, QUERY_NO_COLUMN for a missing one. Found
// once per query so that the rows are read by index, not by name.
std::array<size_t, QUERY_COLUMN_COUNT> QueryColumnIndices(const VIBDataHandlerParameter& result)
{
    std::array<size_t, QUERY_COLUMN_COUNT> indices;
    indices.fill(QUERY_NO_COLUMN);
    // The lookup below reads the fields of row 0, so it needs at least one row. With none, the
    // indices are not used either.
    if (result.GetRowCount() == 0)
        return indices;
    for (size_t k = 0; k < QUERY_COLUMN_COUNT; ++k)
    {
        if (!result.HasField(queryColumnNames[k]))
            continue;
        // A lookup by name yields a field but not its index, so the index is found by comparing
        // addresses with each field of the same row. This relies on both forms of GetField
        // returning a reference to the same object.
        const VIBField* named = &result.GetField(0, queryColumnNames[k]);
        for (size_t c = 0; c < result.GetColumnCount(); ++c)
            if (&result.GetField(0, c) == named)
            {
                indices[k] = c;
                break;
            }
    }
    return indices;
}
} // namespace

VQueryData::VQueryData(std::shared_ptr<VIBDatabase> database,
                       std::shared_ptr<VIBTransaction> transaction, const std::wstring& sql)
    : VQueryData(std::move(database), std::move(transaction), sql, VIBValues{})
{
}

VQueryData::VQueryData(std::shared_ptr<VIBDatabase> database,
                       std::shared_ptr<VIBTransaction> transaction, const std::wstring& sql,
                       VIBValues values)
    : database(std::move(database)), transaction(std::move(transaction)), sql(sql),
      values(std::move(values)), min_x(std::numeric_limits<double>::max()), max_x(std::numeric_limits<double>::lowest()),
      min_y(std::numeric_limits<double>::max()), max_y(std::numeric_limits<double>::lowest())
{
    // The parameters have been moved from by now and share the members' names, hence this->.
    if (!this->database || !this->transaction)
        ThrowNullPointer(__FILE__, __LINE__);
    Load();
}

void VQueryData::Load()
{
    VIBDataHandlerParameter result;
    if (values.empty())
        database->ExecuteQuery(*transaction, sql, result);
    else
        database->ExecuteQuery(*transaction, sql, values, result);
    // Thrown before any member changes. Only the number of columns is tested; a named column that
    // is missing reads as 0 or as empty text.
    if (result.GetColumnCount() < 2)
        throw std::runtime_error("Ошибка в запросе: " + ToUtf8(sql));

    const auto column = QueryColumnIndices(result);
    const size_t count = result.GetRowCount();
    // Filled aside and swapped in: an error while reading (an unsupported
    // column type) keeps the rows of the last successful Load. Each row is
    // made where it is filled, not in a pass of its own ahead.
    std::vector<VQueryRow> fresh;
    fresh.reserve(count);
    // Inverted start values, so that the first row sets both bounds. A query without rows leaves
    // them inverted.
    double minX = std::numeric_limits<double>::max(), maxX = std::numeric_limits<double>::lowest();
    double minY = minX, maxY = maxX;
    const std::locale& classic = std::locale::classic();
    const auto real = [&](size_t row, QueryColumn k) {
        return column[k] == QUERY_NO_COLUMN ? 0.0 : GetFieldDouble(result.GetField(row, column[k]));
    };
    const auto text = [&](size_t row, QueryColumn k) {
        return column[k] == QUERY_NO_COLUMN
                   ? std::wstring()
                   : GetFieldWString(result.GetField(row, column[k]), classic);
    };
    for (size_t i = 0; i < count; ++i)
    {
        VQueryRow& r = fresh.emplace_back();
        r.x = real(i, QUERY_X);
        r.y = real(i, QUERY_Y);
        r.size_x = real(i, QUERY_SIZE_X);
        r.size_y = real(i, QUERY_SIZE_Y);
        r.label = text(i, QUERY_LABEL);
        r.short_label = text(i, QUERY_SHORT_LABEL);
        r.label_x = text(i, QUERY_LABEL_X);
        r.label_y = text(i, QUERY_LABEL_Y);
        r.flags = column[QUERY_FLAGS] == QUERY_NO_COLUMN
                      ? 0
                      : GetFieldInt(result.GetField(i, column[QUERY_FLAGS]));
        // Both ends of the extent are compared because it may be negative: x = 10 with size_x = -4
        // gives the bounds 6 and 10.
        minX = std::min({minX, r.x, r.x + r.size_x});
        maxX = std::max({maxX, r.x, r.x + r.size_x});
        minY = std::min({minY, r.y, r.y + r.size_y});
        maxY = std::max({maxY, r.y, r.y + r.size_y});
    }
    // Nothing from here on can throw, so the rows and their bounds always belong to the same
    // result.
    rows.swap(fresh);
    min_x = minX;
    max_x = maxX;
    min_y = minY;
    max_y = maxY;
}

// Returns the first and last index, both inclusive, widened by a row beyond each edge where there
// is one. With x = 0, 10, 20, 30 and a window from 12 to 18, both searches stop at index 2 and the
// answer is {1, 2}, the rows on either side of the window.
std::vector<uint64_t> VQueryData::GetVisibleRange(double left, double, double right,
                                                  double) const
{
    // Without this, rows.size() - 1 below would wrap round to a huge index.
    if (rows.empty())
        return {};
    const auto below = [](const VQueryRow& row, double x) { return row.x < x; };
    const uint64_t l =
        static_cast<uint64_t>(std::lower_bound(rows.begin(), rows.end(), left, below) - rows.begin());
    const uint64_t r = static_cast<uint64_t>(
        std::lower_bound(rows.begin(), rows.end(), right, below) - rows.begin());
    // A window wholly to the right of the data gives the last row twice: with four rows, {3, 3}.
    return {l == 0 ? 0 : l - 1, r == rows.size() ? rows.size() - 1 : r};
}
