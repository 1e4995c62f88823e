/*
 * Checks how a data set lets go of loaded data: one type by its code, everything through code 266,
 * or one category of a type kept per category. Unload answers with the set of codes it released.
 * The tests compare that set, the loadedTypes registry and the members themselves, since these are
 * separate states that have to change together.
 */
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

using namespace dsfix;

namespace
{
// The codes Unload(266) must answer with. Being a set, it ignores order and codes listed twice.
std::set<int32_t> UnloadableCodes()
{
    std::set<int32_t> codes = {4,   1,   6,   57,  58,  59,  60,  13,  14,  15,  42, 43,
                               44,  45,  241, 242, 171, 172, 16,  17,  18,  22,  23, 24,
                               104, 105, 106, 107, 108, 20,  90,  91,  92,  93,  97, 21,
                               8,   9,   147, 148, 100, 101, 178, 179, 180, 182, 183};
    codes.insert(GenericFloatTypes.begin(), GenericFloatTypes.end());
    // 98 and 146 belong here although their unloading is logged as failed when no category has an
    // entry.
    for (int32_t c :
         {7,   80,  81,  82,  78,  79,  84,  85,  86,  87,  88,  89,  83,  94,  112, 102, 96,
          109, 145, 98,  111, 146, 103, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,
          124, 130, 131, 132, 197, 198, 133, 134, 135, 136, 137, 138, 139, 140, 239})
        codes.insert(c);
    return codes;
}
} // namespace

TEST(DataSetUnload, SingleTypes)
{
    ProgramOptions();
    RideFile ride(20, 50.0f,
                  [](VBaseDataFile& f)
                  {
                      EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(
                          f, 211, std::vector<uint32_t>(20, 1), VALUE_UINT32));
                  });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(7));
    ASSERT_TRUE(ds.Load(10));
    ASSERT_TRUE(ds.Load(29));
    // Flag and registry entry are set by hand, without a load from the file, so that Unload(24)
    // has both to clear.
    ds.profMarks.SetLoaded(true);
    ds.loadedTypes.emplace(24, true);

    EXPECT_EQ(ds.Unload(7), std::set<int32_t>{7});
    EXPECT_FALSE(ds.IsLoaded(7));
    EXPECT_EQ(ds.speed.GetCount(), 0u);
    EXPECT_EQ(ds.speed.GetStatus(), NotLoaded);

    // A copy of the whole registry, to show that the entry of 24 goes and no other changes.
    const auto before = ds.loadedTypes;
    EXPECT_EQ(ds.Unload(24), std::set<int32_t>{24});
    auto expected = before;
    expected.erase(24);
    EXPECT_EQ(ds.loadedTypes, expected);
    EXPECT_FALSE(ds.profMarks.IsLoaded());

    // Type 10 is refused: the answer is empty, and both the registry entry and the 20 values stay.
    EXPECT_TRUE(ds.Unload(10).empty());
    EXPECT_TRUE(ds.IsLoaded(10));
    EXPECT_EQ(ds.dpp.GetCount(), 20u);

    // A later load reads the type again.
    EXPECT_EQ(ds.Unload(29), std::set<int32_t>{29});
    EXPECT_EQ(ds.GetParameter(29).GetCount(), 0u);
    ASSERT_TRUE(ds.Load(29));
    EXPECT_EQ(ds.GetParameter(29).GetCount(), 20u);
}

TEST(DataSetUnload, EverythingAtOnce)
{
    ProgramOptions();
    RideFile ride(20);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(29));
    ds.options.SetValue(L"VPS", L"kept");
    // Filled directly and not through Load, yet the full unload must reach it too.
    ds.timestamp.Create(20, 0, 1.0f);

    // Taken before the unload whose log messages are looked up below.
    optest::LogMark mark;
    const std::set<int32_t> done = ds.Unload(266);
    EXPECT_EQ(done, UnloadableCodes());
    EXPECT_TRUE(ds.loadedTypes.empty());
    EXPECT_EQ(ds.absCoord.GetCount(), 0u);
    EXPECT_FALSE(ds.corruption.IsLoaded());
    // The option values stay; only their status goes.
    EXPECT_EQ(ds.options.GetOption(L"VPS")->GetValue(), L"kept");
    // The categories without an entry cannot be reached: logged, not fatal.
    EXPECT_TRUE(mark.Holds(L"Не удалось выгрузить параметр: " + GetDataTypeName(98), 1));
    EXPECT_TRUE(mark.Holds(L"Не удалось выгрузить параметр: " + GetDataTypeName(146), 1));
    EXPECT_FALSE(ds.timestamp.IsLoaded());

    // Unloading leaves the file open, so a type can be read again without another OpenFile.
    ASSERT_TRUE(ds.Load(29)) << "loads again";
}

TEST(DataSetUnload, CategoryEntriesAreDropped)
{
    VDataSet ds;
    ds.anpReal[1] = std::make_shared<VAnpReal>();
    ds.anpReal[1]->Create(3, 0, 1.0f);
    ds.psiReal[1] = std::make_shared<VPsiReal>();
    ds.anpModelPsp[2] = std::make_shared<VAnpModel>();
    ds.loadedTypes.emplace(98, false);
    // A second owner keeps the object alive after its map entry is erased, so its count can show
    // that it was emptied as well as dropped.
    const auto held = ds.anpReal[1];
    // The answer is empty even though the entry goes, because the type as a whole stays
    // registered.
    EXPECT_TRUE(ds.UnloadCategory(98, 1).empty());
    EXPECT_FALSE(ds.anpReal.contains(1));
    EXPECT_EQ(held->GetCount(), 0u);
    EXPECT_TRUE(ds.IsLoaded(98)) << "the registry keeps the type";
    ds.UnloadCategory(146, 1);
    ds.UnloadCategory(99, 2);
    // Speed is not kept by category; the call merely has to return without throwing.
    ds.UnloadCategory(7, 0);
    EXPECT_TRUE(ds.psiReal.empty());
    EXPECT_TRUE(ds.anpModelPsp.empty());
}
