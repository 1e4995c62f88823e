/*
 * Runs VBaseDataFile on real files in temporary directories: creating, scanning, changing,
 * loading, locking and refusing. Expected contents come from headers put together here or from a
 * generator run as a separate command, so the container is not measured only against itself. Much
 * of the arithmetic rests on one layout: 1088 bytes of file header, then blocks of a 128-byte
 * header and their data. Open takes mode 1 to read, 2 to change and 3 to create. Log checks take a
 * mark before the open and compare the lines added since.
 */
#include "o5f_test_util.h"

#include "baselib/exception.h"
#include "baselib/version.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace o5ftest;

namespace
{
// Spells the bytes of a time in memory order, two digits each, so that the time can travel on the
// generator's command line without loss.
std::string Hex(const VDateTime& t)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    for (size_t i = 0; i < sizeof(t); ++i)
    {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Appends a raw block of the type whose data are the bytes.
void AppendRaw(VBaseDataFile& file, uint32_t type, const Bytes& data)
{
    // The header's stored length is taken from the data, so blocks made this way are consistent
    // and a later scan has no length fault to log.
    Bytes h = RawHeader(type, static_cast<uint32_t>(data.size()));
    file.AppendBlock(h.data(), data.data());
}

void InsertRaw(VBaseDataFile& file, uint32_t type, const Bytes& data, uint64_t index)
{
    Bytes h = RawHeader(type, static_cast<uint32_t>(data.size()));
    file.InsertBlock(h.data(), data.data(), index);
}

// Collects where each block's header starts, in index order. The difference of two neighbours is
// the full size of a block, header included.
std::vector<uint64_t> Positions(const VBaseDataFile& file)
{
    std::vector<uint64_t> p;
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
        p.push_back(file.GetEntry(i).position);
    return p;
}

std::vector<uint32_t> Types(const VBaseDataFile& file)
{
    std::vector<uint32_t> t;
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
        t.push_back(file.GetEntry(i).GetType());
    return t;
}
} // namespace

TEST(BaseDataFile, CreateGivesTheGoldenHeaderAndReopensEmpty)
{
    TempDir dir;
    {
        // The inner scope closes the file before its bytes are read back and before it is opened
        // again; an open writer would refuse the second open.
        VBaseDataFile file;
        file.Open(dir.WFile("new.o5f"), 3);
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetBlockCount(), 0u);
    }
    ASSERT_EQ(RunCommand(Python() + " empty " + dir.File("golden.o5f")), 0);
    Bytes created = ReadAll(dir.File("new.o5f"));
    EXPECT_EQ(created.size(), 1088u);
    EXPECT_EQ(created, ReadAll(dir.File("golden.o5f")));

    VBaseDataFile file;
    file.Open(dir.WFile("new.o5f"), 1);
    EXPECT_EQ(file.GetBlockCount(), 0u);
    // An empty index must answer -1 for any number, including ones that are no likely block type,
    // such as -1 and 0.
    for (int type : {-1, 0, 1, 11, 239, 300, 301})
        EXPECT_EQ(file.FindBlock(type, 0), -1) << type;
}

TEST(BaseDataFile, OpensAFileWhoseMagicIsNotO5F)
{
    TempDir dir;
    Bytes content = NewFileHeader();
    // The copy takes the terminating zero along, so all of the first four bytes are replaced while
    // the rest of the header stays as created.
    std::memcpy(content.data(), "XYZ", 4);
    Bytes block = RawHeader(7, 3);
    content.insert(content.end(), block.begin(), block.end());
    content.insert(content.end(), {1, 2, 3});
    WriteAll(dir.File("other.o5f"), content);

    VBaseDataFile file;
    file.Open(dir.WFile("other.o5f"), 1);
    EXPECT_EQ(file.GetBlockCount(), 1u);
    EXPECT_EQ(file.FindBlock(7, 0), 0);
}

// Three blocks written through VDataBlock, the packed middle one deleted:
// the file equals the one the independent generator writes.
TEST(BaseDataFile, AppendThreeDeleteMiddleMatchesTheGenerator)
{
    TempDir dir;
    VDateTime times[4];
    {
        VBaseDataFile file;
        file.Open(dir.WFile("three.o5f"), 3);

        VDataBlock a;
        ASSERT_TRUE(a.Allocate(5, VALUE_FLOAT, 16, 4, 4, 7, true, false));
        const float values[4] = {1.5f, -2.0f, 3.25f, 0.0f};
        std::memcpy(a.GetWritableData(), values, 16);
        a.SetAuxValue(42);
        ASSERT_TRUE(a.Save(file));
        // Saving stamps the block with times the test cannot foresee. They are kept for the
        // generator, which needs the same ones to arrive at equal bytes. Block b needs none, as it
        // is deleted again.
        times[0] = a.GetTime1();
        times[1] = a.GetTime2();

        VDataBlock b;
        ASSERT_TRUE(b.Allocate(6, VALUE_UINT8, 4096, 4096, 1, 0, false, true));
        // One repeated byte packs well, so the stored size differs from 4096 and the deletion has
        // to go by what is in the file.
        std::memset(b.GetWritableData(), 0x5A, 4096);
        ASSERT_TRUE(b.Save(file));

        VDataBlock c;
        const char text[] = "hello, o5f";
        ASSERT_TRUE(c.Allocate(9, VALUE_OTHER, 10, 0, 0, 0, false, false));
        std::memcpy(c.GetWritableData(), text, 10);
        ASSERT_TRUE(c.Save(file));
        times[2] = c.GetTime1();
        times[3] = c.GetTime2();

        ASSERT_EQ(Types(file), (std::vector<uint32_t>{5, 6, 9}));
        uint64_t sizeBefore = file.GetFileSize();
        // The size of the packed block is not known here, so it is taken from the distance between
        // its header and the next one.
        uint64_t middle = file.GetEntry(2).position - file.GetEntry(1).position;
        file.DeleteBlock(1);
        EXPECT_EQ(file.GetFileSize(), sizeBefore - middle);
        // The third block must close up to the end of the first: 1088 + 128 + 16 = 1232.
        EXPECT_EQ(Positions(file), (std::vector<uint64_t>{1088, 1088 + 128 + 16}));
    }
    std::string command = Python() + " two " + dir.File("golden.o5f") + " " + GetVersionStringA();
    // The order of the arguments matters: both times of block 5 come first, then both of block 9.
    for (const VDateTime& t : times)
        command += " " + Hex(t);
    ASSERT_EQ(RunCommand(command), 0);
    EXPECT_EQ(ReadAll(dir.File("three.o5f")), ReadAll(dir.File("golden.o5f")));

    VBaseDataFile file;
    file.Open(dir.WFile("three.o5f"), 1);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(Positions(file), (std::vector<uint64_t>{1088, 1088 + 128 + 16}));
}

TEST(BaseDataFile, InsertFindAndDeleteMoveTheRightBytes)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 3);
    AppendRaw(file, 1, Bytes(10, 0x11));
    AppendRaw(file, 2, Bytes(20, 0x22));
    // At the count: appended at the end.
    InsertRaw(file, 1, Bytes(5, 0x33), file.GetBlockCount());
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(file.FindBlock(1, 0), 0);
    // The second argument counts matches of the type from zero and is not an index to start from.
    // Type 2 sits at index 1, yet asking for its match number 1 gives -1, because there is just
    // one such block.
    EXPECT_EQ(file.FindBlock(1, 1), 2);
    EXPECT_EQ(file.FindBlock(2, 1), -1);

    // At 0: lands at 1088, the rest moves up unchanged.
    InsertRaw(file, 4, Bytes(7, 0x44), 0);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{4, 1, 2, 1}));
    // Each step is 128 plus the data length: 135 for 7 bytes, 138 for 10 and 148 for 20. The
    // headers therefore start at 1088, 1223, 1361 and 1509.
    EXPECT_EQ(Positions(file),
              (std::vector<uint64_t>{1088, 1088 + 135, 1088 + 135 + 138, 1088 + 135 + 138 + 148}));
    // Kept for the deletion below, after which the file must end exactly here, at 1509.
    uint64_t lastPosition = file.GetEntry(3).position;
    file.Close();

    Bytes bytes = ReadAll(dir.File("f.o5f"));
    Bytes expected = NewFileHeader();
    for (auto [type, n, fill] :
         {std::tuple{4u, 7u, 0x44}, {1u, 10u, 0x11}, {2u, 20u, 0x22}, {1u, 5u, 0x33}})
    {
        Bytes h = RawHeader(type, n);
        expected.insert(expected.end(), h.begin(), h.end());
        expected.insert(expected.end(), n, static_cast<uint8_t>(fill));
    }
    EXPECT_EQ(bytes, expected);

    // A reopened file lists the same blocks; deleting the last block cuts
    // the file at its header.
    file.Open(dir.WFile("f.o5f"), 2);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{4, 1, 2, 1}));
    // The last block goes first, which needs no move of bytes; deleting index 0 afterwards makes
    // the remaining two slide down by 135.
    file.DeleteBlock(3);
    EXPECT_EQ(file.GetFileSize(), lastPosition);
    file.DeleteBlock(0);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Positions(file), (std::vector<uint64_t>{1088, 1088 + 138}));
    file.Close();
    // The same two deletions are done on the expected bytes: cutting at 1509 drops the last block,
    // and erasing 135 bytes at 1088 drops the first.
    expected.resize(lastPosition);
    expected.erase(expected.begin() + 1088, expected.begin() + 1088 + 135);
    EXPECT_EQ(ReadAll(dir.File("f.o5f")), expected);
}

TEST(BaseDataFile, LoadBlockGivesPointersIntoTheFile)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 3);
    AppendRaw(file, 3, {9, 8, 7});
    // The entry belongs to the file. Its data pointer is good until UnloadBlock, which resets it
    // to null, so the bytes are compared before that call.
    VBlockEntry* entry = file.LoadBlock(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetHeaderU32(entry->header, BH_TYPE), 3u);
    EXPECT_EQ(Bytes(entry->data, entry->data + 3), (Bytes{9, 8, 7}));
    file.UnloadBlock(0);
    EXPECT_EQ(file.GetEntry(0).data, nullptr);
    // With one block held, index 1 is the first one past the end.
    ExpectThrowMessage([&] { file.LoadBlock(1); }, L"Блок не найден в файле");
}

// A real header across the 16 MiB mark, behind a first block whose stored
// length is wrong: both are listed and the fault is logged.
TEST(BaseDataFile, ScanFindsHeadersBehindInconsistentLengths)
{
    const uint64_t size = 17u << 20;
    // The header starts 60 bytes before the mark, so its other 68 bytes lie behind it. A scan that
    // reads in pieces of that size and does not overlap them would miss it.
    const uint64_t second = (16u << 20) - 60;
    struct Case
    {
        uint32_t firstLength;
        int level;
        std::wstring line;
    };
    // What the first block really has for data: from the end of its own header to the start of the
    // second one, 16775940 bytes.
    const uint64_t space = second - 1088 - 128;
    // The first case stores less than the real space and is logged at level 2. The second stores
    // 20971520, more than the space, and is logged at level 1 with another text.
    const Case cases[] = {
        {10, 2,
         L"Фактический размер блока данных " + std::to_wstring(space) +
             L" не соответствует указанному в заголовке блока 10"},
        {20u << 20, 1,
         L"Фактический размер блока данных " + std::to_wstring(space) +
             L" меньше указанного в заголовке блока " + std::to_wstring(20u << 20)},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        {
            int fd = ::open(dir.File("big.o5f").c_str(), O_CREAT | O_RDWR, 0644);
            ASSERT_GE(fd, 0);
            // Extending the file leaves zeros between the headers, so nothing there can pass for a
            // marker and no 17 MiB have to be written.
            ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
            Bytes header = NewFileHeader();
            Bytes first = RawHeader(21, c.firstLength);
            // The second block's length reaches exactly to the end of the file, so both expected
            // log lines come from the first block alone.
            Bytes last = RawHeader(22, static_cast<uint32_t>(size - second - 128));
            ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), 1088);
            ASSERT_EQ(pwrite(fd, first.data(), 128, 1088), 128);
            ASSERT_EQ(pwrite(fd, last.data(), 128, static_cast<off_t>(second)), 128);
            ::close(fd);
        }
        size_t mark = LogMark();
        VBaseDataFile file;
        file.Open(dir.WFile("big.o5f"), 1);
        EXPECT_EQ(Types(file), (std::vector<uint32_t>{21, 22}));
        EXPECT_EQ(Positions(file), (std::vector<uint64_t>{1088, second}));
        auto lines = LogSince(mark);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0],
                  std::make_pair(c.level, std::wstring(L"Некорректные данные заголовка блока "
                                                       L"данных для типа данных 21")));
        EXPECT_EQ(lines[1], std::make_pair(c.level, c.line));
    }
}

// Marker bytes inside the data of a consistent block are data, not a header.
TEST(BaseDataFile, ScanJumpsOverTheDataOfConsistentBlocks)
{
    TempDir dir;
    // A complete header of type 99 with no data. Were the scan to search through block data, this
    // type would show up in the list.
    Bytes fake = RawHeader(99, 0);
    Bytes data(300, 0xEE);
    std::copy(fake.begin(), fake.end(), data.begin() + 50);
    {
        VBaseDataFile file;
        file.Open(dir.WFile("f.o5f"), 3);
        AppendRaw(file, 1, data);
        // The second block shows that the scan goes on at the right place after the jump, and not
        // merely that it stops early.
        AppendRaw(file, 2, data);
    }
    size_t mark = LogMark();
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 2);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(LogSince(mark).empty());
}

TEST(BaseDataFile, RecordSizeMismatchIsLoggedAndKept)
{
    TempDir dir;
    Bytes content = NewFileHeader();
    Bytes h = RawHeader(12, 10);
    // The stored length of 10 matches the data, but 3 records of 4 bytes make 12. The fault lies
    // in the record fields alone, and the block is still listed.
    PutU32(h, BH_RECORD_COUNT, 3);
    PutU32(h, BH_RECORD_SIZE, 4);
    content.insert(content.end(), h.begin(), h.end());
    content.insert(content.end(), 10, 0);
    WriteAll(dir.File("f.o5f"), content);
    size_t mark = LogMark();
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 1);
    EXPECT_EQ(file.GetBlockCount(), 1u);
    auto lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::make_pair(1, std::wstring(L"Размер данных 10 != размер записи 4 * "
                                                       L"число записей 3")));
}

// Files full of block markers, generated here. Before, every marker became
// an entry with two to four log lines: a 1-MB file took seconds to open and
// wrote about 100 MB of log. Now a marker needs the header length 128 and
// room after the header before it, refused markers are counted, and the
// faults of the headers kept are logged for the first four only.
TEST(BaseDataFile, FilesFullOfMarkersOpenWithABoundedLog)
{
    // "DATABLK" and its zero every 8 bytes: no header length anywhere.
    Bytes plain;
    plain.insert(plain.end(), BLOCK_MARKER, BLOCK_MARKER + 8);
    // Every 16 bytes a header length 128, a stored length of 4 GiB - 1 and
    // the marker: overlapping headers that each pass the length test.
    Bytes lengths(16, 0);
    PutU32(lengths, 0, BLOCK_HEADER_SIZE);
    PutU32(lengths, 4, 0xFFFFFFFFu);
    std::memcpy(lengths.data() + 8, BLOCK_MARKER, 8);
    struct Case
    {
        const char* name;
        Bytes pattern;
        uint64_t blocks;
        size_t detailLines;
        std::vector<std::wstring> summary;
    };
    // The counts follow from 1 MiB of pattern. It holds 131072 plain markers; the first would need
    // a header starting 8 bytes too early and the last 14 lack 128 bytes to the end, which leaves
    // 131057. The second pattern repeats 65536 times, 7 of them too near the end; of the other
    // 65529, one header per 128 bytes is kept, 8192, and 57337 are refused. Two faults each make
    // 16384, less the 4 logged in detail at two lines apiece: 16380.
    const Case cases[] = {
        {"markers only", plain, 0, 0,
         {L"Отклонено ложных заголовков блоков данных: 131057"}},
        // A header every 128 bytes is kept; each has two faults (its space
        // and its record fields).
        {"overlapping headers", lengths, 8192, 8,
         {L"Отклонено ложных заголовков блоков данных: 57337",
          L"Еще некорректных заголовков блоков данных: 16380"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes content = NewFileHeader();
        // Both pattern sizes divide 1 MiB, so the loop ends exactly at the limit. The expected
        // counts depend on that.
        while (content.size() < O5F_FILE_HEADER_SIZE + (1u << 20))
            content.insert(content.end(), c.pattern.begin(), c.pattern.end());
        WriteAll(dir.File("markers.o5f"), content);
        size_t mark = LogMark();
        VBaseDataFile file;
        file.Open(dir.WFile("markers.o5f"), 1);
        EXPECT_EQ(file.GetBlockCount(), c.blocks);
        const auto lines = LogSince(mark);
        // The total is checked first, since the summary lines are looked up behind the detail
        // lines and a missing line would put the index out of range.
        ASSERT_EQ(lines.size(), c.detailLines + c.summary.size());
        for (size_t i = 0; i < c.summary.size(); ++i)
            EXPECT_EQ(lines[c.detailLines + i], std::make_pair(1, c.summary[i]));
    }
}

TEST(BaseDataFile, BadFilesGiveClearErrors)
{
    TempDir dir;
    // One byte less than the file header.
    WriteAll(dir.File("short.o5f"), Bytes(1087, 0));
    Bytes content = NewFileHeader();
    // The header announces 1000 bytes of data, but 10 follow.
    Bytes h = RawHeader(8, 1000);
    content.insert(content.end(), h.begin(), h.end());
    content.insert(content.end(), 10, 0);
    WriteAll(dir.File("cut.o5f"), content);

    VBaseDataFile file;
    ExpectThrowMessage([&] { file.Open(dir.WFile("short.o5f"), 1); },
                       L"Не удалось прочитать заголовок файла");
    // A failed open must leave the container closed and usable, as the same object is used for all
    // the attempts below.
    EXPECT_FALSE(file.IsOpen());
    ExpectThrowMessage([&] { file.Open(dir.WFile("missing.o5f"), 1); }, L"Не удалось открыть файл");
    ExpectThrowMessage([&] { file.Open(dir.WFile("missing.o5f"), 2); }, L"Не удалось открыть файл");
    // This file exists, so the refusal comes from the mode: 4 is not one of the known ones.
    ExpectThrowMessage([&] { file.Open(dir.WFile("short.o5f"), 4); }, L"Не удалось открыть файл");
    // Opening for change must not create a missing file as a side effect; that is left to mode 3.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.o5f")));

    // A stored length past the end: listed and logged, never read.
    size_t mark = LogMark();
    file.Open(dir.WFile("cut.o5f"), 1);
    EXPECT_EQ(file.GetBlockCount(), 1u);
    auto lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].first, 1);
    ExpectThrowMessage([&] { file.LoadBlock(0); }, L"Не удалось загрузить блок данных");
    VDataBlock block;
    EXPECT_THROW(block.Load(file, 8, true), VException);
}

TEST(BaseDataFile, ExceptionCarriesTheFileNameAsDetails)
{
    TempDir dir;
    VBaseDataFile file;
    try
    {
        file.Open(dir.WFile("missing.o5f"), 1);
        // Reached if Open returns without throwing; without it the test would pass with nothing
        // compared.
        FAIL();
    }
    catch (const VException& e)
    {
        EXPECT_EQ(e.GetDetails(), dir.WFile("missing.o5f"));
    }
}

TEST(BaseDataFile, WritersExcludeEveryOtherOpen)
{
    TempDir dir;
    {
        VBaseDataFile file;
        file.Open(dir.WFile("f.o5f"), 3);
        AppendRaw(file, 1, Bytes(10, 1));
    }
    Bytes before = ReadAll(dir.File("f.o5f"));
    // Each attempt uses a container of its own, because a container that is already open would
    // first close its file and so give up its own lock.
    auto refused = [&](int mode)
    {
        VBaseDataFile other;
        ExpectThrowMessage([&] { other.Open(dir.WFile("f.o5f"), mode); },
                           L"Не удалось открыть файл");
    };
    {
        VBaseDataFile writer;
        writer.Open(dir.WFile("f.o5f"), 2);
        refused(1);
        refused(2);
        refused(3);
    }
    // Mode 3 takes the lock before it cuts: a refused create changes nothing.
    EXPECT_EQ(ReadAll(dir.File("f.o5f")), before);
    {
        // Readers tolerate each other but keep out both kinds of writer. The scope ends before the
        // last opens, which need the file free.
        VBaseDataFile reader1, reader2;
        reader1.Open(dir.WFile("f.o5f"), 1);
        reader2.Open(dir.WFile("f.o5f"), 1);
        EXPECT_EQ(reader2.GetBlockCount(), 1u);
        refused(2);
        refused(3);
    }
    EXPECT_EQ(ReadAll(dir.File("f.o5f")), before);
    // Open on an open container closes it first, so it can reopen the file.
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 2);
    file.Open(dir.WFile("f.o5f"), 2);
    EXPECT_EQ(file.GetBlockCount(), 1u);
}

TEST(BaseDataFile, InsertThatWouldReachTwoGiBFails)
{
    TempDir dir;
    // Leaves 300 bytes below the limit. A block of 200 bytes takes 328 with its header and must
    // fail; one of 100 takes 228 and fits.
    const uint64_t size = O5F_MAX_FILE_SIZE - 300;
    {
        int fd = ::open(dir.File("big.o5f").c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        Bytes header = NewFileHeader();
        // One block fills the file to its end, so the scan on opening finds a single consistent
        // block and the sparse file needs no real data.
        Bytes block = RawHeader(1, static_cast<uint32_t>(size - 1088 - 128));
        ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), 1088);
        ASSERT_EQ(pwrite(fd, block.data(), 128, 1088), 128);
        ::close(fd);
    }
    VBaseDataFile file;
    file.Open(dir.WFile("big.o5f"), 2);
    ASSERT_EQ(file.GetBlockCount(), 1u);
    Bytes h = RawHeader(2, 200);
    Bytes data(200, 1);
    ExpectThrowMessage([&] { file.AppendBlock(h.data(), data.data()); },
                       L"Не удалось добавить блок данных");
    // An insert at the front would have to move the whole file. It must be refused before that
    // starts, as the unchanged size and count below confirm.
    ExpectThrowMessage([&] { file.InsertBlock(h.data(), data.data(), 0); },
                       L"Не удалось добавить блок данных");
    EXPECT_EQ(file.GetFileSize(), size);
    EXPECT_EQ(file.GetBlockCount(), 1u);
    // The header decides how much is taken, so the buffer of 200 bytes serves for this block as
    // well.
    h = RawHeader(2, 100);
    EXPECT_TRUE(file.AppendBlock(h.data(), data.data()));
    EXPECT_EQ(file.GetBlockCount(), 2u);
}

TEST(BaseDataFile, NullBlockIsAProgrammingError)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("f.o5f"), 3);
    Bytes h = RawHeader(1, 1);
    // The header's bytes stand in as data here, so that a single pointer is null in each call and
    // each check is reached by itself.
    EXPECT_THROW(file.AppendBlock(nullptr, h.data()), std::runtime_error);
    EXPECT_THROW(file.AppendBlock(h.data(), nullptr), std::runtime_error);
}

// Before: a block inserted, replaced or deleted while another was being
// appended moved the file's end under it, and the finished block then
// overwrote or lost the other change.
TEST(BaseDataFile, OtherWritesAreRefusedWhileABlockIsOpen)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("open.o5f"), 3);
    AppendRaw(file, 1, Bytes(10, 1));
    AppendRaw(file, 2, Bytes(20, 2));
    const uint64_t size = file.GetFileSize();
    const Bytes h = RawHeader(3, 30);
    const Bytes data(30, 3);
    // Type 1 is held with 10 bytes, so replacing it by 30 would shift the block behind it and the
    // end of the file.
    const Bytes replacement = RawHeader(1, 30);
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"insert", [&] { file.InsertBlock(h.data(), data.data(), 0); }},
        {"append", [&] { file.AppendBlock(h.data(), data.data()); }},
        {"replace", [&] { file.ReplaceBlock(replacement.data(), data.data()); }},
        {"delete", [&] { file.DeleteBlock(0); }},
    };
    file.BeginBlock();
    const Bytes piece(40, 4);
    // The block is built in pieces: 40 bytes go in before the refused writes and 40 after them, so
    // a disturbed write position would show in the result.
    file.AddBlockData(piece.data(), piece.size());
    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE(name);
        EXPECT_THROW(write(), VException);
        // The reported size and the index leave out the 40 bytes added so far; the block counts
        // from FinishBlock on.
        EXPECT_EQ(file.GetFileSize(), size);
        EXPECT_EQ(Types(file), (std::vector<uint32_t>{1, 2}));
    }
    // The open block is still whole and finishes as it would have.
    file.AddBlockData(piece.data(), piece.size());
    // The header comes last, when the length is known: 80 for the two pieces of 40.
    const Bytes last = RawHeader(4, 80);
    file.FinishBlock(last.data());
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(file.GetFileSize(), size + BLOCK_HEADER_SIZE + 80);
    // Once it is finished (or given up) the writes work again.
    file.DeleteBlock(0);
    // A block begun and given up must leave no trace and must lift the refusal, or the append that
    // follows would throw.
    file.BeginBlock();
    file.AbandonBlock();
    EXPECT_TRUE(file.AppendBlock(h.data(), data.data()));
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{2, 4, 3}));
    file.Close();
    // Reading the file afresh shows that the order in memory is also the order on disk.
    file.Open(dir.WFile("open.o5f"), 1);
    EXPECT_EQ(Types(file), (std::vector<uint32_t>{2, 4, 3}));
}
