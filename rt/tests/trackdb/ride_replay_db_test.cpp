// A recorded ride of 5 km replayed through the ride controller on way 1 of
// the synthetic track database, from the frame file that python3 writes to
// the measurement file that python3 reads back, and the replay driver on
// the same inputs.
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "rt/ride/store.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sys/wait.h>
#include <filesystem>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The test profile is made before anything reads the user's folders.
const fs::path& replayDbProfile = testprofile::Profile();

// 2026-06-01 10:00:00 UTC; its base-36 text is the ride's GUID.
constexpr uint32_t REPLAY_DB_TIME = 1780308000u;
constexpr size_t REPLAY_DB_FRAMES = 20000;
// km 2 metre 950 of the measuring computer's plain kms: the ride crosses
// kms 3 to 7 of way 1 (km 5 of 1250 m) and ends in km 7.
constexpr double REPLAY_DB_START = 2950;
// The km post of km 3, the track label, the minute change.
constexpr long REPLAY_DB_KM_POST = 200;
constexpr long REPLAY_DB_RFID = 1000;
constexpr long REPLAY_DB_MINUTE = 12000;

std::string ReplayDbQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The command's standard output; its exit status in status.
std::string ReplayDbRun(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int rc = pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The lines of the independent reader for the measurement file.
std::vector<std::string> ReadMeasurementFile(const std::string& path)
{
    int status = 0;
    const std::string text = ReplayDbRun("python3 " TEST_DATA_DIR "/o5f_ride_reader.py " +
                                             ReplayDbQuoted(path) + " 2>&1",
                                         status);
    EXPECT_EQ(status, 0) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReplayDbItem(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "(missing " + key + ")";
}

size_t ReplayDbLogCount(const rttest::LogLines& lines, const std::wstring& part)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += l.second.find(part) != std::wstring::npos ? 1 : 0;
    return n;
}
} // namespace

TEST(RideReplayDb, WayOneOfTheTrackDatabaseFromFrameFileToMeasurementFile)
{
    trackdb::TempDir dir;
    const std::string database = dir.File("track.fdb");
    fs::copy_file(trackdb::FilledTemplate(), database);
    const std::string inm = dir.File("ride.inm");
    int status = 0;
    const std::string written = ReplayDbRun(
        "python3 " TEST_DATA_DIR "/write_ride_inm.py " + ReplayDbQuoted(inm) + " " +
            std::to_string(REPLAY_DB_FRAMES) + " " + std::to_string(REPLAY_DB_START) + " 0.25 " +
            std::to_string(REPLAY_DB_TIME) + " " + std::to_string(REPLAY_DB_KM_POST) + " " +
            std::to_string(REPLAY_DB_RFID) + " " + std::to_string(REPLAY_DB_MINUTE) + " 2>&1",
        status);
    ASSERT_EQ(status, 0) << written;
    ASSERT_EQ(fs::file_size(inm), REPLAY_DB_FRAMES * 512);

    replaykit::UseDefaultOptions();
    for (const auto& entry : fs::directory_iterator(
             platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
        fs::remove_all(entry.path());
    std::wstring error;
    auto aprinfo = replaykit::LoadWay(database, L"12001", L"1", trackdb::Date2024, error);
    ASSERT_TRUE(aprinfo) << ToUtf8(error);
    auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, ToWide(inm), aprinfo);
    ASSERT_TRUE(data->settings.SensorCoord.Get());

    const std::string spool = dir.File("spool");
    fs::create_directories(spool);
    rttest::LogMark log;
    VRtRideControl control(ToWide(spool));
    const replaykit::ReplayRun run = replaykit::Replay(control, data, std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    // Start finds the ride waiting for its start point, or already past the
    // first point when the sensor coordinate bound it at once.
    const std::vector<int32_t> all{RIDE_WAIT_START_POINT, RIDE_DECODING, RIDE_FINISHING,
                                   RIDE_STOPPED};
    const std::vector<int32_t> fromDecoding(all.begin() + 1, all.end());
    EXPECT_TRUE(run.states == all || run.states == fromDecoding) << ::testing::PrintToString(run.states);
    EXPECT_EQ(ReplayDbLogCount(log.Since(), L"RideControl: Завершение расшифровки"), 1u);
    // The km-post button bound the correction's first marker: the km post
    // of km 3, at the computer's 3000 m.
    EXPECT_EQ(ReplayDbLogCount(log.Since(), L"Привязка: [км столб 0x3 с координатой 3000 м]"), 1u);

    // Ride folder 0, finalised: one record per frame in every per-frame
    // file, the one track label, the GUID from the first frame's time.
    const fs::path folder = platform::ToNativePath(GetRideFolderPath(0));
    EXPECT_TRUE(fs::exists(folder / "flag_finalized.tmp"));
    EXPECT_EQ(fs::file_size(folder / "absCoord.tmp"), REPLAY_DB_FRAMES * sizeof(double));
    for (const std::wstring& name : GetRideOutputNames())
    {
        if (name == L"oversteps" || name == L"rfid")
            continue;
        const uintmax_t size = fs::file_size(folder / (ToUtf8(name) + ".tmp"));
        EXPECT_TRUE(size > 0 && size % REPLAY_DB_FRAMES == 0) << ToUtf8(name) << " " << size;
    }
    EXPECT_EQ(fs::file_size(folder / "rfid.tmp"), 8u);
    std::ifstream idsFile(folder / "ids.tmp", std::ios::binary);
    const std::string ids((std::istreambuf_iterator<char>(idsFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(ids.find("tfy6g0"), std::string::npos) << ids;

    // The messages: the folder, the date at the minute change (the ride
    // starts dated by its first frame, so that minute gives none), a km
    // record for each km passed.
    const std::deque<VRtMessageData> messages = control.TakeMessages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, MESSAGE_FOLDER);
    std::vector<int64_t> dates;
    std::vector<int32_t> kms;
    for (const VRtMessageData& m : messages)
    {
        if (m.kind == MESSAGE_DATE)
            dates.push_back(m.time.GetTime());
        if (m.kind == MESSAGE_KM && m.km)
            kms.push_back(m.km->km.km);
    }
    EXPECT_EQ(dates, (std::vector<int64_t>{REPLAY_DB_TIME + 60}));
    EXPECT_EQ(kms, (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));

    // Every metre passed has its position.
    std::ifstream coords(folder / "absCoord.tmp", std::ios::binary);
    std::vector<double> abs(REPLAY_DB_FRAMES);
    coords.read(reinterpret_cast<char*>(abs.data()), REPLAY_DB_FRAMES * sizeof(double));
    ASSERT_TRUE(coords);
    EXPECT_EQ(abs.back() - abs.front(), (REPLAY_DB_FRAMES - 1) * 0.25);
    size_t missing = 0;
    for (double m = std::ceil(abs.front()); m <= abs.back(); m += 1)
        missing += control.GetGpsPoint(m).hasLatitude ? 0 : 1;
    EXPECT_EQ(missing, 0u);

    // The conversion, read back by python3 on its own.
    const std::string target = dir.File("target");
    fs::create_directories(target);
    std::wstring o5f, message;
    ASSERT_TRUE(replaykit::ConvertRide(0, ToWide(target), o5f, message)) << ToUtf8(message);
    const std::vector<std::string> ours = ReadMeasurementFile(ToUtf8(o5f));
    EXPECT_EQ(ReplayDbItem(ours, "frames"), "20000");
    EXPECT_EQ(ReplayDbItem(ours, "range"), "2 950 7 699.75");
    EXPECT_EQ(ReplayDbItem(ours, "direction_code"), "12001");
    EXPECT_EQ(ReplayDbItem(ours, "move_direction"), "1");
    char absLine[96];
    std::snprintf(absLine, sizeof absLine, "20000 1 %.3f %.3f 0", abs.front(), abs.back());
    EXPECT_EQ(ReplayDbItem(ours, "abs"), absLine);
    EXPECT_NE(ReplayDbItem(ours, "packed"), "0");

    // The replay driver on the same inputs gives the same arrays.
    const std::string driverTarget = dir.File("driver");
    const std::string printed = ReplayDbRun(
        std::string(LAVESTA_REPLAY) + " --trackdb " + ReplayDbQuoted(database) +
            " --direction 12001 --way 1 --date 2024-03-05 --inm " + ReplayDbQuoted(inm) +
            " --target " + ReplayDbQuoted(driverTarget),
        status);
    ASSERT_EQ(status, 0) << printed;
    const std::string driverFile = printed.substr(0, printed.find('\n'));
    ASSERT_TRUE(fs::exists(driverFile)) << printed;
    const std::vector<std::string> theirs = ReadMeasurementFile(driverFile);
    // The local time too: a replayed frame keeps the time it was recorded
    // at.
    auto arrays = [](const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("array ", 0) == 0)
                out.push_back(line);
        return out;
    };
    EXPECT_GE(arrays(ours).size(), 10u);
    EXPECT_EQ(arrays(theirs), arrays(ours));
    for (const char* key : {"frames", "range", "direction_code", "move_direction", "abs", "packed"})
        EXPECT_EQ(ReplayDbItem(theirs, key), ReplayDbItem(ours, key)) << key;
}

TEST(RideReplayDb, DriverAnswersBadInputWithItsStatusAndReason)
{
    trackdb::TempDir dir;
    const std::string inm = dir.File("ride.inm");
    std::ofstream(inm, std::ios::binary) << std::string(512, '\0');
    const std::string common = " --direction 12001 --way 1 --target " + ReplayDbQuoted(dir.File("out"));
    struct Case
    {
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"", 2, "usage: lavesta-replay"},
        {"--trackdb x.fdb" + common + " --date 2024-13-05 --inm " + ReplayDbQuoted(inm), 2,
         "--date takes YYYY-MM-DD"},
        {"--trackdb x.fdb" + common + " --date 2024-03-05 --inm " + ReplayDbQuoted(dir.File("none")),
         1, "no INM file"},
        {"--trackdb " + ReplayDbQuoted(dir.File("none.fdb")) + common +
             " --date 2024-03-05 --inm " + ReplayDbQuoted(inm),
         1, "lavesta-replay: "},
    };
    for (const Case& c : cases)
    {
        int status = 0;
        const std::string said =
            ReplayDbRun(std::string(LAVESTA_REPLAY) + " " + c.arguments + " 2>&1", status);
        EXPECT_EQ(status, c.status) << c.arguments << "\n" << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.arguments << "\n" << said;
    }
    EXPECT_FALSE(fs::exists(dir.File("out")) && !fs::is_empty(dir.File("out")));
}
