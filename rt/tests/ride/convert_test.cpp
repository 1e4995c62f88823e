#include "rt/ride/convert.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "rt/ride/file_check.h"
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/dataset/mime_types.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/live/parameter.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Runs the command and returns what it printed.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[512];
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
    EXPECT_EQ(order, (std::vector<std::string>{"E_5_0.tmp", "sub/G_3_1.tmp", "G_9_2.tmp",
                                               ".hidden/G_4_3.tmp", "G_1_10.tmp", "X_1_1.tmp"}));
    int warnings = 0;
    for (const auto& [level, text] : log.Since())
        warnings += level == 2 && text.find(L"G_a_b.tmp") != std::wstring::npos;
    EXPECT_EQ(warnings, 1);
    fs::remove_all(folder);
}

TEST(RideConvertParts, RideTimeIsTheFirstPlausibleValue)
{
    const int64_t now = std::time(nullptr);
    std::tm t2000{};
    t2000.tm_year = 100;
    t2000.tm_mday = 1;
    t2000.tm_isdst = 0;
    const int64_t start = mktime(&t2000);
    const uint32_t before = static_cast<uint32_t>(start);
    const uint32_t good = static_cast<uint32_t>(now - 100);
    const uint32_t future = static_cast<uint32_t>(now + 100000);
    struct Case
    {
        const char* what;
        std::vector<uint32_t> values;
        int64_t description, expected;
    };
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
    const std::string script =
        "import json,sys; d=json.loads(sys.argv[1]); print('|'.join(k+'='+d[k] for k in d))";
    EXPECT_EQ(RunCommand("python3 -c " + Quoted(script) + " " + Quoted(ToUtf8(json))),
              "system=1|o5f=/data/Ï \"q\"\\x.o5f|siteid=0|upnom=123|putnom=1\n|beg_km=12|"
              "beg_m=345.5|end_km=14|end_m=0.125|guid=g|fragid=f\n");
    info.road = L"17";
    EXPECT_NE(MakeRideFragmentJson(info).find(L"\"siteid\": \"17\""), std::wstring::npos);
}

// ------------------------------------------------------------ whole rides

namespace
{
using ridetest::Folder;
using ridetest::RideFile;
using ridetest::TempRoot;

constexpr uint32_t FRAMES = 1000;

// Frame i of a ride towards increasing (direction 1) or decreasing
// coordinates: every channel varies, marks and labels at known frames,
// gaps every 100 frames with hand rejections at frames 150 and 350.
VRtParameter MakeFrame(uint32_t i, int32_t direction)
{
    VRtParameter f;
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
    f.level.corrupt = i == 5;
    for (VRtFloatChannel* gap : {&f.zazorLeft, &f.ppr.pprZazorLeft, &f.railLenLeft})
    {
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
uint64_t Stored(uint64_t i, int32_t direction, uint64_t frames = FRAMES)
{
    return direction > 0 ? i : frames - 1 - i;
}

struct Notice
{
    std::wstring caption, text;
    bool error;
};

// Records the notices of a conversion.
class VConvertNotices : public VNoticeInterface
{
public:
    explicit VConvertNotices(std::vector<Notice>& notices) : notices(notices) {}
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        notices.push_back({caption, text, kind == VNoticeKind::Error});
    }
    std::vector<Notice>& notices;
};

// Writes section 0 through the ride store: FRAMES frames of a ride in that
// direction; track changes the section's track data, more writes into the
// store before it finalises.
void RecordRide(int32_t direction, const std::wstring& chief = L"",
                const std::function<void(VAprinfo&)>& track = {},
                const std::function<void(VRtRideStore&)>& more = {},
                const std::function<void(VRtParameter&)>& frame = {}, uint32_t frames = FRAMES)
{
    VAprinfo apr;
    apr.dirCode = L"11001";
    apr.wayName = L"1";
    apr.dirName = L"Направление";
    if (track)
        track(apr);
    VRtRideStore store;
    store.OpenSection(apr, L"", chief, L"", VFileName(L"/routes/a.dfx"),
                      VDateTime(int64_t(1700000000)), 2, VRtRideId(L"mach", L"guid", L"frag"));
    for (uint32_t i = 0; i < frames; ++i)
    {
        VRtParameter f = MakeFrame(i, direction);
        if (frame)
            frame(f);
        store.WriteFrame(f);
    }
    if (more)
        more(store);
    store.FinalizeAll();
}

class RideConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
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
    // Removes what earlier conversions wrote into the target folder.
    void EmptyTarget() const
    {
        for (const auto& entry : fs::directory_iterator(target))
            fs::remove_all(entry.path());
    }

    bool Convert(uint64_t index = 0)
    {
        notices.clear();
        VConvertNotices recorder(notices);
        return WriteFile(index, file, ToWide(target.string()), ToWide(fallback.string()), count,
                         message, &recorder);
    }

    std::shared_ptr<VDataSet> Reopen() const
    {
        auto ds = std::make_shared<VDataSet>();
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
    return reinterpret_cast<const char*>(ds.header.data() + offset - 68);
}
} // namespace

TEST_F(RideConvertTest, RideLoadsBackByIncreasingCoordinate)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetValue(L"CHIEF", L"Иванов");
    options.SetValue(L"ACCOMPANIED", L"Петров");
    const fs::path optionFile = target.parent_path() / ("options_" + std::to_string(getpid()));
    options.Save(ToWide(optionFile.string()));
    const std::string optionText = ridetest::ReadBytes(optionFile);
    fs::remove(optionFile);
    for (int32_t direction : {1, -1})
    {
        SCOPED_TRACE(direction);
        EmptyTarget();
        RecordRide(direction);
        rttest::LogMark log;
        ASSERT_TRUE(Convert()) << ToUtf8(message);
        EXPECT_TRUE(message.starts_with(L"{\"system\": \"1\", \"o5f\": \"" + file.GetFullPath()))
            << ToUtf8(message);
        EXPECT_EQ(count, FRAMES);
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(fs::path(ToUtf8(file.GetFullPath())).parent_path(), target);
        {
            // The announcement names the file and the ride's way range from
            // its lower end, whatever the direction.
            const std::string script = "import json,sys; d=json.loads(sys.argv[1]); "
                                       "print(d['o5f'], d['siteid'], d['upnom'], d['putnom'], "
                                       "d['beg_km'], d['guid'], d['fragid'])";
            const VWayCoord begin = VAprinfo().GetRealCoord(direction > 0 ? 5000.0 : 4750.25);
            EXPECT_EQ(RunCommand("python3 -c " + Quoted(script) + " " + Quoted(ToUtf8(message))),
                      ToUtf8(file.GetFullPath()) + " 0 11001 1 " + std::to_string(begin.km) +
                          " guid frag\n");
        }
        // Only the file: no temporary is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

        auto ds = Reopen();
        ASSERT_TRUE(ds->Load(4));
        const auto& abs = ds->absCoord.GetValues();
        ASSERT_EQ(abs.size(), FRAMES);
        EXPECT_TRUE(std::is_sorted(abs.begin(), abs.end()));
        EXPECT_EQ(abs[Stored(7, direction)], 5000.0 + direction * 0.25 * 7);

        ASSERT_TRUE(ds->Load(29));
        ASSERT_TRUE(ds->Load(28));
        ASSERT_TRUE(ds->Load(34));
        for (uint32_t i : {0u, 1u, 500u, FRAMES - 1})
        {
            const uint64_t k = Stored(i, direction);
            EXPECT_EQ(ds->GetParameter(29).GetValues()[k], static_cast<float>(i));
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
            ASSERT_EQ(gaps.size(), 10u);
            for (uint32_t i = 50; i < FRAMES; i += 100)
                EXPECT_EQ(gaps[Stored(i, direction)],
                          std::make_pair(10.0f + i / 100, i == 150 || i == 350));
        }

        // Fault words, PPR codes and DPP.
        for (int32_t code : {155, 156, 157, 158, 167, 168, 169, 10})
            EXPECT_TRUE(ds->Load(code)) << code;
        EXPECT_EQ(ds->corruptBlock.GetValues()[Stored(5, direction)], 1u << 2);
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
        const std::string road = HeaderText(*ds, 1041);
        EXPECT_FALSE(road.empty());
        EXPECT_TRUE(ToUtf8(ds->aprinfo.GetRoadCode(5000.0 + direction * 124.875)).starts_with(road));
        EXPECT_EQ(ds->header[1057 - 68], 1);
        EXPECT_EQ(ds->header[1059 - 68], 2);
        const VWaySection range = ds->GetWayCoordRange();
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
        fs::remove_all(Folder(0));
    }
}

// Rows longer than the piece they are read in, in both directions: every
// value at its frame, the gradient's sign turned on the way back, fault
// words and hand bits at their frames, and a gap held across the pieces'
// edge one gap, not two.
TEST_F(RideConvertTest, RowsLongerThanAReadPieceKeepEveryFrame)
{
    const uint32_t piece = static_cast<uint32_t>(RIDE_CONVERT_PIECE_FRAMES);
    const uint32_t frames = piece + 5;
    // Runs of ride frames held at one gap value, each over the pieces' edge
    // in data-set order for one direction: between ride frames piece - 1
    // and piece going forward, 5 and 4 going back.
    const std::pair<uint32_t, uint32_t> runs[] = {{piece - 2, piece + 1}, {3, 7}};
    auto inRun = [&](uint64_t i)
    {
        for (const auto& [first, last] : runs)
            if (i >= first && i <= last)
                return true;
        return false;
    };
    for (int32_t direction : {1, -1})
    {
        SCOPED_TRACE(direction);
        EmptyTarget();
        RecordRide(direction, L"", {}, {},
                   [&](VRtParameter& f)
                   {
                       const uint32_t i = f.frameNumber;
                       f.level.corrupt = i == 5 || i == piece + 1;
                       if (inRun(i))
                       {
                           f.zazorLeft.value = 7.0f;
                           f.zazorLeft.handCorrupt = true;
                       }
                   },
                   frames);
        ASSERT_TRUE(Convert()) << ToUtf8(message);
        ASSERT_EQ(count, frames);
        auto ds = Reopen();
        auto ride = [&](uint64_t k) { return direction > 0 ? k : frames - 1 - k; };

        ASSERT_TRUE(ds->Load(29));
        ASSERT_TRUE(ds->Load(28));
        ASSERT_TRUE(ds->Load(10));
        ASSERT_TRUE(ds->Load(155));
        ASSERT_TRUE(ds->Load(156));
        const auto& level = ds->GetParameter(29).GetValues();
        const auto& gradient = ds->GetParameter(28).GetValues();
        const auto& dpp = ds->dpp.GetValues();
        const auto& corrupt = ds->corruptBlock.GetValues();
        const auto& hand = ds->handCorruptBlock.GetValues();
        ASSERT_EQ(level.size(), frames);
        ASSERT_EQ(gradient.size(), frames);
        ASSERT_EQ(dpp.size(), frames);
        ASSERT_EQ(corrupt.size(), frames);
        ASSERT_EQ(hand.size(), frames);
        uint64_t wrong = 0;
        for (uint64_t k = 0; k < frames; ++k)
        {
            const uint64_t i = ride(k);
            const bool handGap = inRun(i) || i == 150 || i == 350;
            if (level[k] != static_cast<float>(i) ||
                gradient[k] != direction * (0.5f + static_cast<float>(i)) || dpp[k] != 2 * i ||
                (corrupt[k] == (1u << 2)) != (i == 5 || i == piece + 1) ||
                ((hand[k] & (1u << 20)) != 0) != handGap)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u);

        // Each run is one gap at its first frame in data-set order, flagged.
        ASSERT_TRUE(ds->Load(42));
        std::map<uint64_t, std::pair<float, bool>> gaps;
        for (const auto& g : ds->GetZazorList(42).GetItems())
            gaps[g.index] = {g.value, g.corrupt};
        std::map<uint64_t, std::pair<float, bool>> expected;
        for (uint32_t i = 50; i < frames; i += 100)
            expected[direction > 0 ? i : frames - 1 - i] = {10.0f + i / 100, i == 150 || i == 350};
        for (const auto& [first, last] : runs)
            expected[direction > 0 ? first : frames - 1 - last] = {7.0f, true};
        EXPECT_EQ(gaps, expected);
        fs::remove_all(Folder(0));
    }
}

// The start position is the first GNSS value from the ride's first frame,
// whichever way the ride went: going back, that frame is the file's last,
// and the ride is longer than the frames the look reads.
TEST_F(RideConvertTest, StartPositionIsTakenFromTheRidesFirstFramesEitherWay)
{
    const uint32_t frames = static_cast<uint32_t>(header_field::START_POSITION_FRAMES) + 300;
    auto latitude = [](uint32_t i) { return i < 3 ? 0.0 : 0.9 + i * 1e-5; };
    auto longitude = [](uint32_t i) { return i < 7 ? 0.0 : 0.5 + i * 1e-5; };
    for (int32_t direction : {1, -1})
    {
        SCOPED_TRACE(direction);
        EmptyTarget();
        RecordRide(direction, L"", {}, {},
                   [&](VRtParameter& f)
                   {
                       f.gpsLat.value = latitude(f.frameNumber);
                       f.gpsLong.value = longitude(f.frameNumber);
                   },
                   frames);
        ASSERT_TRUE(Convert()) << ToUtf8(message);
        auto ds = Reopen();
        EXPECT_EQ(header_field::Get<double>(ds->header, header_field::START_LATITUDE), latitude(3));
        EXPECT_EQ(ds->GetStartLongitude(), longitude(7));
        ASSERT_TRUE(ds->Load(21));
        bool named = false;
        for (size_t k = 0; k < ds->history.GetCount(); ++k)
            named = named || ds->history.GetItem(k).text.find(L"широта - GPS") != std::wstring::npos;
        EXPECT_TRUE(named);
        // The rows themselves are whole in the file.
        ASSERT_TRUE(ds->Load(58));
        const auto& lat = ds->GetDoubleParameter(58).GetValues();
        ASSERT_EQ(lat.size(), frames);
        EXPECT_EQ(lat[Stored(3, direction, frames)], latitude(3));
        EXPECT_EQ(lat[Stored(frames - 1, direction, frames)], latitude(frames - 1));
        fs::remove_all(Folder(0));
    }
}

namespace
{
// A 1x1 PNG picture.
const unsigned char PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f,
    0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Names and sizes of everything under the folder.
std::map<std::string, uintmax_t> Listing(const fs::path& folder)
{
    std::map<std::string, uintmax_t> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    return out;
}

int CountLines(const rttest::LogLines& lines, int level, const std::wstring& part)
{
    int n = 0;
    for (const auto& [l, text] : lines)
        n += l == level && text.find(part) != std::wstring::npos;
    return n;
}
} // namespace

TEST_F(RideConvertTest, TapePagesBecomeTheTrackMeasurePictures)
{
    RecordRide(1);
    const std::string png(reinterpret_cast<const char*>(PNG), sizeof PNG);
    const fs::path graph = Folder(0) / "graph";
    for (const char* name : {"G_12_3.tmp", "X_1_1.tmp", "E_2_2.tmp", "G_5_1.tmp", "T_1_2.tmp",
                             "G_1.tmp"})
        testprofile::WriteFile(graph / name, png + name);
    rttest::LogMark log;
    ASSERT_TRUE(Convert()) << ToUtf8(message);
    EXPECT_EQ(CountLines(log.Since(), 1, L"T_1_2.tmp: некорректный префикс типа ленты"), 1);

    auto ds = Reopen();
    ASSERT_TRUE(ds->Load(208));
    struct Page
    {
        const char* file;
        int32_t kind, a, b;
    };
    const Page pages[] = {{"E_2_2.tmp", 5, 2, 2}, {"G_5_1.tmp", 3, 5, 1}, {"G_12_3.tmp", 3, 12, 3},
                          {"X_1_1.tmp", 4, 1, 1}};
    const auto& items = ds->trackMeasure.GetItems();
    ASSERT_EQ(items.size(), std::size(pages));
    for (size_t k = 0; k < items.size(); ++k)
    {
        SCOPED_TRACE(pages[k].file);
        EXPECT_EQ(items[k].kind, pages[k].kind);
        EXPECT_EQ(items[k].number, pages[k].a);
        EXPECT_EQ(items[k].frame, static_cast<uint32_t>(pages[k].b));
        EXPECT_EQ(items[k].mimeType, MIME_TYPE_PNG);
        EXPECT_EQ(items[k].mimeType, L"image/png");
        EXPECT_EQ(std::string(items[k].data.begin(), items[k].data.end()),
                  ridetest::ReadBytes(graph / pages[k].file));
    }
    const fs::path picture = target / "page.bin";
    testprofile::WriteFile(picture, std::string(items[0].data.begin(), items[0].data.end()));
    EXPECT_NE(RunCommand("file -b " + Quoted(picture.string())).find("PNG image data"),
              std::string::npos);
}

// Files ending at different lengths: the file holds the frames that every
// file holds whole, a missing file loses only its own data type, and the
// answer is "not all converted", naming the files that end before the
// longest. Before, a file shorter than "absCoord" lost its whole channel
// and the answer was true, so the raw folder was removed with the rest.
TEST_F(RideConvertTest, FilesOfDifferentLengthsGiveTheFramesEveryFileHolds)
{
    RecordRide(1);
    fs::remove(RideFile(0, "level"));
    fs::resize_file(RideFile(0, "pitLeft"), 4 * (FRAMES - 1));
    {
        std::ofstream more(RideFile(0, "width"), std::ios::binary | std::ios::app);
        more.write("\0\0\0\0\0\0\0\0", 8);
    }
    // Mid-record: 990 whole records and half of one.
    fs::resize_file(RideFile(0, "buttons"), 2 * 990 + 1);
    ridetest::WriteRecords<int32_t>(RideFile(0, "dpp"), std::vector<int32_t>(FRAMES, 0));
    ridetest::WriteRecords<uint32_t>(RideFile(0, "corrupt"), std::vector<uint32_t>(FRAMES + 3, 1));
    const auto before = Listing(Folder(0));
    rttest::LogMark log;
    bool written = false;
    {
        VConvertNotices recorder(notices);
        EXPECT_FALSE(WriteFile(0, file, ToWide(target.string()), ToWide(fallback.string()), count,
                               message, &recorder, &written));
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(count, 990u);
    const std::string text = ToUtf8(message);
    EXPECT_TRUE(text.starts_with("Не все данные поездки перенесены в файл " +
                                 ToUtf8(file.GetFullPath()) +
                                 ": каналы записаны не до конца (записано кадров из 1003): "))
        << text;
    EXPECT_TRUE(text.ends_with(". В файл перенесены первые 990 кадров, записанные во всех каналах"))
        << text;
    for (const char* named : {" absCoord 1000,", " pitLeft 999,", " buttons 990,", " width 1002,"})
        EXPECT_NE(text.find(named), std::string::npos) << named << ": " << text;
    for (const char* unnamed : {" corrupt ", " level "})
        EXPECT_EQ(text.find(unnamed), std::string::npos) << unnamed << ": " << text;
    const auto lines = log.Since();
    EXPECT_EQ(CountLines(lines, 1, message), 1);
    const std::wstring folder = GetRideFolderPath(0) + L"/";
    EXPECT_EQ(CountLines(lines, 1, L"Файл " + folder + L"level.tmp недоступен или поврежден - число записей 0 при ожидаемых 990"), 1);
    EXPECT_EQ(CountLines(lines, 2, L"Файл " + folder + L"pitLeft.tmp содержит записей 999 при ожидаемых 990"), 1);
    EXPECT_EQ(CountLines(lines, 2, L"Файл " + folder + L"width.tmp содержит записей 1002 при ожидаемых 990"), 1);
    EXPECT_EQ(CountLines(lines, 2, L"Файл " + folder + L"corrupt.tmp содержит записей 1003 при ожидаемых 990"), 1);
    // Constant files of the tested kinds go without a word of their own
    // (they are longer than the frames taken, as every file is).
    for (const wchar_t* name : {L"gpsStatus", L"zvSysCoord", L"localTime", L"ortex5Time", L"sideway"})
        for (const auto& [level, line] : lines)
            EXPECT_TRUE(level > 3 || line == message ||
                        line.find(L"Файлы поездки ") == 0 ||
                        line.find(std::wstring(name) + L".tmp содержит записей 1000 при ожидаемых 990") !=
                            std::wstring::npos ||
                        line.find(name) == std::wstring::npos)
                << ToUtf8(name) << ": " << ToUtf8(line);
    // The raw folder is left as it was, for the caller to keep.
    EXPECT_EQ(Listing(Folder(0)), before);

    auto ds = Reopen();
    EXPECT_EQ(ds->GetFrameCount(), 990u);
    EXPECT_FALSE(ds->Load(29));
    ASSERT_TRUE(ds->Load(34));
    ASSERT_EQ(ds->GetParameter(34).GetValues().size(), 990u);
    ASSERT_TRUE(ds->Load(31));
    EXPECT_EQ(ds->GetParameter(31).GetValues().size(), 990u);
    ASSERT_TRUE(ds->Load(155));
    EXPECT_EQ(ds->corruptBlock.GetValues(), std::vector<uint32_t>(990, 1));
    // DPP is stored even when it never changes.
    ASSERT_TRUE(ds->Load(10));
    EXPECT_EQ(ds->dpp.GetValues(), std::vector<uint32_t>(990, 0));
}

// Without its track data the file has no way to be named by, and cannot be
// opened again: the conversion fails and the folder stays as it was.
TEST_F(RideConvertTest, UnreadableTrackDataIsReported)
{
    RecordRide(1);
    testprofile::WriteFile(RideFile(0, "aprInfo"), "");
    const auto before = Listing(Folder(0));
    rttest::LogMark log;
    EXPECT_FALSE(Convert());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(CountLines(log.Since(), 1,
                         L"Не удалось прочитать априорную информацию из файла " +
                             GetRideFilePath(0, L"aprInfo").GetFullPath()),
              1);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(Listing(Folder(0)), before);
}

TEST_F(RideConvertTest, MissingCoordinateWritesNothing)
{
    RecordRide(1);
    fs::remove(RideFile(0, "absCoord"));
    rttest::LogMark log;
    EXPECT_FALSE(Convert());
    EXPECT_EQ(message, L"Отсутствует абсолютная координата. Файл не может быть сохранён");
    EXPECT_EQ(CountLines(log.Since(), 1, message), 1);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::is_empty(fallback));
}

// The files read are always those of the folder being converted.
TEST_F(RideConvertTest, DescriptionNeverRedirectsTheReading)
{
    RecordRide(1);
    fs::copy(Folder(0), Folder(3), fs::copy_options::recursive);
    fs::remove_all(Folder(0));
    rttest::LogMark log;
    ASSERT_TRUE(Convert(3)) << ToUtf8(message);
    EXPECT_EQ(count, FRAMES);
    EXPECT_EQ(CountLines(log.Since(), 2, L"Индекс поездки 0 в описании"), 1);

    fs::remove(RideFile(3, "descr"));
    EmptyTarget();
    ASSERT_TRUE(Convert(3)) << ToUtf8(message);
    EXPECT_EQ(count, FRAMES);
    EXPECT_TRUE(Reopen()->Load(29));
}

TEST_F(RideConvertTest, UnwritableTargetFallsBackThenFailsCleanly)
{
    RecordRide(1);
    const fs::path notAFolder = target / "file";
    testprofile::WriteFile(notAFolder, "x");
    rttest::LogMark log;
    VConvertNotices recorder(notices);
    ASSERT_TRUE(WriteFile(0, file, ToWide(notAFolder.string()), ToWide(fallback.string()), count,
                          message,
                          &recorder));
    EXPECT_EQ(fs::path(ToUtf8(file.GetFullPath())).parent_path(), fallback);
    EXPECT_TRUE(fs::exists(ToUtf8(file.GetFullPath())));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, L"Предупреждение");
    EXPECT_FALSE(notices[0].error);
    EXPECT_TRUE(notices[0].text.starts_with(L"Не удалось создать файл (" + ToWide(notAFolder.string())));
    EXPECT_TRUE(notices[0].text.ends_with(L"\nФайл будет сохранен в папку " + ToWide(fallback.string())));

    const auto before = Listing(Folder(0));
    notices.clear();
    EXPECT_FALSE(WriteFile(0, file, ToWide(notAFolder.string()), ToWide(notAFolder.string()), count,
                           message,
                           &recorder));
    // The answer names the cause for the caller to tell (before, it was
    // empty and the reason went to a notice of its own).
    EXPECT_TRUE(message.starts_with(L"Не удалось создать файл (" + ToWide(notAFolder.string())))
        << ToUtf8(message);
    EXPECT_TRUE(message.ends_with(L"): папка " + ToWide(notAFolder.string()) + L" не существует"))
        << ToUtf8(message);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].error);
    EXPECT_EQ(Listing(Folder(0)), before);
}

// Texts of the track data and of control messages name a file, never a path.
TEST_F(RideConvertTest, TrackTextsCannotLeaveTheTargetFolder)
{
    RecordRide(1, L"", [](VAprinfo& apr) {
        apr.dirCode = L"../x";
        apr.wayName = L"a/b";
    });
    ASSERT_TRUE(Convert()) << ToUtf8(message);
    EXPECT_EQ(fs::path(ToUtf8(file.GetFullPath())).parent_path(), target);
    EXPECT_TRUE(fs::exists(ToUtf8(file.GetFullPath())));
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
}

// The overstep records of the folder become the file's overstep list; a
// partial record at the end of "oversteps" is ignored.
// The ride file is read a few pieces of records at a time while the list
// is written in the key order of the record numbers: enough records that
// the pieces come and go, written in no order of coordinate.
TEST_F(RideConvertTest, OverstepRecordsBecomeTheStoredList)
{
    constexpr int records = 1000;
    RecordRide(
        1, L"",
        [](VAprinfo& apr)
        {
            apr.dirCode = L"1";
            apr.wayName = L"2";
        },
        [](VRtRideStore& store)
        {
            for (int k = 0; k < records; ++k)
            {
                const int place = (k * 37) % records;
                auto o = std::make_shared<VBasicOverstep>(5, 110.0 + 10 * place);
                o->SetDegree(static_cast<uint64_t>(1 + place % 4));
                store.WriteOverstep(o);
            }
        });
    {
        std::ofstream tail(RideFile(0, "oversteps"), std::ios::binary | std::ios::app);
        tail << std::string(100, 'x');
    }
    ASSERT_TRUE(Convert()) << ToUtf8(message);
    auto ds = Reopen();
    ASSERT_TRUE(ds->Load(13));
    ASSERT_EQ(ds->ovrs3.GetCount(), static_cast<size_t>(records));
    for (int place = 0; place < records; ++place)
    {
        const auto& o = ds->ovrs3.GetRecords()[static_cast<size_t>(place)];
        ASSERT_EQ(o->GetAbsCoord(), 110.0 + 10 * place) << place;
        ASSERT_EQ(o->GetDegree(), static_cast<uint64_t>(1 + place % 4)) << place;
    }
}

// Before its raw folder may go, a converted file is read back against the
// folder: its frames, every per-frame row and the overstep list. Before,
// only the coordinate row was compared, and only at start-up.
TEST_F(RideConvertTest, FileIsCheckedAgainstItsFolderBeforeTheFolderGoes)
{
    constexpr int records = 20;
    RecordRide(1, L"", {},
               [](VRtRideStore& store)
               {
                   for (int k = 0; k < records; ++k)
                       store.WriteOverstep(std::make_shared<VBasicOverstep>(5, 110.0 + 10 * k));
               });
    ASSERT_TRUE(Convert()) << ToUtf8(message);
    const std::wstring path = file.GetFullPath();
    const std::wstring folder = ToWide(Folder(0).string());
    std::vector<int32_t> rows;
    int32_t absent = 0;
    {
        auto ds = Reopen();
        for (int32_t code : {29, 28, 7, 10, 155})
            if (ds->HasBlock(code))
                rows.push_back(code);
        for (int32_t code : {165, 166, 260})
            if (!ds->HasBlock(code))
                absent = code;
    }
    ASSERT_FALSE(rows.empty());
    ASSERT_NE(absent, 0);
    std::wstring why;
    EXPECT_TRUE(CheckRideFile(path, folder, FRAMES, rows, why)) << ToUtf8(why);
    EXPECT_TRUE(why.empty());

    struct Case
    {
        uint64_t frames;
        bool absentRow;
        bool overstepMore;
        std::wstring says;
    };
    const Case cases[] = {
        {FRAMES + 1, false, false, L"кадров 1000 вместо 1001"},
        {FRAMES, true, false, L"» отсутствует"},
        {FRAMES, false, true, L"отступлений 20 вместо 21"},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> asked = rows;
        if (c.absentRow)
            asked.push_back(absent);
        if (c.overstepMore)
        {
            std::ofstream more(RideFile(0, "oversteps"), std::ios::binary | std::ios::app);
            more << std::string(RIDE_OVERSTEP_RECORD_SIZE, '\0');
        }
        EXPECT_FALSE(CheckRideFile(path, folder, c.frames, asked, why)) << ToUtf8(c.says);
        EXPECT_EQ(why.rfind(L"Файл " + path + L" не совпадает с исходными данными поездки: ", 0), 0u)
            << ToUtf8(why);
        EXPECT_NE(why.find(c.says), std::wstring::npos) << ToUtf8(why);
    }
    // A file that is not a measurement file at all.
    {
        std::ofstream broken(ToUtf8(path), std::ios::binary | std::ios::trunc);
        broken << "not a file of a ride";
    }
    EXPECT_FALSE(CheckRideFile(path, folder, FRAMES, rows, why));
    EXPECT_NE(why.find(L"не читается"), std::wstring::npos) << ToUtf8(why);
}

// A file of the same name is never replaced: the conversion takes the next
// free name and says so. Before, the rename went over the older file, and
// three copies of one ride left one file.
TEST_F(RideConvertTest, ATakenFileNameGetsTheNextFreeOne)
{
    RecordRide(1);
    std::vector<fs::path> files;
    for (int k = 0; k < 3; ++k)
    {
        rttest::LogMark log;
        ASSERT_TRUE(Convert()) << ToUtf8(message);
        files.push_back(platform::ToNativePath(file.GetFullPath()));
        if (k > 0)
            EXPECT_EQ(CountLines(log.Since(), 2, L"уже существует; файл поездки записан под именем " +
                                                     file.GetFullPath()),
                      1);
    }
    const std::string stem = files[0].stem().string();
    EXPECT_EQ(files[0].extension(), ".o5f");
    EXPECT_EQ(files[1].filename(), stem + ".1.o5f");
    EXPECT_EQ(files[2].filename(), stem + ".2.o5f");
    const auto size = fs::file_size(files[0]);
    for (const fs::path& f : files)
    {
        EXPECT_EQ(fs::file_size(f), size) << f;
        VDataSet ds;
        EXPECT_TRUE(ds.OpenFile(VFileName(platform::FromNativePath(f)), 1)) << f;
        EXPECT_EQ(ds.GetFrameCount(), FRAMES);
    }
}

// Side tracks recorded during the ride reach the file as their runs of
// frames (ending at the first frame without the flag), and load back from it.
TEST_F(RideConvertTest, SideTracksReachTheFile)
{
    RecordRide(1, L"",
               [](VAprinfo& apr)
               {
                   apr.dirCode = L"1";
                   apr.wayName = L"2";
               });
    std::vector<int32_t> sideway(FRAMES, 0);
    std::fill(sideway.begin() + 100, sideway.begin() + 200, 1);
    ridetest::WriteRecords<int32_t>(RideFile(0, "sideway"), sideway);
    ASSERT_TRUE(Convert()) << ToUtf8(message);
    auto ds = Reopen();
    ASSERT_TRUE(ds->Load(20)) << ToUtf8(ds->message);
    ASSERT_EQ(ds->sideways.GetCount(), 1u);
    EXPECT_EQ(ds->sideways.GetItem(0).first, 100u);
    EXPECT_EQ(ds->sideways.GetItem(0).last, 200u);
}

// A folder left by a writer killed mid-ride converts by its path: its
// frames are those of "absCoord", and longer files give their first ones.
TEST_F(RideConvertTest, FolderOfAKilledWriterConverts)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(fds[0]);
        VAprinfo apr;
        apr.dirCode = L"11001";
        apr.wayName = L"1";
        VRtRideStore store;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(int64_t(1700000000)),
                          0, VRtRideId(L"m", L"g", L"f"));
        for (uint32_t i = 0; i < 2000000; ++i)
        {
            store.WriteFrame(MakeFrame(i, 1));
            if ((i + 1) % RIDE_FLUSH_FRAMES == 0)
            {
                const uint32_t done = i + 1;
                if (write(fds[1], &done, sizeof done) != sizeof done)
                    _exit(3);
            }
        }
        _exit(0);
    }
    close(fds[1]);
    uint32_t reported = 0, value = 0;
    while (reported < 500 && read(fds[0], &value, sizeof value) == sizeof value)
        reported = value;
    // The store writes from a thread of its own: wait until some frames
    // reached the coordinate file, then kill the writer mid-ride. The limit
    // is a watchdog (a minute), not a timing requirement.
    const fs::path folder = TempRoot() / ("lavesta." + std::to_string(child) + ".0");
    std::error_code ec;
    for (int k = 0; k < 6000 && fs::file_size(folder / "absCoord.tmp", ec) < 8 * 300; ++k)
        usleep(10000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    const uint64_t frames = fs::file_size(folder / "absCoord.tmp") / 8;
    ASSERT_GE(frames, 300u);
    // One flush more than the coordinate, as a crash inside a flush leaves.
    {
        std::ofstream more(folder / "speed.tmp", std::ios::binary | std::ios::app);
        more.write(std::string(4 * RIDE_FLUSH_FRAMES, '\0').data(), 4 * RIDE_FLUSH_FRAMES);
    }
    const uint64_t speedRecords = fs::file_size(folder / "speed.tmp") / 4;

    // The frames past the coordinate are not in the file: the answer says
    // so, and the file holds every frame of the coordinate.
    rttest::LogMark log;
    bool written = false;
    EXPECT_FALSE(WriteFile(ToWide(folder.string()), file, ToWide(target.string()),
                           ToWide(fallback.string()), count, message, {}, &written));
    EXPECT_TRUE(written);
    EXPECT_NE(ToUtf8(message).find(" absCoord " + std::to_string(frames)), std::string::npos)
        << ToUtf8(message);
    EXPECT_EQ(count, frames);
    EXPECT_EQ(CountLines(log.Since(), 2,
                         L"speed.tmp содержит записей " + std::to_wstring(speedRecords) +
                             L" при ожидаемых " + std::to_wstring(frames)),
              1);
    auto ds = Reopen();
    ASSERT_TRUE(ds->Load(7));
    ASSERT_EQ(ds->GetParameter(7).GetValues().size(), frames);
    for (uint64_t i = 0; i < frames; ++i)
        ASSERT_EQ(ds->GetParameter(7).GetValues()[i], 60.0f + static_cast<float>(i % 7)) << i;
    ASSERT_TRUE(ds->Load(10));
    EXPECT_EQ(ds->dpp.GetValues().size(), frames);
    fs::remove_all(folder);
}

// Writes may not grow a file past 64 KiB in the child: the first save
// fails, and nothing is left under the file's name or beside it.
TEST(RideConvertChild, DISABLED_FailedFirstSaveLeavesNoFile)
{
    signal(SIGXFSZ, SIG_IGN);
    fs::create_directories(TempRoot());
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    RecordRide(1);
    const fs::path target = TempRoot() / "target";
    fs::create_directories(target);
    const rlimit limit{65536, 65536};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    VFileName file;
    uint32_t count = 0;
    std::wstring message;
    EXPECT_FALSE(WriteFile(0, file, ToWide(target.string()), ToWide(target.string()), count,
                           message, {}));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(fs::exists(ToUtf8(file.GetFullPath())));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::exists(RideFile(0, "absCoord")));
    testprofile::MarkChildRan();
}

TEST(RideConvert, FailedFirstSaveInAChildWithAFileSizeLimit)
{
    const auto profile = testprofile::MakeTempFolder("convert_profile");
    EXPECT_EQ(testprofile::RunChildTest("RideConvertChild.DISABLED_FailedFirstSaveLeavesNoFile",
                                        profile),
              0);
    fs::remove_all(profile);
}

// WRITE_ZEROS is read once per process: each setting converts in a child.
TEST(RideConvertChild, DISABLED_ConstantFilesUnderWriteZeros)
{
    fs::create_directories(TempRoot());
    const bool writeZeros = WRITE_ZEROS::Instance().value >= 1;
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    RecordRide(1);
    ridetest::WriteRecords<float>(RideFile(0, "kren"), std::vector<float>(FRAMES, 0.0f));
    std::vector<float> oneNan(FRAMES, 0.0f);
    oneNan[500] = std::numeric_limits<float>::quiet_NaN();
    ridetest::WriteRecords<float>(RideFile(0, "tangage"), oneNan);
    ridetest::WriteRecords<uint8_t>(RideFile(0, "hadrware"), std::vector<uint8_t>(FRAMES, 1));
    const fs::path target = TempRoot() / "target";
    fs::create_directories(target);
    VFileName file;
    uint32_t count = 0;
    std::wstring message;
    ASSERT_TRUE(WriteFile(0, file, ToWide(target.string()), ToWide(target.string()), count, message,
                          {}))
        << ToUtf8(message);
    VDataSet ds;
    ASSERT_TRUE(ds.OpenFile(file, 1));
    EXPECT_EQ(ds.Load(185), writeZeros);
    EXPECT_TRUE(ds.Load(186));
    for (int32_t code : {177, 240, 244, 245})
        EXPECT_EQ(ds.Load(code), writeZeros) << code;
    EXPECT_TRUE(ds.Load(10));
    EXPECT_EQ(HeaderText(ds, 125), "сеть (лавеста)");
    testprofile::MarkChildRan();
}

TEST(RideConvert, ConstantFilesBySetting)
{
    for (const char* setting : {"WRITE_ZEROS = 0\r\n", "WRITE_ZEROS = 1\r\n"})
    {
        SCOPED_TRACE(setting);
        const auto profile = testprofile::MakeTempFolder("convert_profile");
        testprofile::WriteFile(profile / "Kolvet3" / "config" / ".rtdebug", setting);
        EXPECT_EQ(testprofile::RunChildTest("RideConvertChild.DISABLED_ConstantFilesUnderWriteZeros",
                                            profile),
                  0);
        fs::remove_all(profile);
    }
}

TEST_F(RideConvertTest, ZeroLineFilesBecomeBlocksOfOdometerCounts)
{
    RecordRide(1);
    // The ride's dump form: (odometer count, value) pairs, sentinels as 0.
    const std::vector<double> plan{0, 0, 100, 0, 140, 12.5, 260, 12.5, 300, 0, 0, 0};
    const std::vector<double> level{0, 0, 110, 0, 150, 40, 250, 40, 290, 0, 0, 0};
    auto write = [](const std::string& name, const std::vector<double>& values)
    {
        std::string bytes(values.size() * 8, '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        testprofile::WriteFile(ridetest::RideFile(0, name), bytes);
    };
    write("zeroLinePlan", plan);
    write("zeroLineLevel", level);
    ASSERT_TRUE(Convert()) << ToUtf8(message);

    auto ds = Reopen();
    const struct
    {
        int32_t blockType;
        const std::vector<double>* values;
    } expected[] = {{262, &plan}, {263, &level}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.blockType);
        VDataBlock block;
        ASSERT_TRUE(block.Load(ds->file, e.blockType, true));
        EXPECT_EQ(block.GetChannel(), 2);
        EXPECT_EQ(block.GetRecordSize(), 16u);
        ASSERT_EQ(block.GetRecordCount(), e.values->size() / 2);
        std::vector<double> stored(e.values->size());
        uint64_t offset = 0;
        ASSERT_TRUE(block.ReadBytes(stored.data(), stored.size() * 8, offset));
        EXPECT_EQ(stored, *e.values);
    }
    ASSERT_TRUE(ds->Load(223));
    EXPECT_EQ(ds->zerolinePlan.GetChannel(), 2u);
    const auto curves = ds->zerolinePlan.SplitIntoCurves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].front().x, 100);
}

// After the first save the conversion marks the curves from the ride's zero
// lines and saves them, and their model copy when asked, beside the side
// tracks.
TEST_F(RideConvertTest, CurvesFromTheZeroLinesReachTheFile)
{
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    for (const wchar_t* models : {L"Да", L"Нет"})
    {
        SCOPED_TRACE(ToUtf8(models));
        EmptyTarget();
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetValue(L"SAVE_CURVE_MARKS", L"Да");
        options.SetValue(L"SAVE_MODEL_CURVES", models);
        // A straight with a steady course: a ride whose course turns at its
        // ends would start and end in incomplete curves, where no mark goes.
        RecordRide(1, L"", {}, {},
                   [](VRtParameter& f)
                   {
                       f.curv.value = 0;
                       f.kurs.value = 0.5f;
                   });
        std::vector<int32_t> sideway(FRAMES, 0);
        std::fill(sideway.begin() + 800, sideway.begin() + 900, 1);
        ridetest::WriteRecords<int32_t>(RideFile(0, "sideway"), sideway);
        // Odometer counts are twice the frame: a curve over frames 100 to 600.
        auto write = [](const std::string& name, const std::vector<double>& values)
        {
            std::string bytes(values.size() * 8, '\0');
            std::memcpy(bytes.data(), values.data(), bytes.size());
            testprofile::WriteFile(ridetest::RideFile(0, name), bytes);
        };
        write("zeroLinePlan", {0, 0, 200, 0, 400, 30, 1000, 30, 1200, 0, 0, 0});
        write("zeroLineLevel", {0, 0, 200, 0, 400, 40, 1000, 40, 1200, 0, 0, 0});
        ASSERT_TRUE(Convert()) << ToUtf8(message);

        auto ds = Reopen();
        const bool withModels = std::wstring(models) == L"Да";
        EXPECT_GE(ds->file.FindBlock(15, 0), 0);
        EXPECT_EQ(ds->file.FindBlock(154, 0) >= 0, withModels);
        EXPECT_GE(ds->file.FindBlock(131, 0), 0);
        ASSERT_TRUE(ds->Load(22)) << ToUtf8(ds->message);
        ASSERT_EQ(ds->curveMarks.GetCount(), 1u);
        const VCurve& curve = ds->curveMarks.GetItem(0);
        ASSERT_EQ(curve.GetPlanMarks().size(), 4u);
        EXPECT_EQ(curve.GetPlanMarks().front().index, 100u);
        EXPECT_EQ(curve.GetPlanMarks().back().index, 600u);
        if (withModels)
        {
            ASSERT_TRUE(ds->Load(23)) << ToUtf8(ds->message);
            ASSERT_EQ(ds->modelCurves.GetCount(), 1u);
            EXPECT_TRUE(ds->modelCurves.GetItem(0).IsModel());
            EXPECT_EQ(ds->modelCurves.GetItem(0).GetPlanMarks().size(), 4u);
        }
        ASSERT_TRUE(ds->Load(20));
        EXPECT_EQ(ds->sideways.GetCount(), 1u);
    }
    VSingleton<VDetectOptions>::Instance().SetDefaults();
}
