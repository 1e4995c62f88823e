/*
 * Exercises the conversion of a recorded ride into one data file, first piece by piece and then as
 * a whole. The part tests feed small tables to the helpers for sideway runs, tape page names, ride
 * time and the fragment JSON. The whole-ride test records 1000 synthetic frames through the ride
 * store, finalizes the section, converts it by its index and reopens the result to compare it with
 * the frames. It does so for both movement directions, because the file is ordered by increasing
 * coordinate and a ride towards decreasing ones is stored back to front. The option singleton and
 * the temporary ride folder are shared state, so the fixture resets them before a test.
 */
#include "rt/ride_convert.h"

#include "rt/tests/ride_folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "rt/ride_id.h"
#include "rt/ride_store.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/aprinfo.h"
#include "calclib/data_set.h"
#include "calclib/detect_options.h"
#include "calclib/rt_parameter.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs the command and returns what it printed.
std::string RunCommand(const std::string& command)
{
    std::string out;
    // When the pipe cannot be opened the result is an empty string, which a caller can't tell from
    // a command that printed nothing. The exit status is dropped too, so a test must judge by the
    // output.
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[512];
        // fgets hands over at most 511 bytes at a time; longer lines arrive in pieces and are
        // joined again here, newlines kept.
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// A shell word holding the text.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
    // escaped quote and opens the word again: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

TEST(RideConvertParts, SidewayRunsInDataSetOrder)
{
    struct Case
    {
        std::vector<int32_t> values;
        std::vector<std::vector<uint64_t>> runs;
    };
    // A value of 1 opens a run, and the run's last index is the frame where the value has changed,
    // not the last frame holding 1: in the first case frames 2 and 3 hold 1 and the run is 2 to 4.
    // A run still open at the end stops at the last frame, hence 5 to 5. In the fourth case the 2
    // at frame 1 opens nothing.
    const Case cases[] = {
        {{0, 0, 1, 1, 0, 1}, {{2, 4, 3}, {5, 5, 3}}},
        {{1, 1, 1}, {{0, 2, 3}}},
        {{1}, {{0, 0, 3}}},
        {{0, 2, 1, 2}, {{2, 3, 3}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<uint64_t>> got;
        for (const VSideway& s : FindSidewayRuns(c.values.size(), [&](uint64_t i) { return c.values[i]; }))
            got.push_back({s.first, s.last, static_cast<uint64_t>(s.kind)});
        EXPECT_EQ(got, c.runs) << ::testing::PrintToString(c.values);
    }
}

TEST(RideConvertParts, TapePageNames)
{
    struct Case
    {
        const wchar_t* name;
        int parsed;
        const wchar_t* prefix;
        int32_t a, b, kind;
    };
    // The parse result has three values. 1 is a page name, with or without an extension; 0 is a
    // name without exactly two numbers' places after the prefix; -1 has the right shape, but a
    // part is not a usable number, such as letters, a minus sign or 99999999999, which exceeds 32
    // bits. An unknown prefix like T still parses and only gets kind 0.
    const Case cases[] = {
        {L"G_12_3.tmp", 1, L"G", 12, 3, 3},
        {L"X_1_2.png", 1, L"X", 1, 2, 4},
        {L"E_0_7", 1, L"E", 0, 7, 5},
        {L"T_1_2.tmp", 1, L"T", 1, 2, 0},
        {L"G_1.tmp", 0, L"", 0, 0, 0},
        {L"G_1_2_3.tmp", 0, L"", 0, 0, 0},
        {L"G_a_b.tmp", -1, L"", 0, 0, 0},
        {L"G_1_99999999999.tmp", -1, L"", 0, 0, 0},
        {L"G_-1_2.tmp", -1, L"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.name));
        VTapePageFile page;
        ASSERT_EQ(ParseTapePageName(c.name, page), c.parsed);
        // The page's fields are compared only after a successful parse; for 0 and -1 the test
        // expects nothing of them.
        if (c.parsed != 1)
            continue;
        EXPECT_EQ(page.prefix, c.prefix);
        EXPECT_EQ(page.a, c.a);
        EXPECT_EQ(page.b, c.b);
        EXPECT_EQ(GetTapePageKind(page.prefix), c.kind);
    }
}

TEST(RideConvertParts, TapePagesAreListedByPrefixThenSecondNumber)
{
    const auto folder = testprofile::MakeTempFolder("tape_pages");
    for (const char* name : {"X_1_1.tmp", "G_9_2.tmp", "G_1_10.tmp", "E_5_0.tmp", "G_a_b.tmp",
                             "G_1.tmp", "sub/G_3_1.tmp", ".hidden/G_4_3.tmp"})
        testprofile::WriteFile(folder / name, "x");
    rttest::LogMark log;
    std::vector<std::string> order;
    for (const VTapePageFile& page : ListTapePages(ToWide(folder.string())))
        order.push_back(fs::path(ToUtf8(page.path)).lexically_relative(folder).string());
    // The second number is compared as a number, so G_1_10 comes after .hidden/G_4_3, where text
    // order would put 10 before 2. The folder plays no part in the order, and pages in subfolders
    // and hidden folders are listed as well.
    EXPECT_EQ(order, (std::vector<std::string>{"E_5_0.tmp", "sub/G_3_1.tmp", "G_9_2.tmp",
                                               ".hidden/G_4_3.tmp", "G_1_10.tmp", "X_1_1.tmp"}));
    int warnings = 0;
    // The name with letters for numbers is left out of the list with exactly one level 2 record
    // that names it.
    for (const auto& [level, text] : log.Since())
        warnings += level == 2 && text.find(L"G_a_b.tmp") != std::wstring::npos;
    EXPECT_EQ(warnings, 1);
    fs::remove_all(folder);
}

TEST(RideConvertParts, RideTimeIsTheFirstPlausibleValue)
{
    const int64_t now = std::time(nullptr);
    // The lower limit is the first second of 2000 in local time: tm_year counts from 1900, and the
    // month stays at its zero value, January.
    std::tm t2000{};
    t2000.tm_year = 100;
    t2000.tm_mday = 1;
    t2000.tm_isdst = 0;
    const int64_t start = mktime(&t2000);
    // This is the limit itself, and it is expected to be refused, so a plausible time must lie
    // after it.
    const uint32_t before = static_cast<uint32_t>(start);
    const uint32_t good = static_cast<uint32_t>(now - 100);
    const uint32_t future = static_cast<uint32_t>(now + 100000);
    struct Case
    {
        const char* what;
        std::vector<uint32_t> values;
        int64_t description, expected;
    };
    // Values are tried in order and the first plausible one wins, so good is chosen and not good +
    // 1. The description's time comes next and is taken as it is: 5 lies far before 2000 and is
    // still returned. Only a description of 0 lets the file time, 77, through.
    const Case cases[] = {
        {"first good value", {0, before, future, good, good + 1}, 5, good},
        {"none: the description", {0, before, future}, 5, 5},
        {"none and no description: the file time", {before}, 0, 77},
        {"no file", {}, 0, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRideTime(c.values.data(), c.values.size(), c.description, 77, now),
                  c.expected)
            << c.what;
}

// The announcement is read by other programs: exact piece order, and valid
// JSON whatever the texts hold.
TEST(RideConvertParts, FragmentJsonParsesAndKeepsItsOrder)
{
    // The path holds a quote, a backslash and a non-ASCII letter, and the way a newline, so that
    // escaping is put to work. The metres are binary fractions, 345.5 and 0.125, which a float
    // holds exactly, so their text has no rounding digits.
    VRideFragmentInfo info;
    info.filePath = L"/data/Ï \"q\"\\x.o5f";
    info.dirCode = L"123";
    info.way = L"1\n";
    info.beginKm = 12;
    info.beginM = 345.5f;
    info.endKm = 14;
    info.endM = 0.125f;
    info.guid = L"g";
    info.fragment = L"f";
    const std::wstring json = MakeRideFragmentJson(info);
    EXPECT_EQ(json, L"{\"system\": \"1\", \"o5f\": \"/data/Ï \\\"q\\\"\\\\x.o5f\", \"siteid\": \"0\", "
                    L"\"upnom\": \"123\", \"putnom\": \"1\\n\", \"beg_km\": \"12\", "
                    L"\"beg_m\": \"345.5\", \"end_km\": \"14\", \"end_m\": \"0.125\", "
                    L"\"guid\": \"g\", \"fragid\": \"f\"}");
    // A real JSON parser reads the text back. Python keeps the keys in the order read, so the
    // joined output also shows the order of the pieces, and joining with '+' raises an error if a
    // value is a number and not a string.
    const std::string script =
        "import json,sys; d=json.loads(sys.argv[1]); print('|'.join(k+'='+d[k] for k in d))";
    EXPECT_EQ(RunCommand("python3 -c " + Quoted(script) + " " + Quoted(ToUtf8(json))),
              "system=1|o5f=/data/Ï \"q\"\\x.o5f|siteid=0|upnom=123|putnom=1\n|beg_km=12|"
              "beg_m=345.5|end_km=14|end_m=0.125|guid=g|fragid=f\n");
    // An empty road was announced as "0" above; a road that is set goes out as it is.
    info.road = L"17";
    EXPECT_NE(MakeRideFragmentJson(info).find(L"\"siteid\": \"17\""), std::wstring::npos);
}

// ------------------------------------------------------------ whole rides

namespace
{
using ridetest::Folder;
using ridetest::RideFile;
using ridetest::TempRoot;

// At 0.25 per frame the ride spans 249.75 from the first frame to the last, and the gap pattern of
// MakeFrame yields ten gaps. Expected numbers further down rest on this count.
constexpr uint32_t FRAMES = 1000;

// Frame i of a ride towards increasing (direction 1) or decreasing
// coordinates: every channel varies, marks and labels at known frames,
// gaps every 100 frames with hand rejections at frames 150 and 350.
VRtParameter MakeFrame(uint32_t i, int32_t direction)
{
    VRtParameter f;
    // This fills all channels first; the assignments after it replace some of them, so they have
    // to stay below. The value runs from 1 to 97 and starts again, which keeps a channel from
    // being constant: frame 3 gets 4, frame 100 gets 4 too.
    f.ForEachChannel(
        [&](const char*, auto& c)
        {
            c.value = static_cast<std::decay_t<decltype(c.value)>>(i % 97 + 1);
            c.corrupt = c.handCorrupt = false;
        });
    f.frameNumber = i;
    f.absCoord = 5000.0 + direction * 0.25 * i;
    f.wayPassed = 0.25 * i;
    f.speed = 60.0f + static_cast<float>(i % 7);
    f.level.value = static_cast<float>(i);
    f.gradient.value = 0.5f + static_cast<float>(i);
    // Frame 5 is the only one with a corrupt channel, which lets the test expect a single bit in
    // the fault word there.
    f.level.corrupt = i == 5;
    for (VRtFloatChannel* gap : {&f.zazorLeft, &f.ppr.pprZazorLeft, &f.railLenLeft})
    {
        // Frames 50, 150 and so on to 950 carry a gap of 10 plus the hundreds of the frame number,
        // so frame 350 has 13. The other frames hold -1, which must not turn up as a gap in the
        // converted file.
        gap->value = i % 100 == 50 ? 10.0f + static_cast<float>(i / 100) : -1.0f;
        gap->handCorrupt = i == 150 || i == 350;
    }
    f.gpsStatus = 3;
    f.dpp = static_cast<int32_t>(2 * i);
    f.rideTime = 0;
    f.localTime = 0;
    f.ortex5Time = 0;
    f.zvSysCoord = 0;
    f.sideway = false;
    f.buttonFlags.Clear();
    if (i == 10)
        f.buttonFlags.Set(4, true);
    f.rfidLabel = i == 20 ? 0x1234 : 0;
    return f;
}

// Index of the frame written as ride frame i, in the converted file.
uint64_t Stored(uint64_t i, int32_t direction)
{
    // A ride towards decreasing coordinates is reversed in the file: frame 7 is found at 992 and
    // frame 0 at 999.
    return direction > 0 ? i : FRAMES - 1 - i;
}

struct Notice
{
    std::wstring caption, text;
    bool error;
};

class RideConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ride folders live under the temporary root, so whatever an earlier test recorded there
        // is removed before the new section 0 is written.
        fs::create_directories(TempRoot());
        for (const auto& entry : fs::directory_iterator(TempRoot()))
            fs::remove_all(entry.path());
        // The options are one object for the whole process; without the reset, names set by one
        // test would show up in the files converted by the next.
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        target = testprofile::MakeTempFolder("convert_target");
        fallback = testprofile::MakeTempFolder("convert_fallback");
    }
    void TearDown() override
    {
        fs::remove_all(target);
        fs::remove_all(fallback);
    }

    // Writes section 0 through the ride store.
    void Record(int32_t direction, const std::wstring& chief = L"",
                const std::function<void(VAprinfo&)>& track = {})
    {
        VAprinfo apr;
        apr.dirCode = L"11001";
        apr.wayName = L"1";
        // The optional callback runs before the section is opened, so a test can alter the track
        // description that the store is given.
        apr.dirName = L"Направление";
        if (track)
            track(apr);
        VRtRideStore store;
        store.OpenSection(apr, L"", chief, L"", VFileName(L"/routes/a.dfx"),
                          VDateTime(int64_t(1700000000)), 2, VRtRideId(L"mach", L"guid", L"frag"));
        for (uint32_t i = 0; i < FRAMES; ++i)
            store.WriteFrame(MakeFrame(i, direction));
        // Finalizing has to come after the last frame and before Convert, which is handed only the
        // section's index and not this store.
        store.FinalizeAll();
    }

    bool Convert(uint64_t index = 0)
    {
        // The callback appends, so notices of an earlier conversion would be counted again without
        // this. The file, the frame count and the message are members that WriteFile fills for the
        // test to inspect.
        notices.clear();
        return WriteFile(index, file, ToWide(target.string()), ToWide(fallback.string()), count,
                         message, [&](const std::wstring& caption, const std::wstring& text,
                                      bool error) { notices.push_back({caption, text, error}); });
    }

    std::shared_ptr<VDataSet> Reopen() const
    {
        auto ds = std::make_shared<VDataSet>();
        // An EXPECT is used because the ASSERT macros return without a value and can't stand in a
        // function that returns one. The caller gets the data set even when opening failed.
        EXPECT_TRUE(ds->OpenFile(file, 1));
        return ds;
    }

    fs::path target, fallback;
    VFileName file;
    uint32_t count = 0;
    std::wstring message;
    std::vector<Notice> notices;
};

std::string HeaderText(const VDataSet& ds, size_t offset)
{
    // Offsets are counted so that the first byte of the header buffer has number 68; offset 125 is
    // therefore byte 57 of the buffer. The text is read up to its zero byte.
    return reinterpret_cast<const char*>(ds.header.data() + offset - 68);
}
} // namespace

TEST_F(RideConvertTest, RideLoadsBackByIncreasingCoordinate)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetValue(L"CHIEF", L"Иванов");
    options.SetValue(L"ACCOMPANIED", L"Петров");
    // The saved options go beside the target folder, not into it, because the test counts the
    // files in the target. The process id keeps the name apart from that of a parallel run. Its
    // bytes are compared later with the options text stored in the converted ride.
    const fs::path optionFile = target.parent_path() / ("options_" + std::to_string(getpid()));
    options.Save(ToWide(optionFile.string()));
    std::ifstream optionStream(optionFile, std::ios::binary);
    const std::string optionText((std::istreambuf_iterator<char>(optionStream)),
                                 std::istreambuf_iterator<char>());
    fs::remove(optionFile);
    for (int32_t direction : {1, -1})
    {
        SCOPED_TRACE(direction);
        // The second direction must find an empty target again, or the check for exactly one file
        // would count the first ride's file as well.
        for (const auto& entry : fs::directory_iterator(target))
            fs::remove_all(entry.path());
        Record(direction);
        rttest::LogMark log;
        ASSERT_TRUE(Convert()) << ToUtf8(message);
        EXPECT_TRUE(message.starts_with(L"{\"system\": \"1\", \"o5f\": \"" + file.GetFullPath()))
            << ToUtf8(message);
        EXPECT_EQ(count, FRAMES);
        EXPECT_TRUE(notices.empty());
        // The file must be in the target itself; the fallback folder was offered to WriteFile but
        // is not to be used here.
        EXPECT_EQ(fs::path(ToUtf8(file.GetFullPath())).parent_path(), target);
        // Only the file: no temporary is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

        auto ds = Reopen();
        ASSERT_TRUE(ds->Load(4));
        const auto& abs = ds->absCoord.GetValues();
        ASSERT_EQ(abs.size(), FRAMES);
        EXPECT_TRUE(std::is_sorted(abs.begin(), abs.end()));
        // Frame 7 of a decreasing ride has the coordinate 4998.25 and sits at index 992.
        EXPECT_EQ(abs[Stored(7, direction)], 5000.0 + direction * 0.25 * 7);

        ASSERT_TRUE(ds->Load(29));
        ASSERT_TRUE(ds->Load(28));
        ASSERT_TRUE(ds->Load(34));
        for (uint32_t i : {0u, 1u, 500u, FRAMES - 1})
        {
            const uint64_t k = Stored(i, direction);
            EXPECT_EQ(ds->GetParameter(29).GetValues()[k], static_cast<float>(i));
            // The gradient changes its sign when the ride is reversed, since a climb in the
            // direction of travel is a descent towards increasing coordinates. Frame 1 holds 1.5
            // and is read back as -1.5 at index 998. The other two parameters keep their sign.
            EXPECT_EQ(ds->GetParameter(28).GetValues()[k], direction * (0.5f + i));
            EXPECT_EQ(ds->GetParameter(34).GetValues()[k], static_cast<float>(i % 97 + 1));
        }

        // Marks and labels at the frames they were written at.
        ASSERT_TRUE(ds->Load(14));
        ASSERT_EQ(ds->opMarks.GetCount(), 1u);
        EXPECT_EQ(ds->opMarks.GetItems()[0].index, Stored(10, direction));
        EXPECT_TRUE(ds->opMarks.GetItems()[0].flags.Get(4));
        ASSERT_TRUE(ds->Load(18));
        ASSERT_EQ(ds->rfid.GetCount(), 1u);
        EXPECT_EQ(ds->rfid.GetItems()[0].index, Stored(20, direction));
        EXPECT_EQ(ds->rfid.GetItems()[0].value, 0x1234);

        // Gaps with the hand rejections of their channels.
        for (int32_t code : {42, 241, 171})
        {
            SCOPED_TRACE(code);
            ASSERT_TRUE(ds->Load(code));
            std::map<uint64_t, std::pair<float, bool>> gaps;
            for (const auto& g : ds->GetZazorList(code).GetItems())
                gaps[g.index] = {g.value, g.corrupt};
            // The size is checked before the lookups below, because operator[] adds an entry for a
            // missing index and would blur the count.
            ASSERT_EQ(gaps.size(), 10u);
            for (uint32_t i = 50; i < FRAMES; i += 100)
                EXPECT_EQ(gaps[Stored(i, direction)],
                          std::make_pair(10.0f + i / 100, i == 150 || i == 350));
        }

        // Fault words, PPR codes and DPP.
        for (int32_t code : {155, 156, 157, 158, 167, 168, 169, 10})
            EXPECT_TRUE(ds->Load(code)) << code;
        EXPECT_EQ(ds->corruptBlock.GetValues()[Stored(5, direction)], 1u << 2);
        // Hand rejections of the three gap channels are spread over two words: two bits here and
        // one in the extension word. Frames 150 and 350 carry the same rejections, so one frame is
        // enough for each word.
        EXPECT_EQ(ds->handCorruptBlock.GetValues()[Stored(150, direction)], (1u << 20) | (1u << 19));
        EXPECT_EQ(ds->handCorruptExtBlock.GetValues()[Stored(350, direction)], 1u << 30);
        EXPECT_EQ(ds->pprFileCode.GetValues()[Stored(3, direction)], 4u);
        EXPECT_EQ(ds->dpp.GetValues()[Stored(3, direction)], 6u);

        // The header and the file information.
        EXPECT_EQ(ds->GetFrameCount(), FRAMES);
        EXPECT_EQ(ds->GetMoveDirection(), direction);
        EXPECT_EQ(ds->GetRideDate(), VDateTime(int64_t(1700000000)));
        EXPECT_EQ(HeaderText(*ds, 125), "сеть (кордис)");
        EXPECT_EQ(HeaderText(*ds, 1009), "11001");
        EXPECT_EQ(HeaderText(*ds, 953), "1");
        // The road code is looked up at the middle of the ride, 124.875 from its start. The header
        // may hold just the beginning of the code, hence the prefix comparison, and the text must
        // not be empty because an empty prefix matches any code.
        const std::string road = HeaderText(*ds, 1041);
        EXPECT_FALSE(road.empty());
        EXPECT_TRUE(ToUtf8(ds->aprinfo.GetRoadCode(5000.0 + direction * 124.875)).starts_with(road));
        EXPECT_EQ(ds->header[1057 - 68], 1);
        EXPECT_EQ(ds->header[1059 - 68], 2);
        const VWaySection range = ds->GetWayCoordRange();
        // The range starts at the smallest coordinate: the first frame's 5000 for an increasing
        // ride, the last frame's 4750.25 for a decreasing one.
        EXPECT_EQ(range.start, ds->aprinfo.GetRealCoord(direction > 0 ? 5000.0 : 5000.0 - 249.75));
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_MACHINE_ID), L"mach");
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_RIDE_ID), L"guid");
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_SESSION_ID), L"frag");
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_PROG_VERSION), GetVersionString());
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_DFX_PATH), L"/routes/a.dfx");
        // No chief in the description: the operator's settings name them.
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_CHIEF), L"Иванов");
        EXPECT_EQ(ds->fileInfo.Get(VHeaderAddon::KEY_ACCOMPANIED), L"Петров");
        ASSERT_TRUE(ds->Load(9));
        EXPECT_TRUE(ToUtf8(ds->optionsText.GetText()) == optionText);
        ASSERT_TRUE(ds->Load(21));
        EXPECT_TRUE(ds->history.GetItem(0).text.starts_with(L"Файл создан "));

        // Constant files of the tested kinds were left out.
        for (int32_t code : {177, 240, 244, 245, 20})
            EXPECT_FALSE(ds->Load(code)) << code;
        // SetUp runs once for both directions, so the recorded section is removed here to let the
        // next pass write section 0 into a fresh folder.
        fs::remove_all(Folder(0));
    }
}
