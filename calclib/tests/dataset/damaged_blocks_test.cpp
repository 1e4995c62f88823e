// A measurement file brought from another car may hold a block whose header
// is damaged. Opening it and asking for any data type answers false with the
// member's status; nothing is raised to the caller, and the other members
// still load.
#include "baselib/text.h"
#include "calclib/dataset/history.h"
#include "calclib/dataset/picture_list.h"
#include "calclib/options/multi_data.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace dsfix;

namespace
{
// One kind of block that the data set reads: its data type, the block type
// and how a reader meets damage.
struct BlockKind
{
    const char* name;
    int32_t code;
    int32_t block;
    std::function<void(VBaseDataFile&)> write;
    // The reader goes through the data block, so the container's refusal
    // and a checksum mismatch reach the log (the history reads the block's
    // bytes itself and tests no checksum).
    bool throughDataBlock = true;
    // The overstep list reads nothing from the file yet.
    bool loadsToday = true;
};

void WriteStoredAprinfo(VBaseDataFile& f)
{
    const VAprinfo aprinfo = sitfix::MakeAprinfo();
    VMultiData keys;
    EXPECT_TRUE(aprinfo.WriteKeys(keys));
    VDataBlock block;
    EXPECT_TRUE(keys.Save(block, 10, 0));
    EXPECT_TRUE(block.Save(f));
}

const std::vector<BlockKind>& Kinds()
{
    static const std::vector<BlockKind> kinds = {
        {"numeric parameter", 41, GetDataTypeBlockType(41),
         [](VBaseDataFile& f) { EXPECT_TRUE(SaveType<float>(f, 41, RideFile::Ramp(50, 5.0f))); }},
        // Written by the ride itself; read when the file opens.
        {"speed", 7, 100, [](VBaseDataFile&) {}},
        {"index list", 14, 21,
         [](VBaseDataFile& f)
         {
             const std::vector<uint32_t> marks = {3, 7, 20, 1};
             EXPECT_TRUE(paramtest::SaveRecords(f, 21, marks, VALUE_OTHER, 1, 8));
         }},
        {"picture list", 165, 228,
         [](VBaseDataFile& f)
         {
             VPictureList pictures;
             VPicture p;
             p.frame = 4;
             p.kind = 1;
             p.mimeType = L"image/jpeg";
             p.data = {1, 2, 3, 4, 5};
             pictures.AddItem(p);
             EXPECT_TRUE(pictures.Save(f, 228));
         }},
        {"history", 21, 132,
         [](VBaseDataFile& f)
         {
             VHistory history;
             history.Add(5, L"Проезд записан");
             EXPECT_TRUE(history.Save(f));
         },
         false},
        {"text", 8, 133,
         [](VBaseDataFile& f)
         {
             VTextData comment;
             comment.SetText(L"Замечание оператора");
             EXPECT_TRUE(comment.Save(f, 133));
         }},
        {"key tree", 227, 266,
         [](VBaseDataFile& f)
         {
             VMultiData repair;
             repair.SetString(L"note", L"ремонт");
             EXPECT_TRUE(repair.SaveToFile(f, 266));
         }},
        {"a-priori information", 1, 10, WriteStoredAprinfo},
        {"overstep list", 13, 210,
         [](VBaseDataFile& f)
         { EXPECT_TRUE(paramtest::SaveRecords<uint8_t>(f, 210, {1, 2, 3, 4}, VALUE_UINT8)); },
         false, false},
    };
    return kinds;
}

struct Damage
{
    const char* name;
    // Changes the header of the block at the file offset.
    std::function<void(o5ftest::Bytes& bytes, size_t header)> apply;
    // The container refuses to map the block.
    bool unmappable;
    bool checksum;
};

const Damage DAMAGES[] = {
    {"marker", [](o5ftest::Bytes& b, size_t h) { b[h + BH_MARKER + 7] = 'X'; }, true, false},
    {"length past the end",
     [](o5ftest::Bytes& b, size_t h)
     { o5ftest::PutU32(b, h + BH_STORED_LENGTH, static_cast<uint32_t>(b.size())); },
     true, false},
    {"length 0", [](o5ftest::Bytes& b, size_t h) { o5ftest::PutU32(b, h + BH_STORED_LENGTH, 0); },
     false, false},
    {"checksum",
     [](o5ftest::Bytes& b, size_t h)
     {
         const uint32_t stored = o5ftest::U32At(b, h + BH_CHECKSUM);
         o5ftest::PutU32(b, h + BH_CHECKSUM, stored == 0x5A5A5A5Au ? 0xA5A5A5A5u : 0x5A5A5A5Au);
     },
     false, true},
};

void DamageFirstBlock(const RideFile& ride, int32_t block, const Damage& damage)
{
    size_t header = 0;
    {
        VBaseDataFile f;
        f.Open(ride.WPath(), 1);
        const int64_t index = f.FindBlock(block);
        ASSERT_GE(index, 0) << block;
        header = f.GetEntry(uint64_t(index)).position;
    }
    o5ftest::Bytes bytes = o5ftest::ReadAll(ride.Path());
    damage.apply(bytes, header);
    o5ftest::WriteAll(ride.Path(), bytes);
}

// Loads the type; any exception is a failure of the test.
bool LoadQuietly(VDataSet& ds, int32_t code, const std::string& where)
{
    try
    {
        return ds.Load(code);
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << where << ": Load(" << code << ") raised " << e.what();
    }
    catch (...)
    {
        ADD_FAILURE() << where << ": Load(" << code << ") raised";
    }
    return false;
}
} // namespace

TEST(DamagedBlocks, EachKindAnswersFalseAndTheOthersStillLoad)
{
    ProgramOptions();
    auto writeAll = [](VBaseDataFile& f)
    {
        for (const BlockKind& k : Kinds())
            k.write(f);
    };
    {
        // The intact file: every kind that reads today loads.
        RideFile ride(50, 60.0f, writeAll);
        VDataSet ds;
        ASSERT_TRUE(ds.OpenFile(ride.Name(), 1)) << ToNarrow(ds.message);
        EXPECT_EQ(ds.GetSpeedSign(), 1);
        for (const BlockKind& k : Kinds())
            EXPECT_EQ(LoadQuietly(ds, k.code, "intact"), k.loadsToday) << k.name;
    }

    for (const BlockKind& kind : Kinds())
    {
        for (const Damage& damage : DAMAGES)
        {
            const std::string where = std::string(kind.name) + ", " + damage.name;
            RideFile ride(50, 60.0f, writeAll);
            DamageFirstBlock(ride, kind.block, damage);

            optest::LogMark log;
            VDataSet ds;
            bool opened = false;
            try
            {
                opened = ds.OpenFile(ride.Name(), 1);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << where << ": OpenFile raised " << e.what();
                continue;
            }
            ASSERT_TRUE(ds.file.IsOpen()) << where;
            // Only the a-priori block is part of the open's answer; a
            // damaged speed block leaves the sign unknown.
            EXPECT_EQ(opened, kind.code != 1) << where;
            EXPECT_EQ(ds.GetSpeedSign(), kind.code == 7 ? 0 : 1) << where;

            ASSERT_TRUE(LoadQuietly(ds, 4, where)) << where;
            ASSERT_TRUE(LoadQuietly(ds, 40, where)) << where;
            const std::vector<double> coords = ds.absCoord.GetValues();
            const std::vector<float> temperature = ds.GetParameter(40).GetValues();

            // The history tests no checksum: its records still read.
            const bool loads = kind.code == 21 && damage.checksum;
            EXPECT_EQ(LoadQuietly(ds, kind.code, where), loads) << where;
            if (!loads)
            {
                const std::wstring prefix =
                    L"Не загружен параметр: " + GetDataTypeName(kind.code);
                EXPECT_EQ(ds.message.rfind(prefix, 0), 0u) << where << ": " << ToNarrow(ds.message);
                EXPECT_FALSE(ds.IsLoaded(kind.code)) << where;
            }

            const std::wstring block = L"[" + std::to_wstring(kind.block) + L"]";
            if (kind.throughDataBlock && damage.unmappable)
            {
                EXPECT_TRUE(log.Holds(L"Блок данных " + block + L" не загружен", 1)) << where;
            }
            if (kind.throughDataBlock && damage.checksum)
            {
                EXPECT_TRUE(log.Holds(
                    L"Контрольная сумма блока не совпадает с записанной в заголовке " + block, 1))
                    << where;
            }

            // The members loaded before are as they were, and every other
            // kind still loads.
            EXPECT_TRUE(ds.IsLoaded(4) && ds.IsLoaded(40)) << where;
            EXPECT_EQ(ds.absCoord.GetValues(), coords) << where;
            EXPECT_EQ(ds.GetParameter(40).GetValues(), temperature) << where;
            for (const BlockKind& other : Kinds())
            {
                if (other.code != kind.code && other.loadsToday)
                {
                    EXPECT_TRUE(LoadQuietly(ds, other.code, where)) << where << ": " << other.name;
                }
            }
        }
    }
}

namespace
{
// A Zstandard frame that unpacks to n zero bytes in run-length blocks of
// 128 KiB, a few bytes each: the frame header states the size.
std::vector<uint8_t> ZeroRunFrame(uint64_t n)
{
    std::vector<uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xE0};
    for (int i = 0; i < 8; ++i)
        frame.push_back(static_cast<uint8_t>(n >> (8 * i)));
    constexpr uint64_t BLOCK = 128u << 10;
    for (uint64_t left = n; left > 0;)
    {
        const uint64_t size = std::min(left, BLOCK);
        left -= size;
        const uint32_t header = static_cast<uint32_t>(size << 3) | (1u << 1) | (left == 0 ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            frame.push_back(static_cast<uint8_t>(header >> (8 * i)));
        frame.push_back(0);
    }
    return frame;
}

// Replaces the block of the type with a packed one of frames records of the
// record size, all zero.
void ReplaceWithZeroRun(VBaseDataFile& f, int32_t type, uint64_t frames, uint32_t recordSize,
                        int32_t valueType)
{
    const std::vector<uint8_t> frame = ZeroRunFrame(frames * recordSize);
    uint8_t header[BLOCK_HEADER_SIZE] = {};
    SetHeaderU32(header, BH_HEADER_LENGTH, BLOCK_HEADER_SIZE);
    SetHeaderU32(header, BH_STORED_LENGTH, static_cast<uint32_t>(frame.size()));
    SetHeaderU32(header, BH_TYPE, static_cast<uint32_t>(type));
    SetHeaderU32(header, BH_FLAGS, BLOCK_FLAG_RECORD_COUNT | BLOCK_FLAG_RECORD_SIZE |
                                       BLOCK_FLAG_VALUE_TYPE | BLOCK_FLAG_PACKED);
    SetHeaderU32(header, BH_RECORD_COUNT, static_cast<uint32_t>(frames));
    SetHeaderU32(header, BH_RECORD_SIZE, recordSize);
    SetHeaderU32(header, BH_VALUE_TYPE, static_cast<uint32_t>(valueType));
    SetHeaderU32(header, BH_UNPACKED_LENGTH, static_cast<uint32_t>(frames * recordSize));
    header[BH_PACK_METHOD] = 1;
    std::memcpy(header + BH_MARKER, BLOCK_MARKER, 8);
    f.ReplaceBlock(header, frame.data());
}
} // namespace

// Packed per-frame blocks that claim more frames than the file backs (the
// header's count as far as the coordinates hold it) are refused before they
// are unpacked. Before, an 84-KB file whose
// header said 40 frames opened with 134 million frames and 2.1 GB.
TEST(DamagedBlocks, PackedBlockBeyondTheHeaderFrameCountIsRefused)
{
    ProgramOptions();
    struct Case
    {
        const char* name;
        int32_t headerFrames;
        uint64_t coordFrames;
        uint64_t temperatureFrames;
        bool coordLoads;
        bool temperatureLoads;
    };
    const Case cases[] = {
        {"as the header says", 40, 40, 40, true, true},
        {"coordinate of 134 million frames", 40, 134217728, 40, false, true},
        {"parameter of 16 million frames", 40, 40, 1u << 24, true, false},
        {"one frame more", 40, 41, 40, false, true},
        // The coordinates back the frames then; refusing them refused the
        // program's own packed blocks.
        {"header without a frame count", 0, 40, 40, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RideFile ride(40, 60.0f,
                      [&](VBaseDataFile& f)
                      {
                          SetHeaderU32(f.GetHeaderRecord(), 0,
                                       static_cast<uint32_t>(c.headerFrames));
                          ReplaceWithZeroRun(f, GetDataTypeBlockType(4), c.coordFrames, 8,
                                             VALUE_DOUBLE);
                          ReplaceWithZeroRun(f, GetDataTypeBlockType(40), c.temperatureFrames,
                                             4, VALUE_FLOAT);
                      });
        EXPECT_LT(std::filesystem::file_size(ride.Path()), 100000u);
        optest::LogMark log;
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        ASSERT_TRUE(ds.file.IsOpen());
        EXPECT_EQ(LoadQuietly(ds, 4, c.name), c.coordLoads);
        if (!c.coordLoads)
        {
            EXPECT_EQ(ds.message, NotLoadedText(4, L"Некорректный блок данных"));
            EXPECT_TRUE(log.Holds(L"Длина распакованного блока [" +
                                      std::to_wstring(c.coordFrames * 8) +
                                      L"] больше допустимой для файла [" +
                                      std::to_wstring(c.headerFrames * 8) + L"], тип 11",
                                  1));
            continue;
        }
        EXPECT_EQ(ds.absCoord.GetCount(), 40u);
        EXPECT_EQ(LoadQuietly(ds, 40, c.name), c.temperatureLoads);
        if (c.temperatureLoads)
            EXPECT_EQ(ds.GetParameter(40).GetValues(), std::vector<float>(40, 0.0f));
        else
            EXPECT_EQ(ds.message, NotLoadedText(40, L"Некорректный блок данных"));
    }
}

// A file full of block markers opens in time proportional to its size with
// a log of a few lines. Before, every marker became a directory entry with
// two to four log lines: a 1-MB file took seconds per open and wrote about
// 100 MB of log.
TEST(DamagedBlocks, FileFullOfMarkersOpensWithAFewLogLines)
{
    ProgramOptions();
    optest::TempDir dir;
    o5ftest::Bytes bytes = o5ftest::NewFileHeader();
    while (bytes.size() < (1u << 20))
        bytes.insert(bytes.end(), BLOCK_MARKER, BLOCK_MARKER + 8);
    o5ftest::WriteAll(dir.File("markers.o5f"), bytes);

    optest::LogMark log;
    VBaseDataFile container;
    container.Open(dir.WFile("markers.o5f"), 1);
    EXPECT_EQ(container.GetBlockCount(), 0u);
    container.Close();
    VDataSet ds;
    EXPECT_THROW(ds.OpenFile(VFileName(dir.WFile("markers.o5f")), 1), VException);
    const auto lines = log.Lines();
    EXPECT_EQ(lines.size(), 2u);
    for (const auto& [level, text] : lines)
        EXPECT_EQ(text.rfind(L"Отклонено ложных заголовков блоков данных: ", 0), 0u)
            << ToNarrow(text);
}
