// The stored curve lists (key tree and older binary records) and the stored
// side ways, read back from real files and from blocks that an independent
// writer (python3 struct) built.
#include "calclib/calc/curves.h"

#include "calclib/options/multi_data.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
// The first status says that the version or size of a record is wrong, the second that the block
// ended unexpectedly. The tests compare them exactly; a cut inside a list adds a newline to the
// second, an empty block does not.
const std::wstring CurveStorageBadRecord = L"Некорректная версия или размер записи";
const std::wstring CurveStorageCutBlock = L"Неожиданный конец блока";

// Frames 1 m apart from 0 m.
VAbsCoordData CurveStorageCoords(uint64_t n)
{
    VAbsCoordData coords;
    coords.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        coords.GetItem(i) = static_cast<double>(i);
    coords.SetLoaded(true);
    return coords;
}

VCurve CurveStorageValid(uint64_t start, double plan = 500, double level = 80)
{
    // Plan and level marks share the frames start, +20, +80 and +100 and rise from 0 to a constant
    // and back, a sequence that counts as valid when a list is saved.
    VCurve c;
    const uint64_t frames[] = {start, start + 20, start + 80, start + 100};
    const double plans[] = {0, plan, plan, 0};
    const double levels[] = {0, level, level, 0};
    for (int i = 0; i < 4; ++i)
    {
        c.AddPlanMark(frames[i], plans[i]);
        c.AddLevelMark(frames[i], levels[i]);
    }
    return c;
}

// Compares mark values without a tolerance and in stored order, so a reader that sorted or rounded
// them would fail. The markup histories are not part of the comparison.
void ExpectSameCurve(const VCurve& a, const VCurve& b, const std::string& what)
{
    auto same = [](const VCurveMarks& x, const VCurveMarks& y)
    {
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].index != y[i].index || x[i].value != y[i].value)
                return false;
        return true;
    };
    EXPECT_EQ(a.GetStatus(), b.GetStatus()) << what;
    EXPECT_EQ(a.GetComment(), b.GetComment()) << what;
    EXPECT_EQ(a.GetSpeeds(), b.GetSpeeds()) << what;
    EXPECT_EQ(a.IsModel(), b.IsModel()) << what;
    EXPECT_EQ(a.GetInstruction(), b.GetInstruction()) << what;
    EXPECT_TRUE(same(a.GetPlanMarks(), b.GetPlanMarks())) << what;
    EXPECT_TRUE(same(a.GetLevelMarks(), b.GetLevelMarks())) << what;
}

// A block of the given bytes as ReadBlock sees it in a file.
struct CurveStorageBlock
{
    CurveStorageBlock(const std::string& bytes, int32_t type, int32_t version, uint64_t records)
        : bytes(bytes)
    {
        // The block borrows the member's bytes, hence this->bytes: the parameter of the same name
        // may be gone once the constructor returns. For the same reason a copy of this struct
        // would still point at the original's bytes. With no bytes the block stays as default
        // constructed.
        if (!bytes.empty())
            block.Borrow(type, VALUE_OTHER, this->bytes.data(), this->bytes.size(), records, 0,
                         version, false, false);
    }
    // Declared before the block that points into it, so it is destroyed later.
    std::string bytes;
    VDataBlock block;
};

struct CurveStorageCase
{
    int32_t type = 0;
    int32_t version = 0;
    uint64_t records = 0;
    std::string bytes;
};

// The blocks of make_curve_blocks.py, by name.
std::map<std::string, CurveStorageCase> CurveStoragePythonBlocks()
{
    // The script runs once per process and its result is kept here. If it yields no cases the map
    // stays empty, and the next call tries again.
    static std::map<std::string, CurveStorageCase> cases;
    if (!cases.empty())
        return cases;
    // This directory object lives only for the call, so the contents of the files are read into
    // the map before it goes.
    optest::TempDir dir;
    const std::string command = std::string("python3 ") + TEST_DATA_DIR +
                                "/make_curve_blocks.py '" + dir.File("") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream manifest(dir.File("manifest.txt"));
    std::string line;
    // A manifest line holds name, type, version and record count separated by blanks, and the name
    // also gives the .bin file with the bytes.
    while (std::getline(manifest, line))
    {
        std::istringstream in(line);
        std::string name;
        CurveStorageCase c;
        in >> name >> c.type >> c.version >> c.records;
        c.bytes = optest::ReadAll(dir.File(name + ".bin"));
        cases[name] = c;
    }
    EXPECT_FALSE(cases.empty());
    return cases;
}

struct CurveStorageRead
{
    VCurveList list;
    bool result = false;
};

// The bytes are passed apart from the case so that a shortened copy can be read under the original
// type, version and record count, as happens with a damaged file.
CurveStorageRead CurveStorageReadCase(const CurveStorageCase& c, const std::string& bytes)
{
    static const VAbsCoordData coords = CurveStorageCoords(1000);
    CurveStorageBlock block(bytes, c.type, c.version, c.records);
    CurveStorageRead r;
    r.result = r.list.ReadBlock(block.block, coords);
    return r;
}
} // namespace

TEST(CurveStorage, KeyTreeRoundTripsEveryField)
{
    dsfix::ProgramOptions();
    VCurveList list;
    // 0 to 6 marks of each kind, unsorted and unchecked.
    for (int n = 0; n <= 6; ++n)
    {
        // The mark counts run against each other, n plan marks and 6 - n level marks, so either
        // kind is also stored empty. For n = 3 the plan frames are 330, 320, 310 with values -1,
        // -0.75, -0.5, and the status is 1. These fractions are exact in binary, which suits the
        // exact comparison.
        VCurve c(n % 2 == 1);
        for (int j = 0; j < n; ++j)
            c.GetPlanMarks().push_back({uint64_t(100 * n + 10 * (n - j)), 0.25 * j - 1});
        for (int j = 0; j < 6 - n; ++j)
            c.GetLevelMarks().push_back({uint64_t(100 * n + j), -3.5 * j});
        c.SetStatus(n - 2);
        c.SetComment(n == 3 ? L"Кривая у моста, ремонт" : L"");
        VSpeeds s(140 + n, 90);
        s.SetSpeed(7, 250);
        s.SetSpeed(3, -1);
        c.SetSpeeds(s);
        list.AddItem(c);
    }
    // Without this flag SaveToFile refuses the list.
    list.SetLoaded(true);

    dsfix::RideFile ride(50);
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 2);
        ASSERT_TRUE(list.SaveToFile(ds, 154));
        EXPECT_EQ(list.GetStatus(), L"");
        // Closed before the second data set opens the same file, so that the curves compared below
        // have been through the file. The block is written as type 154 and read back as list 23.
        ds.file.Close();
    }
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(23)) << ds.message;
    const VCurveList& back = ds.GetCurveList(23);
    ASSERT_EQ(back.GetItems().size(), list.GetItems().size());
    for (size_t i = 0; i < back.GetItems().size(); ++i)
        ExpectSameCurve(back.GetItems()[i], list.GetItems()[i], "curve " + std::to_string(i));
    EXPECT_EQ(back.GetStatus(), L"");
    EXPECT_EQ(back.GetCurrentIndex(), -1);

    // The instruction is read as stored; absent keys give the defaults.
    VMultiData tree;
    // With this one key in the tree the curve must still load: a missing key is no error, and a
    // negative instruction is not corrected.
    tree.SetInt(L"0.instruction", -4);
    VCurve c;
    ASSERT_TRUE(c.Load(tree, 0, L""));
    EXPECT_EQ(c.GetInstruction(), -4);
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_FALSE(c.IsModel());
    EXPECT_TRUE(c.GetSpeeds().IsEmpty());
    EXPECT_TRUE(c.GetPlanMarks().empty());
}

TEST(CurveStorage, SavingFollowsTheListsState)
{
    dsfix::ProgramOptions();
    dsfix::RideFile ride(50);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 2);

    VCurveList list;
    // A list that was not loaded is refused, so it cannot replace stored curves with nothing.
    EXPECT_FALSE(list.SaveToFile(ds, 15));
    EXPECT_EQ(list.GetStatus(), dsfix::NotLoaded);
    list.SetLoaded(true);
    list.AddItem(CurveStorageValid(10));
    // Types next to the two that curve lists are saved under in these tests, 15 and 154, are
    // refused, and the file stays without a block 14.
    for (int32_t type : {0, 14, 16, 153, 155})
        EXPECT_FALSE(list.SaveToFile(ds, type)) << type;
    EXPECT_LT(ds.file.FindBlock(14), 0);

    // A current curve of 5 plan marks is unfinished: it goes before the save.
    VCurve unfinished = CurveStorageValid(200);
    // The fifth plan mark makes the sequence incomplete, since the level marks remain four. Being
    // both current and incomplete is what has the curve removed; the index is then reset to -1 as
    // it would point past the list.
    unfinished.AddPlanMark(310, 0);
    list.AddItem(unfinished);
    list.SetCurrentIndex(1);
    ASSERT_TRUE(list.SaveToFile(ds, 15));
    EXPECT_EQ(list.GetItems().size(), 1u);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    VMultiData tree;
    ASSERT_TRUE(tree.LoadFromFile(ds.file, 15));
    EXPECT_EQ(tree.GetRecordCount(), 1u);

    // A valid current curve stays and is no longer current.
    list.SetCurrentIndex(0);
    ASSERT_TRUE(list.SaveToFile(ds, 15));
    EXPECT_EQ(list.GetItems().size(), 1u);
    EXPECT_EQ(list.GetCurrentIndex(), -1);

    // An empty list removes its block.
    list.Clear();
    // Clear leaves the list loaded, as this save succeeds where an unloaded list was refused.
    // Emptiness is stored by taking the block away, so a later read reports that there is no
    // block.
    ASSERT_TRUE(list.SaveToFile(ds, 15));
    EXPECT_LT(ds.file.FindBlock(15), 0);
    ASSERT_TRUE(ds.Load(4));
    VCurveList reread;
    EXPECT_FALSE(reread.LoadFromBlock(ds, 15, ds.absCoord));
    EXPECT_EQ(reread.GetStatus(), dsfix::NoBlock);
}

TEST(CurveStorage, KeyTreeCountsBeyondItsKeysAreRefused)
{
    const VAbsCoordData coords = CurveStorageCoords(10);
    struct Case
    {
        // Each damage makes a count larger than the keys present: 10 level marks are claimed where
        // 4 are stored. The large counts also show that a number from the file is not used before
        // it is checked.
        const char* name;
        std::function<void(VMultiData&)> damage;
    };
    const Case cases[] = {
        {"curve count", [](VMultiData& t) { t.SetRecordCount(1000000); }},
        {"plan mark count", [](VMultiData& t) { t.SetInt(L"1.planMark.recCount", 5000000); }},
        {"level mark count", [](VMultiData& t) { t.SetInt(L"0.levelMark.recCount", 10); }},
    };
    for (const Case& c : cases)
    {
        VMultiData tree;
        tree.SetRecordCount(2);
        CurveStorageValid(1).Save(tree, 0, L"");
        CurveStorageValid(5).Save(tree, 1, L"");
        // Done after the curves are saved, because saving a curve writes its own mark counts.
        c.damage(tree);
        VDataBlock block;
        ASSERT_TRUE(tree.Save(block, 15, 0));
        VCurveList list;
        EXPECT_FALSE(list.ReadBlock(block, coords)) << c.name;
        EXPECT_FALSE(list.IsLoaded()) << c.name;
        EXPECT_EQ(list.GetStatus(), CurveStorageBadRecord) << c.name;
        // One bad count refuses the whole list, even if the other curve is intact. The binary
        // reader tested below differs: there the good curves are kept.
        EXPECT_TRUE(list.GetItems().empty()) << c.name;
    }

    // A curve with 3 plan marks is taken as stored.
    VMultiData tree;
    tree.SetRecordCount(1);
    VCurve three;
    for (uint64_t f : {30, 10, 20})
        three.GetPlanMarks().push_back({f, 1});
    three.Save(tree, 0, L"");
    VDataBlock block;
    ASSERT_TRUE(tree.Save(block, 15, 0));
    VCurveList list;
    // Neither the number of marks nor their order is checked here, and frame 30 is accepted
    // although the coordinates have only 10 frames. The frames of a key tree are taken as stored
    // and not looked up.
    ASSERT_TRUE(list.ReadBlock(block, coords));
    ASSERT_EQ(list.GetItems().size(), 1u);
    EXPECT_EQ(list.GetItems()[0].GetPlanMarks().size(), 3u);
    EXPECT_EQ(list.GetItems()[0].GetPlanMarks()[0].index, 30u);
}

TEST(CurveStorage, BinaryModelCurvesByVersion)
{
    const auto blocks = CurveStoragePythonBlocks();
    struct Case
    {
        const char* name;
        int32_t status;
        std::map<VTrainCategory, int32_t> speeds;
        std::wstring comment;
    };
    const std::wstring text = L"Кривая у моста";
    // The table shows what each version adds: a status other than 0 from version 3, a comment from
    // version 4 and further speed categories from version 5. A speed of -1 stands for a category
    // that is not set. The last row has 260 characters and no closing zero, so the reader must
    // stop at the field's end.
    const Case cases[] = {
        {"model_v0", 0, {{0, 100}, {1, 80}, {3, 60}}, L""},
        {"model_v1", 0, {{0, 100}, {1, 80}, {3, 60}}, L""},
        {"model_v2", 0, {{0, 120}, {1, 90}, {3, 70}}, L""},
        {"model_v3", 7, {{0, 120}, {1, 90}, {3, 70}}, L""},
        {"model_v4", 7, {{0, 120}, {1, 90}, {3, 70}}, text},
        {"model_v5", 7, {{7, 250}, {4, 50}, {0, 140}, {1, 90}, {3, 70}}, text},
        {"model_v5_unset", 7, {{7, -1}, {4, 50}, {0, 140}, {1, 90}, {3, 70}}, L""},
        {"model_v6", 7, {{0, 160}, {1, 90}, {3, 75}, {9, 200}, {4, -1}}, text},
        {"comment_no_zero", 7, {{0, 120}}, std::wstring(260, L'Ж')},
    };
    for (const Case& c : cases)
    {
        const CurveStorageCase& block = blocks.at(c.name);
        CurveStorageRead r = CurveStorageReadCase(block, block.bytes);
        ASSERT_TRUE(r.result) << c.name;
        EXPECT_TRUE(r.list.IsLoaded()) << c.name;
        EXPECT_EQ(r.list.GetStatus(), L"") << c.name;
        ASSERT_EQ(r.list.GetItems().size(), 1u) << c.name;
        const VCurve& curve = r.list.GetItems()[0];
        EXPECT_TRUE(curve.IsModel()) << c.name;
        EXPECT_EQ(curve.GetStatus(), c.status) << c.name;
        for (auto [category, speed] : c.speeds)
            EXPECT_EQ(curve.GetSpeeds().GetSpeed(category), speed) << c.name << " " << category;
        EXPECT_EQ(curve.GetComment(), c.comment) << c.name;
        ASSERT_EQ(curve.GetPlanMarks().size(), 4u) << c.name;
        EXPECT_EQ(curve.GetPlanMarks()[1].index, 120u) << c.name;
        EXPECT_EQ(curve.GetLevelMarks()[2].value, 80) << c.name;
    }
}

TEST(CurveStorage, BinaryCurvesAreCheckedOneByOne)
{
    const auto blocks = CurveStoragePythonBlocks();
    {
        const auto& b = blocks.at("three_second_bad");
        CurveStorageRead r = CurveStorageReadCase(b, b.bytes);
        ASSERT_TRUE(r.result);
        ASSERT_EQ(r.list.GetItems().size(), 2u);
        // The third stored curve, which begins at frame 500, moves up to index 1. The status still
        // names the skipped curve by its place in the block, counted from 1.
        EXPECT_EQ(r.list.GetItems()[1].GetPlanMarks()[0].index, 500u);
        EXPECT_FALSE(r.list.GetItems()[0].IsModel()) << "block 15 holds marked curves";
        EXPECT_EQ(r.list.GetStatus(), L"Кривая 2 пропущена: некорректная разметка\n");
    }
    {
        const auto& b = blocks.at("same_frame");
        CurveStorageRead r = CurveStorageReadCase(b, b.bytes);
        ASSERT_EQ(r.list.GetItems().size(), 1u);
        const VCurveMarks& plan = r.list.GetItems()[0].GetPlanMarks();
        ASSERT_EQ(plan.size(), 4u);
        EXPECT_EQ(plan[1].index, 120u);
        EXPECT_EQ(plan[1].value, 500) << "the first mark on the frame stays";
        EXPECT_EQ(r.list.GetItems()[0].GetStatus(), 0) << "block 15 carries no status";
    }
    {
        const auto& b = blocks.at("kind_ignored");
        CurveStorageRead r = CurveStorageReadCase(b, b.bytes);
        ASSERT_EQ(r.list.GetItems().size(), 1u);
        EXPECT_EQ(r.list.GetItems()[0].GetPlanMarks().size(), 4u);
        EXPECT_EQ(r.list.GetItems()[0].GetLevelMarks().size(), 4u);
    }
    {
        CurveStorageRead r = CurveStorageReadCase(blocks.at("empty"), "");
        // An empty block still counts as read and leaves the list loaded; only the status tells
        // that the data ended early.
        EXPECT_TRUE(r.result);
        EXPECT_TRUE(r.list.IsLoaded());
        EXPECT_EQ(r.list.GetStatus(), CurveStorageCutBlock);
    }
}

TEST(CurveStorage, ACutBinaryRecordIsDroppedAndTheCurvesBeforeItStay)
{
    const auto blocks = CurveStoragePythonBlocks();
    const CurveStorageCase& two = blocks.at("two_models_v5");
    const CurveStorageRead whole = CurveStorageReadCase(two, two.bytes);
    ASSERT_EQ(whole.list.GetItems().size(), 2u);
    EXPECT_EQ(whole.list.GetItems()[1].GetComment(), L"вторая");
    // Half the size is the end of the first record only because both records are equally long;
    // their comments have six letters each. A change to one record in the script has to keep this.
    const size_t first = two.bytes.size() / 2;
    // Every cut inside the second record: header, status, speeds, groups,
    // marks and comment.
    for (size_t length = first; length < two.bytes.size(); ++length)
    {
        const CurveStorageRead r = CurveStorageReadCase(two, two.bytes.substr(0, length));
        // The record count still says 2 for each cut, including the first one, where nothing of
        // the second record is left. Running out of bytes is not a failure of the whole read: the
        // result is true and the first curve stays.
        ASSERT_TRUE(r.result) << length;
        EXPECT_TRUE(r.list.IsLoaded()) << length;
        ASSERT_EQ(r.list.GetItems().size(), 1u) << length;
        EXPECT_EQ(r.list.GetItems()[0].GetComment(), L"первая") << length;
        EXPECT_EQ(r.list.GetStatus(), CurveStorageCutBlock + L"\n") << length;
    }
    // A group or mark count that reaches past the data is handled like a cut at that place, so one
    // curve remains and the status is the same.
    for (const char* name : {"groups_too_many", "marks_too_many"})
    {
        const CurveStorageRead r = CurveStorageReadCase(blocks.at(name), blocks.at(name).bytes);
        ASSERT_EQ(r.list.GetItems().size(), 1u) << name;
        EXPECT_EQ(r.list.GetStatus(), CurveStorageCutBlock + L"\n") << name;
    }
}

TEST(CurveStorage, ABinaryListIsSavedAsAKeyTree)
{
    dsfix::ProgramOptions();
    const auto blocks = CurveStoragePythonBlocks();
    const auto& b = blocks.at("three_second_bad");
    // Frames 1 m apart from 100 m: every mark lands on a frame of the ride.
    dsfix::RideFile ride(700);
    {
        // The binary block is written through a file object of its own, which is closed before the
        // data set opens the ride.
        VBaseDataFile f;
        f.Open(ride.WPath(), 2);
        CurveStorageBlock block(b.bytes, b.type, b.version, b.records);
        ASSERT_TRUE(block.block.Save(f));
        f.Close();
    }
    VDataSet ds;
    ds.OpenFile(ride.Name(), 2);
    ASSERT_TRUE(ds.Load(22)) << ds.message;
    ASSERT_EQ(ds.curveMarks.GetItems().size(), 2u);
    EXPECT_EQ(ds.curveMarks.GetStatus(), L"Кривая 2 пропущена: некорректная разметка\n");
    // The list holds just the two curves kept on reading, so the skipped one is not written back.
    // The aux value checked below is what tells the key tree from a plain binary block.
    ASSERT_TRUE(ds.curveMarks.SaveToFile(ds, 15));
    VDataBlock stored;
    ASSERT_TRUE(stored.Load(ds.file, 15, true));
    EXPECT_TRUE(stored.HasAuxValue());
}

TEST(Sideways, StoredRecordsRoundTripAndBadOnesAreSkipped)
{
    dsfix::RideFile ride(50);
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 2);
        // Saving writes all five records unchecked, 5 * 12 = 60 bytes, and the filter works on
        // reading. The ride has frames 0 to 49: 12 to 12 has no length and 20 to 60 ends too late,
        // while 45 to 49 just fits. The kind is not checked, so -5 passes.
        ds.sideways.GetItems() = {{3, 9, 1}, {12, 12, 1}, {20, 60, 2}, {30, 40, -5}, {45, 49, 2}};
        ds.sideways.SetLoaded(true);
        ASSERT_TRUE(ds.sideways.SaveToFile(ds, 131));
        EXPECT_EQ(ds.sideways.GetStatus(), L"");
        VDataBlock block;
        ASSERT_TRUE(block.Load(ds.file, 131, true));
        EXPECT_EQ(block.GetRecordSize(), 12u);
        EXPECT_EQ(block.GetDataLength(), 60u);
        EXPECT_EQ(block.GetChannel(), 1);
        EXPECT_FALSE(block.HasAuxValue());
        ds.file.Close();
    }
    VDataSet ds;
    ds.OpenFile(ride.Name(), 2);
    ASSERT_TRUE(ds.Load(20)) << ds.message;
    const std::vector<VSideway>& items = ds.sideways.GetItems();
    ASSERT_EQ(items.size(), 3u) << "begin equal to end, or past the frames, skipped";
    EXPECT_EQ(items[0].first, 3u);
    EXPECT_EQ(items[1].first, 30u);
    EXPECT_EQ(items[1].kind, -5);
    EXPECT_EQ(items[2].last, 49u);
    EXPECT_EQ(ds.sideways.GetFrameCount(), 50u);

    // An empty list removes its block; an unloaded one saves nothing.
    ds.sideways.GetItems().clear();
    // Clearing the items directly leaves the loaded flag set, which is why this save succeeds and
    // removes the block, unlike that of the unloaded list below.
    ASSERT_TRUE(ds.sideways.SaveToFile(ds, 131));
    EXPECT_LT(ds.file.FindBlock(131), 0);
    VSidewayList unloaded;
    EXPECT_FALSE(unloaded.SaveToFile(ds, 131));
    EXPECT_EQ(unloaded.GetStatus(), dsfix::NotLoaded);
}

TEST(Sideways, ABlockOfAnotherShapeIsRefused)
{
    struct Case
    {
        const char* name;
        uint64_t length, records, recordSize;
    };
    // The first block is consistent in itself, 3 * 8 = 24, but has the wrong record size. The
    // second has 36 bytes where 2 * 12 = 24 are due. In the third, 12 * 2^62 is 3 * 2^64 and wraps
    // to 0 in 64 bits, so a product compared with the length could look small enough.
    const Case cases[] = {
        {"record size 8", 24, 3, 8},
        {"data not 12 per record", 36, 2, 12},
        {"count beyond the data", 24, uint64_t(1) << 62, 12},
    };
    for (const Case& c : cases)
    {
        dsfix::RideFile ride(50, 60.0f,
                             [&](VBaseDataFile& f)
                             {
                                 VDataBlock block;
                                 // A failed ASSERT leaves only this lambda, not the test around
                                 // it.
                                 ASSERT_TRUE(block.Allocate(131, VALUE_OTHER, c.length, c.records,
                                                            c.recordSize, 1, false, false));
                                 std::fill_n(block.GetWritableData(), c.length, 1);
                                 ASSERT_TRUE(block.Save(f));
                             });
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_FALSE(ds.sideways.ReadBlock(ds, 131, 50)) << c.name;
        EXPECT_EQ(ds.sideways.GetStatus(), CurveStorageBadRecord) << c.name;
        EXPECT_FALSE(ds.sideways.IsLoaded()) << c.name;
    }
}

TEST(Sideways, CopyFromDropsWhatDoesNotMap)
{
    const VAbsCoordData source = CurveStorageCoords(100);
    VAbsCoordData target;
    target.Create(40, 0, 0.0);
    // 1 m steps from 20 m to 59 m: source frame f maps to f - 20.
    for (uint64_t i = 0; i < 40; ++i)
        target.GetItem(i) = 20.0 + static_cast<double>(i);
    target.SetLoaded(true);
    VSidewayList from;
    // The target covers 20 m to 59 m. The first way begins at 5 m and the third ends at 70 m, so
    // each has one end outside and is dropped whole, not shortened. The second maps to 5 to 15 and
    // the last to 38 to 39.
    from.GetItems() = {{5, 30, 1}, {25, 35, 2}, {50, 70, 1}, {58, 59, 3}};
    from.SetLoaded(true);
    VSidewayList list;
    // An entry already present, to show that CopyFrom replaces the list and does not append to it.
    list.GetItems() = {{1, 2, 1}};
    list.CopyFrom(from, source, target);
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(list.GetStatus(), L"");
    ASSERT_EQ(list.GetItems().size(), 2u);
    EXPECT_EQ(list.GetItems()[0].first, 5u);
    EXPECT_EQ(list.GetItems()[0].last, 15u);
    EXPECT_EQ(list.GetItems()[0].kind, 2);
    EXPECT_EQ(list.GetItems()[1].first, 38u);
    EXPECT_EQ(list.GetItems()[1].kind, 3);
}
