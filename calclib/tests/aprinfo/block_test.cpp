// The a-priori block of a measurement file: the load entry and the two
// binary forms, read from blocks that tests/data/make_aprinfo_blocks.py
// builds with struct.
#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/tests/aprinfo/keys_fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The fixtures, written once per process.
const std::map<std::string, std::string>& Fixtures()
{
    // The static is filled by the first call and later calls return the same map, so references
    // into it stay valid until the process ends. The script therefore runs once, however many
    // tests ask for fixtures.
    static const std::map<std::string, std::string> fixtures = []
    {
        TempFolder dir;
        const std::string command =
            std::string("python3 ") + TEST_DATA_DIR + "/make_aprinfo_blocks.py '" + dir.File("") + "'";
        // EXPECT is used because ASSERT needs a function returning void. If the script fails, the
        // map holds whatever was written, and the missing names are reported by Fixture.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            // Binary mode keeps the bytes untouched on platforms that translate line ends. The key
            // is the bare file name with its extension, such as "v1_rich.bin".
            out[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }();
    return fixtures;
}

const std::string& Fixture(const std::string& name)
{
    // Static, because the function returns a reference and needs something that outlives the call
    // when the name is unknown. The test then goes on with empty bytes after the recorded failure.
    static const std::string none;
    auto it = Fixtures().find(name);
    EXPECT_NE(it, Fixtures().end()) << name;
    return it == Fixtures().end() ? none : it->second;
}

// A binary block (no key/value flag) holding the bytes.
void Fill(VDataBlock& block, const std::string& bytes, int32_t type = 10)
{
    // Allocate may fail for an empty string, and the block then stays as constructed, which is
    // what the tests of empty input pass on. A failed ASSERT leaves Fill but not the calling test.
    ASSERT_TRUE(block.Allocate(type, VALUE_UINT8, bytes.size(), bytes.size(), 1, 0, false, false) ||
                bytes.empty());
    uint64_t offset = 0;
    if (!bytes.empty())
    {
        ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), offset));
    }
}

// The date handed to ReadBlock. The rich block test expects to find it again in dateRide.
const VDateTime RideDate = aprkeysfix::Date(2024, 3, 7, 11, 15);

// Keeps the container next to the return value, so that a test can look at the message and the
// lists after a refused read too.
struct Loaded
{
    VAprinfo apr;
    bool result = false;
};

Loaded Load(const std::string& bytes)
{
    Loaded l;
    // Cleared before reading, since ReadBlock returns true at once for a container that is already
    // loaded and would not look at the block.
    l.apr.Clear();
    VDataBlock block;
    Fill(block, bytes);
    l.result = l.apr.ReadBlock(block, RideDate);
    return l;
}

// Drops the placeholder records, whose isThere is false. The curve lists hold them besides the
// real curves, so a plain count or index would not give the curve that is meant. The result is a
// copy and does not depend on the list.
template <class L> std::vector<typename L::value_type> Present(const L& list)
{
    std::vector<typename L::value_type> out;
    for (const auto& r : list)
        if (r.isThere)
            out.push_back(r);
    return out;
}

// The text expected for the damaged blocks of the first form, whichever count or chunk is at
// fault.
const std::wstring UnexpectedEnd = L"Неожиданный конец блока";
} // namespace

TEST(AprinfoBlockV1, RichBlockTakesEveryChunkForm)
{
    Loaded l = Load(Fixture("v1_rich.bin"));
    ASSERT_TRUE(l.result) << l.apr.message;
    const VAprinfo& a = l.apr;
    EXPECT_TRUE(a.isLoaded);
    EXPECT_EQ(a.message, L"");
    EXPECT_EQ(a.speedStatus, 3);
    EXPECT_EQ(a.dateRide, RideDate);
    EXPECT_EQ(a.dirCode, L"12001");
    EXPECT_EQ(a.dirName, L"Синегорск - Краснолесье");
    EXPECT_EQ(a.wayName, L"1") << "the code differs from the name in its first three bytes";
    EXPECT_EQ(a.section, VWaySection({1, 0}, {3, 1000}));
    EXPECT_EQ(a.dateComp.year, 2024);
    EXPECT_EQ(a.absCoordEnd, 3000.0);
    // Lists the block does not carry hold their default record.
    EXPECT_EQ(a.bridgeList.GetCount(), 1u);
    // A default record makes the count 1, so isDefault and not the count tells a list that was
    // read from one that was not.
    EXPECT_TRUE(a.bridgeList.isDefault);
    EXPECT_FALSE(a.kmList.isDefault);

    ASSERT_EQ(a.kmList.GetCount(), 2u);
    EXPECT_EQ(a.kmList.GetItem(1).km, 2);
    EXPECT_EQ(a.kmList.GetItem(1).len, 2000.0f);
    EXPECT_EQ(a.kmList.GetItem(1).start_m, 0.0f);

    // Speed form S1: digit characters, anything else unset.
    ASSERT_EQ(a.speedList.GetCount(), 2u);
    EXPECT_EQ(a.speedList.GetItem(0).spd, VSpeeds(6, 4, 4));
    EXPECT_EQ(a.speedList.GetItem(1).spd, VSpeeds());
    // S3: category 4 set, category 7 removed by -1.
    ASSERT_EQ(a.speedProjList.GetCount(), 1u);
    // The expected set is compared as a whole, so category 7 must equal one that was never set,
    // and a stored -1 would fail the test.
    VSpeeds s3(60, 50, 40);
    s3.SetSpeed(4, 30);
    EXPECT_EQ(a.speedProjList.GetItem(0).spd, s3);

    ASSERT_EQ(a.pntList.GetCount(), 1u);
    EXPECT_EQ(a.pntList.GetItem(0).axis, 200.0);
    EXPECT_EQ(a.pntList.GetItem(0).code, 0);
    EXPECT_EQ(a.pntList.GetItem(0).name, L"Ст. А");
    // The reversed name holds the same characters from last to first, including the dot and the
    // space.
    EXPECT_EQ(a.pntList.GetItem(0).nameReverse, L"А .тС");

    // Combined curves: radius 100000 / |3 + 4|, and 20000 below a sum of 5.
    const auto plans = Present(a.crvPassport.curvePlanList);
    ASSERT_EQ(plans.size(), 2u);
    ASSERT_EQ(plans[0].radius.size(), 1u);
    // The sum is 7, giving about 14285.7. The quotient is not exact in binary, hence the
    // comparison with a tolerance. The limit for small sums, 20000, is 100000 / 5, so both rules
    // meet at a sum of 5.
    EXPECT_DOUBLE_EQ(plans[0].radius[0].radius, 100000.0 / 7.0);
    EXPECT_EQ(plans[0].radius[0].width, 1520.0);
    EXPECT_EQ(plans[0].label.size(), 4u);
    ASSERT_EQ(plans[1].radius.size(), 1u);
    EXPECT_EQ(plans[1].radius[0].radius, 20000.0);
    const auto levels = Present(a.crvPassport.curveLevelList);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].base, 400.0);
    EXPECT_EQ(levels[0].end, 900.0);
    ASSERT_EQ(levels[0].radius.size(), 1u);
    EXPECT_EQ(levels[0].radius[0].level, 70.0);

    ASSERT_EQ(a.wobLeftList.GetCount(), 2u);
    EXPECT_EQ(a.wobLeftList.GetItem(0).labels.size(), 2u);
    // The two records have different numbers of labels, so a reader that takes a wrong count for
    // the first one goes astray in the second.
    EXPECT_EQ(a.wobLeftList.GetItem(1).labels.size(), 3u);
    EXPECT_EQ(a.wobLeftList.GetItem(1).labels[1].fixTemp, 22);

    // Plan curve radius parts in file order.
    const auto fact = Present(a.crvFact.curvePlanList);
    ASSERT_EQ(fact.size(), 1u);
    EXPECT_EQ(fact[0].orientation, -1);
    EXPECT_EQ(fact[0].id, 0);
    EXPECT_EQ(fact[0].angle, 12.5);
    ASSERT_EQ(fact[0].radius.size(), 1u);
    const VAprinfoPlanRadius& r = fact[0].radius[0];
    // Seven different values, so that two fields swapped in the reader show up. Comparing them as
    // one vector prints the whole order on failure.
    EXPECT_EQ((std::vector<double>{r.radius, r.width, r.wear, r.latStart, r.longStart, r.latEnd,
                                   r.longEnd}),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));

    ASSERT_EQ(a.testrunList.GetCount(), 1u);
    EXPECT_EQ(a.testrunList.GetItem(0).machine, 2);
    EXPECT_EQ(a.testrunList.GetItem(0).spd, VSpeeds(40, 30));
    EXPECT_EQ(a.testrunList.GetItem(0).date_end.month, 12);
    EXPECT_EQ(a.testrunList.GetItem(0).date_end.day, 31);
}

TEST(AprinfoBlockV1, HeaderCases)
{
    struct Case
    {
        const char* file;
        std::wstring dirCode;
        std::wstring wayName;
    };
    for (const Case& c : {Case{"v1_end_only.bin", L"12001", L"1"},
                          Case{"v1_direction7.bin", L"7", L"1"},
                          Case{"v1_way_name.bin", L"12001", L"abc-длинный"}})
    {
        SCOPED_TRACE(c.file);
        Loaded l = Load(Fixture(c.file));
        ASSERT_TRUE(l.result);
        EXPECT_EQ(l.apr.dirCode, c.dirCode);
        EXPECT_EQ(l.apr.wayName, c.wayName);
        // None of these blocks brings km records, and the load succeeds all the same.
        EXPECT_TRUE(l.apr.kmList.Empty());
    }
}

TEST(AprinfoBlockV1, DamagedBlocksEndTheReadAsAnUnexpectedEnd)
{
    // The damage is met after a valid km chunk. The read fails, yet the km record taken before
    // stays in the list, so a caller must check the result and not the lists.
    Loaded l = Load(Fixture("v1_code130.bin"));
    EXPECT_FALSE(l.result);
    EXPECT_FALSE(l.apr.isLoaded);
    EXPECT_EQ(l.apr.message, UnexpectedEnd);
    EXPECT_EQ(l.apr.kmList.GetCount(), 1u) << "records of the chunks before stay";

    // A bad count has to be refused before it sizes a list or moves the read position. Negative
    // and huge values end in the same message.
    for (const char* file :
         {"v1_negative_kms.bin", "v1_huge_kms.bin", "v1_station_negative.bin",
          "v1_station_past.bin", "v1_labels_negative.bin", "v1_radii_huge.bin",
          "v1_entries_negative.bin", "v1_rail_labels_huge.bin"})
    {
        Loaded bad = Load(Fixture(file));
        EXPECT_FALSE(bad.result) << file;
        EXPECT_EQ(bad.apr.message, UnexpectedEnd) << file;
    }
}

TEST(AprinfoBlockV1, DigitCharacters)
{
    EXPECT_EQ(ParseDigitChar('0'), 0);
    EXPECT_EQ(ParseDigitChar('9'), 9);
    // Signs are refused because one character stands for one speed, with no room for a sign. The
    // byte 0xB9 is negative where char is signed, so the check must not depend on the signedness.
    // The failure text prints the number, as '\0' has no visible form.
    for (char c : {'-', '+', 'a', ' ', '\0', char(0xB9)})
        EXPECT_EQ(ParseDigitChar(c), -1) << int(c);
}

TEST(AprinfoBlockV2, HeaderAndEndMarkerOnly)
{
    VAprinfo a;
    a.Clear();
    VDataBlock block;
    Fill(block, Fixture("v2_empty.bin"));
    VLogCapture log;
    // Calls the reader of the second form directly, without the recognition in ReadBlock, so the
    // test covers that reader alone.
    ASSERT_TRUE(a.ReadBlockV2(block, 12));
    EXPECT_TRUE(log.Lines().empty());
    for (const VAprinfoCurveSet* set : {&a.crvPassport, &a.crvFact})
    {
        // Curve lists without curves still hold one record with isThere false. Code that walks
        // them has to test that flag, because a count of 1 does not prove a curve.
        ASSERT_EQ(set->curvePlanList.GetCount(), 1u);
        EXPECT_FALSE(set->curvePlanList.GetItem(0).isThere);
        ASSERT_EQ(set->curveLevelList.GetCount(), 1u);
        EXPECT_FALSE(set->curveLevelList.GetItem(0).isThere);
    }
    EXPECT_TRUE(a.kmList.Empty());
    EXPECT_TRUE(a.switchList.Empty());
}

TEST(AprinfoBlockV2, FullBlock)
{
    // The capture must exist before Load, since the lines are written while the block is read.
    VLogCapture log;
    Loaded l = Load(Fixture("v2_full.bin"));
    ASSERT_TRUE(l.result);
    const VAprinfo& a = l.apr;
    // An unknown code is logged as an error and skipped by its size, here 2 records of 8 bytes,
    // and the load still succeeds. The code is printed in hexadecimal, the counts in decimal.
    EXPECT_EQ(log.At(1), (std::vector<std::wstring>{
                             L"Пропущен параметр с кодом ac7ff0d: 2 записей, 16 байт."}));
    EXPECT_TRUE(log.At(2).empty());

    // Both headers; the later one's way name and mode win.
    EXPECT_EQ(a.dirCode, L"12001");
    EXPECT_EQ(a.dirName, L"Синегорск - Краснолесье");
    EXPECT_EQ(a.stCode, L"77");
    EXPECT_EQ(a.stName, L"Станция");
    EXPECT_EQ(a.parkName, L"Парк");
    EXPECT_EQ(a.wayName, L"2");
    EXPECT_EQ(a.mode, L"режим 2");
    EXPECT_EQ(a.section, VWaySection({1, 0}, {2, 1000}));
    EXPECT_EQ(a.absCoordEnd, 2000.0);

    // The older km signature has no start metre; pickets go to the km of
    // their number and start where the previous one ends.
    ASSERT_EQ(a.kmList.GetCount(), 3u);
    EXPECT_EQ(a.kmList.GetItem(0).start_m, 0.0f);
    const auto& pk = a.kmList.GetItem(1).pk;
    ASSERT_EQ(pk.size(), 2u);
    EXPECT_EQ(pk[0].start, a.kmList.GetItem(1).start_m);
    // With the km starting at metre 5 and a first picket of 100 m, the second picket starts at
    // 105.
    EXPECT_EQ(pk[1].start, a.kmList.GetItem(1).start_m + 100.0f);
    EXPECT_EQ(a.kmList.GetItem(1).start_m, 5.0f);

    ASSERT_EQ(a.switchList.GetCount(), 1u);
    EXPECT_EQ(a.switchList.GetItem(0).uid, VAprinfoSwitchRecord::NO_UID);
    EXPECT_EQ(a.switchList.GetItem(0).num, L"7");

    // Check sections split into gauge and level, then the gauge list
    // replaced by its own sub-block.
    ASSERT_EQ(a.checkSections.at(1).GetCount(), 1u);
    EXPECT_EQ(a.checkSections.at(1).GetItem(0).mo, 9.0f);
    ASSERT_EQ(a.checkSections.at(0).GetCount(), 2u);
    EXPECT_EQ(a.checkSections.at(0).GetItem(0).mo, 2.0f);
    EXPECT_EQ(a.checkSections.at(0).GetItem(1).sko, 1.25f);

    // Level curves: a present one of 4 labels gets zero ends.
    std::map<double, std::vector<float>> values;
    for (const VAprinfoLevelCurve& c : a.crvPassport.curveLevelList)
        if (!c.label.empty())
            for (const VAprinfoCrvLabel& label : c.label)
                values[c.base].push_back(label.value);
    EXPECT_EQ(values[100], (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(values[400], (std::vector<float>{0, 20, 30, 0}));
    EXPECT_EQ(values[800], (std::vector<float>{10, 20, 30, 40}));
}

TEST(AprinfoBlockV2, SizesAndCountsWithTheirLogLines)
{
    struct Case
    {
        const char* file;
        bool result;
        std::vector<std::wstring> errors;
    };
    // The limits are printed in hexadecimal: 3e8 is 1000 records against 1f4, 500 bytes, and 10000
    // is 65536 bytes against 1c, 28. Both stop the reading. A wrong size that still fits, 24
    // against 28 in decimal, is logged but does not fail the load. The trailing space belongs to
    // the text.
    const Case cases[] = {
        {"v2_size.bin", true,
         {L"Сбой при чтении параметра с кодом ac7ff04: размер данных 24 против ожидаемых 28",
          L"Чтение списка категорий пути не удалось."}},
        {"v2_count.bin", false,
         {L"Тип данных ac7ff01: число записей (3e8) превышает размер всех данных (1f4). Чтение "
          L"остановлено. "}},
        {"v2_big_size.bin", false,
         {L"Тип данных ac7ff04: длина блока (10000) превышает размер всех данных (1c). Чтение "
          L"остановлено. "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        VLogCapture log;
        Loaded l = Load(Fixture(c.file));
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(log.At(1), c.errors);
        if (c.result)
        {
            // Reading went on 4 bytes before the declared end: the end marker.
            ASSERT_EQ(l.apr.wayCatList.GetCount(), 1u);
            // The record is kept although the log says that reading the list failed. The 24 bytes
            // it takes out of the declared 28 explain the 4 bytes.
            EXPECT_EQ(l.apr.wayCatList.GetItem(0).value, 3);
        }
    }
}

TEST(AprinfoBlockV2, DebugLinesFollowTheTuningValue)
{
    // The tuning value is shared by the whole process. It goes back to 0 before the first check,
    // so that later tests do not get debug lines whatever the outcome here.
    DEBUG_APRINFO_READ::Instance().value = 1;
    VLogCapture log(VLogCapture::EveryLevel{});
    Loaded l = Load(Fixture("v2_size.bin"));
    DEBUG_APRINFO_READ::Instance().value = 0;
    EXPECT_TRUE(l.result);
    // The record block gives its type, count and size. The end marker, ab04cefa, gives a type line
    // and nothing more, as reading stops there.
    EXPECT_EQ(log.At(4), (std::vector<std::wstring>{L"Тип данных: ac7ff04",
                                                    L"Количество записей: 1",
                                                    L"Размер блока: 1c", L"Тип данных: ab04cefa"}));
}

TEST(AprinfoBlock, LoadEntryRecognisesTheForms)
{
    // Already loaded: nothing changes, whatever the block holds.
    {
        // The container is compared through its key form before and after the call. The bytes
        // "garbage" would be refused by an unloaded container, so the true result comes from the
        // early return.
        VAprinfo a = aprkeysfix::MakeRichAprinfo();
        VMultiData before;
        a.WriteKeys(before);
        VDataBlock block;
        Fill(block, "garbage");
        EXPECT_TRUE(a.ReadBlock(block, RideDate));
        VMultiData after;
        a.WriteKeys(after);
        EXPECT_EQ(after, before);
    }
    struct Case
    {
        const char* what;
        std::string bytes;
        std::wstring message;
    };
    std::string v3 = Fixture("v2_empty.bin");
    // The fixture is copied first because the map is shared. Byte 8 follows the eight characters
    // of the tag and holds the low byte of the version.
    v3[8] = 3;
    // The tag ends in a space, so an underscore there makes it unknown. The short case needs its
    // explicit length 10, since the literal contains a zero byte. Version 3 has a valid header and
    // gets a different message from the malformed ones.
    const Case cases[] = {
        {"tag followed by another byte", std::string("APRINFO_") + std::string(8, '\0'),
         L"Некорректная версия или размер записи"},
        {"shorter than the header", std::string("APRINFO \x02\0", 10),
         L"Некорректная версия или размер записи"},
        {"empty", std::string(), L"Некорректная версия или размер записи"},
        {"version 3", v3, L"Загрузка не производилась"},
    };
    for (const Case& c : cases)
    {
        Loaded l = Load(c.bytes);
        EXPECT_FALSE(l.result) << c.what;
        EXPECT_FALSE(l.apr.isLoaded) << c.what;
        EXPECT_EQ(l.apr.message, c.message) << c.what;
    }
}

// Km numbers that turn back are refused by every stored form. Before, the
// readers took kms 1, 65538, 2, and the length query then raised for km 2,
// which the list holds.
TEST(AprinfoBlock, KmNumbersThatTurnBackAreRefused)
{
    // Stores a container with the given km numbers in the keyed form and reads it back. The kms
    // are 1000 m long and lie end to end, so the numbering is the one thing that can be refused.
    auto kms = [](const std::vector<int32_t>& numbers)
    {
        VAprinfo a = aprkeysfix::MakeRichAprinfo();
        a.kmList.Clear();
        double base = 0;
        for (int32_t number : numbers)
        {
            VAprinfoKmRecord r;
            r.km = number;
            r.base = base;
            r.end = base + 1000;
            r.len = 1000;
            a.kmList.Add(r);
            base += 1000;
        }
        // The section ends are moved to fit the replaced kms, for example 0 and 3000 for three of
        // them, so that the stored container agrees with itself.
        a.absCoordBase = 0;
        a.absCoordEnd = base;
        VMultiData data;
        a.WriteKeys(data);
        VDataBlock block;
        EXPECT_TRUE(data.Save(block, 10, 0));
        VAprinfo back;
        const bool read = back.ReadBlock(block, RideDate);
        return std::make_pair(read, back);
    };
    const std::wstring refused = L"Номера километров не упорядочены (км 2 после км 65538)";
    for (const char* fixture : {"v1_unordered_kms.bin", "v2_unordered_kms.bin"})
    {
        VLogCapture log;
        Loaded l = Load(Fixture(fixture));
        EXPECT_FALSE(l.result) << fixture;
        EXPECT_FALSE(l.apr.isLoaded) << fixture;
        // Here the list is emptied, unlike the damaged block above, which keeps its earlier
        // records: a list in a wrong order must not be left for length queries.
        EXPECT_TRUE(l.apr.kmList.Empty()) << fixture;
        EXPECT_EQ(l.apr.message, refused) << fixture;
        const std::vector<std::wstring> errors = log.At(1);
        ASSERT_FALSE(errors.empty()) << fixture;
        // The last error is checked, so other lines may come before the refusal.
        EXPECT_EQ(errors.back(), refused) << fixture;
    }
    struct Case
    {
        std::vector<int32_t> numbers;
        std::wstring message;
    };
    // The messages fit a direction taken from the first and last number. 5, 4, 6 counts as rising,
    // so 4 after 5 is refused; in 3, 4, 3 the ends are equal and the rise to 4 is already refused.
    // Falling lists, repeated numbers and skipped numbers are accepted.
    const Case cases[] = {
        {{1, 65538, 2}, refused},
        {{5, 4, 6}, L"Номера километров не упорядочены (км 4 после км 5)"},
        {{3, 4, 3}, L"Номера километров не упорядочены (км 4 после км 3)"},
        {{5, 4, 4, 2}, L""},
        {{7, 7}, L""},
        {{1, 2, 4}, L""},
    };
    for (const Case& c : cases)
    {
        const auto [read, back] = kms(c.numbers);
        EXPECT_EQ(read, c.message.empty()) << c.numbers.size();
        // A refused list is not asked for lengths. Of the accepted ones, 5, 4, 4, 2 holds km 4
        // twice and still gives 1000 for it, the length of one record and not the sum.
        if (!read)
        {
            EXPECT_EQ(back.message, c.message);
            continue;
        }
        // Every number the list holds has its length.
        for (int32_t number : c.numbers)
            EXPECT_EQ(back.GetKmLength(number), 1000.0f) << number;
    }
}

TEST(AprinfoBlock, KeyedBlockRestoresTheContainer)
{
    const VAprinfo a = aprkeysfix::MakeRichAprinfo();
    VMultiData data;
    a.WriteKeys(data);
    VDataBlock block;
    ASSERT_TRUE(data.Save(block, 10, 0));
    VAprinfo b;
    ASSERT_TRUE(b.ReadBlock(block, RideDate));
    VMultiData again;
    b.WriteKeys(again);
    // Comparing the key forms covers what WriteKeys stores. A field that it leaves out would not
    // be noticed here.
    EXPECT_EQ(again, data);
    EXPECT_EQ(b.message, a.message) << "the keyed form restores the message";
}

// Every fixture cut at every length: no read outside the data (the
// sanitizer build watches), and a cut block never loads.
TEST(AprinfoBlock, CutBlocksNeverLoad)
{
    std::vector<std::string> blocks;
    for (const auto& [name, bytes] : Fixtures())
        if (name.find("rich") != std::string::npos || name.find("full") != std::string::npos ||
            name == "v2_size.bin" || name == "v1_code130.bin")
            blocks.push_back(bytes);
    // Guards the selection by name: a renamed fixture would otherwise drop out of the loop without
    // a failure.
    ASSERT_EQ(blocks.size(), 4u);
    for (const std::string& bytes : blocks)
        for (size_t n = 0; n < bytes.size(); ++n)
        {
            Loaded l = Load(bytes.substr(0, n));
            EXPECT_FALSE(l.result) << n;
        }

    // The keyed form cut likewise.
    VMultiData data;
    aprkeysfix::MakeRichAprinfo().WriteKeys(data);
    VDataBlock full;
    ASSERT_TRUE(data.Save(full, 10, 0));
    const std::string bytes(reinterpret_cast<const char*>(full.GetData()), full.GetDataLength());
    // Steps of 7 keep the number of loads down while the cuts still fall at changing offsets
    // inside the stored values.
    for (size_t n = 1; n < bytes.size(); n += 7)
    {
        VDataBlock cut;
        // The cut block keeps the record count and the key/value flag of the full one, so it
        // announces more records than its n bytes can hold.
        ASSERT_TRUE(cut.Allocate(10, VALUE_OTHER, n, full.GetRecordCount(), 0, 0, true, false));
        uint64_t offset = 0;
        ASSERT_TRUE(cut.WriteBytes(bytes.data(), n, offset));
        VAprinfo a;
        EXPECT_FALSE(a.ReadBlock(cut, RideDate)) << n;
    }
}

TEST(AprinfoBlockV2, CutBlockLogsWhereItEnds)
{
    const std::string& bytes = Fixture("v2_full.bin");
    VLogCapture log;
    Loaded l = Load(bytes.substr(0, bytes.size() - 2));
    EXPECT_FALSE(l.result);
    ASSERT_FALSE(log.At(1).empty());
    // Two bytes are missing from the 4-byte end marker. The position reported is where the marker
    // starts, size - 4, and not where the data stop, size - 2.
    EXPECT_EQ(log.At(1).back(), L"Блок априорной информации оборван на позиции " +
                                    std::to_wstring(bytes.size() - 4) + L". Чтение остановлено.");
}
