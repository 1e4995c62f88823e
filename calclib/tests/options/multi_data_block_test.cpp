/*
 * Checks how a VMultiData tree becomes bytes and comes back, as a block of a measurement file and
 * as a file of its own. Sample builders make trees with known entries; the tests save them, read
 * them back into trees that may hold stale keys, and compare trees, sizes or raw bytes. Damaged
 * and cut inputs must answer false. The later tests write large trees in parts or in windows of
 * keys and compare the file with one saved from the whole tree, so byte comparisons go through
 * ReadWithoutBlockTimes. Counters in the callbacks show how often a part or window was made.
 */
#include "calclib/options/multi_data.h"
#include "calclib/tests/test_profile.h"

#include "baselib/file_name.h"
#include "baselib/text.h"
#include "calclib/aprinfo/tagged_speeds.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Bound at namespace scope, so the profile call runs during static initialisation, ahead of the
// test bodies and the temporary folders they make.
const std::filesystem::path& blockProfile = testprofile::Profile();

using Bytes = std::vector<uint8_t>;

// Owns one temporary folder for a test and removes it with its contents at the end of the scope.
// Locals are destroyed in reverse order, so declare it before a data file kept in it, or close
// that file before the scope ends.
class Folder
{
public:
    Folder() : path(testprofile::MakeTempFolder("multidata")) {}
    ~Folder() { std::filesystem::remove_all(path); }
    std::wstring File(const char* name) const { return (path / name).wstring(); }
    std::filesystem::path path;
};

// A file that can't be opened gives an empty vector, not an error, so callers that compare two
// files also compare against a size or content they know.
Bytes ReadAll(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes with its first block's two time stamps cleared: two
// saves of one tree differ only there.
Bytes ReadWithoutBlockTimes(const std::wstring& path)
{
    Bytes bytes = ReadAll(path);
    // One 32-byte clear covers both stamps, which lie next to each other from BH_TIME1 in the
    // header of the block right after the file header. A file too short to hold them is returned
    // as read. Stamps of a second block would stay, so compare files with one block only.
    if (bytes.size() >= O5F_FILE_HEADER_SIZE + BH_TIME1 + 32)
        std::memset(bytes.data() + O5F_FILE_HEADER_SIZE + BH_TIME1, 0, 32);
    return bytes;
}

// Truncates first, so one path can take a series of contents without a longer earlier one leaving
// its tail behind a shorter later one.
void WriteAll(const std::wstring& path, const Bytes& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    // Two hex digits and the terminating zero that snprintf writes.
    char buffer[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(buffer, sizeof(buffer), "%02x", b);
        text += buffer;
    }
    return text;
}

// The values are chosen to show losses: a negative number, a time one millisecond short of two
// seconds before midnight's end of day, and data with a zero byte and 0xFF, which would break if
// the bytes were handled as text.
VPicture SamplePicture()
{
    VPicture picture;
    picture.frame = 1234;
    picture.number = -7;
    picture.kind = 3;
    picture.time.year = 2025;
    picture.time.month = 11;
    picture.time.day = 30;
    picture.time.hour = 23;
    picture.time.minute = 59;
    picture.time.second = 58;
    picture.time.millisecond = 999;
    picture.mimeType = L"image/png";
    picture.data = {0x89, 'P', 'N', 'G', 0, 0xFF};
    return picture;
}

// A block holding one picture entry: pictures enter key trees only from blocks.
VMultiData TreeWithPicture(const std::wstring& key, const VPicture& picture)
{
    VDataBlock block;
    // The block is allocated at exactly the size of the tagged key plus the stored picture, with
    // one record. The offset check after the two writes then proves that the size functions and
    // the write functions agree. EXPECT is used since ASSERT can't return from a function that has
    // a result.
    EXPECT_TRUE(block.Allocate(0, VALUE_OTHER, GetTaggedStringSize(key) + picture.GetStoredSize(),
                               1, 0, 0, true, false));
    uint64_t offset = 0;
    EXPECT_TRUE(WriteTaggedString(key, block, offset));
    EXPECT_TRUE(picture.Write(block, offset));
    EXPECT_EQ(offset, block.GetDataLength());
    VMultiData tree;
    EXPECT_TRUE(tree.Load(block));
    return tree;
}

// Only entries 0, 1 and 10 are set; the rest keep what a new VSpeeds holds.
VSpeeds SampleSpeeds()
{
    VSpeeds speeds;
    speeds[0] = 140;
    speeds[1] = 90;
    speeds[10] = 160;
    return speeds;
}

// Nine entries under nine keys, counting the record count, which is stored as an integer entry
// named recCount. The picture tree has to come first, because the other kinds can be set on an
// existing tree while a picture can't. The integer -9000000000 doesn't fit 32 bits, and -0.1 has
// no exact binary form, so a narrowed type would show.
VMultiData EveryKind()
{
    VMultiData tree = TreeWithPicture(L"снимок", SamplePicture());
    tree.SetString(L"путь", L"Главный путь №1");
    tree.SetString(L"empty", L"");
    tree.SetSpeeds(L"скорости", SampleSpeeds());
    VDateTime time;
    time.year = 2026;
    time.month = 2;
    time.dayOfWeek = 1;
    time.day = 2;
    time.hour = 8;
    time.minute = 5;
    time.second = 3;
    time.millisecond = 7;
    tree.SetTime(L"time", time);
    tree.SetWayCoord(L"coord", VWayCoord(712, 345.5f));
    tree.SetInt(L"int", -9000000000ll);
    tree.SetDouble(L"double", -0.1);
    tree.SetRecordCount(7);
    return tree;
}
} // namespace

TEST(MultiDataBlock, EveryKindThroughAMeasurementFile)
{
    Folder folder;
    const VMultiData tree = EveryKind();
    ASSERT_EQ(tree.Find(L"снимок").kind, VMultiData::PICTURE);
    EXPECT_EQ(tree.Find(L"снимок").picture, SamplePicture());

    VBaseDataFile file;
    file.Open(folder.File("ride.o5f"), 3);
    // SaveToFile is given only the block type; the checks below show the rest it settles: channel
    // 0, one record per entry and packed data.
    ASSERT_TRUE(tree.SaveToFile(file, 266));
    file.Close();

    file.Open(folder.File("ride.o5f"), 1);
    VDataBlock block;
    ASSERT_TRUE(block.Load(file, 266, true));
    EXPECT_EQ(block.GetValueType(), VALUE_OTHER);
    EXPECT_EQ(block.GetRecordCount(), tree.GetCount());
    EXPECT_TRUE(block.HasAuxValue());
    // The extra value is the tree's recCount entry, set to 7 by EveryKind, and not the number of
    // entries, which is the block's record count.
    EXPECT_EQ(block.GetAuxValue(), 7);
    EXPECT_TRUE(block.IsPacked()) << "packed without a tuning file";
    EXPECT_EQ(block.GetChannel(), 0);

    VMultiData back;
    // A key that isn't in the file shows that loading replaces the tree's entries and doesn't
    // merge into them.
    back.SetString(L"stale", L"x");
    ASSERT_TRUE(back.LoadFromFile(file, 266));
    EXPECT_TRUE(back == tree);
    EXPECT_FALSE(back.Contains(L"stale"));

    VMultiData missing;
    // The file holds block type 266 only, so asking for 267 must answer false.
    EXPECT_FALSE(missing.LoadFromFile(file, 267));
}

TEST(MultiDataBlock, SizesAndExtraCount)
{
    struct Case
    {
        const wchar_t* text;
        uint64_t valueBytes;
    };
    for (const Case& c : {Case{L"абв", 8 + 6}, Case{L"", 8}})
    {
        VMultiData tree;
        tree.SetString(L"k", c.text);
        VDataBlock block;
        ASSERT_TRUE(tree.Save(block, 100, 5));
        // A text takes a 4-byte tag, a 4-byte length and its UTF-8 bytes. The key "k" makes 9;
        // "абв" has two bytes a letter and makes 14, so the block is 23 bytes, and with the empty
        // text 9 + 8 = 17.
        EXPECT_EQ(block.GetDataLength(), (8 + 1) + c.valueBytes);
        EXPECT_EQ(block.GetAuxValue(), 1) << "no recCount gives 1";
        EXPECT_EQ(block.GetChannel(), 5);
        EXPECT_EQ(block.GetType(), 100);
    }
    VMultiData tree;
    // A stored zero is treated like a missing count: the block's extra value falls back to 1.
    tree.SetRecordCount(0);
    VDataBlock block;
    ASSERT_TRUE(tree.Save(block, 100, 0));
    EXPECT_EQ(block.GetAuxValue(), 1) << "recCount 0 gives 1";
}

TEST(MultiDataBlock, EmptyTreeWritesNoBlock)
{
    Folder folder;
    VMultiData empty;
    VDataBlock block;
    EXPECT_FALSE(empty.Save(block, 266, 0));
    EXPECT_EQ(block.GetStatus(), L"Некорректный набор параметров для выполнения операции");

    VBaseDataFile file;
    file.Open(folder.File("ride.o5f"), 3);
    EXPECT_FALSE(empty.SaveToFile(file, 266));
    // The refusal must come before anything is added to the file, so the block type isn't found
    // afterwards.
    EXPECT_EQ(file.FindBlock(266), -1);
}

TEST(MultiDataBlock, BadBlocksAreRefusedWithoutReadingPastTheData)
{
    // Every cut of a valid block answers false and keeps the entries before the cut.
    const VMultiData tree = EveryKind();
    VDataBlock whole;
    ASSERT_TRUE(tree.Save(whole, 0, 0));
    for (uint64_t size = 1; size < whole.GetDataLength(); ++size)
    {
        // An exactly sized copy, so that the sanitizer sees any read beyond it.
        VDataBlock cut;
        if (size > 0)
        {
            // The cut block still claims the record count of the whole one, so the reader goes on
            // asking for entries and has to notice by itself that the data has run out.
            ASSERT_TRUE(
                cut.Allocate(0, VALUE_OTHER, size, whole.GetRecordCount(), 0, 0, false, false));
            std::memcpy(cut.GetWritableData(), whole.GetData(), size);
        }
        VMultiData back;
        EXPECT_FALSE(back.Load(cut)) << size;
        // Strictly fewer entries: even the longest cut, one byte short, damages the last entry,
        // which must then be left out and not kept half read.
        EXPECT_LT(back.GetCount(), tree.GetCount());
        for (const auto& [key, value] : back.GetEntries())
            EXPECT_TRUE(tree.Find(key) == value);
    }
}

TEST(MultiDataBlock, OddEntries)
{
    // key1 with an unknown tag, key2 as UTF-16 text with a double, key2 again
    // with a text, a key that is no text.
    Bytes data;
    // Appends the four bytes in the machine's own order, which matches the stored little-endian
    // form on the platforms this runs on.
    auto u32 = [&](uint32_t v) { data.insert(data.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    u32(TAG_STRING_UTF8);
    u32(4);
    data.insert(data.end(), {'k', 'e', 'y', '1'});
    // No value bytes follow this tag. The reader must go on directly with the next key, which is
    // why the entry ends up with kind UNDEFINED and the entries behind it are still read.
    u32(0xABECAE99);
    u32(TAG_STRING_UTF16);
    // For UTF-16 the length counts 16-bit units: 2 here, with four bytes following. For UTF-8 it
    // counts bytes, so the same two letters have length 4 further down.
    u32(2);
    data.insert(data.end(), {0x1F, 0x04, 0x40, 0x04}); // "Пр"
    u32(TAG_DOUBLE);
    const double half = 0.5;
    data.insert(data.end(), (const uint8_t*)&half, (const uint8_t*)&half + 8);
    u32(TAG_STRING_UTF8);
    u32(4);
    // The UTF-8 bytes of "Пр", the key given above in UTF-16. The two count as the same key, so
    // keys are compared by their decoded text and not by their stored bytes.
    data.insert(data.end(), {0xD0, 0x9F, 0xD1, 0x80});
    u32(TAG_STRING_UTF8);
    u32(1);
    data.push_back('x');
    u32(TAG_INT64);
    u32(0);
    u32(0);
    u32(TAG_INT64);

    // The record count decides how far the reader goes through the same bytes: 3 stops before the
    // entry whose key is an integer, 4 runs into it.
    auto load = [&](uint64_t records, VMultiData& tree)
    {
        VDataBlock block;
        EXPECT_TRUE(block.Allocate(0, VALUE_OTHER, data.size(), records, 0, 0, false, false));
        std::memcpy(block.GetWritableData(), data.data(), data.size());
        return tree.Load(block);
    };
    VMultiData tree;
    EXPECT_TRUE(load(3, tree));
    // Three records were read but two of them share a key, so two entries remain.
    EXPECT_EQ(tree.GetCount(), 2u);
    EXPECT_EQ(tree.Find(L"key1").kind, VMultiData::UNDEFINED);
    EXPECT_EQ(tree.GetDouble(L"Пр", 0), 0.5) << "the first value of a repeated key stays";

    EXPECT_FALSE(load(4, tree)) << "a key that is no text";
    // The failed load still leaves the two entries that came before the bad key.
    EXPECT_EQ(tree.GetCount(), 2u);

    // A kind-0 entry is not written back: a bare key would swallow the next.
    VDataBlock block;
    ASSERT_TRUE(tree.Save(block, 0, 0));
    // Of the two entries only "Пр" is written, and the block's record count has to follow what is
    // written, not the tree's size, or a reader would look for a second entry.
    EXPECT_EQ(block.GetRecordCount(), 1u);
    VMultiData back;
    ASSERT_TRUE(back.Load(block));
    EXPECT_EQ(back.GetCount(), 1u);
}

TEST(MultiDataFile, ExportOfOneDoubleIsThirtySevenBytes)
{
    Folder folder;
    VMultiData tree;
    tree.SetDouble(L"x", 1.5);
    const VFileName path(folder.File("x.md"));
    ASSERT_TRUE(tree.Export(path));
    // The 37 bytes are a 12-byte signature, a 4-byte entry count, the key as tag, length and one
    // letter (4 + 4 + 1), and the value as tag and double (4 + 8). The bad-file test below changes
    // bytes by these offsets.
    EXPECT_EQ(Hex(ReadAll(path.GetFullPath())), "4d756c7469446174613030300100000013aeecab0100000078"
                                                "11aeecab000000000000f83f");
    VMultiData back;
    ASSERT_TRUE(back.Import(path));
    EXPECT_TRUE(back == tree);
}

TEST(MultiDataFile, PythonDecodesEveryKind)
{
    Folder folder;
    const VMultiData tree = EveryKind();
    const VFileName path(folder.File("every.md"));
    ASSERT_TRUE(tree.Export(path));

    // A reader written apart from the C++ code checks the format itself; a round trip alone would
    // pass if Export and Import shared the same mistake.
    const std::string command = std::string("python3 ") + TEST_DATA_DIR + "/multidata_reader.py '" +
                                ToNarrow(path.GetFullPath()) + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // The pipe is read to its end before pclose, so the child can't block on a full pipe, and its
    // output is at hand if the exit status isn't 0.
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;

    // Pack fills 18 words of 16 bits, 36 bytes. The expected hex is taken from it, so this line
    // checks that the file carries the packed form, not the packing as such.
    uint16_t words[18] = {};
    SampleSpeeds().Pack(words);
    const std::string speeds = Hex(Bytes((uint8_t*)words, (uint8_t*)words + 36));
    // The lines follow the order of the keys by character code, Latin before Cyrillic, not the
    // order in which EveryKind sets them: the picture is put in first and listed last.
    EXPECT_EQ(output, "coord|coord|712|345.5\n"
                      "double|double|-0.1\n"
                      "empty|text|\n"
                      "int|int|-9000000000\n"
                      "recCount|int|7\n"
                      "time|time|2026-02-02 08:05:03.007\n"
                      "путь|text|Главный путь №1\n"
                      "скорости|speeds|" +
                          speeds +
                          "\n"
                          "снимок|picture|1234|-7|3|image/png|2025-11-30 23:59:58.999|"
                          "89504e4700ff\n");

    VMultiData back;
    back.SetInt(L"stale", 1);
    ASSERT_TRUE(back.Import(path));
    EXPECT_TRUE(back == tree);
}

TEST(MultiDataFile, EmptyTreeAndBadFiles)
{
    Folder folder;
    const VFileName empty(folder.File("empty.md"));
    ASSERT_TRUE(VMultiData().Export(empty));
    // Unlike a block, a file may hold an empty tree: the 12-byte signature and a count of zero.
    // Importing it succeeds and clears what the tree held.
    EXPECT_EQ(Hex(ReadAll(empty.GetFullPath())), "4d756c74694461746130303000000000");
    VMultiData tree;
    tree.SetInt(L"stale", 1);
    EXPECT_TRUE(tree.Import(empty));
    EXPECT_EQ(tree.GetCount(), 0u);

    // Refused with the tree unchanged: a missing file, a folder, any wrong
    // byte of the signature, a head cut short.
    const Bytes good = [&]
    {
        VMultiData one;
        one.SetDouble(L"x", 1.5);
        const VFileName path(folder.File("good.md"));
        EXPECT_TRUE(one.Export(path));
        return ReadAll(path.GetFullPath());
    }();
    std::vector<Bytes> refused;
    for (size_t i = 0; i < 12; ++i)
    {
        Bytes b = good;
        // Flips one bit in each of the 12 signature bytes in turn. For a letter that changes its
        // case, 'M' (0x4D) to 'm' (0x6D), so a comparison that ignores case would fail here.
        b[i] ^= 0x20;
        refused.push_back(b);
    }
    // 14 bytes hold the signature and half of the 4-byte count.
    refused.push_back(Bytes(good.begin(), good.begin() + 14));
    VMultiData keep;
    keep.SetInt(L"keep", 1);
    const VFileName bad(folder.File("bad.md"));
    for (const Bytes& b : refused)
    {
        WriteAll(bad.GetFullPath(), b);
        EXPECT_FALSE(keep.Import(bad));
        EXPECT_EQ(keep.GetCount(), 1u);
    }
    EXPECT_FALSE(keep.Import(VFileName(folder.File("missing.md"))));
    EXPECT_FALSE(keep.Import(VFileName(folder.path.wstring())));
    EXPECT_EQ(keep.GetCount(), 1u);

    // A count beyond the entries, a length pointing past the end, a file that
    // ends inside a value: false, no read beyond the data.
    std::vector<Bytes> broken;
    Bytes more = good;
    // Byte 12 is the low byte of the entry count: the file now claims two entries and holds one.
    more[12] = 2;
    broken.push_back(more);
    Bytes longKey = good;
    // Byte 20 is the low byte of the key's length, after 16 bytes of head and a 4-byte tag. The
    // length becomes 240 where 13 bytes are left.
    longKey[20] = 0xF0;
    broken.push_back(longKey);
    // Leaves 5 of the double's 8 bytes.
    broken.push_back(Bytes(good.begin(), good.end() - 3));
    // The head alone, with a count of 1 and no entry behind it.
    Bytes countOnly = Bytes(good.begin(), good.begin() + 16);
    broken.push_back(countOnly);
    for (const Bytes& b : broken)
    {
        WriteAll(bad.GetFullPath(), b);
        // These files have a valid head, so reading gets as far as the entries. Only the answer is
        // checked, not what the tree holds afterwards, hence a new tree each time.
        VMultiData tree2;
        EXPECT_FALSE(tree2.Import(bad));
    }

    // Export doesn't create missing folders; it answers false.
    EXPECT_FALSE(keep.Export(VFileName(folder.File("no/such/folder.md"))));
}

TEST(MultiDataFile, WriteHtmlUsesCrLf)
{
    Folder folder;
    VMultiData tree;
    tree.SetString(L"a<b", L"c");
    const VFileName path(folder.File("tree.html"));
    ASSERT_TRUE(tree.WriteHtml(path, L"T", 0));
    const Bytes bytes = ReadAll(path.GetFullPath());
    const std::string text(bytes.begin(), bytes.end());
    std::string expected;
    // The expected text is ToHtml's own output with each line feed turned into a carriage return
    // and a line feed. The test thus judges the line ends only, and reads the file in binary so
    // that they arrive unchanged.
    for (char c : tree.ToHtml(L"T", 0, true))
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(tree.WriteHtml(VFileName(folder.File("no/such/tree.html")), L"T", 0));
}

// Records listed in key order are those of a sort of their keys.
TEST(MultiDataBlock, RecordsInKeyOrderFollowTheKeys)
{
    // The counts lie around powers of ten, where text order and number order part. With 11 records
    // the order is 0, 1, 10, 2 and so on to 9: "1." comes before "10" because a full stop sorts
    // before the digits.
    for (uint64_t count : {0, 1, 2, 9, 10, 11, 99, 100, 101, 1000, 1001, 12345})
    {
        std::vector<std::pair<std::wstring, uint64_t>> keys;
        for (uint64_t i = 0; i < count; ++i)
            keys.emplace_back(MakeRecordKey(L"", i, L"x"), i);
        std::sort(keys.begin(), keys.end());
        std::vector<uint64_t> expected;
        for (const auto& key : keys)
            expected.push_back(key.second);
        EXPECT_EQ(VMultiData::RecordsInKeyOrder(count), expected) << count << " records";
    }
}

// A tree written in parts is the block of the whole tree, byte for byte but
// for the block's time stamps, with keys outside the parts before, between
// and after them; parts out of order or with a key outside their prefix
// write nothing.
TEST(MultiDataBlock, ATreeWrittenInPartsIsTheWholeTreesBlock)
{
    const uint64_t records = 1234;
    VMultiData outside = EveryKind();
    outside.SetRecordCount(records);
    // These keys fall at the edges of record 5's part. "5" sorts before "5."; "5/after" sorts
    // after the keys that begin with "5.", since '/' follows the full stop, and before "50.",
    // since '/' precedes '0'. The empty key comes ahead of them all.
    outside.SetInt(L"5", 1);
    outside.SetInt(L"5/after", 2);
    outside.SetString(L"", L"first of all");
    auto makeRecord = [](uint64_t i, VMultiData& tree)
    {
        tree.SetDouble(MakeRecordKey(L"", i, L"value"), i * 0.25);
        tree.SetInt(MakeRecordKey(L"", i, L"km"), static_cast<int64_t>(i / 7));
        tree.SetString(MakeRecordKey(L"", i, L"тип"), L"отступление " + std::to_wstring(i));
        tree.SetWayCoord(MakeRecordKey(L"", i, L"coord"), VWayCoord(static_cast<int32_t>(i), 1.5f));
        // Only every third record has speeds, so the parts differ in their number of entries and
        // in size.
        if (i % 3 == 0)
            tree.SetSpeeds(MakeRecordKey(L"", i, L"speeds.max"), SampleSpeeds());
    };
    VMultiData whole = outside;
    for (uint64_t i = 0; i < records; ++i)
        makeRecord(i, whole);
    const std::vector<uint64_t> order = VMultiData::RecordsInKeyOrder(records);
    // The argument is a position in key order, not a record number: positions 0 to 4 stand for
    // records 0, 1, 10, 100 and 1000. The callback that makes a part must map it through the same
    // table.
    auto prefix = [&](uint64_t k) { return std::to_wstring(order[k]) + L"."; };

    Folder folder;
    VBaseDataFile file;
    file.Open(folder.File("whole.o5f"), 3);
    ASSERT_TRUE(whole.SaveToFile(file, 210));
    file.Close();
    file.Open(folder.File("parts.o5f"), 3);
    ASSERT_TRUE(VMultiData::SaveInPartsToFile(file, 210, outside, records, prefix,
                                              [&](uint64_t k, VMultiData& tree)
                                              { makeRecord(order[k], tree); }));
    file.Close();
    const Bytes a = ReadWithoutBlockTimes(folder.File("whole.o5f"));
    const Bytes b = ReadWithoutBlockTimes(folder.File("parts.o5f"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);

    file.Open(folder.File("parts.o5f"), 1);
    VMultiData back;
    ASSERT_TRUE(back.LoadFromFile(file, 210));
    EXPECT_TRUE(back == whole);
    file.Close();

    file.Open(folder.File("refused.o5f"), 3);
    // Each record matches its prefix here, but the prefixes run "2.", "1.", "0.", against the key
    // order.
    EXPECT_FALSE(VMultiData::SaveInPartsToFile(
        file, 210, outside, 3, [](uint64_t k) { return std::to_wstring(2 - k) + L"."; },
        [&](uint64_t k, VMultiData& tree) { makeRecord(2 - k, tree); }));
    // Here the prefixes ascend, but each part is filled with the keys of the next record.
    EXPECT_FALSE(VMultiData::SaveInPartsToFile(
        file, 210, outside, 3, [](uint64_t k) { return std::to_wstring(k) + L"."; },
        [&](uint64_t k, VMultiData& tree) { makeRecord(k + 1, tree); }));
    EXPECT_EQ(file.GetBlockCount(), 0u);
}

// A tree in parts whose bytes run over many pieces is the whole tree's
// block, whether its bytes wait beside the file or, where the file's folder
// is gone, its parts are made twice; a part that throws leaves the file as
// it was and no file behind.
TEST(MultiDataBlock, ALargeTreeInPartsIsTheWholeTreesBlock)
{
    const uint64_t records = 300;
    VMultiData outside;
    outside.SetRecordCount(records);
    // Sorts between the parts of record 3 and record 30, so an entry from outside has to be woven
    // in among the large parts.
    outside.SetString(L"3/between", L"между частями");
    std::vector<uint64_t> made(records, 0);
    // About 12 kB a record: 3.6 MB in all, over several of the pieces that
    // memory holds.
    auto makeRecord = [&made](uint64_t i, VMultiData& tree)
    {
        // Counts how often each record is made. Building the whole tree counts too, so the vector
        // is cleared before each save that is measured.
        ++made[i];
        // 6000 letters from the 32 starting at 'А', each two bytes in UTF-8, give the 12,000 bytes
        // a record.
        tree.SetString(MakeRecordKey(L"", i, L"text"),
                       std::wstring(6000, static_cast<wchar_t>(L'А' + i % 32)));
        tree.SetInt(MakeRecordKey(L"", i, L"km"), static_cast<int64_t>(i));
    };
    VMultiData whole = outside;
    for (uint64_t i = 0; i < records; ++i)
        makeRecord(i, whole);
    const std::vector<uint64_t> order = VMultiData::RecordsInKeyOrder(records);
    auto prefix = [&](uint64_t k) { return std::to_wstring(order[k]) + L"."; };

    Folder folder;
    VBaseDataFile file;
    file.Open(folder.File("whole.o5f"), 3);
    ASSERT_TRUE(whole.SaveToFile(file, 210));
    file.Close();
    const Bytes expected = ReadWithoutBlockTimes(folder.File("whole.o5f"));

    for (const bool folderGone : {false, true})
    {
        SCOPED_TRACE(folderGone ? "folder gone" : "folder there");
        Folder other;
        std::filesystem::path at = other.path / "0";
        std::filesystem::create_directory(at);
        const std::filesystem::path name = "parts.o5f";
        // Opens the file (made anew, or as it is); with folderGone its
        // folder then moves away, so that nothing can be made beside the
        // file.
        auto open = [&](int mode)
        {
            file.Open((at / name).wstring(), mode);
            if (folderGone)
            {
                // The open file stays usable after its folder is renamed, but the path it was
                // opened by no longer exists. The name grows by a "0" at each call, and the
                // variable is updated so that later reads and the next open find the file.
                const auto moved = at.string() + "0";
                std::filesystem::rename(at, moved);
                at = moved;
            }
        };
        open(3);
        std::fill(made.begin(), made.end(), 0);
        ASSERT_TRUE(VMultiData::SaveInPartsToFile(file, 210, outside, records, prefix,
                                                  [&](uint64_t k, VMultiData& tree)
                                                  { makeRecord(order[k], tree); }));
        file.Close();
        // One call a record when the bytes could wait beside the file; two when they couldn't and
        // the parts had to be made a second time.
        EXPECT_EQ(std::count(made.begin(), made.end(), folderGone ? 2 : 1), records);
        const Bytes b = ReadWithoutBlockTimes((at / name).wstring());
        ASSERT_EQ(b.size(), expected.size());
        EXPECT_TRUE(b == expected);

        // A part that fails half way through the block as it is written
        // (when made twice, the second time).
        open(2);
        std::fill(made.begin(), made.end(), 0);
        EXPECT_THROW(VMultiData::SaveInPartsToFile(
                         file, 211, outside, records, prefix,
                         [&](uint64_t k, VMultiData& tree)
                         {
                             // Tested before makeRecord raises the counter. At position 150 a
                             // count of 0 means the first pass, and 1 means the first pass is done
                             // and this is the second, the one that writes.
                             if (k == records / 2 && made[order[k]] == (folderGone ? 1 : 0))
                                 throw std::runtime_error("record unreadable");
                             makeRecord(order[k], tree);
                         }),
                     std::runtime_error);
        EXPECT_EQ(file.GetBlockCount(), 1u);
        file.Close();
        EXPECT_TRUE(ReadWithoutBlockTimes((at / name).wstring()) == expected);
        // One name in the folder, the data file itself: the bytes that waited beside it were
        // removed although the part threw.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(at),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A tree written a window of keys at a time is the whole tree's block, byte
// for byte but for the block's time stamps, whatever the window; a key set
// twice keeps its last value, as in the whole tree. Each window is made once
// while its bytes can wait beside the file, twice where the file's folder is
// gone.
TEST(MultiDataBlock, ATreeWrittenInWindowsIsTheWholeTreesBlock)
{
    uint64_t fills = 0;
    // Must give the same keys and values at each call, since the windows of one block are gathered
    // from separate calls.
    auto fill = [&fills](VMultiData& tree)
    {
        ++fills;
        tree.Clear();
        for (uint64_t i = 0; i < 500; ++i)
        {
            // 7919 and 500 have no common factor, so each k from 0 to 499 comes up once, in mixed
            // order: 0, 419, 338 and so on.
            const uint64_t k = i * 7919 % 500;
            tree.SetDouble(MakeRecordKey(L"list", k, L"value"), 1.0 / (k + 1));
            tree.SetString(MakeRecordKey(L"list", k, L"имя"), L"запись " + std::to_wstring(k));
            // Sets the value of record k / 5 a second time, for example k = 10 that of record 2.
            // Whichever of the two comes later in the mixed order must win, even when they are far
            // apart.
            if (k % 5 == 0)
                tree.SetDouble(MakeRecordKey(L"list", k / 5, L"value"), -1.0 * k);
        }
        tree.SetRecordCount(500);
        tree.SetSpeeds(L"speeds", SampleSpeeds());
    };
    VMultiData whole;
    fill(whole);
    // 1002 entries: two for each of the 500 records, the record count and the speeds. The second
    // settings add none.
    const uint64_t n = whole.GetCount();
    Folder folder;
    VBaseDataFile file;
    file.Open(folder.File("whole.o5f"), 3);
    ASSERT_TRUE(whole.SaveToFile(file, 10));
    file.Close();
    const Bytes expected = ReadWithoutBlockTimes(folder.File("whole.o5f"));
    for (const bool folderGone : {false, true})
        for (uint64_t window : {uint64_t{1}, uint64_t{7}, uint64_t{999}, n, uint64_t{100000}})
        {
            SCOPED_TRACE(std::string(folderGone ? "folder gone, " : "folder there, ") +
                         std::to_string(window));
            const std::filesystem::path at = folder.path / ("w" + std::to_string(window));
            // On the second round of the outer loop the folder is still there from the first;
            // create_directory accepts that, and mode 3 makes the file anew.
            std::filesystem::create_directory(at);
            file.Open((at / "windows.o5f").wstring(), 3);
            std::filesystem::path now = at;
            if (folderGone)
            {
                now = at.string() + "moved";
                std::filesystem::rename(at, now);
            }
            fills = 0;
            ASSERT_TRUE(VMultiData::SaveInWindowsToFile(file, 10, fill, window));
            file.Close();
            // The windows are found until one is not full; a tree of one
            // window is written from memory.
            const uint64_t found = n / window + 1;
            // With 1002 entries a window of 7 takes 144 calls and one of 999 takes 2. A window of
            // 1002 also takes 2, as the first is full and only an empty second one shows the end.
            // A window of 100000 takes a single call, even with the folder gone.
            EXPECT_EQ(fills, folderGone && n / window > 0 ? 2 * found : found);
            const Bytes written = ReadWithoutBlockTimes((now / "windows.o5f").wstring());
            ASSERT_EQ(written.size(), expected.size());
            EXPECT_TRUE(written == expected);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(now),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    file.Open(folder.File("empty.o5f"), 3);
    // A callback that sets nothing is refused like an empty tree, and no block is added.
    EXPECT_FALSE(VMultiData::SaveInWindowsToFile(
        file, 10, [](VMultiData&) {}, 10));
    EXPECT_EQ(file.GetBlockCount(), 0u);
}
