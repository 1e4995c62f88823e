// The ride pages of a recorded ride replayed on way 1 of the synthetic
// track database, with a restart of registration in the middle: each
// section's folder holds its event, mark and km-rating pages, each closed
// once.
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path& ridePagesDbProfile = testprofile::Profile();

std::string RidePagesDbRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t RidePagesDbCount(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(RidePagesDb, SectionsOfARestartedRideKeepTheirPagesClosed)
{
    trackdb::TempDir dir;
    const std::string database = dir.File("track.fdb");
    fs::copy_file(trackdb::FilledTemplate(), database);
    const std::string inm = dir.File("ride.inm");
    // 20000 frames from km 2 metre 950 every 0.25 m: kms 3 to 7 of way 1; the
    // km post at frame 200, the track label at frame 1000.
    const std::string command = "python3 " TEST_DATA_DIR "/write_ride_inm.py '" + inm +
                                "' 20000 2950 0.25 1780308000 200 1000 -1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    replaykit::UseDefaultOptions();
    std::wstring error;
    auto aprinfo = replaykit::LoadWay(database, L"12001", L"1", trackdb::Date2024, error);
    ASSERT_TRUE(aprinfo) << ToUtf8(error);
    auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, ToWide(inm), aprinfo);

    const fs::path spool = dir.File("spool");
    fs::create_directories(spool);
    VRtRideControl control(ToWide(spool.string()));
    // The restart is asked for once the ride has passed 2 km.
    std::atomic<bool> done{false};
    std::thread restarter(
        [&]
        {
            while (!done && control.Distance.Get() < 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!done)
                control.RestartRegistration.set();
        });
    const replaykit::ReplayRun run = replaykit::Replay(control, data, std::chrono::seconds(240));
    done = true;
    restarter.join();
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);

    // The pages by prefix (the section's measurement file name).
    std::map<std::string, std::map<std::string, fs::path>> sections;
    const std::regex page("(.*)(_aprinfo_log|_marks|_kmresult|_ovr_[a-z]+)\\.html");
    for (const auto& entry : fs::recursive_directory_iterator(spool))
    {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, page))
            sections[m[1]][m[2]] = entry.path();
    }
    ASSERT_EQ(sections.size(), 2u);
    for (const auto& [prefix, pages] : sections)
    {
        SCOPED_TRACE(prefix);
        ASSERT_TRUE(pages.count("_kmresult")) << prefix;
        for (const auto& [suffix, path] : pages)
        {
            const std::string text = RidePagesDbRead(path);
            EXPECT_EQ(RidePagesDbCount(text, "<!DOCTYPE html>"), 1u) << suffix;
            EXPECT_EQ(RidePagesDbCount(text, "</tbody></table>\r\n</body>\r\n</html>\r\n\r\n"), 1u)
                << suffix;
            EXPECT_EQ(text.size() - text.rfind("</html>"), 11u) << suffix;
        }
    }

    // The first section: the events open with the direction, the marks hold
    // the km post and the label, the ratings a row per km finished there.
    const auto& first = sections.begin()->second;
    ASSERT_TRUE(first.count("_aprinfo_log"));
    ASSERT_TRUE(first.count("_marks"));
    const std::string events = RidePagesDbRead(first.at("_aprinfo_log"));
    const size_t body = events.find("<tbody>\r\n<tr><td>");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(events.find("<td class=left>", body),
              events.find("<td class=left>Направление: ", body));
    const std::string marks = RidePagesDbRead(first.at("_marks"));
    EXPECT_EQ(RidePagesDbCount(marks, "<td class=left>Км. столб</td>"), 1u);
    EXPECT_EQ(RidePagesDbCount(marks, "<td class=left>RFID 0x0000ABCD</td>"), 1u);
    size_t kmRows = 0;
    for (const auto& [prefix, pages] : sections)
        kmRows += RidePagesDbCount(RidePagesDbRead(pages.at("_kmresult")), "<tr><th>") +
                  RidePagesDbCount(RidePagesDbRead(pages.at("_kmresult")), "<tr class=bad><th>");
    size_t kmMessages = 0;
    for (const VRtMessageData& m : control.TakeMessages())
        kmMessages += m.kind == MESSAGE_KM && m.km ? 1 : 0;
    EXPECT_GE(kmMessages, 6u);
    EXPECT_EQ(kmRows, kmMessages);
}
