/*
 * Checks that lists of pictures survive a trip through a block of a measurement file, and that
 * damaged blocks and unreadable image files leave a defined state. The first test builds a
 * complete PNG in memory, has the system's file tool confirm it, loads it into a picture, saves
 * the list, reopens the file and compares every byte. The other tests write records by hand or
 * alter saved ones, then load them and look at the pictures kept and the status text. File and
 * folder helpers come from the shared test utilities.
 */
#include "calclib/dataset/picture_list.h"

#include "baselib/text.h"
#include "calclib/tests/dataset/parameter_test_util.h"
#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using o5ftest::Bytes;
using paramtest::TestFile;

namespace
{
// PNG numbers and the zlib checksum are stored high byte first, so 4 becomes 0, 0, 0, 4 whatever
// the byte order of the machine.
void PutBE(Bytes& out, uint32_t v)
{
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(v >> shift));
}

// The CRC that PNG requires, computed bit by bit without a table. It starts from all ones and is
// inverted at the end, and both steps are part of the standard result.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        c ^= p[i];
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only after a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data)
{
    // The length counts the data alone, while the checksum at the end covers the type and the
    // data. That is why both are joined in body.
    PutBE(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE(png, Crc32(body.data(), body.size()));
}

// A real 4 × 3 RGB image: its pixel rows in one stored (uncompressed)
// deflate block inside the zlib stream of the IDAT chunk.
Bytes MakePng()
{
    const uint32_t width = 4, height = 3;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y)
    {
        // Every row begins with its filter byte, so raw holds 3 * (1 + 12) = 39 bytes.
        raw.push_back(0); // no filter
        // The sum reaches 11 * 20 + 2 * 60 = 340 and wraps to 84 in the byte, which does no harm
        // to a test pattern.
        for (uint32_t x = 0; x < width * 3; ++x)
            raw.push_back(uint8_t(x * 20 + y * 60));
    }
    // Two bytes of zlib header, then 0x01 for a final stored block, then its length and the
    // inverted length, both low byte first: 39 gives 27 00 D8 FF in hex. A decoder rejects the
    // block if the two don't match.
    Bytes zlib = {0x78,
                  0x01,
                  0x01,
                  uint8_t(raw.size()),
                  uint8_t(raw.size() >> 8),
                  uint8_t(~raw.size()),
                  uint8_t(~raw.size() >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    // The Adler-32 checksum that closes the zlib stream. It is taken over the uncompressed bytes,
    // with a starting at 1 and b at 0.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE(zlib, b << 16 | a);

    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE(ihdr, width);
    PutBE(ihdr, height);
    // 8 bits per sample, colour type 2 for RGB, and zeros for the standard compression, the
    // standard filters and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

// Returns what the file tool says about a path. Option -b leaves out the file name, so the answer
// begins with the type and the tests can compare its start. The output is read to the end before
// pclose, which then reports the exit code.
std::string RunFile(const std::string& path)
{
    FILE* pipe = popen(("file -b '" + path + "'").c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

// Frame, number and kind get different values in most uses, so fields swapped on the way through
// the file would show.
VPicture Picture(uint32_t frame, int32_t kind, Bytes data)
{
    VPicture p;
    p.frame = frame;
    p.kind = kind;
    p.number = int32_t(frame) * 10;
    p.time.year = 2026;
    p.time.month = 3;
    p.time.day = 14;
    p.mimeType = L"image/jpeg";
    p.data = std::move(data);
    return p;
}

// Saves a block of picture records as raw bytes with the record count given.
bool SaveRawBlock(VBaseDataFile& file, int32_t type, const uint8_t* data, uint64_t length,
                  uint64_t count)
{
    // The record count goes into the header as given and needn't fit the bytes, which lets a test
    // announce more records than it stores.
    VDataBlock block;
    if (!block.Allocate(type, VALUE_OTHER, length, count, 0, 1, false, false))
        return false;
    std::memcpy(block.GetWritableData(), data, length);
    return block.Save(file);
}
} // namespace

TEST(PictureList, RealPngRoundTripsByteForByte)
{
    TestFile t;
    o5ftest::TempDir dir;
    const Bytes png = MakePng();
    o5ftest::WriteAll(dir.File("rail.png"), png);
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that it
    // begins with these words.
    ASSERT_EQ(RunFile(dir.File("rail.png")).rfind("PNG image data", 0), 0u) << "the fixture";

    VDateTime when;
    when.SetCurrentTime();
    VPicture picture;
    ASSERT_TRUE(picture.LoadFromFile(dir.WFile("rail.png"), L"image/png", 1234, 7, when, 3));
    EXPECT_EQ(picture.data, png);
    EXPECT_EQ(picture.GetMimeType(), L"image/png");

    VPictureList list;
    list.AddItem(picture);
    ASSERT_TRUE(list.Save(t.file, 285));
    {
        VDataBlock block;
        ASSERT_TRUE(block.Load(t.file, 285, true));
        EXPECT_EQ(block.GetValueType(), VALUE_OTHER);
        // A record size of 0 goes with records of varying length. The data length equals the
        // stored size of the one picture, so nothing else is in the block.
        EXPECT_EQ(block.GetRecordSize(), 0u);
        EXPECT_EQ(block.GetRecordCount(), 1u);
        EXPECT_EQ(block.GetChannel(), 1);
        EXPECT_FALSE(block.HasAuxValue());
        EXPECT_FALSE(block.IsPacked());
        EXPECT_EQ(block.GetDataLength(), picture.GetStoredSize());
    }
    // Closing and reopening makes the list load from a newly opened file, not from the one that
    // was just written.
    t.Reopen();
    VPictureList back;
    ASSERT_TRUE(back.Load(t.file, 285));
    ASSERT_EQ(back.GetCount(), 1u);
    EXPECT_EQ(back.GetItem(0), picture);
    EXPECT_EQ(back.Find(1234, 3), 0);
    EXPECT_EQ(back.Find(1234, 4), -1) << "same frame, another kind";

    o5ftest::WriteAll(dir.File("copy.png"), back.GetItem(0).data);
    EXPECT_EQ(o5ftest::ReadAll(dir.File("copy.png")), png);
    EXPECT_EQ(RunFile(dir.File("copy.png")).rfind("PNG image data", 0), 0u);
}

TEST(PictureList, PicturesWithoutDataAreNotWritten)
{
    TestFile t;
    VPictureList list;
    list.AddItem(Picture(5, 1, {}));
    list.AddItem(Picture(9, 2, {1, 2, 3}));
    // The size counts only the second picture, since the first one has no data and takes no space
    // in the block.
    EXPECT_EQ(list.GetDataSize(), list.GetItem(1).GetStoredSize());
    ASSERT_TRUE(list.Save(t.file, 228));
    {
        VDataBlock block;
        ASSERT_TRUE(block.Load(t.file, 228, true));
        EXPECT_EQ(block.GetRecordCount(), 1u);
    }
    VPictureList back;
    ASSERT_TRUE(back.Load(t.file, 228));
    ASSERT_EQ(back.GetCount(), 1u);
    EXPECT_EQ(back.GetItem(0), list.GetItem(1));

    // Without data the list removes its block; WriteToBlock refuses it.
    VPictureList empty;
    empty.AddItem(Picture(5, 1, {}));
    ASSERT_TRUE(empty.Save(t.file, 228));
    EXPECT_EQ(t.file.FindBlock(228), -1);
    VDataBlock block;
    EXPECT_FALSE(empty.WriteToBlock(block, 228));
    EXPECT_EQ(empty.GetStatus(), L"Пустой набор данных");

    VPictureList missing;
    EXPECT_FALSE(missing.Load(t.file, 299));
    EXPECT_EQ(missing.GetStatus(), L"Отсутствует блок данных в файле");
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(PictureList, Utf16MimeTextReadsLikeUtf8)
{
    TestFile t;
    VPicture utf8 = Picture(3, 5, {9, 8, 7});
    utf8.mimeType = L"image/png";
    const std::u16string mime = u"image/png";
    // Only the text field changes its size. Its 8 bytes of tag and length stay, and the 9
    // characters take 18 bytes instead of 9, so the record grows by 9.
    const uint64_t size = utf8.GetStoredSize() - (8 + mime.size()) + (8 + mime.size() * 2);
    VDataBlock block;
    ASSERT_TRUE(block.Allocate(246, VALUE_OTHER, size, 1, 0, 1, false, false));
    uint64_t at = 0;
    // Frame, number and kind, matching the picture made above, whose number is ten times its
    // frame.
    const uint32_t head[3] = {3, 30, 5};
    const uint32_t units = uint32_t(mime.size());
    // The order of the writes is the layout of the record, and each write moves at forward. The
    // text length is given in UTF-16 units, 9, and not in bytes. The chain stops at the first
    // write that fails.
    ASSERT_TRUE(WriteTag(TAG_PICTURE, block, at) && block.WriteBytes(head, 12, at) &&
                WriteTag(TAG_STRING_UTF16, block, at) && block.WriteBytes(&units, 4, at) &&
                block.WriteBytes(mime.data(), mime.size() * 2, at) &&
                WriteTaggedTime(utf8.time, block, at) && WriteTaggedBytes(utf8.data, block, at));
    ASSERT_EQ(at, size);
    ASSERT_TRUE(block.Save(t.file));

    VPictureList list;
    ASSERT_TRUE(list.Load(t.file, 246));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetItem(0), utf8);
}

TEST(PictureList, BadRecordsKeepThePicturesBeforeThem)
{
    TestFile t;
    VPictureList three;
    // The pictures carry 11, 12 and 13 bytes, so no two records look alike or have the same
    // length.
    for (uint32_t f : {1, 2, 3})
        three.AddItem(Picture(f, 1, Bytes(10 + f, uint8_t(f))));
    VDataBlock block;
    ASSERT_TRUE(three.WriteToBlock(block, 228));
    const Bytes bytes(block.GetData(), block.GetData() + block.GetDataLength());
    // This is also the offset at which the second record begins.
    const uint64_t first = three.GetItem(0).GetStoredSize();

    struct Case
    {
        const char* name;
        Bytes data;
        uint64_t count;
    };
    Bytes wrongTag = bytes;
    // The XOR flips every bit of the first tag byte, so it differs from the right one whatever its
    // value.
    wrongTag[first] ^= 0xFF;
    // 20 bytes are the tag, the three numbers and the first 4 bytes of the text field, so the
    // record breaks off well before its picture data.
    const Bytes cut(bytes.begin(), bytes.begin() + first + 20);
    const Bytes one(bytes.begin(), bytes.begin() + first);
    // The last case holds one whole record but announces a billion, so reading has to end with the
    // bytes and not with the count.
    const Case cases[] = {{"wrong tag of record 2", wrongTag, 3},
                          {"cut inside record 2", cut, 3},
                          {"count beyond the records present", one, 1000000000}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SaveRawBlock(t.file, 228, c.data.data(), c.data.size(), c.count)) << c.name;
        VPictureList list;
        EXPECT_FALSE(list.Load(t.file, 228)) << c.name;
        EXPECT_EQ(list.GetStatus(), L"Некорректная запись в файле") << c.name;
        ASSERT_EQ(list.GetCount(), 1u) << c.name;
        EXPECT_EQ(list.GetItem(0), three.GetItem(0)) << c.name;
        list.Load(t.file, 228);
        EXPECT_EQ(list.GetCount(), 1u) << c.name << ": a second load appends nothing";
    }

    // The block reader itself appends: the same block twice holds every picture twice.
    VPictureList twice;
    ASSERT_TRUE(twice.ReadFromBlock(block));
    ASSERT_TRUE(twice.ReadFromBlock(block));
    ASSERT_EQ(twice.GetCount(), 6u);
    // Item 3 is the first picture of the second copy, after items 0 to 2 of the first.
    EXPECT_EQ(twice.GetItem(3), three.GetItem(0));
}

TEST(PictureList, ImageFilesThatCannotBeReadWholeLeaveThePicture)
{
    o5ftest::TempDir dir;
    // The picture is filled before the load, so a failed load that had already overwritten a field
    // would be noticed.
    const VPicture before = Picture(4, 2, {1, 2});
    VDateTime when;
    struct Case
    {
        const char* name;
        std::wstring path;
    } cases[] = {{"missing", dir.WFile("none.png")},
                 {"a folder", ToWide(std::filesystem::temp_directory_path().string())},
                 // Announces length 0 but has content: a read of the announced
                 // length is not the whole file.
                 {"length that is not the content", L"/proc/self/status"}};
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy, so one failure can't affect the next.
        VPicture p = before;
        EXPECT_FALSE(p.LoadFromFile(c.path, L"image/png", 1, 1, when, 1)) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
    // An empty file is not a failure: the load succeeds, the old two bytes are gone and the frame
    // becomes 8.
    o5ftest::WriteAll(dir.File("empty.png"), {});
    VPicture empty = before;
    ASSERT_TRUE(empty.LoadFromFile(dir.WFile("empty.png"), L"image/png", 8, 80, when, 4));
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(empty.frame, 8u);
}
