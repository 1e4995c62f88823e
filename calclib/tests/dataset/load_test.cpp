/*
 * Exercises opening a ride file and loading data types by code through a data set. A test builds a
 * small ride, lets a callback add or damage blocks, opens it, and then checks the loaded values or
 * the exact message of the failed load. Loading one type may first load others, so a message can
 * name a dependency instead of the requested code. Type codes and block numbers are separate
 * numberings: type 10, for instance, is read from block 211. The options live in process-wide
 * singletons, so they are set up before the data set is used.
 */
#include "calclib/options/multi_data.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/header_addon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

using namespace dsfix;

namespace
{
// The file-information, options and repair-estimation blocks.
void WriteDescriptiveBlocks(VBaseDataFile& f)
{
    VHeaderAddon info;
    info.SetVps(L"ЦНИИ-4");
    info.SetChief(L"Иванов");
    EXPECT_TRUE(info.Save(f, 239));

    VDetectOptions stored;
    stored.SetValue(L"VPS", L"ДС-7");
    const std::string text = stored.GetText();
    VDataBlock block;
    // The options are stored as plain characters: one-byte records, with the record count equal to
    // the text length.
    EXPECT_TRUE(block.Allocate(221, VALUE_CHAR, text.size(), text.size(), 1, 0, false, true));
    uint64_t offset = 0;
    EXPECT_TRUE(block.WriteBytes(text.data(), text.size(), offset));
    EXPECT_TRUE(block.Save(f));

    VMultiData repair;
    repair.SetString(L"note", L"ремонт");
    repair.SetInt(L"count", 3);
    EXPECT_TRUE(repair.SaveToFile(f, 266));
}
} // namespace

// The sign of the speed has to be known right after opening, yet the speeds themselves must not be
// entered as loaded. The three cases cover a positive, a negative and a zero speed.
TEST(DataSetOpen, ReadsHeaderSpeedSignAndFileInformation)
{
    ProgramOptions();
    struct Case
    {
        float speed;
        int sign;
    };
    for (const Case& c : {Case{60.0f, 1}, Case{-40.0f, -1}, Case{0.0f, 0}})
    {
        RideFile ride(50, c.speed,
                      [](VBaseDataFile& f)
                      {
                          WriteDescriptiveBlocks(f);
                          // Copies six bytes, the UTF-8 form of three Cyrillic letters, without a
                          // terminator. The name returned later is the one from the
                          // file-information block, not this one.
                          std::memcpy(f.GetHeaderRecord() + (101 - 68), "ВПС", 6);
                          // 0xFF is -1 when read as a signed byte, which is the move direction
                          // expected below.
                          f.GetHeaderRecord()[100 - 68] = 0xFF;
                      });
        // Taken before opening, so that the comparison at the end covers everything that opening
        // and reading did.
        const std::string before = optest::ReadAll(ride.Path());
        VDataSet ds;
        // Without stored a-priori information the open reports it but keeps
        // the file open.
        EXPECT_FALSE(ds.OpenFile(ride.Name(), 1));
        EXPECT_EQ(ds.message, NotLoadedText(1, NoBlock));
        EXPECT_TRUE(ds.file.IsOpen());
        EXPECT_EQ(ds.GetOpenMode(), 1);
        EXPECT_EQ(ds.fileName.GetFullPath(), ride.WPath());
        EXPECT_EQ(ds.GetSpeedSign(), c.sign) << c.speed;
        EXPECT_FALSE(ds.IsLoaded(7));
        EXPECT_EQ(ds.speed.GetCount(), 0u);
        EXPECT_EQ(std::memcmp(ds.header.data(), ds.file.GetHeaderRecord(), 1020), 0);
        EXPECT_EQ(ds.GetMoveDirection(), -1);
        EXPECT_EQ(ds.GetVps(), L"ЦНИИ-4");
        EXPECT_EQ(ds.fileInfo.Get(L"CHIEF"), L"Иванов");

        // A second open changes nothing.
        EXPECT_TRUE(ds.OpenFile(VFileName(ride.dir.WFile("other.o5f")), 2));
        EXPECT_EQ(ds.fileName.GetFullPath(), ride.WPath());
        ds.file.Close();
        EXPECT_EQ(optest::ReadAll(ride.Path()), before) << "loading never writes";
    }
}

TEST(DataSetOpen, SpeedSignFromTheStoredBlockAndItsFaults)
{
    ProgramOptions();
    // Every fifth of 50 frames is sampled: only those decide the sign.
    std::vector<float> sampledNegative(50, 100.0f);
    // Frames 0, 5, up to 45 get -1 and the other 40 stay at 100. A decision based on all frames or
    // on their average would give +1, while the sampled ones give -1.
    for (size_t i = 0; i < sampledNegative.size(); i += 5)
        sampledNegative[i] = -1.0f;
    const std::wstring badRecord = L"Некорректная запись в файле";
    struct Case
    {
        const char* what;
        std::function<void(VBaseDataFile&)> build;
        int sign;
        std::wstring status;
    };
    const Case cases[] = {
        {"sampled frames, the block at an odd offset in the file",
         [&](VBaseDataFile& f)
         {
             // This block takes three bytes and is written ahead of the speeds, so the floats do
             // not start at an aligned position and cannot be read through a plain float pointer.
             EXPECT_TRUE(paramtest::SaveRecords<uint8_t>(f, 133, {1, 2, 3}, VALUE_UINT8));
             EXPECT_TRUE(SaveType<float>(f, 7, sampledNegative));
         },
         -1, NotLoaded},
        {"records of 8 bytes",
         [](VBaseDataFile& f)
         {
             // The number of records is right, but each is a double where the type needs a float,
             // so the sign stays 0 and the status names a bad record.
             EXPECT_TRUE(paramtest::SaveRecords<double>(f, 100, std::vector<double>(50, 60.0),
                                                        VALUE_DOUBLE));
         },
         0, badRecord},
        {"no speed block", [](VBaseDataFile& f) { f.DeleteBlock(f.FindBlock(100, 0)); }, 0,
         NoBlock},
    };
    for (const Case& c : cases)
    {
        RideFile ride(50, 60.0f, c.build);
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_EQ(ds.GetSpeedSign(), c.sign) << c.what;
        EXPECT_FALSE(ds.IsLoaded(7)) << c.what;
        EXPECT_FALSE(ds.speed.IsLoaded()) << c.what;
        EXPECT_EQ(ds.speed.GetStatus(), c.status) << c.what;
        // A fault in the speed block must not prevent the coordinates from being loaded.
        EXPECT_TRUE(ds.IsLoaded(4)) << c.what;
        // The speeds themselves load (or fail) as before.
        EXPECT_EQ(ds.Load(7), c.sign != 0) << c.what;
        if (c.sign == 0)
            EXPECT_EQ(ds.message, NotLoadedText(7, c.status)) << c.what;
        else
            EXPECT_EQ(ds.speed.GetValues(), sampledNegative) << c.what;
    }
}

TEST(DataSetOpen, StoredAprinfoBlockIsHandedToItsReader)
{
    ProgramOptions();
    RideFile ride(
        10, 60.0f,
        [](VBaseDataFile& f) {
            EXPECT_TRUE(paramtest::SaveRecords<uint8_t>(f, 10, {1, 2, 3, 4}, VALUE_UINT8));
        });
    VDataSet ds;
    // Four bytes are neither the keyed form nor a binary header.
    const std::wstring bad = L"Некорректная версия или размер записи";
    EXPECT_FALSE(ds.OpenFile(ride.Name(), 1));
    EXPECT_EQ(ds.message, NotLoadedText(1, bad));
    EXPECT_FALSE(ds.storedAprinfo.isLoaded);
    // Asking again repeats the reader's own message; the first failure is neither forgotten nor
    // taken for a loaded state.
    EXPECT_FALSE(ds.Load(1));
    EXPECT_EQ(ds.message, NotLoadedText(1, bad));
}

TEST(DataSetOpen, SpeedsHeldInMemoryStayLoaded)
{
    ProgramOptions();
    RideFile ride(20, -10.0f);
    VDataSet ds;
    // Positive speeds in memory against -10 in the file: the sign after opening shows which of the
    // two was used.
    ds.speed.Create(20, 0, 5.0f);
    // Enters the type as loaded, which makes opening keep these values and take the sign from
    // them.
    ds.MarkChanged(7);
    ds.OpenFile(ride.Name(), 1);
    EXPECT_TRUE(ds.IsLoaded(7));
    ASSERT_EQ(ds.speed.GetCount(), 20u);
    EXPECT_EQ(ds.speed.GetItem(0), 5.0f);
    EXPECT_EQ(ds.GetSpeedSign(), 1);
}

TEST(DataSetOpen, PathThatCannotBeOpenedRaisesAndChangesNothing)
{
    optest::TempDir dir;
    optest::WriteAll(dir.File("plain"), "x");
    // The parent of this path is an ordinary file, so nothing below it can be opened or created.
    const VFileName bad(dir.WFile("plain") + L"/ride.o5f");
    VDataSet ds;
    const std::wstring before = ds.fileName.GetFullPath();
    for (const auto& attempt : {std::function<void()>([&] { ds.OpenFile(bad, 1); }),
                                std::function<void()>([&] { ds.CreateFile(bad); })})
    {
        try
        {
            attempt();
            // Reached only if no exception came. The file name and the closed state are still
            // checked after it.
            ADD_FAILURE() << "nothing raised";
        }
        catch (const VSimpleException& e)
        {
            EXPECT_EQ(e.GetMessage(), L"Не удалось открыть файл");
            EXPECT_EQ(e.GetDetails(), bad.GetFullPath());
        }
        EXPECT_FALSE(ds.file.IsOpen());
        EXPECT_EQ(ds.fileName.GetFullPath(), before);
    }
}

// With no file the message says just that. With a new, empty file every requested code fails on
// the absolute coordinate, because the frame count comes from it, and nothing may be entered as
// loaded.
TEST(DataSetLoad, WithoutFileOrCoordinateEverythingFails)
{
    ProgramOptions();
    VDataSet ds;
    EXPECT_FALSE(ds.Load(29));
    EXPECT_EQ(ds.message, L"Не загружен файл.");

    optest::TempDir dir;
    ASSERT_TRUE(ds.CreateFile(VFileName(dir.WFile("new.o5f"))));
    const std::wstring absText = L"Не загружен параметр: Абсолютная координата (" + NoBlock + L")";
    for (int32_t code : {4, 29, 40, 7, 3, 264})
    {
        EXPECT_FALSE(ds.Load(code)) << code;
        EXPECT_EQ(ds.message, absText) << code;
    }
    EXPECT_EQ(ds.GetFrameCount(), 0u);
    EXPECT_TRUE(ds.loadedTypes.empty());
}

TEST(DataSetLoad, FaultFlagsAreNeededOnlyByFlaggedChannels)
{
    ProgramOptions();
    optest::TempDir dir;
    {
        VBaseDataFile f;
        f.Open(dir.WFile("r.o5f"), 3);
        ASSERT_TRUE(SaveType<double>(f, 4, {1.0, 2.0, 3.0}));
        ASSERT_TRUE(SaveType<float>(f, 29, {1.f, 2.f, 3.f}));
        ASSERT_TRUE(SaveType<float>(f, 40, {7.f, 8.f, 9.f}));
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
    }
    VDataSet ds;
    // Opens the file member directly, bypassing the data set's own opening steps, so that loading
    // is tested without them.
    ds.file.Open(dir.WFile("r.o5f"), 1);
    // Type 29 carries fault flags and needs type 6, which this file lacks, so the message names 6.
    // Type 40 has no such flags and loads from the same file.
    EXPECT_FALSE(ds.Load(29));
    EXPECT_EQ(ds.message, NotLoadedText(6, ds.corruption.GetStatus()));
    EXPECT_FALSE(ds.IsLoaded(29));
    EXPECT_TRUE(ds.Load(40));
    EXPECT_EQ(ds.GetParameter(40).GetItem(2), 9.f);
    EXPECT_EQ(ds.GetFrameCount(), 3u);
}

TEST(DataSetLoad, TypedReadersOfTheStoredChannels)
{
    ProgramOptions();
    RideFile ride(
        4, 60.0f,
        [](VBaseDataFile& f)
        {
            WriteDescriptiveBlocks(f);
            // This helper is given a block number, whereas the other one takes a type code. Blocks
            // 211, 230 and 283 are read below as types 10, 167 and 244.
            EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(f, 211, {5, 6, 7, 8}, VALUE_UINT32));
            EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(f, 230, {1, 1, 2, 2}, VALUE_UINT32));
            EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(f, 283, {9, 9, 9, 9}, VALUE_UINT32));
            EXPECT_TRUE(SaveType<uint32_t>(f, 219, {3, 3, 4, 4}));
            EXPECT_TRUE(SaveType<double>(f, 58, {0.9, 0.9, 0.9, 0.9}));
            EXPECT_TRUE(SaveType<uint16_t>(f, 177, {1, 2, 1, 2}));
            EXPECT_TRUE(SaveType<float>(f, 258, {11, 12, 13, 14}));
            EXPECT_TRUE(SaveType<float>(f, 243, {0.1f, 0.2f, 0.3f, 0.4f}));
        });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    // Each row loads one code and reads its last frame, index 3, widened to double, so members of
    // different value types fit one table.
    struct Case
    {
        int32_t code;
        std::function<double(VDataSet&)> last;
        double expected;
    };
    const std::vector<Case> cases = {
        {10, [](VDataSet& d) { return d.dpp.GetItem(3); }, 8},
        {167, [](VDataSet& d) { return d.pprFileCode.GetItem(3); }, 2},
        {244, [](VDataSet& d) { return d.localTime.GetItem(3); }, 9},
        {219, [](VDataSet& d) { return d.lsfNameLeft.GetItem(3); }, 4},
        {58, [](VDataSet& d) { return GetLastValue(d.gpsLatitude); }, 0.9},
        {177, [](VDataSet& d) { return d.gpsStatus.GetItem(3); }, 2},
        {29, [](VDataSet& d) { return d.GetParameter(29).GetItem(3); }, 4},
        {243, [](VDataSet& d) { return d.GetParameter(243).GetItem(3); }, 0.4f},
        {40, [](VDataSet& d) { return d.GetParameter(40).GetItem(3); }, 23},
        {258, [](VDataSet& d) { return d.GetParameter(258).GetItem(3); }, 14},
        {7, [](VDataSet& d) { return d.speed.GetItem(3); }, 60},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ds.Load(c.code)) << c.code << " " << ToNarrow(ds.message);
        EXPECT_TRUE(ds.IsLoaded(c.code));
        EXPECT_DOUBLE_EQ(c.last(ds), c.expected) << c.code;
    }
    // The flagged channels share the fault bits of their channel.
    EXPECT_EQ(ds.GetParameter(29).GetCorrupt(), ds.corruption.GetChannel(29));

    // The options text and the parsed options are filled by the same load; the value below is the
    // one written into the ride, not a program default.
    ASSERT_TRUE(ds.Load(9));
    EXPECT_FALSE(ds.optionsText.GetText().empty());
    EXPECT_EQ(ds.options.GetOption(L"VPS")->GetValue(), L"ДС-7");

    ASSERT_TRUE(ds.Load(227));
    EXPECT_EQ(ds.repairEstimation.GetString(L"note"), L"ремонт");
    EXPECT_EQ(ds.repairEstimation.GetInt(L"count", 0), 3);

    // TIMESTAMP: 60 km/h over 1 m steps.
    ASSERT_TRUE(ds.Load(178));
    // 60 km/h is 16.67 m/s, so one metre takes 0.06 s and the last of four frames comes after
    // three steps, at 0.18 s.
    EXPECT_NEAR(ds.timestamp.GetItem(3), 3 * 0.06, 1e-5);
}

// A failed load must not be remembered as final: after the block has been replaced in the open
// file, the same data set has to load the type.
TEST(DataSetLoad, WronglyShapedBlockLeavesTheTypeToBeTriedAgain)
{
    ProgramOptions();
    RideFile ride(
        4, 60.0f,
        [](VBaseDataFile& f)
        {
            // 2-byte records for a type of 4-byte values.
            EXPECT_TRUE(paramtest::SaveRecords<uint16_t>(f, 211, {1, 2, 3, 4}, VALUE_UINT16));
        });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 2);
    EXPECT_FALSE(ds.Load(10));
    EXPECT_EQ(ds.message, NotLoadedText(10, L"Некорректная запись в файле"));
    EXPECT_FALSE(ds.IsLoaded(10));
    EXPECT_FALSE(ds.dpp.IsLoaded());
    EXPECT_FALSE(ds.Load(245));
    EXPECT_EQ(ds.message, NotLoadedText(245, NoBlock));

    // Writes records of the right size through the data set's own file, so no reopening is
    // involved in the second attempt.
    ASSERT_TRUE(paramtest::SaveRecords<uint32_t>(ds.file, 211, {1, 2, 3, 4}, VALUE_UINT32));
    EXPECT_TRUE(ds.Load(10));
    EXPECT_EQ(ds.dpp.GetItem(3), 4u);
}

TEST(DataSetLoad, SituationWaitsForTheAprinfo)
{
    sitfix::Options();
    // Changes a process-wide object, not the data set, and must come before the load of type 3.
    VSingleton<VCalcOptions>::Instance().SetInitialized(true);
    RideFile ride(10);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    EXPECT_FALSE(ds.Load(3));
    EXPECT_EQ(ds.message, L"Не загружен параметр: Ситуация (Не загружена априорная информация)");
    // Supplying the information is enough: the same call then succeeds without opening the file
    // again, and the situation takes over its direction code.
    ds.aprinfo = sitfix::MakeAprinfo();
    EXPECT_TRUE(ds.Load(3));
    EXPECT_TRUE(ds.IsLoaded(3));
    EXPECT_EQ(ds.situation.GetDirCode(), ds.aprinfo.dirCode);
}

TEST(DataSetLoad, UnknownCodesAndTheChosenGapChannel)
{
    ProgramOptions();
    RideFile ride(10);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    // Code 266 is included although a block with that number exists: a block number is not
    // accepted as a type code.
    for (int32_t code : {5, 11, 12, 54, 55, 56, 64, 187, 188, 0, -3, 266, 300})
    {
        EXPECT_FALSE(ds.Load(code)) << code;
        EXPECT_EQ(ds.message, NotLoadedText(code, L"Неизвестный параметр")) << code;
        EXPECT_FALSE(ds.IsLoaded(code));
    }
    EXPECT_EQ(NotLoadedText(300, L"Неизвестный параметр"),
              L"Не загружен параметр: Неизвестный параметр (Неизвестный параметр)");

    // The selected gap list answers for 264 and 261; nothing is entered under
    // those codes.
    VSingleton<VDetectOptions>::Instance().SetValue(L"ZAZOR_SOURCE", L"ППР");
    // With this source chosen, 264 is answered by type 241 and 262 by type 242, so the messages
    // carry the codes of the real lists.
    EXPECT_FALSE(ds.Load(264));
    EXPECT_EQ(ds.message, NotLoadedText(241, NotLoaded));
    EXPECT_FALSE(ds.Load(262));
    EXPECT_EQ(ds.message, NotLoadedText(242, NotLoaded));
    ProgramOptions();
    EXPECT_FALSE(ds.IsLoaded(264));
    EXPECT_FALSE(ds.IsLoaded(261));
}

// The result is the root of the sum of three squares. The first frame gives sqrt(9 + 16 + 144) =
// 13. In the second, each square is 1e40, beyond the float limit of about 3.4e38, while the result
// of about 1.73e20 fits a float again.
TEST(DataSetLoad, AxleBoxSumIsComputedInDouble)
{
    ProgramOptions();
    const float big = 1e20f; // its square overflows a float
    RideFile ride(3, 60.0f,
                  [&](VBaseDataFile& f)
                  {
                      EXPECT_TRUE(SaveType<float>(f, 191, {3, big, 0}));
                      EXPECT_TRUE(SaveType<float>(f, 192, {4, big, 0}));
                      EXPECT_TRUE(SaveType<float>(f, 193, {12, big, 0}));
                  });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(197));
    const VParameter& sum = ds.uskBuksSumLeft;
    ASSERT_EQ(sum.GetCount(), 3u);
    EXPECT_EQ(sum.GetItem(0), 13.0f);
    EXPECT_EQ(sum.GetItem(1), static_cast<float>(std::sqrt(3.0) * 1e20));
    EXPECT_EQ(sum.GetItem(2), 0.0f);
    // The right side lacks its channels: their message stays.
    EXPECT_FALSE(ds.Load(198));
    EXPECT_EQ(ds.message, NotLoadedText(194, NoBlock));
}

TEST(DataSetLoad, CategoriesKeepTheirEntriesAndFlagsStay)
{
    ProgramOptions();
    RideFile ride(10);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    // The model curves were not loaded before: the model cannot be built.
    EXPECT_FALSE(ds.Load(99, 0));
    // A failed calculation still leaves an entry for its category, so after categories 0 and 4 the
    // map holds two.
    EXPECT_FALSE(ds.Load(99, 4));
    EXPECT_EQ(ds.message, NotLoadedText(99, L"Необходимый параметр не загружен"));
    EXPECT_EQ(ds.anpModelPsp.size(), 2u);
    EXPECT_TRUE(ds.anpModelPsp.contains(4));

    const auto first = ds.anpModelPsp[4];
    ds.UnloadCategory(99, 4);
    EXPECT_FALSE(ds.anpModelPsp.contains(4));
    // The result is not checked, since the model still cannot be built; what matters is that a
    // fresh entry appears.
    ds.Load(99, 4);
    ASSERT_TRUE(ds.anpModelPsp.contains(4));
    EXPECT_NE(ds.anpModelPsp[4], first) << "a new entry, computed anew";

    // An entry made by an edit keeps its flag through a later load.
    ds.MarkChanged(40);
    ASSERT_TRUE(ds.Load(40));
    EXPECT_TRUE(ds.loadedTypes.at(40));
    ASSERT_TRUE(ds.Load(29));
    EXPECT_FALSE(ds.loadedTypes.at(29));
}

// Rows whose reader or calculation comes with the curve, plan, overstep,
// statistics and coordinate-correction work: each fails with its own
// not-loaded text or that of the first dependency that cannot be had yet.
TEST(DataSetLoad, RowsWaitingForOtherWorkFailWithTheirText)
{
    ProgramOptions();
    RideFile ride(10);
    const std::wstring course = L"Не удалось загрузить скорректированный курс";
    // No gradient and no stored a-priori information in the ride.
    const std::wstring missing = L"Необходимый параметр не загружен";
    // Where the code inside the text differs from the requested one, a dependency failed first: 94
    // and 105 report 83, while 120, 90, 103 and 148 report the a-priori information, type 1. A
    // change in the order of dependencies therefore shows up here.
    const std::vector<std::pair<int32_t, std::wstring>> cases = {
        {13, NotLoadedText(13, NoBlock)},
        {19, NotLoadedText(19, L"Необходимый параметр не загружен")},
        {20, NotLoadedText(20, NoBlock)},
        {22, NotLoadedText(22, NoBlock)},
        {24, NotLoadedText(24, missing)},
        {25, NotLoadedText(25, NoBlock)},
        {189, NotLoadedText(189, L"Некорректная запись в файле")},
        {223, NotLoadedText(223, L"Не удалось загрузить параметр из файла: ")},
        {263, NotLoadedText(263, NoBlock)},
        {120, NotLoadedText(1, NoBlock)},
        {83, NotLoadedText(83, missing)},
        {88, NotLoadedText(88, L"Необходимый параметр не загружен")},
        {90, NotLoadedText(1, NoBlock)},
        {91, course},
        {92, course},
        {93, NotLoadedText(93, L"Необходимый параметр не загружен")},
        {94, NotLoadedText(83, missing)},
        {96, course},
        {98, course},
        {99, NotLoadedText(99, L"Необходимый параметр не загружен")},
        {101, NotLoadedText(102, missing)},
        {103, NotLoadedText(1, NoBlock)},
        {105, NotLoadedText(83, missing)},
        {110, NotLoadedText(110, L"Необходимый параметр не загружен")},
        {113, course},
        {114, L"Не удалось загрузить курс по левой рихтовке"},
        {115, L"Не удалось загрузить курс по  правой рихтовке"},
        {123, NotLoadedText(22, NoBlock)},
        {132, NotLoadedText(132, L"")},
        {137, NotLoadedText(231, NoBlock)},
        {148, NotLoadedText(1, NoBlock)},
        {175, NotLoadedText(175, L"В файле отсутствует комплексная оценка стыка")},
        {176, NotLoadedText(176, L"")},
        {179, NotLoadedText(179, L"Необходимый параметр не загружен")},
        {183, NotLoadedText(183, L"Необходимый параметр не загружен")},
        {125, NotLoadedText(102, missing)},
        {129, NotLoadedText(22, NoBlock)},
        {207, NotLoadedText(207, L"")},
        {239, NotLoadedText(239, L"Необходимый параметр не загружен")},
        {255, NotLoadedText(255, L"Не загружены исходные данные для расчёта")},
    };
    for (const auto& [code, text] : cases)
    {
        // A new data set for each code, so that types loaded or failed for one row cannot change
        // the message of the next.
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_FALSE(ds.Load(code)) << code;
        EXPECT_EQ(ds.message, text) << code;
        EXPECT_FALSE(ds.IsLoaded(code)) << code;
    }
    // A ride without rail lengths has no rails, and one without the summary
    // acceleration no oversteps of it: both load empty.
    for (int32_t code : {173, 181})
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_TRUE(ds.Load(code)) << code << " " << ds.message;
    }
}

// The calculation fails, but its log shows how far it got: the BASE step is logged, and LEVEL is
// never reached.
TEST(DataSetLoad, StatisticsLogTheirSteps)
{
    ProgramOptions();
    RideFile ride(10);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    optest::LogMark mark;
    EXPECT_FALSE(ds.Load(90));
    EXPECT_TRUE(mark.Holds(L"DataSet: BASE", 4));
    EXPECT_FALSE(mark.Holds(L"DataSet: LEVEL", 4));
}

TEST(DataSetWayRange, FromTheCoordinatesOrTheAprinfo)
{
    ProgramOptions();
    struct Case
    {
        double first, last;
        VWaySection expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without a-priori information metres are split by 1000, rounding toward zero: -1500 becomes
    // km -1 and -500 m, not km -2 and 500 m. A descending ride keeps its order. If one end is out
    // of range or not a number, the whole section falls back to the default, even when the other
    // end is a usable 10.
    const std::vector<Case> cases = {
        {12.5, 678.25, VWaySection({0, 12.5f}, {0, 678.25f})},
        {-1500, 10, VWaySection({-1, -500.f}, {0, 10.f})},
        {2500.5, 1200, VWaySection({2, 500.5f}, {1, 200.f})},
        {10, 30000000.5, VWaySection()},
        {-500000.5, 10, VWaySection()},
        {nan, 10, VWaySection()},
        {0, 0, VWaySection()},
    };
    for (const Case& c : cases)
    {
        optest::TempDir dir;
        {
            VBaseDataFile f;
            f.Open(dir.WFile("w.o5f"), 3);
            // The middle value plays no part in the expected results: the range comes from the
            // first and the last frame.
            ASSERT_TRUE(SaveType<double>(f, 4, {c.first, 5.0, c.last}));
            f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        }
        VDataSet ds;
        ds.file.Open(dir.WFile("w.o5f"), 2);
        // No load was requested before, so the call has to fetch the coordinates itself.
        const VWaySection r = ds.GetWayCoordRange();
        // The tag is the same for converted ranges and for the default ones.
        EXPECT_EQ(r.rangeTag, 20);
        EXPECT_EQ(r.start, c.expected.start) << c.first;
        EXPECT_EQ(r.end, c.expected.end) << c.last;
    }

    // With a-priori information its km list converts the ends.
    sitfix::Options();
    RideFile ride(3);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ds.aprinfo = sitfix::MakeAprinfo();
    const VWaySection r = ds.GetWayCoordRange();
    EXPECT_EQ(r.start, ds.aprinfo.GetRealCoord(100.0));
    EXPECT_EQ(r.end, ds.aprinfo.GetRealCoord(102.0));
    // The ride covers 100 to 102 m, and division by 1000 would give km 0. The km list has km 4
    // starting at 0 m, so 4 proves that the list was used.
    EXPECT_EQ(r.start.km, 4);
}
