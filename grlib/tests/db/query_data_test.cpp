// The query provider against a real database made with the embedded engine.
#include "grlib/query_data.h"
#include "grlib/tests/db/chart_db_kit.h"

#include "baselib/exception.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace
{
class QueryDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Script(L"create table pts (x double precision, y double precision, size_x double "
                  L"precision, size_y double precision, label varchar(40), short_label "
                  L"varchar(10), label_x varchar(10), label_y varchar(10), flags bigint);");
        // Ordered by x, a row's index is x / 10. Rows 1 and 2 carry negative sizes for the bounds,
        // row 2 has flags of -1 for the unsigned conversion, and row 3 is null in its texts and
        // flags.
        db.Script(L"insert into pts values (0, 1.5, 0, 0, 'ноль', 'н', 'lx0', 'ly0', 0);"
                  L"insert into pts values (10, -2, -4, 0.5, 'десять', 'д', 'lx1', 'ly1', 3);"
                  L"insert into pts values (20, 4, 1, -1, 'двадцать', null, null, null, -1);"
                  L"insert into pts values (30, 0, 0, 0, null, null, null, null, null);");
    }

    // The constructor already runs the query: the tests read counts without calling Load, and a
    // faulty statement throws from here.
    std::shared_ptr<VQueryData> Query(const std::wstring& sql)
    {
        return std::make_shared<VQueryData>(db.database, db.transaction, sql);
    }

    VChartDatabase db;
};
} // namespace

TEST_F(QueryDataTest, EveryColumnIsReadIntoItsField)
{
    // SQL promises no row order without the order by, and the checks below go by index.
    auto q = Query(L"select * from pts order by x");
    ASSERT_EQ(q->GetCount(), 4u);
    EXPECT_EQ(q->GetX(1), 10);
    EXPECT_EQ(q->GetY(1), -2);
    EXPECT_EQ(q->GetSizeX(1), -4);
    EXPECT_EQ(q->GetSizeY(1), 0.5);
    EXPECT_EQ(q->GetLabel(1), L"десять");
    EXPECT_EQ(q->GetShortLabel(1), L"д");
    EXPECT_EQ(q->GetLabelX(1), L"lx1");
    EXPECT_EQ(q->GetLabelY(1), L"ly1");
    EXPECT_EQ(q->GetFlags(1), 3u);
    // The column is a signed bigint; -1 turned into uint64_t has all 64 bits set.
    EXPECT_EQ(q->GetFlags(2), std::numeric_limits<uint64_t>::max()) << "flags -1";
    EXPECT_EQ(q->GetLabel(3), L"") << "NULL";
    EXPECT_EQ(q->GetFlags(3), 0u) << "NULL";
    // Bounds over X and X + size_x: x 10 with size_x -4 reaches down to 6,
    // x 20 with size_x 1 up to 21; Y likewise.
    EXPECT_EQ(q->GetMinX(), 0);
    EXPECT_EQ(q->GetMaxX(), 30);
    // The sizes do not widen Y: -2 + 0.5 = -1.5 and 4 - 1 = 3 both lie within -2 to 4.
    EXPECT_EQ(q->GetMinY(), -2);
    EXPECT_EQ(q->GetMaxY(), 4);
    // A row with x = 10 exists, yet the provider still answers NO_VALUE.
    EXPECT_EQ(q->GetValueAt(10), VDataProvider::NO_VALUE);
    EXPECT_THROW(q->GetX(4), std::out_of_range);
    EXPECT_THROW(q->GetLabel(4), std::out_of_range);

    // In the full table the row at x = 0 hides the reach of the negative size; alone, this row
    // spans 10 - 4 = 6 to 10. The query has two columns but no y, which is accepted.
    auto single = Query(L"select x, size_x from pts where x = 10");
    EXPECT_EQ(single->GetMinX(), 6);
    EXPECT_EQ(single->GetMaxX(), 10);
}

TEST_F(QueryDataTest, UpperCaseColumnsAndNullsAndMissingColumns)
{
    auto q = Query(L"select x as \"X\", y + 1 as \"Y\" from pts order by x");
    ASSERT_EQ(q->GetCount(), 4u);
    EXPECT_EQ(q->GetX(3), 30);
    // Row 0 has y = 1.5, so 2.5 shows that the computed column is read under its alias.
    EXPECT_EQ(q->GetY(0), 2.5);
    EXPECT_EQ(q->GetSizeX(0), 0);
    EXPECT_EQ(q->GetSizeY(0), 0);
    EXPECT_EQ(q->GetLabel(0), L"");
    EXPECT_EQ(q->GetShortLabel(0), L"");
    EXPECT_EQ(q->GetFlags(0), 0u);

    // rdb$database is the engine's system table with exactly one row, handy for selecting
    // constants.
    auto nulls = Query(L"select 1 as X, null as y from rdb$database");
    ASSERT_EQ(nulls->GetCount(), 1u);
    EXPECT_EQ(nulls->GetX(0), 1);
    EXPECT_EQ(nulls->GetY(0), 0);
}

TEST_F(QueryDataTest, VisibleRangeBisectsTheRows)
{
    auto q = Query(L"select x, y from pts order by x");
    // No row lies between 15 and 16, so a range that took effect would disturb the results below.
    q->SetRangeX(VOptionalRange(15, 16)); // not applied
    struct RangeCase
    {
        double left, right;
        uint64_t first, last;
    };
    // The range runs from the last row left of the left edge to the first row at or beyond the
    // right edge, kept within the rows. For 12 to 18 these are x = 10 and x = 20, rows 1 and 2;
    // for 10 to 20 the left edge itself does not count, so row 0 comes first.
    for (const RangeCase& c : {RangeCase{12, 18, 1, 2}, RangeCase{10, 20, 0, 2},
                               RangeCase{35, 40, 3, 3}, RangeCase{-5, -1, 0, 0}})
        EXPECT_EQ(q->GetVisibleRange(c.left, 100, c.right, -100),
                  (std::vector<uint64_t>{c.first, c.last}))
            << c.left << " - " << c.right;
}

TEST_F(QueryDataTest, NoRowsGiveAnEmptyProvider)
{
    auto q = Query(L"select x, y from pts where x > 100");
    EXPECT_EQ(q->GetCount(), 0u);
    EXPECT_EQ(q->GetMinX(), std::numeric_limits<double>::max());
    // The bounds stay inverted, minimum above maximum, when there are no rows. lowest() is the
    // most negative double, whereas min() would be the smallest positive one.
    EXPECT_EQ(q->GetMaxX(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(q->GetMinY(), std::numeric_limits<double>::max());
    EXPECT_EQ(q->GetMaxY(), std::numeric_limits<double>::lowest());
    // The result is an empty vector, not a pair, so callers must check it before taking first and
    // last.
    EXPECT_TRUE(q->GetVisibleRange(-1e9, 0, 1e9, 0).empty());
    EXPECT_THROW(q->GetY(0), std::out_of_range);
}

TEST_F(QueryDataTest, ErrorsKeepTheRowsOfTheLastLoad)
{
    const std::wstring sql = L"select * from two";
    try
    {
        Query(L"select x from pts");
        FAIL() << "no error for a single column";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Ошибка в запросе: select x from pts");
    }

    db.Script(L"create table two (x double precision, y double precision);");
    db.Script(L"insert into two values (5, 6);");
    auto q = Query(sql);
    ASSERT_EQ(q->GetCount(), 1u);
    // The table loses its second column: the next Load has one.
    db.Script(L"delete from two;");
    // "select *" takes the columns the table has when it runs, so the same provider now meets a
    // single column.
    db.Script(L"alter table two drop y;");
    db.Script(L"insert into two values (7);");
    try
    {
        q->Load();
        FAIL() << "no error for a single column";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Ошибка в запросе: select * from two");
    }
    ASSERT_EQ(q->GetCount(), 1u);
    // The table holds 7 by now; 5 shows that the failed Load replaced neither the rows nor, below,
    // the bounds.
    EXPECT_EQ(q->GetX(0), 5);
    EXPECT_EQ(q->GetY(0), 6);
    EXPECT_EQ(q->GetMaxX(), 5);

    // The database layer's own errors pass unchanged.
    db.Script(L"alter table two add y double precision; alter table two add d date;");
    db.Script(L"update two set d = '2024-01-01';");
    // The date column in the table does no harm as long as the query does not select it.
    auto dated = Query(L"select x, y from two");
    EXPECT_EQ(dated->GetCount(), 1u);
    const auto dbError = [&](const std::wstring& text) {
        try
        {
            Query(text);
        }
        catch (const std::exception& e)
        {
            return std::string(e.what());
        }
        // This text contains neither of the fragments searched for below, so a query that fails to
        // throw fails the check.
        return std::string("no error");
    };
    EXPECT_NE(dbError(L"select nothing from nowhere").find("Table unknown"), std::string::npos);
    // The alias puts the date into the y field, so its type has to be converted.
    EXPECT_NE(dbError(L"select x, d as y from two").find("Тип данных не поддерживается."),
              std::string::npos);

    // q shares this database and transaction, so its next Load finds no connection and must still
    // keep its row.
    db.database->RollbackTransaction(*db.transaction);
    db.database->Disconnect();
    EXPECT_THROW(q->Load(), std::exception);
    EXPECT_EQ(q->GetCount(), 1u);
    EXPECT_EQ(q->GetX(0), 5);
}

TEST(QueryDataNull, NullCollaboratorsAreRefused)
{
    try
    {
        // The transaction is a real object, so the null database alone causes the error, and no
        // connection is needed to find it.
        VQueryData q(nullptr, std::make_shared<VIBTransaction>(), L"select 1, 2 from rdb$database");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Null pointer"), std::string::npos) << e.what();
    }
}
