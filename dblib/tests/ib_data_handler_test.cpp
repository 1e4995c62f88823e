/*
 * Runs queries on an embedded database and checks how their results are held by
 * VIBDataHandlerParameter and converted by the GetField functions. The fixture inserts one row,
 * and Column selects it on the first call and serves later calls from the same handler. A test
 * that changes the row must therefore do so before its first Column call. The last tests use
 * handlers of their own to check repeated aliases, reuse of a handler, and copying and moving a
 * large result.
 */
#include "db_fixture.h"

#include <boost/lexical_cast.hpp>
#include <cstring>
#include <regex>

using namespace dbtest;

namespace
{
// One embedded database with a row of every column type.
class HandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.File("h.fdb");
        CreateDatabase(path);
        AttachEmbedded(db, path);
        db.StartTransaction(t);
        db.ExecuteScriptText(t,
                             L"create table v (num numeric(18,2), ch char(10), digits char(10),"
                             L" vc varchar(20), i integer, d date, tm time, ts timestamp,"
                             L" txt blob sub_type text, bin blob sub_type binary, b boolean,"
                             L" dbl double precision, f float, sm smallint);",
                             true);
        db.CommitTransaction(t);
        db.StartTransaction(t);
        // The columns vc, i and txt are left NULL. The row stays uncommitted, which is enough
        // because the tests read it through the same transaction.
        db.ExecuteCommand(t, "insert into v values (123.45, 'abc', '42', null, null, "
                             "'2024-03-05', '13:14:15', '2024-03-05 13:14:15', null, "
                             "x'00FF10', true, 12.5, 3.0, -7)");
    }
    void TearDown() override
    {
        if (t.handle)
            db.RollbackTransaction(t);
    }

    const VIBField& Column(const wchar_t* name)
    {
        // No rows yet means the query has not run. As h is not refilled afterwards, references
        // returned earlier stay usable within the test.
        if (h.GetRowCount() == 0)
            db.ExecuteQuery(t, "select * from v", h);
        return h.GetField(0, name);
    }

    TempDir dir;
    std::string path;
    VIBDatabase db;
    VIBTransaction t;
    VIBDataHandlerParameter h;
};
} // namespace

TEST_F(HandlerTest, ScaledNumeric)
{
    const VIBField& f = Column(L"NUM");
    EXPECT_DOUBLE_EQ(GetFieldDouble(f), 123.45);
    // The column is stored as the integer 12345 with a scale of two decimals. GetFieldInt returns
    // that raw integer, while the double and the text apply the scale, so a caller that wants
    // whole units cannot use it here.
    EXPECT_EQ(GetFieldInt(f), 12345);
    EXPECT_EQ(GetFieldWString(f, std::locale::classic()), L"123.45");
}

TEST_F(HandlerTest, FixedTextTrimmedAndReadAsNumber)
{
    EXPECT_EQ(GetFieldWString(Column(L"ch")), L"abc");
    // A char(10) arrives padded with blanks, which lexical_cast would refuse. They have to be
    // trimmed before '42' is parsed.
    EXPECT_EQ(GetFieldInt(Column(L"digits")), 42);
    EXPECT_THROW(GetFieldInt(Column(L"ch")), boost::bad_lexical_cast);
}

TEST_F(HandlerTest, Nulls)
{
    // A varying text column is turned into a fixed one and loses its NULL.
    EXPECT_FALSE(IsFieldNull(Column(L"vc")));
    EXPECT_EQ(GetFieldWString(Column(L"vc")), L"");
    // The NULL integer reads as 0 or as empty text, so a caller that must tell it from a real 0
    // has to ask IsFieldNull first.
    const VIBField& i = Column(L"i");
    EXPECT_TRUE(IsFieldNull(i));
    EXPECT_EQ(GetFieldInt(i), 0);
    EXPECT_EQ(GetFieldDouble(i), 0.0);
    EXPECT_EQ(GetFieldWString(i), L"");
    EXPECT_EQ(GetFieldTm(i).tm_year, 0);
    // A NULL text BLOB reads as an empty text.
    EXPECT_EQ(GetFieldWString(Column(L"txt")), L"");
}

TEST_F(HandlerTest, DatesAndTimes)
{
    std::tm d = GetFieldTm(Column(L"d"));
    // tm_year counts from 1900 and tm_mon from 0, so 2024-03-05 gives 124, 2 and 5.
    EXPECT_EQ(d.tm_year, 124);
    EXPECT_EQ(d.tm_mon, 2);
    EXPECT_EQ(d.tm_mday, 5);
    std::tm tm = GetFieldTm(Column(L"tm"));
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 13 * 3600 + 14 * 60 + 15);
    std::tm ts = GetFieldTm(Column(L"ts"));
    EXPECT_EQ(ts.tm_mday, 5);
    EXPECT_EQ(ts.tm_min, 14);
    // The classic locale fixes the form as month/day/two-digit year, whatever locale the machine
    // uses.
    const std::locale& c = std::locale::classic();
    EXPECT_EQ(GetFieldWString(Column(L"d"), c), L"03/05/24");
    EXPECT_EQ(GetFieldWString(Column(L"tm"), c), L"13:14:15");
    EXPECT_EQ(GetFieldWString(Column(L"ts"), c), L"03/05/24 13:14:15");
    // A smallint is refused as a date rather than converted.
    EXPECT_THROW(GetFieldTm(Column(L"sm")), VSimpleException);
}

TEST_F(HandlerTest, RealsAndSmallIntegers)
{
    EXPECT_EQ(GetFieldWString(Column(L"dbl")), L"12.5");
    EXPECT_EQ(GetFieldWString(Column(L"f")), L"3");
    EXPECT_EQ(GetFieldWString(Column(L"sm")), L"-7");
    EXPECT_EQ(GetFieldInt(Column(L"dbl")), 12);
    EXPECT_EQ(GetFieldDouble(Column(L"f")), 3.0);
    // A value too small for the printed decimals becomes a plain 0 without an exponent. In 100 the
    // zeros stand before the decimal point, so trimming must not touch them.
    EXPECT_EQ(FormatReal(1e-7, std::locale::classic()), L"0");
    EXPECT_EQ(FormatReal(100, std::locale::classic()), L"100");
}

TEST_F(HandlerTest, BlobsTextWholeBinaryById)
{
    // 40 KB do not fit a 16-bit length.
    std::wstring big(40 * 1024, L'x');
    // Different letters at both ends show whether either end was lost or wrongly decoded.
    big[0] = L'Ж';
    big.back() = L'я';
    // Has to precede the first Column call, since that call runs the select and would keep the old
    // NULL.
    db.ExecuteCommand(t, L"update v set txt = ?", VIBValues{big});
    const VIBField& txt = Column(L"txt");
    // A text BLOB is replaced by its contents and its type becomes SQL_TEXT, so it converts like a
    // char column.
    EXPECT_EQ(GetFieldType(txt), SQL_TEXT);
    EXPECT_EQ(GetFieldWString(txt), big);

    // A binary BLOB keeps just its 8-byte id in the field, and its text form shows that id, not
    // the contents.
    const VIBField& bin = Column(L"bin");
    std::wstring text = GetFieldWString(bin);
    int64_t id;
    std::memcpy(&id, bin.Data().data(), sizeof(id));
    EXPECT_EQ(text, L"BLOB(id=" + std::to_wstring(id) + L")");
}

TEST_F(HandlerTest, NamesAndUnsupportedTypes)
{
    // Firebird stores an unquoted name in upper case, and the lookup ignores the case the caller
    // used.
    EXPECT_EQ(GetFieldName(Column(L"Num")), L"NUM");
    try
    {
        Column(L"missing");
        FAIL() << "no error";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Не удалось получить значение поля.");
        // The details repeat the name as the caller wrote it, not in upper case.
        EXPECT_EQ(e.GetDetails(), L"missing");
    }
    EXPECT_TRUE(h.HasField(L"Digits"));
    EXPECT_FALSE(h.HasField(L"nothing"));
    // An index out of range raises std::out_of_range, unlike an unknown name. The result has one
    // row, so row 1 is already past the end.
    EXPECT_THROW(h.GetField(1, 0), std::out_of_range);
    EXPECT_THROW(h.GetField(0, 99), std::out_of_range);
    try
    {
        GetFieldWString(Column(L"b"));
        FAIL() << "no error";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Тип данных не поддерживается.");
    }
    EXPECT_THROW(GetFieldDouble(Column(L"ch")), VSimpleException);
}

TEST_F(HandlerTest, RepeatedAliasKeepsBothColumns)
{
    VIBDataHandlerParameter r;
    // Both a and A become the alias A. The name finds the first of them, 1, and the second is
    // reached by its index.
    db.ExecuteQuery(t, "select 1 as a, 2 as A, 3 as b from rdb$database", r);
    EXPECT_EQ(r.GetColumnCount(), 3u);
    EXPECT_EQ(GetFieldInt(r.GetField(0, L"a")), 1);
    EXPECT_EQ(GetFieldInt(r.GetField(0, 1)), 2);
    EXPECT_TRUE(r.HasField(L"A"));
    // A second query through the same handler starts from empty.
    db.ExecuteQuery(t, "select 7 as z from rdb$database", r);
    EXPECT_EQ(r.GetColumnCount(), 1u);
    EXPECT_FALSE(r.HasField(L"a"));
    EXPECT_EQ(r.GetRowCount(), 1u);
}

// A result wide and long enough to fill small blocks and several huge-page
// blocks of fields, with values that sit in the field (integers) and values
// kept in the byte blocks (texts, text BLOBs longer than a heap block).
TEST_F(HandlerTest, LargeResultKeepsEveryRowAcrossItsBlocks)
{
    // With the three leading columns this makes 51 columns and 255000 fields.
    constexpr int rows = 5000;
    constexpr int extra = 48;
    db.ExecuteCommand(t, "create global temporary table g (n integer) on commit preserve rows");
    db.CommitTransaction(t);
    db.StartTransaction(t);
    db.ExecuteCommand(t, ("execute block as declare n integer = 0; begin while (n < " +
                          std::to_string(rows) +
                          ") do begin insert into g values (:n); n = n + 1; end end")
                             .c_str());
    // The long text sits in the first and last rows, and 4999 has to follow rows if that changes.
    // The cast to a BLOB lets the three parts of 30000 join into 90000 characters, more than a
    // varchar can hold. Other rows give NULL, read as empty text.
    std::string sql = "select n, 'строка номер ' || n as s,"
                      " case when n in (0, 4999) then cast(lpad('', 30000, 'x') as blob"
                      " sub_type text) || lpad('', 30000, 'y') || lpad('', 30000, 'z') end as big";
    for (int k = 1; k <= extra; ++k)
        sql += ", n + " + std::to_string(k) + " as c" + std::to_string(k);
    sql += " from g order by n";
    VIBDataHandlerParameter r;
    db.ExecuteQuery(t, sql.c_str(), r);
    ASSERT_EQ(r.GetRowCount(), size_t(rows));
    ASSERT_EQ(r.GetColumnCount(), size_t(3 + extra));
    const std::wstring big =
        std::wstring(30000, L'x') + std::wstring(30000, L'y') + std::wstring(30000, L'z');
    // Counts the mismatches, so a broken result reports one number instead of thousands of
    // failures. Index 2 + extra is 50, the last column, c48.
    auto wrongValues = [&](const VIBDataHandlerParameter& result)
    {
        int bad = 0;
        for (int n = 0; n < rows; ++n)
        {
            bad += GetFieldInt(result.GetField(n, 0)) != n;
            bad += GetFieldWString(result.GetField(n, 1)) != L"строка номер " + std::to_wstring(n);
            bad += GetFieldInt(result.GetField(n, 2 + extra)) != n + extra;
            bad += GetFieldInt(result.GetField(n, L"C17")) != n + 17;
            const bool isLong = n == 0 || n == rows - 1;
            bad += GetFieldWString(result.GetField(n, L"big")) != (isLong ? big : std::wstring());
        }
        return bad;
    };
    EXPECT_EQ(wrongValues(r), 0);
    // A copy keeps its rows when the original runs another query; a move
    // takes them along and leaves the source empty.
    VIBDataHandlerParameter copy(r);
    db.ExecuteQuery(t, "select 7 as z from rdb$database", r);
    EXPECT_EQ(wrongValues(copy), 0);
    VIBDataHandlerParameter moved(std::move(copy));
    // Reading the source after the move is deliberate: being empty is part of what is checked.
    EXPECT_EQ(copy.GetRowCount(), 0u);
    EXPECT_EQ(wrongValues(moved), 0);
    r = moved;
    EXPECT_EQ(GetFieldName(r.GetField(rows - 1, 1)), L"S");
    // Row 5000 and column 51 are the first indexes past the end, so a bound that is off by one
    // shows up here.
    EXPECT_THROW(r.GetField(rows, 0), std::out_of_range);
    EXPECT_THROW(r.GetField(rows - 1, 3 + extra), std::out_of_range);
}
