/*
 * Checks the stored form of an overstep: how it is made from another kind, saved to a key tree,
 * packed into a fixed-size binary record and ordered in a list. GoldenRecord fills one record for
 * both storage tests: one reads it back from keys, the other compares its bytes with a file
 * written by a Python script. The same script is the second source for the description hash.
 * Options are global, so the tests that compose or read texts load them first. The script checks
 * need python3 and the data directory named by TEST_DATA_DIR.
 */
#include "calclib/oversteps/overstep_analysis.h"

#include "calclib/options/multi_data.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A kind whose amount, penalty and group differ from the base's.
class VCountingKind : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    uint64_t GetAmount() const override { return 3; }
    int32_t GetPenalty() const override { return 150; }
    int32_t GetGroup() const override { return 8; }
    // MadeFromAKind expects the stored copy to ignore this text, while it takes over the amount 3,
    // the group 8 and, under ЦДИ-436/р, the penalty 150 from the overrides above.
    std::wstring GetDescription() const override { return L"описание вида"; }
};

// Runs the script through the shell and returns its standard output without the trailing line
// breaks. The arguments enter the shell line unchanged, so a caller quotes its paths itself.
std::string RunPython(const std::string& arguments)
{
    const std::string command =
        std::string("python3 ") + TEST_DATA_DIR + "/make_overstep_records.py " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    // With no pipe the empty text goes back and nothing fails here; PythonHash then fails in
    // std::stoull, which throws when there are no digits.
    if (!pipe)
        return out;
    // fgets takes at most 255 characters at a time, so longer output is joined from pieces.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // pclose waits for the script to end, so the files it writes are complete before a test reads
    // them. A non-zero status fails the test, yet the output is still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A file that cannot be opened gives an empty string and no error; ReadRecord turns that into a
// failed size check.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

VOverstepBinaryRecord ReadRecord(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    VOverstepBinaryRecord record{};
    EXPECT_EQ(bytes.size(), record.size()) << path;
    // The smaller of the two sizes keeps the copy inside both buffers. After a short file the rest
    // of the record stays zero, because it was value-initialised.
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
    return record;
}

// The hash of the independent script over the UTF-8 text.
uint64_t PythonHash(const optest::TempDir& dir, const std::wstring& text)
{
    const std::string path = dir.File("text.txt");
    // The text travels in a file, so its quotes and non-ASCII characters never pass through the
    // shell. The temporary stream is destroyed at the end of this statement, which flushes and
    // closes the file before the script opens it.
    std::ofstream(path, std::ios::binary) << ToUtf8(text);
    return std::stoull(RunPython("--hash '" + path + "'"));
}

// The record the golden file holds.
VOverstepAnalysis GoldenRecord()
{
    VOverstepAnalysis o;
    // The fractions matter: the key tree rounds these to 1012, 1010 and 1016, while the metre 12.5
    // of wayCoord survives unrounded.
    o.absCoord = 1012.4;
    o.start = 1010.2;
    o.end = 1015.7;
    o.wayCoord = VWayCoord(5, 12.5f);
    o.value = 25;
    o.length = 4;
    o.degree = 3;
    o.type = 0x1000005;
    o.AddPrefix(L"з");
    o.AddComment(L"ис");
    o.AddComment(L"м");
    // Three different speed sets, so a mix-up between them in saving or loading shows. The same
    // holds for the three dpp values below.
    o.spdPrk = VSpeeds(120, 80);
    o.spdRestriction = VSpeeds(60, 80);
    o.spdTemp = VSpeeds(100, 80);
    o.amount = 2;
    o.penalty = 150;
    o.group = 1;
    o.instruction = INSTRUCTION_INDEX_436P;
    o.closeToUpper = true;
    // There is no Exclude call here, yet both storage tests read the record back as excluded, with
    // the reason "Близкое к предельному".
    o.MarkCloseToUnsafe(true);
    // Replaces whatever the AddComment calls stored, so the list holds exactly these two items;
    // GetComment joins them with a tab.
    o.comments = {L"ис", L"м"};
    o.isEdited = true;
    o.start_dpp = 100;
    o.dpp = 105;
    o.end_dpp = 110;
    o.norma = 1520;
    o.on_switch = true;
    o.bpd_radius = 650;
    o.bpd_level = -35;
    o.side = -1;
    o.time = 1770000000.5;
    o.pprCode1 = 7;
    o.maxValue = 30;
    return o;
}
} // namespace

TEST(OverstepAnalysis, MadeFromAKind)
{
    sitfix::Options();
    optest::TempDir dir;
    // Both coordinates have to be rounded for the text: 99.6 becomes "(100.00)" and the metre 99.5
    // becomes "100 м".
    VCountingKind kind(0x1000005, 99.6);
    kind.wayCoord = VWayCoord(3, 99.5f);
    kind.value = 12;
    kind.length = 2;
    kind.SetDegree(2);
    kind.AddComment(L"ис");
    kind.AddComment(L"нота \U0001D11E"); // a character beyond U+FFFF

    // In order: kilometre, metre, coordinate, short name, degree 2, value 12, length 2, then the
    // comments joined with spaces.
    const std::wstring description = L"3 км 100 м (100.00) Пр.лв 2 12 2   ис нота \U0001D11E";
    // Computed once for both instructions, so the loop also shows that the hash does not depend on
    // the instruction.
    const uint64_t expectedHash = PythonHash(dir, description);
    for (const wchar_t* instruction : {L"ЦДИ-436/р", L"ЦП-617"})
    {
        // The option must be set before the copy is made: the expected instruction index and
        // penalty of the copy follow it.
        sitfix::SetOption(L"INSTRUCTION", instruction);
        const VOverstepAnalysis stored(kind);
        EXPECT_EQ(stored.GetAmount(), 3u);
        EXPECT_EQ(stored.GetGroup(), 8);
        EXPECT_EQ(stored.GetType(), 0x1000005u);
        const bool is617 = std::wstring(instruction) == L"ЦП-617";
        // Under ЦП-617 the copy reports 0 although the kind itself returns 150.
        EXPECT_EQ(stored.GetPenalty(), is617 ? 0 : 150);
        EXPECT_EQ(stored.instruction, is617 ? INSTRUCTION_INDEX_617 : INSTRUCTION_INDEX_436P);
        // The field stays empty after the conversion; GetDescription composes the text when asked.
        EXPECT_EQ(stored.description, L"");
        // The base description of the copy, not the kind's own.
        const std::wstring base = stored.GetDescription();
        EXPECT_NE(base, kind.GetDescription());
        EXPECT_EQ(base, description);
        EXPECT_EQ(stored.hash, expectedHash);

        const VOverstepAnalysis copy(stored);
        EXPECT_EQ(copy.hash, stored.hash);
        EXPECT_EQ(copy.GetPenalty(), stored.GetPenalty());
        EXPECT_EQ(copy.GetAmount(), 3u);
    }
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");

    VOverstepAnalysis described;
    described.description = L"хранимое";
    described.hash = 5;
    // Copying drops a stored description but keeps the hash, even a 5 that belongs to no computed
    // text.
    EXPECT_EQ(VOverstepAnalysis(described).description, L"");
    EXPECT_EQ(VOverstepAnalysis(described).hash, 5u);
    EXPECT_EQ(PythonHash(dir, L"Пр.лв"), HashOverstepDescription(L"Пр.лв"));
}

TEST(OverstepAnalysis, KeyTreeKeepsTheKeyedFields)
{
    sitfix::Options();
    VOverstepAnalysis original = GoldenRecord();
    // A non-zero hash is kept as it is, so 77 must come back from its key and not from a
    // calculation.
    original.hash = 77;
    original.number_in_row = -1;
    original.correction_kind = 2;
    original.correction_reason = 3;
    original.correction_point = 4;
    original.latitude = 55.5;
    original.end_longitude = 37.25;
    VMultiData tree;
    // The number 4 becomes the prefix of the keys, as in "4.exclReason"; loading has to use the
    // same number.
    original.Save(tree, 4, L"");
    EXPECT_TRUE(tree.Contains(L"4.exclReason"));
    EXPECT_EQ(tree.GetString(L"4.comment", L""), L"ис\tм");

    VOverstepAnalysis read;
    read.Load(tree, 4, L"");
    EXPECT_EQ(read.GetExactAbsCoord(), 1012);
    EXPECT_EQ(read.start, 1010);
    EXPECT_EQ(read.end, 1016);
    EXPECT_EQ(read.wayCoord, original.wayCoord);
    EXPECT_EQ(read.type, original.type);
    EXPECT_EQ(read.GetDegree(), 3u);
    EXPECT_EQ(read.GetAmount(), 2u);
    EXPECT_EQ(read.GetPenalty(), 150);
    EXPECT_EQ(read.GetGroup(), 1);
    EXPECT_EQ(read.instruction, INSTRUCTION_INDEX_436P);
    EXPECT_EQ(read.spdPrk, original.spdPrk);
    EXPECT_EQ(read.spdRestriction, original.spdRestriction);
    EXPECT_EQ(read.spdTemp, original.spdTemp);
    EXPECT_TRUE(read.IsExcluded());
    EXPECT_EQ(read.GetExclusionReason(), L"Близкое к предельному");
    EXPECT_TRUE(read.isEdited && read.closeToUpper && read.close_to_unsafe && read.on_switch);
    // Saving writes the composed text, and loading puts it into the description field, which
    // GoldenRecord never sets.
    EXPECT_EQ(read.description, original.GetDescription());
    EXPECT_EQ(read.GetComment(), L"ис\tм");
    EXPECT_EQ(read.GetPrefixText(), L"з");
    EXPECT_EQ(read.dpp, 105);
    EXPECT_EQ(read.start_dpp, 100);
    EXPECT_EQ(read.end_dpp, 110);
    EXPECT_EQ(read.norma, 1520);
    EXPECT_EQ(read.bpd_level, -35);
    EXPECT_EQ(read.bpd_radius, 650);
    EXPECT_EQ(read.side, -1);
    EXPECT_EQ(read.time, original.time);
    EXPECT_EQ(read.latitude, 55.5);
    EXPECT_EQ(read.end_longitude, 37.25);
    EXPECT_EQ(read.hash, 77u);
    EXPECT_EQ(read.number_in_row, -1);
    EXPECT_EQ(read.correction_kind, 2);
    EXPECT_EQ(read.correction_reason, 3);
    EXPECT_EQ(read.correction_point, 4);
    // Not keyed: lost.
    EXPECT_EQ(read.pprCode1, 0);
    EXPECT_EQ(read.maxValue, 0);
    EXPECT_EQ(read.GetAprinfoText2(), L"");

    // Included records carry no reason key; runs of tabs are one separator;
    // a missing or zero hash is computed; a key of another kind is missing.
    VMultiData edited;
    VOverstepAnalysis included;
    // Excluding and then including again must leave no trace of the reason in the saved keys.
    included.Exclude(L"x");
    included.Include();
    included.Save(edited, 0, L"");
    EXPECT_FALSE(edited.Contains(L"0.exclReason"));
    edited.SetString(L"0.comment", L"a\t\tb");
    edited.SetInt(L"0.hash", 0);
    // Text where a number is expected is not converted: value becomes 0, not 12. In the same way
    // the double 2 for degree gives 0.
    edited.SetString(L"0.value", L"12");
    edited.SetDouble(L"0.degree", 2);
    VOverstepAnalysis again;
    again.Load(edited, 0, L"");
    EXPECT_EQ(again.comments, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(again.value, 0);
    EXPECT_EQ(again.degree, 0u);
    EXPECT_EQ(again.hash, HashOverstepDescription(again.GetDescription()));
    // With an empty tree, loading must still end with a hash, computed from the description of a
    // record without keys.
    edited.Clear();
    again.Load(edited, 0, L"");
    EXPECT_EQ(again.hash, HashOverstepDescription(again.GetDescription()));
}

TEST(OverstepAnalysis, BinaryRecordMatchesTheScriptsLayout)
{
    sitfix::Options();
    optest::TempDir dir;
    // Given a directory, the script writes its .bin files there; everything read below comes from
    // this one run.
    RunPython("'" + dir.File("") + "'");

    VOverstepBinaryRecord written;
    // The filler exposes a byte that ToBinaryRecord leaves unwritten: it would stay 0xAA and
    // differ from the script's file.
    written.fill(0xAA);
    GoldenRecord().ToBinaryRecord(written);
    const VOverstepBinaryRecord golden = ReadRecord(dir.File("golden.bin"));
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(int(written[i]), int(golden[i])) << "first difference at offset " << i;

    VOverstepAnalysis back;
    EXPECT_TRUE(back.FromBinaryRecord(golden));
    EXPECT_EQ(back.type, 0x1000005u);
    EXPECT_EQ(back.GetComment(), L"ис\tм");
    EXPECT_EQ(back.GetPrefixText(), L"з");
    EXPECT_EQ(back.spdTemp, VSpeeds(100, 80));
    EXPECT_EQ(back.GetExclusionReason(), L"Близкое к предельному");
    EXPECT_EQ(back.instruction, INSTRUCTION_INDEX_436P);
    // The coordinate 1012.4 is stored as 1012. The metre 12.5 shows as 12 while 99.5 above shows
    // as 100, which agrees with ties going to the even number.
    EXPECT_EQ(back.description, L"5 км 12 м (1012.00) зПр.лв  25 4   ис м");
    EXPECT_EQ(back.hash, HashOverstepDescription(back.description));

    // The expected content of one further file from the script. Speeds, type, instruction and
    // exclusion differ by file; the coordinates are the same in all five.
    struct Old
    {
        const char* file;
        VSpeeds set, restriction, temp;
        uint32_t type;
        int32_t instruction;
        bool excluded;
    };
    VSpeeds v1Set(100, 80, 70), v1Restriction(60, 80, 70);
    v1Set.SetSpeed(4, 200);
    v1Set.SetSpeed(7, 160);
    v1Restriction.SetSpeed(4, 180);
    v1Restriction.SetSpeed(7, 140);
    VSpeeds newSet(140, 90), newRestriction(100, 90), newTemp;
    newSet.SetSpeed(4, 200);
    newRestriction.SetSpeed(4, 160);
    newTemp.SetSpeed(0, 60);
    newTemp.SetSpeed(7, 120);
    // v2.bin and v3.bin differ here in the temporary speeds alone: v2.bin must leave them unset.
    // neg.bin must give unset speeds, type 0 and an unknown instruction.
    const Old olds[] = {
        {"v0.bin", VSpeeds(100, 80), VSpeeds(60, -1, 70), VSpeeds(), 88, INSTRUCTION_INDEX_617, false},
        {"v1.bin", v1Set, v1Restriction, VSpeeds(), 0, INSTRUCTION_INDEX_617, true},
        {"v2.bin", newSet, newRestriction, VSpeeds(), 13, INSTRUCTION_INDEX_UNKNOWN, false},
        {"v3.bin", newSet, newRestriction, newTemp, 13, INSTRUCTION_INDEX_UNKNOWN, false},
        {"neg.bin", VSpeeds(), VSpeeds(), VSpeeds(), 0, INSTRUCTION_INDEX_UNKNOWN, false},
    };
    for (const Old& o : olds)
    {
        VOverstepAnalysis r;
        r.FromBinaryRecord(ReadRecord(dir.File(o.file)));
        EXPECT_EQ(r.spdPrk.ToLongString(), o.set.ToLongString()) << o.file;
        EXPECT_EQ(r.spdPrk, o.set) << o.file;
        EXPECT_EQ(r.spdRestriction, o.restriction) << o.file;
        EXPECT_EQ(r.spdTemp, o.temp) << o.file;
        EXPECT_EQ(r.type, o.type) << o.file;
        EXPECT_EQ(r.instruction, o.instruction) << o.file;
        EXPECT_EQ(r.IsExcluded(), o.excluded) << o.file;
        EXPECT_EQ(r.GetAbsCoord(), 1012) << o.file;
        EXPECT_EQ(r.wayCoord, VWayCoord(5, 12.5f)) << o.file;
    }
    VOverstepAnalysis v1;
    v1.FromBinaryRecord(ReadRecord(dir.File("v1.bin")));
    EXPECT_EQ(v1.GetExclusionReason(), L"причина");

    // Texts without their zero unit end with their field; a lone surrogate
    // is replaced; a full speed mask stays inside its field.
    VOverstepAnalysis damaged;
    damaged.FromBinaryRecord(ReadRecord(dir.File("damaged.bin")));
    EXPECT_EQ(damaged.description, std::wstring(256, L'а'));
    EXPECT_EQ(damaged.GetComment(), L"a\uFFFDb");
    EXPECT_EQ(damaged.GetPrefixText(), std::wstring(32, L'б'));
    // Slot 0 reads as 1 and slot 13 as 14, so both ends of the speed field are checked.
    EXPECT_EQ(damaged.spdTemp.GetSpeed(0), 1);
    EXPECT_EQ(damaged.spdTemp.GetSpeed(13), 14);
}

TEST(OverstepAnalysis, LongTextsAreCutAtAWholeCharacter)
{
    sitfix::Options();
    VOverstepAnalysis o;
    // 254 units, then a pair that would need units 255 and 256.
    o.comments = {std::wstring(254, L'x') + L"\U0001D11E" + L"yz"};
    // Writing reserves one unit for the closing zero: 40 letters are cut to 31 and the 300 of the
    // reason to 255. Reading a damaged field may give one more, 32 or 256.
    o.prefixes = {std::wstring(40, L'п')};
    o.Exclude(std::wstring(300, L'р'));
    VOverstepBinaryRecord r;
    o.ToBinaryRecord(r);
    VOverstepAnalysis back;
    back.FromBinaryRecord(r);
    // With 255 usable units just one is left for the pair, so the whole character goes, and "yz"
    // does not move up into the gap.
    EXPECT_EQ(back.GetComment(), std::wstring(254, L'x'));
    EXPECT_EQ(back.GetPrefixText(), std::wstring(31, L'п'));
    EXPECT_EQ(back.GetExclusionReason(), std::wstring(255, L'р'));
}

TEST(OverstepAnalysis, StoredOrder)
{
    auto make = [](double x, int32_t numberInRow, uint64_t hash) -> VBasicOverstepPtr
    {
        auto o = std::make_shared<VOverstepAnalysis>();
        o->absCoord = x;
        o->number_in_row = numberInRow;
        o->hash = hash;
        return o;
    };
    std::vector<VBasicOverstepPtr> list = {make(30, 0, 1),  make(10.4, 0, 5), make(10, -1, 9),
                                           make(9.6, 0, 2), make(std::nan(""), 0, 0),
                                           make(10, 0, 3)};
    // NaN needs a fixed place in the order, since std::sort requires a strict weak ordering and
    // plain comparisons with NaN do not give one.
    std::sort(list.begin(), list.end(), CompareStoredOverstepOrder);
    std::vector<std::pair<int32_t, uint64_t>> keys;
    for (const auto& o : list)
    {
        // The cast to a reference throws std::bad_cast if an element is of another kind, instead
        // of giving a null pointer.
        const auto& s = dynamic_cast<const VOverstepAnalysis&>(*o);
        keys.emplace_back(s.number_in_row, s.hash);
    }
    // NaN first; then coordinate 10 by number_in_row and hash; then 30.
    EXPECT_EQ(keys, (std::vector<std::pair<int32_t, uint64_t>>{
                        {0, 0}, {-1, 9}, {0, 2}, {0, 3}, {0, 5}, {0, 1}}));
    // A record of another kind counts with number_in_row and hash 0.
    EXPECT_TRUE(CompareStoredOverstepOrder(std::make_shared<VBasicOverstep>(1, 10), make(10, 0, 1)));
    // The reverse of the call above: (10, 0, 0) comes before (10, 0, 1), so the answer must be
    // false this way round.
    EXPECT_FALSE(CompareStoredOverstepOrder(make(10, 0, 1), std::make_shared<VBasicOverstep>(1, 10)));
}
