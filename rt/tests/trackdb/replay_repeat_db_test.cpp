// The demo ride replayed twice by the replay driver gives the same
// measurement file, block by block: a recorded ride keeps the times it was
// recorded with, so nothing of the file depends on when it was replayed but
// the stamps that tell when the file, its blocks and its track data were
// made and the fragment's identifier.
#include "rt/demo_home.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"

#include "calclib/dataset/history.h"
#include "calclib/options/multi_data.h"
#include "o5flib/base_data_file.h"
#include "o5flib/header_addon.h"
#include "rt/ride/inm_writer.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path& replayRepeatProfile = testprofile::Profile();

// The file header's creation time and time of the last save (file offsets
// 897 and 913, 16 bytes each): when the file was made, not what it holds.
constexpr size_t FILE_MADE_FROM = 897;
constexpr size_t FILE_MADE_TO = 929;

// The measurement file that the driver printed; empty when it failed (the
// reason in failure).
std::string ReplayRepeatRun(const std::string& database, const std::string& inm,
                            const std::string& target, std::string& failure)
{
    const std::string command = std::string(LAVESTA_REPLAY) + " --trackdb '" + database +
                                "' --direction 12001 --way 1 --date 2026-06-01 --inm '" + inm +
                                "' --target '" + target + "' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        failure = "popen failed";
        return {};
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int rc = pclose(pipe);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0)
    {
        failure = out;
        return {};
    }
    return out.substr(0, out.find('\n'));
}

std::vector<uint8_t> ReplayRepeatHead(const std::string& path)
{
    std::vector<uint8_t> head(O5F_FILE_HEADER_SIZE);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (!in)
        head.clear();
    return head;
}

// One block: its type, its header without the two time stamps (when the
// block was written) and its stored bytes.
struct ReplayRepeatBlock
{
    uint32_t type = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> data;
};

std::vector<ReplayRepeatBlock> ReplayRepeatBlocks(VBaseDataFile& file)
{
    std::vector<ReplayRepeatBlock> blocks;
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
    {
        const VBlockEntry* entry = file.LoadBlock(i);
        ReplayRepeatBlock b;
        b.type = entry->GetType();
        b.header.assign(entry->header, entry->header + BLOCK_HEADER_SIZE);
        std::fill(b.header.begin() + BH_TIME1, b.header.begin() + BH_TIME2 + 16, 0);
        b.data.assign(entry->data, entry->data + GetHeaderU32(entry->header, BH_STORED_LENGTH));
        blocks.push_back(std::move(b));
        file.UnloadBlock(i);
    }
    return blocks;
}

constexpr uint32_t APRINFO_BLOCK = 10;
constexpr uint32_t FILE_INFO_BLOCK = 239;

// The file information but the fragment's identifier (SESSION_ID): each
// opening of a ride section, a replay's too, is a fragment of its own,
// named by the clock when it opens. The ride's identifier (RIDE_ID) is its
// first frame's time and stays.
VHeaderAddon::Values ReplayRepeatFileInfo(VBaseDataFile& file)
{
    VHeaderAddon info;
    if (!info.Load(file, static_cast<int32_t>(FILE_INFO_BLOCK)))
        return {};
    VHeaderAddon::Values values = info.GetValues();
    values.erase(VHeaderAddon::KEY_SESSION_ID);
    return values;
}

// The a-priori information's entries but the times of its passport markers,
// which stamp when the track data was read from the database for the ride.
VMultiData::Map ReplayRepeatAprinfo(VBaseDataFile& file)
{
    VMultiData tree;
    if (!tree.LoadFromFile(file, APRINFO_BLOCK))
        return {};
    VMultiData::Map entries = tree.GetEntries();
    std::erase_if(entries,
                  [](const auto& entry)
                  {
                      const std::wstring& key = entry.first;
                      const std::wstring stamp = L".timestamp";
                      return key.rfind(L"markers_passport.", 0) == 0 && key.size() > stamp.size() &&
                             key.compare(key.size() - stamp.size(), stamp.size(), stamp) == 0;
                  });
    return entries;
}

// The history's records without their times (each is stamped when the
// operation ran), and the date in "Файл создан ..." masked: it tells when
// the file was made.
std::vector<std::string> ReplayRepeatHistory(VBaseDataFile& file)
{
    VHistory history;
    std::vector<std::string> records;
    if (!history.Load(file))
        return records;
    static const std::wregex made(LR"(^Файл создан \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d )");
    for (uint64_t i = 0; i < history.GetCount(); ++i)
    {
        const VOperationRecord& r = history.GetItem(i);
        records.push_back(std::to_string(r.code) + " " +
                          ToUtf8(std::regex_replace(r.text, made, L"Файл создан <дата> ")) + " " +
                          std::to_string(r.data.size()));
    }
    return records;
}
} // namespace

TEST(ReplayRepeatDb, DemoRideReplayedTwiceGivesTheSameMeasurementFile)
{
    trackdb::TempDir dir;
    const std::string database = dir.File("track.fdb");
    fs::copy_file(trackdb::FilledTemplate(), database);
    const std::string inm = dir.File("demo.INM");
    WriteRideInm(inm, DemoRideSpec());

    std::string files[2];
    for (int run = 0; run < 2; ++run)
    {
        std::string failure;
        files[run] = ReplayRepeatRun(database, inm, dir.File("target" + std::to_string(run)), failure);
        ASSERT_FALSE(files[run].empty()) << failure;
        ASSERT_TRUE(fs::exists(files[run])) << files[run];
    }

    const std::vector<uint8_t> heads[2] = {ReplayRepeatHead(files[0]), ReplayRepeatHead(files[1])};
    ASSERT_EQ(heads[0].size(), O5F_FILE_HEADER_SIZE);
    ASSERT_EQ(heads[1].size(), O5F_FILE_HEADER_SIZE);
    for (size_t i = 0; i < O5F_FILE_HEADER_SIZE; ++i)
    {
        if (i < FILE_MADE_FROM || i >= FILE_MADE_TO)
        {
            EXPECT_EQ(heads[0][i], heads[1][i]) << "file header byte " << i;
        }
    }

    VBaseDataFile a, b;
    a.Open(ToWide(files[0]), 1);
    b.Open(ToWide(files[1]), 1);
    const std::vector<ReplayRepeatBlock> blocksA = ReplayRepeatBlocks(a);
    const std::vector<ReplayRepeatBlock> blocksB = ReplayRepeatBlocks(b);
    ASSERT_EQ(blocksA.size(), blocksB.size());
    bool localTime = false;
    for (size_t i = 0; i < blocksA.size(); ++i)
    {
        const ReplayRepeatBlock& x = blocksA[i];
        const ReplayRepeatBlock& y = blocksB[i];
        ASSERT_EQ(x.type, y.type) << "block " << i;
        localTime |= x.type == 283;
        if (x.type == static_cast<uint32_t>(BLOCK_TYPE_HISTORY) || x.type == APRINFO_BLOCK ||
            x.type == FILE_INFO_BLOCK)
            continue; // by their contents below
        EXPECT_TRUE(x.header == y.header) << "header of block " << i << ", type " << x.type;
        EXPECT_TRUE(x.data == y.data) << "block " << i << ", type " << x.type;
    }
    const VHeaderAddon::Values infoA = ReplayRepeatFileInfo(a);
    EXPECT_EQ(infoA.count(VHeaderAddon::KEY_RIDE_ID), 1u);
    EXPECT_TRUE(infoA == ReplayRepeatFileInfo(b));
    const VMultiData::Map aprinfoA = ReplayRepeatAprinfo(a);
    EXPECT_FALSE(aprinfoA.empty());
    EXPECT_TRUE(aprinfoA == ReplayRepeatAprinfo(b));
    const std::vector<std::string> historyA = ReplayRepeatHistory(a);
    EXPECT_FALSE(historyA.empty());
    EXPECT_EQ(historyA, ReplayRepeatHistory(b));
    // The frames' own times, recorded over the five minutes of the ride.
    EXPECT_TRUE(localTime);
}
