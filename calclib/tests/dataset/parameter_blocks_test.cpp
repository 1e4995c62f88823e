/*
 * Checks how typed parameter series are written to and read from the blocks of a file. Values go
 * from a parameter through Save into a block, whose header is compared, and back through Load into
 * a fresh parameter; other blocks are built by hand to reach the refusals. Besides the values, the
 * tests follow the state a parameter carries: its loaded flag, channel, status text and fault
 * bits. Three ways of loading are covered: the plain one, one that attaches a fault vector given
 * by the caller, and a fallback that also accepts signed 16-bit records.
 */
#include "calclib/tests/dataset/parameter_test_util.h"

#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace paramtest;

namespace
{
// Saves the values under the given type, compares the block header with code and the size of T,
// then loads into a second object. A fresh object is needed because loading an already loaded
// parameter changes nothing.
template <class P, class T> void ExpectRoundTrip(int32_t type, std::vector<T> values, int32_t code)
{
    TestFile f;
    P saved;
    saved.Create(values.size(), 7, T{});
    saved.GetValues() = values;
    ASSERT_TRUE(saved.Save(f.file, type));
    EXPECT_EQ(saved.GetStatus(), L"") << "the save leaves the status alone";

    f.Reopen(1);
    BlockShape shape = ShapeOf(f.file, type);
    EXPECT_EQ(shape.valueType, code);
    EXPECT_EQ(shape.recordSize, sizeof(T));
    EXPECT_EQ(shape.recordCount, values.size());
    EXPECT_EQ(shape.channel, 7);
    EXPECT_FALSE(shape.packed);

    P loaded;
    ASSERT_TRUE(loaded.Load(f.file, type)) << loaded.GetStatus();
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.GetStatus(), L"");
    EXPECT_EQ(loaded.GetValues(), values);
    EXPECT_EQ(loaded.GetChannel(), 0) << "the channel is not read back";
    // Loading sizes the fault vector to the values with every bit clear, so IsCorrupt can be asked
    // for each index.
    ASSERT_EQ(loaded.GetCorrupt()->GetSize(), values.size());
    for (uint64_t i = 0; i < values.size(); ++i)
        EXPECT_FALSE(loaded.IsCorrupt(i));
}
} // namespace

TEST(ParameterBlocks, EveryElementTypeRoundTripsWithItsValueType)
{
    ExpectRoundTrip<VTemplateParameter<uint16_t>, uint16_t>(235, {1, 0, 65535, 42}, VALUE_UINT16);
    ExpectRoundTrip<VTemplateParameter<uint32_t>, uint32_t>(211, {7, 0xFFFFFFFFu, 3}, VALUE_UINT32);
    ExpectRoundTrip<VParameter, float>(104, {1520.5f, -3.25f, 0, 1e-7f, 1e30f}, VALUE_FLOAT);
    // The 1e-9 step would vanish in a float, whose spacing near 1000 is about 6e-5, so this value
    // shows that the series stays double all the way.
    ExpectRoundTrip<VAbsCoordData, double>(11, {1000.0, 1000.25, 1000.5 + 1e-9}, VALUE_DOUBLE);
}

TEST(ParameterBlocks, SavingNoValuesFailsAndKeepsTheOlderBlock)
{
    TestFile f;
    VParameter p;
    p.Create(3, 0, 2.5f);
    ASSERT_TRUE(p.Save(f.file, 104));
    VParameter empty;
    // An object that was never created has no values. Its save fails before the stored block is
    // replaced, so the three 2.5 values can still be read.
    EXPECT_FALSE(empty.Save(f.file, 104));
    EXPECT_EQ(empty.GetStatus(), L"Загрузка не производилась");
    VParameter back;
    ASSERT_TRUE(back.Load(f.file, 104));
    EXPECT_EQ(back.GetValues(), std::vector<float>(3, 2.5f));
}

TEST(ParameterBlocks, ItemAccessPastTheEndThrows)
{
    VParameter p;
    EXPECT_EQ(p.GetStatus(), L"Загрузка не производилась");
    EXPECT_THROW(p.GetItem(0), std::out_of_range);
    p.Create(2, 0, 1.0f);
    EXPECT_EQ(p.GetItem(1), 1.0f);
    EXPECT_THROW(p.GetItem(2), std::out_of_range);
    const VParameter& cp = p;
    EXPECT_THROW(cp.GetItem(2), std::out_of_range);
    // One bit remains, for index 0, so index 1 throws although the parameter has two values. After
    // Clear the answer is false for any index, even 100, as the value count is not consulted.
    p.GetCorrupt()->Reset(1);
    EXPECT_THROW(p.IsCorrupt(1), std::out_of_range) << "past a non-empty fault vector";
    p.GetCorrupt()->Clear();
    EXPECT_FALSE(p.IsCorrupt(100)) << "an empty fault vector marks nothing";
}

TEST(ParameterBlocks, UnloadKeepsTheFaultBits)
{
    VParameter p;
    p.Create(1000, 1, 3.0f);
    p.GetCorrupt()->Set(999);
    // Values, loaded flag, channel and status return to their initial state, but the fault vector
    // does not: bit 999 can still be read with no values left.
    p.Unload();
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.GetChannel(), 0);
    EXPECT_EQ(p.GetStatus(), L"Загрузка не производилась");
    EXPECT_TRUE(p.GetCorrupt()->Test(999));
}

// The loads of one table: what each fixture gives to which load.
TEST(ParameterBlocks, LoadingTable)
{
    TestFile f;
    // 0x3F800000 and 0x40000000 are the IEEE 754 bit patterns of 1.0f and 2.0f; a numeric
    // conversion would give 1065353216 for the first instead.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 50, {0x3F800000u, 0x40000000u}, VALUE_UINT32));
    ASSERT_TRUE(SaveRecords<double>(f.file, 51, {1.0, 2.0}, VALUE_DOUBLE));

    // 32-bit integers load into floats: the bits are taken as they are.
    VParameter ints;
    ASSERT_TRUE(ints.Load(f.file, 50));
    EXPECT_EQ(ints.GetValues(), (std::vector<float>{1.0f, 2.0f}));

    // Record size 8 into floats: refused, the view released.
    VParameter wide;
    wide.GetCorrupt()->Reset(5);
    // Records of 8 bytes do not fit 4-byte floats, so the load fails after the block was found and
    // must give its view back.
    EXPECT_FALSE(wide.Load(f.file, 51));
    EXPECT_FALSE(wide.IsLoaded());
    EXPECT_EQ(wide.GetStatus(), L"Некорректная запись в файле");
    const int64_t index = f.file.FindBlock(51);
    ASSERT_GE(index, 0);
    EXPECT_EQ(f.file.GetEntry(index).header, nullptr) << "the block's view is released";

    // Missing block: the block's text.
    VParameter missing;
    EXPECT_FALSE(missing.Load(f.file, 52));
    EXPECT_EQ(missing.GetStatus(), L"Отсутствует блок данных в файле");
    VParameterCorruptPtr channel = std::make_shared<VParameterCorrupt>();
    VParameterCorruptPtr own = missing.GetCorrupt();
    EXPECT_FALSE(missing.Load(f.file, 52, channel));
    EXPECT_EQ(missing.GetCorrupt(), own) << "a failed channel load keeps the fault pointer";

    // A second load of a loaded parameter changes nothing, even after the file changed.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 50, {0, 0, 0}, VALUE_UINT32));
    // The block now holds three zeros, so a load that really read again would show {0, 0, 0}
    // instead of the old pair.
    EXPECT_TRUE(ints.Load(f.file, 50));
    EXPECT_TRUE(ints.Load(f.file, 50, channel));
    EXPECT_EQ(ints.GetValues(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_NE(ints.GetCorrupt(), channel) << "the channel is dropped";

    // The channel load attaches the channel and leaves its bits.
    channel->Reset(3);
    channel->Set(1);
    VParameter shared;
    ASSERT_TRUE(shared.Load(f.file, 50, channel));
    EXPECT_EQ(shared.GetCorrupt(), channel);
    EXPECT_TRUE(shared.IsCorrupt(1));
    EXPECT_FALSE(shared.IsCorrupt(0));
}

// A block without records never gets past the block layer, which refuses a
// block of no data before either load compares the record count.
TEST(ParameterBlocks, ABlockOfNoDataIsRefusedByBothLoads)
{
    TestFile f;
    auto header = o5ftest::RawHeader(60, 0);
    o5ftest::PutU32(header, BH_FLAGS, BLOCK_FLAG_RECORD_COUNT | BLOCK_FLAG_RECORD_SIZE);
    o5ftest::PutU32(header, BH_RECORD_SIZE, 4);
    // Gives AppendBlock a valid address to take although the block has no data bytes.
    const uint8_t none = 0;
    ASSERT_TRUE(f.file.AppendBlock(header.data(), &none));
    VParameter a;
    EXPECT_FALSE(a.Load(f.file, 60));
    EXPECT_EQ(a.GetStatus(), L"Некорректный блок данных");
    VParameter b;
    EXPECT_FALSE(b.Load(f.file, 60, std::make_shared<VParameterCorrupt>()));
    EXPECT_FALSE(b.IsLoaded());
}

TEST(ParameterBlocks, FallbackReadsSigned16BitRecords)
{
    TestFile f;
    // Includes both ends of the signed 16-bit range. A float holds all these integers exactly, so
    // the comparison below can be exact.
    ASSERT_TRUE(SaveRecords<int16_t>(f.file, 100, {-120, 0, 80, 32767, -32768}, VALUE_INT16));
    ASSERT_TRUE(SaveRecords<uint16_t>(f.file, 101, {1, 2}, VALUE_UINT16));
    ASSERT_TRUE(SaveRecords<float>(f.file, 102, {60.5f}, VALUE_FLOAT));

    VSpeedData speed;
    ASSERT_TRUE(speed.LoadWithFallback(f.file, 100)) << speed.GetStatus();
    EXPECT_EQ(speed.GetValues(), (std::vector<float>{-120, 0, 80, 32767, -32768}));
    // The channel shows which path was taken: 1 after the 16-bit fallback, 0 when the floats below
    // load directly.
    EXPECT_EQ(speed.GetChannel(), 1);
    EXPECT_EQ(speed.GetStatus(), L"");
    ASSERT_EQ(speed.GetCorrupt()->GetSize(), 5u);
    for (uint64_t i = 0; i < 5; ++i)
        EXPECT_FALSE(speed.IsCorrupt(i));

    VSpeedData floats;
    ASSERT_TRUE(floats.LoadWithFallback(f.file, 102));
    EXPECT_EQ(floats.GetValues(), std::vector<float>{60.5f});
    EXPECT_EQ(floats.GetChannel(), 0);

    VSpeedData unsignedWords;
    // Unsigned words have the same record size as the accepted signed ones, so the value type
    // decides the refusal.
    EXPECT_FALSE(unsignedWords.LoadWithFallback(f.file, 101));
    EXPECT_EQ(unsignedWords.GetStatus(), L"Некорректный блок данных");
    EXPECT_FALSE(unsignedWords.IsLoaded());

    VSpeedData none;
    EXPECT_FALSE(none.LoadWithFallback(f.file, 103));
    // A missing block gets a different text here than from the plain Load.
    EXPECT_EQ(none.GetStatus(), L"Блок данных в файле недоступен");
}
