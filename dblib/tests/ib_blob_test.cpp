/*
 * Stores, reads, saves and encodes BLOBs, first through a live embedded database and then with
 * hand-made replies and readers. The fixture writes bytes in segments of a chosen size, puts the
 * BLOB's id in a row and queries it back, so ReadBlob works on an id that came from a result. The
 * row is not committed, so the transaction opened in SetUp has to stay open until the test ends.
 * The plain tests need no database, which lets them produce faulty replies and short or failing
 * reads at will.
 */
#include "db_fixture.h"
#include "dblib/ib_blob.h"
#include "dblib/ib_text.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace dbtest;

namespace
{
class BlobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.File("b.fdb");
        CreateDatabase(path);
        AttachEmbedded(db, path);
        db.StartTransaction(t);
        db.ExecuteCommand(t, "create table bl (id integer, b blob sub_type binary)");
        // Firebird makes a new table usable for data once its creation is committed, so the test
        // goes on in a second transaction.
        db.CommitTransaction(t);
        db.StartTransaction(t);
    }
    void TearDown() override
    {
        // A zero handle means no transaction is open, and there is nothing to roll back.
        if (t.handle)
            db.RollbackTransaction(t);
    }

    // Writes the bytes as a new BLOB in segments of the given size, stores
    // it in a row and returns its id as read back from that row.
    ISC_QUAD Store(const std::string& bytes, size_t segment)
    {
        ISC_STATUS* st = db.GetStatus();
        ISC_QUAD id{};
        isc_blob_handle blob = 0;
        EXPECT_EQ(isc_create_blob2(st, db.GetHandle(), &t.handle, &blob, &id, 0, nullptr), 0);
        // The last piece takes what is left: 10 bytes in steps of 4 go out as 4, 4 and 2. The step
        // must be above 0 to advance and must fit an unsigned short. Empty input skips the loop
        // and leaves a BLOB without segments.
        for (size_t at = 0; at < bytes.size(); at += segment)
        {
            size_t n = std::min(segment, bytes.size() - at);
            EXPECT_EQ(isc_put_segment(st, &blob, static_cast<unsigned short>(n), bytes.data() + at),
                      0);
        }
        EXPECT_EQ(isc_close_blob(st, &blob), 0);
        XSQLDA* in = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(1)));
        in->version = SQLDA_VERSION1;
        in->sqln = in->sqld = 1;
        in->sqlvar[0].sqltype = SQL_BLOB;
        // A BLOB parameter carries just its 8-byte id. SQL_BLOB without the low bit set means not
        // nullable, so no NULL indicator is needed.
        in->sqlvar[0].sqllen = sizeof(id);
        in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
        EXPECT_EQ(isc_dsql_execute_immediate(st, db.GetHandle(), &t.handle, 0,
                                             "insert into bl values (1, ?)", SQL_DIALECT_V6, in),
                  0);
        free(in);
        VIBDataHandlerParameter h;
        db.ExecuteQuery(t, "select b from bl", h);
        ISC_QUAD stored{};
        // The field holds the id of a binary BLOB, not its contents. It is copied out bytewise
        // because the buffer need not be aligned for ISC_QUAD.
        std::memcpy(&stored, h.GetField(h.GetRowCount() - 1, 0).Data().data(), sizeof(stored));
        return stored;
    }

    // Members are destroyed in reverse order, so t and db go before dir, whose folder holds the
    // database file.
    TempDir dir;
    std::string path;
    VIBDatabase db;
    VIBTransaction t;
};
} // namespace

TEST_F(BlobTest, SmallSegmentsReadWholeAndBase64AsTheTool)
{
    // 102400 bytes in segments of 100 make 1024 segments to join. The fixed seed repeats the same
    // bytes in each run.
    std::string bytes(100 * 1024, '\0');
    std::mt19937 random(17);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    VIBBlob blob;
    db.ReadBlob(t, Store(bytes, 100), blob);
    ASSERT_EQ(blob.GetSize(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(blob.GetBytes().begin(), blob.GetBytes().end()), bytes);

    std::string file = dir.File("blob.bin");
    blob.SaveToFile(dbtext::Utf8ToWide(file));
    std::ifstream in(file, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, bytes);
    std::string tool;
    // With -w0 the tool neither wraps lines nor ends with a newline, so its output can be compared
    // whole.
    ASSERT_EQ(RunCommand("base64 -w0 '" + file + "'", &tool), 0);
    EXPECT_EQ(blob.ToBase64(), tool);
}

TEST_F(BlobTest, EmptyBlob)
{
    VIBBlob blob;
    db.ReadBlob(t, Store("", 1), blob);
    EXPECT_EQ(blob.GetSize(), 0);
    EXPECT_EQ(blob.ToBase64(), "");
    std::string file = dir.File("empty.bin");
    blob.SaveToFile(dbtext::Utf8ToWide(file));
    // Saving nothing must still create the file, with length 0.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(BlobTest, SaveFailuresAreReported)
{
    VIBBlob blob;
    db.ReadBlob(t, Store("some bytes", 4), blob);
    // The first target cannot be opened, as its folder does not exist. On Linux the second opens
    // but refuses writes, and a buffered stream may not notice before it is flushed.
    for (std::string target : {dir.File("missing/folder/x.bin"), std::string("/dev/full")})
    {
        try
        {
            blob.SaveToFile(dbtext::Utf8ToWide(target));
            ADD_FAILURE() << target << " accepted";
        }
        catch (const VSimpleException& e)
        {
            EXPECT_EQ(e.GetMessage(), L"Не удалось записать BLOB в файл.");
            EXPECT_EQ(e.GetDetails(), dbtext::Utf8ToWide(target));
        }
    }
}

TEST(IBParseBlobInfo, RepliesAndTheirFaults)
{
    // max segment 100, segments 3, total 250, type 0, end.
    const char good[] = {5, 2, 0, 100, 0, 4, 1, 0, 3, 6, 2, 0, char(250), 0, 7, 1, 0, 0, 1};
    VIBBlobInfo info = IBParseBlobInfo(good, sizeof(good));
    EXPECT_EQ(info.maxSegment, 100);
    EXPECT_EQ(info.total, 250);

    // The first reply ends in 2 instead of 1 and expects the message about an incomplete answer;
    // the others share the general one. Explicit lengths keep the zero bytes inside the strings.
    struct Case
    {
        std::string reply;
        std::wstring message;
    } cases[] = {
        {std::string("\x05\x02\x00\x64\x00\x02", 6),
         L"Не удалось получить информацию о BLOB целиком."},
        {std::string("\x05\x02\x00\x64\x00\x03\x01\x00\x00\x01", 10),
         L"Не удалось получить информацию о BLOB."},
        // A length running past the reply.
        {std::string("\x05\x09\x00\x64", 4), L"Не удалось получить информацию о BLOB."},
        // No total length before the end.
        {std::string("\x05\x02\x00\x64\x00\x01", 6), L"Не удалось получить информацию о BLOB."},
        // No end item.
        {std::string("\x05\x02\x00\x64\x00\x06\x02\x00\x64\x00", 10),
         L"Не удалось получить информацию о BLOB."},
    };
    for (const auto& c : cases)
    {
        try
        {
            IBParseBlobInfo(c.reply.data(), c.reply.size());
            ADD_FAILURE() << "accepted";
        }
        catch (const VSimpleException& e)
        {
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
}

TEST(IBReadSegments, NeverPastTheTotalAndNeverShort)
{
    // A reader that hands out the given segments, then the end or a failure.
    auto reader = [](std::vector<std::string> segments, VIBSegment last)
    {
        // The position is shared, so copies of the lambda go on from the same segment, and a
        // lambda that is not mutable can still advance it.
        auto state = std::make_shared<size_t>(0);
        return VIBSegmentReader(
            [segments, last, state](char* buffer, unsigned short capacity, unsigned short& got)
            {
                if (*state >= segments.size())
                    return last;
                const std::string& s = segments[(*state)++];
                got = static_cast<unsigned short>(std::min<size_t>(s.size(), capacity));
                std::memcpy(buffer, s.data(), got);
                return VIBSegment::Whole;
            });
    };
    auto bytes = IBReadSegments(6, 4, reader({"abcd", "ef"}, VIBSegment::End));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");

    // Against a total of 6, the first case offers 4 + 3 = 7 bytes, one too many. The other two
    // stop at 4, by an end and by a failure.
    struct Case
    {
        std::vector<std::string> segments;
        VIBSegment last;
    } bad[] = {{{"abcd", "efg"}, VIBSegment::End},
               {{"abcd"}, VIBSegment::End},
               {{"abcd"}, VIBSegment::Failed}};
    for (const auto& c : bad)
        EXPECT_THROW(IBReadSegments(6, 4, reader(c.segments, c.last)), VSimpleException);
    // An empty BLOB answering one empty segment: copied nothing into no
    // array (a null copy before).
    EXPECT_TRUE(IBReadSegments(0, 0, reader({""}, VIBSegment::End)).empty());
}

TEST(VIBBlob, FromAStreamFromItsStart)
{
    std::stringstream stream(std::string("\0ab\xFF", 4));
    // Moves the read position past the first byte, so the constructor has to return to the start
    // to get the four bytes.
    stream.get();
    const VIBBlob blob(stream);
    EXPECT_EQ(std::string(blob.GetBytes().begin(), blob.GetBytes().end()),
              std::string("\0ab\xFF", 4));
    // The bytes 00 61 62 fill the group AGFi; the lone FF gives /w and two padding signs.
    EXPECT_EQ(blob.ToBase64(), "AGFi/w==");
    std::stringstream empty;
    EXPECT_EQ(VIBBlob(empty).GetSize(), 0);
    EXPECT_EQ(VIBBlob().GetSize(), 0);
}
