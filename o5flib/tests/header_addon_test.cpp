/*
 * Checks how VHeaderAddon keeps pairs of texts and moves them to and from a block of a measurement
 * file. Some tests go through a real file in a temporary directory with Save and Load. Others lay
 * out the field bytes with PutText and PutText16, put them into a VDataBlock through FillBlock and
 * hand that to Read. A block is a run of tagged texts, key then value, and its record count is the
 * number of pairs. Results are mostly compared as lists, so the order of the keys is checked along
 * with the values.
 */
#include "o5flib/header_addon.h"

#include "o5flib/tests/o5f_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace o5ftest;

namespace
{

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Copies the pairs in the order the container yields them, so expected lists are written in key
// order, not in the order the pairs were set or read.
Pairs PairsOf(const VHeaderAddon& addon)
{
    return Pairs(addon.GetValues().begin(), addon.GetValues().end());
}

// Appends both numbers lowest byte first, whatever the byte order of the machine: tag 0xABECAE13
// becomes 13 AE EC AB and length 5 becomes 05 00 00 00.
void PutTag(Bytes& b, uint32_t tag, uint32_t length)
{
    for (uint32_t v : {tag, length})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A UTF-8 text field (0xABECAE13) of ASCII text.
void PutText(Bytes& b, const std::string& text)
{
    PutTag(b, 0xABECAE13, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

// A UTF-16 text field (0xABECAE01) of ASCII text.
void PutText16(Bytes& b, const std::string& text)
{
    // The length counts UTF-16 code units, not bytes: "VPS" is written with length 3 and six bytes
    // follow.
    PutTag(b, 0xABECAE01, static_cast<uint32_t>(text.size()));
    for (char c : text)
    {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
}

// A block of the type holding exactly the bytes, with the record count.
void FillBlock(VDataBlock& block, int32_t type, const Bytes& data, uint64_t records)
{
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its own checks
    // with whatever the block holds.
    ASSERT_TRUE(block.Allocate(type, VALUE_OTHER, data.size(), records, 0, 1, false, false));
    uint64_t offset = 0;
    ASSERT_TRUE(block.WriteBytes(data.data(), data.size(), offset));
}

TEST(HeaderAddon, SaveWritesTheBlockByteForByte)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    VHeaderAddon addon;
    addon.SetVps(L"A");
    addon.SetChief(L"B");
    ASSERT_TRUE(addon.Save(file, 239));
    file.Close();

    const Bytes bytes = ReadAll(dir.File("ride.o5f"));
    // The 42 data bytes are four fields with 8 bytes of tag and length each, 32 together, plus 5 +
    // 1 + 3 + 1 bytes of text. The file header (1088) and the block header (128) stand before
    // them.
    ASSERT_EQ(bytes.size(), 1088u + 128u + 42u);
    const size_t h = 1088;
    EXPECT_EQ(U32At(bytes, h + 4), 42u);    // stored length
    EXPECT_EQ(U32At(bytes, h + 8), 239u);   // block type
    EXPECT_EQ(U32At(bytes, h + 12), 0xE1u); // channel, times, record count; nothing else
    EXPECT_EQ(U32At(bytes, h + 16), 2u);    // records
    EXPECT_EQ(U32At(bytes, h + 20), 0u);    // record size
    EXPECT_EQ(U32At(bytes, h + 28), 0u);    // value type 10 is not stored
    EXPECT_EQ(U32At(bytes, h + 36), 1u);    // channel
    EXPECT_EQ(U32At(bytes, h + 84), 0u);    // not packed
    EXPECT_EQ(U32At(bytes, h + 88), 0u);    // no auxiliary value
    // CHIEF comes first although VPS was set first, because the pairs are saved in key order.
    const Bytes expected = {0x13, 0xAE, 0xEC, 0xAB, 5, 0, 0, 0, 'C', 'H', 'I', 'E', 'F', //
                            0x13, 0xAE, 0xEC, 0xAB, 1, 0, 0, 0, 'B',                     //
                            0x13, 0xAE, 0xEC, 0xAB, 3, 0, 0, 0, 'V', 'P', 'S',           //
                            0x13, 0xAE, 0xEC, 0xAB, 1, 0, 0, 0, 'A'};
    EXPECT_EQ(Bytes(bytes.begin() + h + 128, bytes.end()), expected);

    file.Open(dir.WFile("ride.o5f"), 1);
    VHeaderAddon loaded;
    ASSERT_TRUE(loaded.Load(file, 239));
    EXPECT_EQ(PairsOf(loaded), (Pairs{{L"CHIEF", L"B"}, {L"VPS", L"A"}}));
}

TEST(HeaderAddon, SavedTextsRoundTrip)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    VHeaderAddon addon;
    // Cyrillic letters take two bytes each in UTF-8, so these texts reveal a length counted in
    // letters instead of bytes, which ASCII text cannot.
    addon.SetChief(L"Иванов И.И.");
    addon.Set(L"DFX_PATH", L"C:\\рейсы\\1.dfx");
    addon.SetRideId(L"");
    ASSERT_TRUE(addon.Save(file, 239));
    // Saving again replaces the block.
    addon.SetVps(L"ВПС-1");
    ASSERT_TRUE(addon.Save(file, 239));
    // A count of 2 would mean that the second Save had put its block beside the first one.
    EXPECT_EQ(file.GetBlockCount(), 1u);

    VHeaderAddon loaded;
    ASSERT_TRUE(loaded.Load(file, 239));
    EXPECT_EQ(loaded.GetValues(), addon.GetValues());
}

TEST(HeaderAddon, EmptySetWritesNothing)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    VHeaderAddon addon;
    // False means here that there was nothing to write: the file keeps its bare header and gains
    // no empty block.
    EXPECT_FALSE(addon.Save(file, 239));
    EXPECT_EQ(file.GetBlockCount(), 0u);
    EXPECT_EQ(file.GetFileSize(), 1088u);
}

TEST(HeaderAddon, LoadWithoutBlockFails)
{
    TempDir dir;
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    VHeaderAddon addon;
    EXPECT_FALSE(addon.Load(file, 239));
    EXPECT_TRUE(addon.GetValues().empty());
    EXPECT_EQ(addon.GetMessage(), L"Отсутствует блок данных в файле");
}

TEST(HeaderAddon, OldKeysAreRenamedInTheFileInformationBlockOnly)
{
    // The same four texts are read under two block types. In type 239 the key loses its trailing
    // backquote and the empty key becomes PROG_VERSION; in type 240 both stay as stored, and the
    // empty key sorts first.
    Bytes data;
    PutText(data, "ACCOMPANIED`");
    PutText(data, "x");
    PutText(data, "");
    PutText(data, "1.2");
    for (auto [type, expected] : std::vector<std::pair<int32_t, Pairs>>{
             {239, {{L"ACCOMPANIED", L"x"}, {L"PROG_VERSION", L"1.2"}}},
             {240, {{L"", L"1.2"}, {L"ACCOMPANIED`", L"x"}}}})
    {
        SCOPED_TRACE(type);
        VDataBlock block;
        FillBlock(block, type, data, 2);
        VHeaderAddon addon;
        EXPECT_TRUE(addon.Read(block));
        EXPECT_EQ(PairsOf(addon), expected);
    }
}

TEST(HeaderAddon, ReadingNeverReplacesAValue)
{
    Bytes data;
    PutText(data, "VPS");
    PutText(data, "first");
    PutText(data, "VPS");
    PutText(data, "second");
    PutText(data, "CHIEF");
    PutText(data, "from file");
    PutText(data, "RIDE_ID");
    PutText(data, "7");
    VDataBlock block;
    FillBlock(block, 239, data, 4);

    VHeaderAddon addon;
    // A value set before Read wins over the block's, just as the first VPS wins over the second.
    // The skipped pairs are still read past, so RIDE_ID behind them arrives and Read succeeds.
    addon.SetChief(L"set before");
    EXPECT_TRUE(addon.Read(block));
    EXPECT_EQ(PairsOf(addon),
              (Pairs{{L"CHIEF", L"set before"}, {L"RIDE_ID", L"7"}, {L"VPS", L"first"}}));
}

TEST(HeaderAddon, Utf16TextsReadLikeUtf8Texts)
{
    // The tag belongs to the single text, so a key and its value may differ in encoding; each pair
    // here mixes the two.
    Bytes data;
    PutText16(data, "VPS");
    PutText(data, "A");
    PutText(data, "CHIEF");
    PutText16(data, "B");
    VDataBlock block;
    FillBlock(block, 239, data, 2);
    VHeaderAddon addon;
    EXPECT_TRUE(addon.Read(block));
    EXPECT_EQ(PairsOf(addon), (Pairs{{L"CHIEF", L"B"}, {L"VPS", L"A"}}));
}

TEST(HeaderAddon, DamagedBlocksKeepThePairsReadBefore)
{
    Bytes twoPairs;
    PutText(twoPairs, "VPS");
    PutText(twoPairs, "A");
    PutText(twoPairs, "CHIEF");
    PutText(twoPairs, "B");

    // The data is 42 bytes long and its last field starts at 33. Dropping 3 bytes ends it inside
    // the length of "B"; dropping 9 removes that field whole and leaves CHIEF without a value.
    Bytes cutInsideValue(twoPairs.begin(), twoPairs.end() - 3);
    Bytes cutAfterKey(twoPairs.begin(), twoPairs.end() - 9);
    Bytes lengthPastData = twoPairs;
    // Offset 37 is the lowest byte of the length, so the field claims 255 bytes where one is left.
    lengthPastData[twoPairs.size() - 5] = 0xFF; // the length of "B"
    Bytes hugeLength = twoPairs;
    // A 32-bit sum of the text's offset 41 and this length would wrap to 25 and seem to lie inside
    // the data.
    PutU32(hugeLength, twoPairs.size() - 5, 0xFFFFFFF0u);

    struct Case
    {
        const char* name;
        Bytes data;
        uint64_t records;
        Pairs kept;
    };
    const std::vector<Case> cases = {
        {"ends inside a value", cutInsideValue, 2, {{L"VPS", L"A"}}},
        {"ends after a key", cutAfterKey, 2, {{L"VPS", L"A"}}},
        {"more records than pairs", twoPairs, 3, {{L"CHIEF", L"B"}, {L"VPS", L"A"}}},
        {"length past the data", lengthPastData, 2, {{L"VPS", L"A"}}},
        {"length near 2^32", hugeLength, 2, {{L"VPS", L"A"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VDataBlock block;
        FillBlock(block, 239, c.data, c.records);
        VHeaderAddon addon;
        // A key whose value cannot be read is not added, not even with an empty value.
        EXPECT_FALSE(addon.Read(block));
        EXPECT_EQ(PairsOf(addon), c.kept);
    }
}

TEST(HeaderAddon, EverySetterWritesItsOwnKey)
{
    using Setter = void (VHeaderAddon::*)(const std::wstring&);
    const std::vector<std::pair<Setter, std::wstring>> setters = {
        {&VHeaderAddon::SetVps, L"VPS"},
        {&VHeaderAddon::SetVpsNumber, L"VPS_NUMBER"},
        {&VHeaderAddon::SetVpsForsat, L"VPS_FORSAT"},
        {&VHeaderAddon::SetVpsVendor, L"VPS_VENDOR"},
        {&VHeaderAddon::SetVpsModel, L"VPS_MODEL"},
        {&VHeaderAddon::SetChief, L"CHIEF"},
        {&VHeaderAddon::SetAccompanied, L"ACCOMPANIED"},
        {&VHeaderAddon::SetProgVersion, L"PROG_VERSION"},
        {&VHeaderAddon::SetMachineId, L"MACHINE_ID"},
        {&VHeaderAddon::SetSessionId, L"SESSION_ID"},
        {&VHeaderAddon::SetRideId, L"RIDE_ID"},
    };
    // Each setter gets a fresh object, so a setter that wrote a second key or the wrong one would
    // show in the list.
    for (const auto& [setter, key] : setters)
    {
        VHeaderAddon addon;
        (addon.*setter)(L"v");
        EXPECT_EQ(PairsOf(addon), (Pairs{{key, L"v"}}));
    }
    VHeaderAddon addon;
    addon.SetVpsVendor(L"maker");
    EXPECT_EQ(addon.GetVpsVendor(), L"maker");
    EXPECT_EQ(addon.Get(L"VPS"), L"");
    // Unlike Read, a setter replaces the value already there.
    addon.SetVpsVendor(L"other");
    EXPECT_EQ(addon.Get(L"VPS_VENDOR"), L"other");
}

TEST(HeaderAddon, KeysAreOrderedByUtf16CodeUnits)
{
    // Where wchar_t has 32 bits, U+10000 is a single unit above U+E000, and a plain wstring
    // comparison would give the opposite order. The expected order is the same for either width of
    // wchar_t.
    VUtf16Less less;
    EXPECT_TRUE(less(L"A", L"B"));
    EXPECT_TRUE(less(L"AB", L"ABC"));
    EXPECT_FALSE(less(L"B", L"A"));
    // U+10000 is the pair D800 DC00, which comes before U+E000.
    EXPECT_TRUE(less(L"\U00010000", L"\uE000"));
    EXPECT_FALSE(less(L"\uE000", L"\U00010000"));
    EXPECT_TRUE(less(L"\uD7FF", L"\U00010000"));
    // The same behind a common leading part, and a key is never below itself.
    EXPECT_TRUE(less(L"key.1.\U00010000", L"key.1.\uE000"));
    EXPECT_FALSE(less(L"key.1.\uE000", L"key.1.\U00010000"));
    EXPECT_TRUE(less(L"key.1.\uE000", L"key.1.\uE000x"));
    EXPECT_FALSE(less(L"key.1.\uE000", L"key.1.\uE000"));
}

} // namespace
