// The dump files of a running receiver for each value of DUMP_INM. The
// value is read once per process, so each runs in a child process of its
// own with a tuning file in its profile folder.
#include "baselib/text.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/tests/test_profile.h"
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/net/receiver_test_util.h"
#include "rt/net/frame_receiver.h"
#include "rt/net/inm_dump.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

using namespace rttest;

namespace
{
// The lines of "inm.csv" after its byte-order mark, each with its CR LF.
std::vector<std::wstring> CsvLines(const std::filesystem::path& path)
{
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::wstring text = Utf8ToWide(bytes.substr(3));
    std::vector<std::wstring> lines;
    for (size_t at = 0; at < text.size();)
    {
        // Each piece keeps its CR LF, because Items checks for it and whole lines are compared
        // with the header and row functions. The break matters: npos + 2 wraps to 1, so the loop
        // would start over near the beginning.
        size_t end = text.find(L"\r\n", at);
        EXPECT_NE(end, std::wstring::npos) << "line without CR LF";
        if (end == std::wstring::npos)
            break;
        lines.push_back(text.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

std::vector<size_t> ItemCounts(const std::vector<std::wstring>& lines)
{
    std::vector<size_t> counts;
    for (const auto& l : lines)
        counts.push_back(Items(l).size());
    return counts;
}
} // namespace

// Googletest skips a DISABLED_ test in a normal run; FilesByDumpLevel starts it by name. Level 0
// must leave no files, level 1 only the text dump, level 2 the raw dump as well.
TEST(FrameDumpChild, DISABLED_Run)
{
    const int level = DUMP_INM::Instance().value;
    TempDir dir;
    FramePeer peer;
    // Taken before the receiver is built, so that the option's line is the first one of kind 4
    // after the mark.
    LogMark mark;
    {
        VRtReceiverASIO receiver(peer.Port());
        EXPECT_EQ(mark.At(4).at(0), L"Отладочная опция DUMP_INM = " + std::to_wstring(level));
        VRtStartRideData data;
        data.dataSource = SOURCE_NETWORK;
        ASSERT_TRUE(receiver.Start(data, L"127.0.0.1"));
        ASSERT_TRUE(peer.Accept());
        // Two frames before the ride's folder is known, two after.
        peer.Send(Bytes(LoadFrame(9)) + Bytes(LoadFrame(9)));
        // Without this wait the folder could be empty merely because the frames had not come in
        // yet.
        ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 2; }));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
        receiver.SetDumpFolder(dir.Wide());
        peer.Send(Bytes(LoadFrame(5)) + Bytes(LoadFrame(9)));
        ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 4; }));
        receiver.Stop();
    }
    const auto csv = dir.path / "inm.csv";
    const auto raw = dir.path / "inmdump.inm";
    if (level == 0)
    {
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
    else
    {
        const auto lines = CsvLines(csv);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], GetRawFrameCsvHeader(5));
        // Header, the two early version-9 frames, then versions 5 and 9: frames from before
        // SetDumpFolder still reach the text dump, with 107 items for version 9 and 74 for version
        // 5.
        EXPECT_EQ(ItemCounts(lines), (std::vector<size_t>{74, 107, 107, 74, 107}));
        EXPECT_EQ(lines[3], GetRawFrameCsvRow(LoadFrame(5), 0));
        EXPECT_EQ(std::filesystem::exists(raw), level >= 2);
    }
    if (level >= 2)
    {
        // Unlike the text dump, the raw one starts with the first frame sent after the folder was
        // set.
        EXPECT_EQ(ReadFile(raw), Bytes(LoadFrame(5)) + Bytes(LoadFrame(9)));
        // The raw dump is itself a frame file; its replay dumps text only.
        TempDir replayDir;
        VRtReceiverASIO replay;
        replay.SetDumpFolder(replayDir.Wide());
        ASSERT_TRUE(replay.Start(ReplayData(raw, SOURCE_INM_FAST), L""));
        ASSERT_TRUE(WaitFor([&] { return replay.endOfFile.is_set(); }));
        replay.Stop();
        ASSERT_EQ(replay.queue.size(), 2u);
        EXPECT_EQ(replay.queue[0].version, 5u);
        EXPECT_EQ(replay.queue[1].version, 9u);
        EXPECT_EQ(ItemCounts(CsvLines(replayDir.path / "inm.csv")),
                  (std::vector<size_t>{74, 74, 107}));
        EXPECT_FALSE(std::filesystem::exists(replayDir.path / "inmdump.inm"));
    }
    // A failed ASSERT returns from the test before this point, so the mark means that the body ran
    // to its end.
    testprofile::MarkChildRan();
}

TEST(FrameDump, FilesByDumpLevel)
{
    for (int level : {0, 1, 2})
    {
        SCOPED_TRACE(level);
        const auto profile = testprofile::MakeTempFolder("dump_profile");
        // Must be in place before the child starts, as the child reads the value only once.
        testprofile::WriteFile(profile / "Kolvet3" / "config" / ".rtdebug",
                               "DUMP_INM = " + std::to_string(level) + "\n");
        EXPECT_EQ(testprofile::RunChildTest("FrameDumpChild.DISABLED_Run", profile), 0);
        std::filesystem::remove_all(profile);
    }
}
