/*
 * Saves blocks of typed data into a data file, loads them back and compares the result with the
 * bytes on disk, with the directory entries in memory and with outside tools. Tests mostly fill a
 * block, save it into a fresh file and load it by type. States that a save does not produce are
 * made by appending a hand-built header and payload, or by closing the file, patching its bytes
 * and opening it again. The first block header sits at offset 1088 and its payload 128 bytes
 * later, and the raw checks rely on both numbers. Tests that limit resources or count the heap do
 * it in a forked child, which reports through its exit code.
 */
#include "o5f_test_util.h"

#include "baselib/text.h"
#include "baselib/version.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <cmath>

#include <atomic>
#include <random>
#include <utility>
#include <zstd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace o5ftest;

namespace
{
// A file created in a temporary folder, open in mode 3.
struct NewFile
{
    // Declared before the file, so it is constructed first, when the constructor needs the path,
    // and destroyed after the file object.
    TempDir dir;
    VBaseDataFile file;
    NewFile() { file.Open(Path(), 3); }
    std::wstring Path() const { return dir.WFile("f.o5f"); }
    // The narrow form of the same path, for the helpers and shell commands that take no wide
    // strings.
    std::string NarrowPath() const { return dir.File("f.o5f"); }
    // The bytes of the file as they are now.
    Bytes Content() const { return ReadAll(NarrowPath()); }
};

// Saves a block of the type holding the bytes.
bool SaveBytes(VBaseDataFile& file, int32_t type, const Bytes& data, bool packed = false,
               uint64_t records = 0, uint64_t recordSize = 0, int32_t valueType = VALUE_OTHER)
{
    // The block lives only for this call, so a true result means the file needs nothing more from
    // it. Empty data give false, because Allocate refuses a length of 0.
    VDataBlock block;
    if (!block.Allocate(type, valueType, data.size(), records, recordSize, 0, false, packed))
        return false;
    std::memcpy(block.GetWritableData(), data.data(), data.size());
    return block.Save(file);
}

// The same length and seed give the same bytes on each call, so a test may generate its data again
// instead of keeping them.
Bytes RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}

// Parameter-like data: a slowly varying float signal, which packs well.
Bytes SignalBytes(size_t floats)
{
    Bytes b(floats * 4);
    for (size_t i = 0; i < floats; ++i)
    {
        // The inner cast cuts the value to whole tenths: at i = 500 the sine gives 479.4, which
        // becomes 479 and then 47.9. Neighbouring samples therefore often repeat exactly, and that
        // repetition is what lets the data pack.
        float v = static_cast<float>(static_cast<int>(1000 * std::sin(i * 0.001))) / 10;
        std::memcpy(b.data() + 4 * i, &v, 4);
    }
    return b;
}
} // namespace

// A refused Allocate leaves its own status, a successful one empties the status, and Clear brings
// back the type, data pointer and status of a block that was never loaded.
TEST(DataBlock, NewAndClearedBlocksAreEmpty)
{
    VDataBlock block;
    EXPECT_FALSE(block.IsLoaded());
    EXPECT_EQ(block.GetType(), -1);
    EXPECT_EQ(block.GetValueType(), -1);
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.GetStatus(), L"Загрузка не производилась");
    EXPECT_NE(block.GetTime1().year, 0);

    // The length of 0 is what makes this call invalid; the next call has the same type and value
    // type with 8 bytes and succeeds.
    EXPECT_FALSE(block.Allocate(5, VALUE_FLOAT, 0, 0, 4, 0, false, false));
    EXPECT_EQ(block.GetStatus(), L"Некорректный набор параметров для выполнения операции");
    ASSERT_TRUE(block.Allocate(5, VALUE_FLOAT, 8, 2, 4, 3, false, false));
    EXPECT_TRUE(block.IsLoaded());
    EXPECT_EQ(block.GetStatus(), L"");
    block.Clear();
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.GetType(), -1);
    EXPECT_EQ(block.GetStatus(), L"Загрузка не производилась");
}

// The register starts at 0 and is not inverted at the end, so the values differ from those of the
// usual CRC-32 for the same bytes.
TEST(DataBlock, ChecksumIsCrc32FromZeroWithoutInversion)
{
    EXPECT_EQ(BlockChecksum("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(BlockChecksum("", 0), 0u);
    // python3's zlib is the oracle (one run for every length), on lengths
    // that exercise the 8-byte steps, the 64- and 256-byte folding steps
    // around their thresholds, and the tails after each.
    TempDir dir;
    // Several lengths lie just beside a power of two or leave a tail after it: 1087 is 1024 + 63
    // and 1048579 is 2^20 + 3.
    const std::vector<size_t> lengths = {1,   7,    8,    9,    63,    64,     65,  80,
                                         127, 255,  256,  511,  512,   513,    527, 767,
                                         768, 1000, 1087, 4144, 65537, 1048579};
    std::string files;
    for (size_t n : lengths)
    {
        // The length serves as file name and as seed, so the loop that compares can rebuild the
        // same bytes from the length alone.
        WriteAll(dir.File(std::to_string(n)), RandomBytes(n, static_cast<unsigned>(n)));
        files += " " + dir.File(std::to_string(n));
    }
    std::string out = dir.File("crc.txt");
    // zlib inverts the start value and the result. Passing 0xFFFFFFFF makes its register start at
    // 0, the outer ~ undoes the final inversion, and the mask turns Python's negative number back
    // into 32 unsigned bits.
    ASSERT_EQ(RunCommand("python3 -c \"import zlib,sys\n"
                         "for f in sys.argv[1:]: "
                         "print(~zlib.crc32(open(f,'rb').read(), 0xFFFFFFFF) & 0xFFFFFFFF)\"" +
                         files + " > " + out),
              0);
    std::ifstream in(out);
    // The script prints one number for each argument in order, so this loop must walk the lengths
    // in the order in which the file names were joined.
    for (size_t n : lengths)
    {
        uint64_t expected = 0;
        ASSERT_TRUE(in >> expected);
        Bytes data = RandomBytes(n, static_cast<unsigned>(n));
        EXPECT_EQ(BlockChecksum(data.data(), n), expected) << n;
    }
}

// Each case is checked twice: as raw header fields in the file and through the getters of a second
// block that loads it.
TEST(DataBlock, HeaderFieldsRoundTrip)
{
    struct Case
    {
        int32_t valueType;
        uint64_t records, recordSize;
        bool aux, packed;
        uint32_t flags;
    };
    // Here 0xE0 is set in each row, 0x1 goes with a record count, 0x400 with the auxiliary value
    // and 0x800 with packing, while 0x2 and 0x8 appear together in the rows that have both a value
    // type and a record size. The last row adds up to 0xCEA.
    const Case cases[] = {
        {VALUE_FLOAT, 4, 4, false, false, 0xE0 | 0x1 | 0x2 | 0x8},
        {VALUE_OTHER, 0, 0, false, false, 0xE0},
        {VALUE_OTHER, 0, 0, false, true, 0xE0 | 0x800},
        {VALUE_OTHER, 16, 0, true, false, 0xE0 | 0x400 | 0x1},
        {VALUE_UINT8, 0, 1, true, true, 0xE0 | 0x400 | 0x800 | 0x2 | 0x8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        NewFile f;
        VDataBlock out;
        ASSERT_TRUE(out.Allocate(17, c.valueType, 16, c.records, c.recordSize, 9, c.aux, c.packed));
        std::memset(out.GetWritableData(), 0x41, 16);
        // Set for each case, also where the block was allocated without an auxiliary value; there
        // the file must hold 0 and the loaded block must report 0, not 77.
        out.SetAuxValue(77);
        ASSERT_TRUE(out.Save(f.file));
        EXPECT_EQ(out.GetStatus(), L"");

        Bytes bytes = f.Content();
        const size_t h = 1088;
        EXPECT_EQ(U32At(bytes, h + BH_FLAGS), c.flags);
        EXPECT_EQ(U32At(bytes, h + BH_TYPE), 17u);
        EXPECT_EQ(U32At(bytes, h + BH_CHANNEL), 9u);
        // VALUE_OTHER is written as 0, yet the loaded block must report VALUE_OTHER again.
        EXPECT_EQ(U32At(bytes, h + BH_VALUE_TYPE),
                  c.valueType == VALUE_OTHER ? 0u : uint32_t(c.valueType));
        EXPECT_EQ(U32At(bytes, h + BH_AUX_VALUE), c.aux ? 77u : 0u);
        // The unpacked length is filled in for packed blocks only; an unpacked block leaves it at
        // 0.
        EXPECT_EQ(U32At(bytes, h + BH_UNPACKED_LENGTH), c.packed ? 16u : 0u);
        EXPECT_EQ(bytes[h + BH_PACK_METHOD], c.packed ? 1 : 0);
        for (size_t i : {24u, 32u, 72u, 80u, 110u, 119u})
            EXPECT_EQ(bytes[h + i], 0) << i;

        VDataBlock in;
        ASSERT_TRUE(in.Load(f.file, 17, true));
        EXPECT_EQ(in.GetStatus(), L"");
        EXPECT_EQ(in.GetValueType(), c.valueType);
        EXPECT_EQ(in.GetChannel(), 9);
        EXPECT_EQ(in.HasAuxValue(), c.aux);
        EXPECT_EQ(in.GetAuxValue(), c.aux ? 77 : 0);
        EXPECT_EQ(in.IsPacked(), c.packed);
        EXPECT_EQ(in.GetDataLength(), 16u);
        EXPECT_EQ(Bytes(in.GetData(), in.GetData() + 16), Bytes(16, 0x41));
        // The times are compared as raw 16-byte values, so a load has to return exactly what the
        // save put into the header.
        EXPECT_EQ(std::memcmp(&in.GetTime1(), &out.GetTime1(), 16), 0);
        EXPECT_EQ(std::memcmp(&in.GetTime2(), &out.GetTime2(), 16), 0);
        if (c.records == 0 && c.recordSize == 0)
        {
            // No record fields: one record of the whole data.
            EXPECT_EQ(in.GetRecordCount(), 1u);
            EXPECT_EQ(in.GetRecordSize(), 16u);
        }
        else
        {
            // With just one of the two fields given, nothing is derived: 16 records of size 0 and
            // 0 records of size 1 come back as they were.
            EXPECT_EQ(in.GetRecordCount(), c.records);
            EXPECT_EQ(in.GetRecordSize(), c.recordSize);
        }
    }
}

// The first half checks that a saved block carries the library's own version; the second checks
// that reading stops at the end of the field when no terminator does it.
TEST(DataBlock, VersionTextIsBoundedBySeventeenBytes)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 3, {1, 2, 3}));
    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 3, true));
    EXPECT_EQ(in.GetVersion(), ToWide(GetVersionStringA()));
    f.file.Close();

    // Seventeen characters with no terminator, followed by non-zero bytes.
    Bytes bytes = f.Content();
    // 17 digits fill the field and the 10 letters run into the bytes behind it, so a reader that
    // looked for a terminator would return letters too. The stored checksum needs no change,
    // because it covers the data and not the header.
    std::memcpy(bytes.data() + 1088 + BH_VERSION, "12345678901234567XXXXXXXXXX", 27);
    WriteAll(f.NarrowPath(), bytes);
    f.file.Open(f.Path(), 1);
    ASSERT_TRUE(in.Load(f.file, 3, false));
    EXPECT_EQ(in.GetVersion(), L"12345678901234567");
}

// The unexpected value type costs one log line of level 1 but does not stop the save; the same
// type saved as doubles logs nothing.
TEST(DataBlock, AbsoluteCoordinateOfAnotherValueTypeIsLoggedAndWritten)
{
    NewFile f;
    size_t mark = LogMark();
    ASSERT_TRUE(SaveBytes(f.file, BLOCK_TYPE_ABS_COORD, Bytes(8, 0), false, 2, 4, VALUE_FLOAT));
    EXPECT_EQ(f.file.FindBlock(BLOCK_TYPE_ABS_COORD, 0), 0);
    auto lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(1, std::wstring(L"Попытка записать абсолютную координату "
                                                       L"с записью типа 0 (sizeof=4)")));
    mark = LogMark();
    ASSERT_TRUE(SaveBytes(f.file, BLOCK_TYPE_ABS_COORD, Bytes(16, 0), false, 2, 8, VALUE_DOUBLE));
    EXPECT_TRUE(LogSince(mark).empty());
}

// Saving a type again removes the old block and puts the new one last, so the blocks behind the
// old one move forward.
TEST(DataBlock, SavingATypeTheFileHoldsLeavesOneBlockAtTheEnd)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 1, {1}));
    ASSERT_TRUE(SaveBytes(f.file, 2, {2, 2}));
    ASSERT_TRUE(SaveBytes(f.file, 3, {3, 3, 3}));
    ASSERT_TRUE(SaveBytes(f.file, 2, {4, 4, 4, 4}));
    ASSERT_EQ(f.file.GetBlockCount(), 3u);
    // The order is now 1, 3, 2. The second argument of FindBlock counts the blocks of that type
    // from 0, so asking for number 1 proves that no second copy is left.
    EXPECT_EQ(f.file.FindBlock(2, 0), 2);
    EXPECT_EQ(f.file.FindBlock(2, 1), -1);
    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 2, true));
    EXPECT_EQ(Bytes(in.GetData(), in.GetData() + in.GetDataLength()), (Bytes{4, 4, 4, 4}));
    // Three headers of 128 bytes and payloads of 1, 3 and 4 bytes: 1088 + 384 + 8 = 1480. The 2
    // bytes of the replaced block are gone and nothing pads the payloads.
    EXPECT_EQ(f.file.GetFileSize(), 1088u + 3 * 128 + 1 + 3 + 4);
}

// After an interrupted replacement the file holds the old and the new block
// of a type: readers take the old one, the next save removes both.
TEST(DataBlock, InterruptedReplacementReadsTheOldBlockAndHealsOnTheNextSave)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 5, {1, 1}));
    Bytes h = RawHeader(5, 2);
    Bytes second{2, 2};
    // AppendBlock adds the block without removing the older one of its type, which is how the file
    // comes to hold two.
    f.file.AppendBlock(h.data(), second.data());
    // Saving another type must leave the pair alone; only a save of type 5 clears it.
    ASSERT_TRUE(SaveBytes(f.file, 6, {6}));

    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 5, true));
    EXPECT_EQ(in.GetData()[0], 1);
    ASSERT_TRUE(SaveBytes(f.file, 5, {3, 3}));
    ASSERT_EQ(f.file.GetBlockCount(), 2u);
    // Both old blocks of type 5 are gone, so type 6 has moved to index 0 and the new block follows
    // it.
    EXPECT_EQ(f.file.FindBlock(5, 0), 1);
    ASSERT_TRUE(in.Load(f.file, 5, true));
    EXPECT_EQ(in.GetData()[0], 3);
}

// Large blocks have their checksum computed while they are packed and
// written; the header in the file and the directory's copy both carry it.
TEST(DataBlock, LargeBlocksCarryTheirChecksum)
{
    const Bytes data = RandomBytes((3u << 20) + 5, 11);
    const uint32_t expected = BlockChecksum(data.data(), data.size());
    // With an expected value of 0, a checksum field that was never filled in would pass the checks
    // below.
    ASSERT_NE(expected, 0u);
    for (bool packed : {false, true})
    {
        SCOPED_TRACE(packed);
        NewFile f;
        ASSERT_TRUE(SaveBytes(f.file, 5, data, packed));
        EXPECT_EQ(GetHeaderU32(f.file.GetEntry(0).headerCopy.data(), BH_CHECKSUM), expected);
        EXPECT_EQ(U32At(f.Content(), 1088 + BH_CHECKSUM), expected);
        f.file.Close();
        VBaseDataFile again;
        again.Open(f.Path(), 1);
        VDataBlock in;
        ASSERT_TRUE(in.Load(again, 5, false));
        EXPECT_EQ(Bytes(in.GetData(), in.GetData() + in.GetDataLength()), data);
    }
}

// A borrowed block saves the caller's bytes, packed or not, and refuses each way of changing them;
// the caller's buffer has to live until the save is done.
TEST(DataBlock, BorrowedBytesAreSavedWithoutBeingWritable)
{
    const Bytes data = RandomBytes((3u << 20) + 7, 12);
    for (bool packed : {false, true})
    {
        SCOPED_TRACE(packed);
        NewFile f;
        VDataBlock block;
        // The length is no multiple of the record size: 3145735 / 4 gives 786433 records and
        // leaves 3 bytes. The load must still accept the block and return those bytes, also when
        // it is packed.
        ASSERT_TRUE(block.Borrow(6, VALUE_FLOAT, data.data(), data.size(), data.size() / 4, 4, 3,
                                 false, packed));
        EXPECT_FALSE(block.IsOwned());
        EXPECT_EQ(block.GetWritableData(), nullptr);
        uint64_t offset = 0;
        uint8_t b = 9;
        EXPECT_FALSE(block.WriteBytes(&b, 1, offset));
        ASSERT_TRUE(block.Save(f.file));
        EXPECT_EQ(GetHeaderU32(f.file.GetEntry(0).headerCopy.data(), BH_CHECKSUM),
                  BlockChecksum(data.data(), data.size()));
        f.file.Close();
        VBaseDataFile again;
        again.Open(f.Path(), 1);
        VDataBlock in;
        ASSERT_TRUE(in.Load(again, 6, true));
        EXPECT_EQ(in.GetValueType(), VALUE_FLOAT);
        EXPECT_EQ(in.GetRecordCount(), data.size() / 4);
        EXPECT_EQ(in.GetChannel(), 3);
        EXPECT_EQ(Bytes(in.GetData(), in.GetData() + in.GetDataLength()), data);
    }
    VDataBlock block;
    // A null pointer and a length of 0 are both refused, and the block stays unloaded.
    EXPECT_FALSE(block.Borrow(6, VALUE_FLOAT, nullptr, 4, 1, 4, 0, false, false));
    EXPECT_FALSE(block.Borrow(6, VALUE_FLOAT, data.data(), 0, 0, 4, 0, false, false));
    EXPECT_FALSE(block.IsLoaded());
}

// A mismatch fails the load whether the data are copied or read in place. The status is the same
// as for a block never loaded, so the cause shows only in the log.
TEST(DataBlock, WrongStoredChecksumFailsTheLoad)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 4, {1, 2, 3, 4}));
    f.file.Close();
    Bytes bytes = f.Content();
    // Flipping one bit of the stored value makes it wrong whatever it was, while the data stay
    // intact.
    PutU32(bytes, 1088 + BH_CHECKSUM, U32At(bytes, 1088 + BH_CHECKSUM) ^ 1);
    WriteAll(f.NarrowPath(), bytes);
    f.file.Open(f.Path(), 1);

    size_t mark = LogMark();
    VDataBlock in;
    for (bool copy : {true, false})
    {
        EXPECT_FALSE(in.Load(f.file, 4, copy));
        EXPECT_EQ(in.GetStatus(), L"Загрузка не производилась");
        EXPECT_FALSE(in.IsLoaded());
        EXPECT_EQ(in.GetData(), nullptr);
    }
    auto lines = LogSince(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::make_pair(1, std::wstring(L"Контрольная сумма блока не совпадает с "
                                                       L"записанной в заголовке [4]")));
}

// Each way a load can stop has its own status, and one block object is reused throughout, so a
// failure must not spoil the next call.
TEST(DataBlock, LoadStatuses)
{
    VBaseDataFile closed;
    VDataBlock in;
    EXPECT_FALSE(in.Load(closed, 1, true));
    EXPECT_EQ(in.GetStatus(), L"Файл данных не загружен");
    EXPECT_FALSE(in.Save(closed));
    EXPECT_EQ(in.GetStatus(), L"Файл данных не загружен");

    NewFile f;
    EXPECT_FALSE(in.Load(f.file, 1, true));
    EXPECT_EQ(in.GetStatus(), L"Отсутствует блок данных в файле");
    // A cleared block has nothing to save.
    EXPECT_FALSE(in.Save(f.file));
    EXPECT_EQ(f.file.GetBlockCount(), 0u);

    // A stored length of 0 is an invalid block.
    Bytes h = RawHeader(2, 0);
    // The header announces 0 bytes, so the second argument only supplies a valid pointer.
    f.file.AppendBlock(h.data(), h.data());
    EXPECT_FALSE(in.Load(f.file, 2, true));
    EXPECT_EQ(in.GetStatus(), L"Некорректный блок данных");

    // A type above 300 is read with a warning.
    size_t mark = LogMark();
    // The log mark is taken before the save, so the single line expected below covers the save and
    // the load together.
    ASSERT_TRUE(SaveBytes(f.file, 301, {1}));
    EXPECT_TRUE(in.Load(f.file, 301, false));
    auto lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(2, std::wstring(L"Неизвестный тип параметра [301]")));
}

// With the last argument of Load false, an unpacked block uses the bytes held by the file's entry
// and does not own them.
TEST(DataBlock, DataReadInPlaceAreNotWritable)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 4, {1, 2, 3, 4}));
    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 4, false));
    EXPECT_FALSE(in.IsOwned());
    EXPECT_EQ(in.GetWritableData(), nullptr);
    uint64_t offset = 0;
    uint8_t b = 9;
    EXPECT_FALSE(in.WriteBytes(&b, 1, offset));
    // A refused write must not advance the caller's offset.
    EXPECT_EQ(offset, 0u);
    // Unload drops the data that the load had left in the file's entry, so pointers taken from the
    // block must not be used after it.
    in.Unload(f.file, 4);
    EXPECT_EQ(f.file.GetEntry(0).data, nullptr);
}

// The payload must be a complete frame that an outside zstd can unpack without knowing anything of
// the block header.
TEST(DataBlock, PackedBlockIsAStandardZstdFrame)
{
    NewFile f;
    Bytes original = SignalBytes(100000);
    ASSERT_TRUE(SaveBytes(f.file, 30, original, true, 100000, 4, VALUE_FLOAT));
    Bytes bytes = f.Content();
    uint32_t stored = U32At(bytes, 1088 + BH_STORED_LENGTH);
    EXPECT_LT(stored, original.size());
    EXPECT_EQ(U32At(bytes, 1088 + BH_UNPACKED_LENGTH), original.size());

    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 30, false));
    // For a packed block the data length is the unpacked size, while the stored length is the size
    // of the frame in the file.
    EXPECT_EQ(in.GetDataLength(), original.size());
    EXPECT_EQ(in.GetStoredLength(), stored);
    // Unpacked bytes exist nowhere in the file, so the block owns its buffer even though the load
    // was asked to read in place.
    EXPECT_TRUE(in.IsOwned());
    EXPECT_EQ(Bytes(in.GetData(), in.GetData() + in.GetDataLength()), original);

    // The payload cut out of the file is what the zstd command unpacks.
    Bytes payload(bytes.begin() + 1088 + 128, bytes.begin() + 1088 + 128 + stored);
    WriteAll(f.dir.File("payload.zst"), payload);
    ASSERT_EQ(RunCommand("zstd -q -d -f " + f.dir.File("payload.zst") + " -o " +
                         f.dir.File("payload.raw")),
              0);
    EXPECT_EQ(ReadAll(f.dir.File("payload.raw")), original);
}

// The opposite direction: a frame made by the command at level 19 must load, so the reader may not
// depend on how this library packs.
TEST(DataBlock, PayloadPackedByTheZstdCommandLoads)
{
    NewFile f;
    Bytes original = SignalBytes(5000);
    WriteAll(f.dir.File("in.raw"), original);
    ASSERT_EQ(RunCommand("zstd -q -19 -f " + f.dir.File("in.raw") + " -o " + f.dir.File("in.zst")),
              0);
    Bytes frame = ReadAll(f.dir.File("in.zst"));
    Bytes h = RawHeader(31, static_cast<uint32_t>(frame.size()));
    PutU32(h, BH_FLAGS, 0xE0 | BLOCK_FLAG_PACKED);
    PutU32(h, BH_UNPACKED_LENGTH, static_cast<uint32_t>(original.size()));
    // The checksum covers the unpacked bytes, not the frame; one taken over the frame would fail
    // the load.
    PutU32(h, BH_CHECKSUM, BlockChecksum(original.data(), original.size()));
    h[BH_PACK_METHOD] = 1;
    f.file.AppendBlock(h.data(), frame.data());

    VDataBlock in;
    ASSERT_TRUE(in.Load(f.file, 31, true));
    EXPECT_EQ(in.GetPackMethod(), 1);
    EXPECT_EQ(Bytes(in.GetData(), in.GetData() + in.GetDataLength()), original);
}

// Frames that cannot be unpacked as announced fail the load with a status.
TEST(DataBlock, BadPackedPayloadsFailWithAStatus)
{
    NewFile f;
    Bytes original = SignalBytes(5000);
    WriteAll(f.dir.File("in.raw"), original);
    // Read from a pipe, the command cannot state the content size.
    ASSERT_EQ(
        RunCommand("cat " + f.dir.File("in.raw") + " | zstd -q -c > " + f.dir.File("nosize.zst")),
        0);
    // The frame carries no checksum of its own, so the damaged copies made from it are not caught
    // by that.
    ASSERT_EQ(RunCommand("zstd -q -f --no-check " + f.dir.File("in.raw") + " -o " +
                         f.dir.File("good.zst")),
              0);
    Bytes good = ReadAll(f.dir.File("good.zst"));

    Bytes corrupt = good;
    // The first 12 bytes stay as they are, which keeps the frame header valid and puts the damage
    // into the compressed data.
    for (size_t i = 12; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0xA5;
    // Frame header: magic, descriptor with an 8-byte content size, window
    // byte, then 2^33 as the content size; a raw last block follows.
    Bytes huge = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00, 0, 0, 0, 0, 2, 0, 0, 0, 0x01, 0, 0, 0};
    // The content size field says one byte more than the frame holds.
    Bytes wrongSize = good;
    {
        // Find the descriptor: single-segment frames of this size carry a
        // 2-byte content size (value - 256) right after it.
        uint8_t descriptor = wrongSize[4];
        // The top two bits of the descriptor give the width of the size field; 1 means 2 bytes,
        // stored less 256. For 20000 bytes the field holds 19744, and adding one announces 20001.
        ASSERT_EQ(descriptor >> 6, 1) << "expected a 2-byte content size";
        // The size field starts at byte 5 in a single-segment frame and at byte 6 otherwise, since
        // only the latter has a window byte before it.
        size_t at = 5 + ((descriptor & 0x20) ? 0 : 1);
        uint16_t v;
        std::memcpy(&v, wrongSize.data() + at, 2);
        ++v;
        std::memcpy(wrongSize.data() + at, &v, 2);
    }
    struct Case
    {
        const char* name;
        Bytes frame;
    };
    const Case cases[] = {{"corrupt", corrupt},
                          {"no content size", ReadAll(f.dir.File("nosize.zst"))},
                          {"content size beyond 32 bits", huge},
                          {"size other than announced", wrongSize},
                          {"not a frame", Bytes(40, 0x11)}};
    int32_t type = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case takes a new type, 41 to 45, because a load by type would otherwise find the
        // block of an earlier case.
        Bytes h = RawHeader(++type, static_cast<uint32_t>(c.frame.size()));
        PutU32(h, BH_FLAGS, 0xE0 | BLOCK_FLAG_PACKED);
        f.file.AppendBlock(h.data(), c.frame.data());
        VDataBlock in;
        EXPECT_FALSE(in.Load(f.file, type, true));
        EXPECT_EQ(in.GetStatus(), L"Ошибка распаковки ZSTD");
        EXPECT_FALSE(in.IsLoaded());
    }
}

// A full disk during a save: the save fails with its status and the file,
// old block included, keeps every byte.
TEST(DataBlock, FullDiskDuringASaveLosesNothing)
{
    NewFile f;
    ASSERT_TRUE(SaveBytes(f.file, 7, Bytes(1000, 7)));
    f.file.Close();
    Bytes before = f.Content();

    // A lowered limit holds for the rest of the process, so it is set in a child and the tests
    // that follow keep theirs.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // Without this the signal would end the child at the first write past the limit; ignored,
        // it lets the write fail with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        // The file has 1088 + 128 + 1000 = 2216 bytes, so the limit is 6312: a new header still
        // fits, but neither of the two payloads does.
        rlimit limit{static_cast<rlim_t>(before.size() + 4096),
                     static_cast<rlim_t>(before.size() + 4096)};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try
        {
            VBaseDataFile file;
            file.Open(f.Path(), 2);
            VDataBlock block;
            // A small block has its checksum before it is written, a large
            // one after its data are: both fail without a trace.
            for (uint64_t length : {uint64_t(2u << 20), uint64_t(100000)})
            {
                // The type is that of the block already in the file, so each failed save is a
                // failed replacement and the old block must survive it.
                block.Allocate(7, VALUE_OTHER, length, 0, 0, 0, false, false);
                std::memset(block.GetWritableData(), 1, length);
                if (block.Save(file))
                    code = 1;
                else if (block.GetStatus() != L"Не удалось записать блок в файл")
                    code = 2;
                else if (file.GetBlockCount() != 1 || file.GetFileSize() != before.size())
                    code = 3;
            }
            if (code == 0)
            {
                // An insert before the old block fails the same way.
                Bytes h = RawHeader(8, 100000);
                try
                {
                    // InsertBlock reports the failure by an exception, not by a status. The block
                    // still holds the 100000 bytes of the last round, as many as the header
                    // announces, so that length has to stay last in the loop.
                    file.InsertBlock(h.data(), block.GetData(), 0);
                    code = 5;
                }
                catch (const VException& e)
                {
                    if (e.GetMessage() != L"Не удалось добавить блок данных" ||
                        file.GetBlockCount() != 1 || file.GetFileSize() != before.size())
                        code = 6;
                }
            }
        }
        catch (...)
        {
            code = 4;
        }
        // Leaving this way runs no destructors, so the child does not tear down its copy of the
        // temporary folder object while the parent still needs the file.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(f.Content(), before);
}

namespace
{
// Heap bytes in use and their peak, counted by the sanitizer's allocation
// hooks in a child process (the hooks see every allocation, also the large
// ones that never touch their pages and so never show in the resident size).
#if defined(__SANITIZE_ADDRESS__)
#define O5F_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC defines the macro tested first, Clang answers through __has_feature. The inner test stands
// on its own line because a preprocessor without that operator could not parse the call.
#define O5F_TEST_ASAN 1
#endif
#endif
#ifdef O5F_TEST_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
std::atomic<uint64_t> heapInUse{0};
std::atomic<uint64_t> heapPeak{0};
// Runs inside the allocator, so it may not allocate anything itself; it touches nothing but the
// two atomic counters.
void CountAllocation(const volatile void*, size_t size)
{
    const uint64_t now = heapInUse += size;
    uint64_t peak = heapPeak.load();
    // A failed exchange loads the current peak into the local variable. If now is 100 and another
    // thread has just raised the peak from 80 to 120, the loop ends and 120 stays.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
    {
    }
}
void CountRelease(const volatile void* p)
{
    if (p)
        heapInUse -= __sanitizer_get_allocated_size(p);
}
#endif
} // namespace

// A packed block's frame claimed up to 4 GiB and the buffer was reserved
// before decompression failed; a claim beyond the record fields loaded.
TEST(DataBlock, PackedClaimsBeyondTheBlockAreRefusedWithoutReserving)
{
    NewFile f;
    // Single-segment frame with a 4-byte content size of 0xFFFFFFFF and one
    // raw last block of 4 bytes.
    Bytes claims4GiB = {0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF,
                        0x21, 0x00, 0x00, 1,    2,    3,    4};
    // This block has no record flags, so the refusal has to come from the frame itself: it claims
    // 4294967295 bytes and its only block holds 4.
    Bytes h = RawHeader(41, static_cast<uint32_t>(claims4GiB.size()));
    PutU32(h, BH_FLAGS, 0xE0 | BLOCK_FLAG_PACKED);
    f.file.AppendBlock(h.data(), claims4GiB.data());
    // A real frame of 4000 bytes in a block whose records hold 40, and the
    // same frame with records that hold it.
    const Bytes signal = SignalBytes(1000);
    // A buffer of the bound's size has room for whatever the packing yields; it is then cut to the
    // real length.
    Bytes frame(ZSTD_compressBound(signal.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), signal.data(), signal.size(), 3));
    ASSERT_FALSE(ZSTD_isError(frame.size()));
    // With records of 4 bytes, type 42 holds 1000 * 4 = 4000 bytes, exactly the frame's content,
    // while type 43 holds 10 * 4 = 40.
    for (auto [type, count] : {std::pair{42u, 1000u}, std::pair{43u, 10u}})
    {
        Bytes r = RawHeader(type, static_cast<uint32_t>(frame.size()));
        PutU32(r, BH_FLAGS, 0xE0 | BLOCK_FLAG_PACKED | BLOCK_FLAG_RECORD_COUNT |
                                BLOCK_FLAG_RECORD_SIZE);
        PutU32(r, BH_RECORD_COUNT, count);
        PutU32(r, BH_RECORD_SIZE, 4);
        f.file.AppendBlock(r.data(), frame.data());
    }
    f.file.Close();

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
#ifdef O5F_TEST_ASAN
        __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
#else
        // Without the sanitizer the address space is the measure: a
        // reservation past it fails the load with another status.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 512u << 20;
        setrlimit(RLIMIT_AS, &limit);
#endif
        int code = 0;
        try
        {
            VBaseDataFile file;
            file.Open(f.Path(), 1);
            // The exit code names the case: 51 means that type 41 loaded, 63 that type 43 failed
            // with another status.
            for (int32_t type : {41, 43})
            {
                VDataBlock block;
                if (block.Load(file, type, false))
                    code = 10 + type;
                else if (block.GetStatus() != L"Некорректный блок данных")
                    code = 20 + type;
            }
            // The control case: the same frame with large enough records must load, which shows
            // that type 43 was refused for its record fields alone.
            VDataBlock intact;
            if (code == 0 && !intact.Load(file, 42, false))
                code = 3;
        }
        catch (...)
        {
            code = 4;
        }
#ifdef O5F_TEST_ASAN
        // Far above what the small blocks here need and far below the claimed 4 GiB, so only a
        // buffer reserved on the strength of the claim reaches it.
        if (code == 0 && heapPeak.load() >= (100u << 20))
            code = 5;
#endif
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10+/20+type: loaded/other status; 5: peak heap";
}
