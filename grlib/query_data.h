// A provider whose points are the rows of an SQL query: the query's result
// columns are named after the point fields ("x", "y", "size_x", "size_y",
// "label", "short_label", "label_x", "label_y", "flags", any case), so that
// a chart can plot any query without code. Every column is optional; a
// missing one gives 0 or the empty text, and so does NULL.
//
// The query text is the caller's own and runs as it stands. The rows are
// expected in ascending X (charts order their result by the X column):
// GetVisibleRange bisects them.
#pragma once

#include "dblib/ib_database.h"
#include "grlib/data_provider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One row of the result.
struct VQueryRow
{
    double x = 0.0;
    double y = 0.0;
    double size_x = 0.0;
    double size_y = 0.0;
    std::wstring label;
    std::wstring short_label;
    std::wstring label_x;
    std::wstring label_y;
    int64_t flags = 0;
};

class VQueryData : public VDataProvider
{
public:
    // Runs the query (Load); its error leaves the constructor.
    VQueryData(std::shared_ptr<VIBDatabase> database, std::shared_ptr<VIBTransaction> transaction,
               const std::wstring& sql);
    // The same with values bound to the query's parameter markers in order.
    VQueryData(std::shared_ptr<VIBDatabase> database, std::shared_ptr<VIBTransaction> transaction,
               const std::wstring& sql, VIBValues values);

    // Runs the query again and replaces the rows and the bounds. A result of
    // fewer than two columns raises std::runtime_error "Ошибка в запросе:
    // <query>"; errors of the database layer pass unchanged. Either way the
    // rows and bounds of the last successful Load stay.
    void Load() override;

    uint64_t GetCount() const override { return rows.size(); }
    double GetX(uint64_t index) const override { return Row(index).x; }
    double GetY(uint64_t index) const override { return Row(index).y; }
    double GetSizeX(uint64_t index) const override { return Row(index).size_x; }
    double GetSizeY(uint64_t index) const override { return Row(index).size_y; }
    uint64_t GetFlags(uint64_t index) const override
    {
        return static_cast<uint64_t>(Row(index).flags);
    }
    std::wstring GetLabel(uint64_t index) const override { return Row(index).label; }
    std::wstring GetShortLabel(uint64_t index) const override { return Row(index).short_label; }
    std::wstring GetLabelX(uint64_t index) const override { return Row(index).label_x; }
    std::wstring GetLabelY(uint64_t index) const override { return Row(index).label_y; }
    // Over every row, X and X + size_x (Y and Y + size_y). With no rows the
    // minimum is the highest double and the maximum the lowest: an empty
    // range.
    double GetMinX() const override { return min_x; }
    double GetMaxX() const override { return max_x; }
    double GetMinY() const override { return min_y; }
    double GetMaxY() const override { return max_y; }
    double GetValueAt(double) const override { return NO_VALUE; }
    // The row before the first one at or right of `left` up to the first row
    // at or right of `right` (the last row when none is); the X limits of
    // SetRangeX are not applied. Empty without rows.
    std::vector<uint64_t> GetVisibleRange(double left, double top, double right,
                                          double bottom) const override;

    const std::wstring& GetSql() const { return sql; }

private:
    const VQueryRow& Row(uint64_t index) const
    {
        CheckProviderIndex("VQueryData", index, rows.size());
        return rows[index];
    }

    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VIBTransaction> transaction;
    std::wstring sql;
    VIBValues values;
    std::vector<VQueryRow> rows;
    double min_x, max_x, min_y, max_y;
};
