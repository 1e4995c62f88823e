#include "rt/ride/recovery.h"

#include "rt/ride/convert.h"
#include "rt/ride/folders.h"
#include "rt/ride/id.h"
#include "rt/ride/parameter_writer.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/recovery_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/notice_interface.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using recoverykit::OpenRecoverySection;
using recoverykit::RecoveryFrame;
using recoverykit::RecoveryReport;
using ridetest::TempRoot;

size_t CountRecoveryLines(const rttest::LogLines& lines, int level, const std::wstring& text)
{
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(),
        [&](const auto& line) { return line.first == level && line.second == text; }));
}

// Each test starts on an empty temp folder, with the detection options at
// their defaults, and converts into folders of its own.
class RideRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        fs::create_directories(outputs.File("target"));
        fs::create_directories(outputs.File("fallback"));
    }
    void TearDown() override { ridetest::ClearTempRoot(); }

    std::vector<VRecoveredRide> Recover() const
    {
        return RecoverOrphanedRides(outputs.WFile("target"), outputs.WFile("fallback"));
    }

    static fs::path ChildFolder(pid_t child)
    {
        return TempRoot() / ("lavesta." + std::to_string(child) + ".0");
    }

    TempFolder outputs;
};
} // namespace

// A ride killed (SIGKILL) at a frame is converted at the next start into a
// measurement file of every frame its store had written; before, the folder
// of the dead process stayed in the temp folder for ever. A child killed
// before its first flush leaves a folder without frames: kept and named.
// The other files may hold frames past "absCoord" (written last): then the
// raw folder is kept aside with them.
TEST_F(RideRecoveryTest, KilledRideBecomesAFileOfEveryWrittenFrame)
{
    // Kill points: the frame count the child has reported before the kill
    // (0: the section is open, no frame written); the child runs on past it
    // while the kill is on its way.
    for (uint32_t killAt : {0u, 1u, 99u, 100u, 250u, 777u, 1999u, 4321u})
    {
        SCOPED_TRACE(killAt);
        const recoverykit::KilledRide child =
            recoverykit::KillRideAt(killAt, killAt == 0 ? 0 : killAt + 20000);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.opened);
        ASSERT_TRUE(child.killed);
        const RecoveryReport said = child.last;

        // What the store had written: at least the flushes the child saw
        // completed, at most the frames it had handed. Not always whole
        // flushes: the kernel ends a write that a SIGKILL meets at a page
        // boundary of the file, so the last flush of "absCoord" can be cut
        // short (the other files, written before it, hold every frame it
        // holds: the values of each frame are compared below).
        const fs::path folder = ChildFolder(child.pid);
        const uint64_t stored = fs::file_size(folder / "absCoord.tmp") / sizeof(double);
        EXPECT_GE(stored, said.written);
        EXPECT_LE(stored, said.handed + 1u);
        EXPECT_FALSE(fs::exists(folder / "flag_finalized.tmp"));
        const std::wstring folderText = platform::FromNativePath(folder);
        bool allEqual = true;
        for (const auto& [name, width] : GetRideFrameOutputs())
            allEqual = allEqual &&
                       fs::file_size(folder / (ToUtf8(name) + ".tmp")) / width == stored;

        rttest::LogMark log;
        const std::vector<VRecoveredRide> rides = Recover();
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].folder, folderText);
        EXPECT_EQ(CountRecoveryLines(log.Since(), 2,
                                     L"Найдена временная папка прерванной поездки: " + folderText),
                  1u);
        if (stored == 0)
        {
            EXPECT_FALSE(rides[0].written);
            EXPECT_TRUE(fs::exists(folder / "absCoord.tmp"));
            EXPECT_EQ(CountRecoveryLines(log.Since(), 1,
                                         L"Временная папка поездки сохранена: " + folderText),
                      1u);
            EXPECT_EQ(CountRecoveryLines(log.Since(), 1,
                                         L"Сбой при записи файла: " + rides[0].file +
                                             L" (Отсутствует абсолютная координата. Файл не может "
                                             L"быть сохранён)"),
                      1u);
            // The next start tries it again and keeps it again.
            EXPECT_EQ(Recover().size(), 1u);
            EXPECT_TRUE(fs::exists(folder / "absCoord.tmp"));
            fs::remove_all(folder);
            continue;
        }
        EXPECT_EQ(rides[0].written, allEqual) << ToUtf8(rides[0].message);
        EXPECT_EQ(rides[0].partial, !allEqual);
        EXPECT_EQ(rides[0].frames, stored);
        EXPECT_EQ(CountRecoveryLines(log.Since(), allEqual ? 3 : 1,
                                     (allEqual ? L"Записан файл: " : L"Записан не полностью файл: ") +
                                         rides[0].file + L" [" + std::to_wstring(stored) +
                                         L" кадров]" +
                                         (allEqual ? L"" : L" (" + rides[0].message + L")")),
                  1u);
        EXPECT_FALSE(fs::exists(folder));
        if (!allEqual)
        {
            EXPECT_EQ(rides[0].kept, folderText + L".kept");
            EXPECT_TRUE(fs::exists(folder.string() + ".kept"));
            EXPECT_NE(ToUtf8(rides[0].message).find(" absCoord "), std::string::npos);
            // Never converted again.
            EXPECT_TRUE(Recover().empty());
            fs::remove_all(folder.string() + ".kept");
        }
        EXPECT_TRUE(ToUtf8(rides[0].file).starts_with(outputs.File("target/11001_1_")))
            << ToUtf8(rides[0].file);

        // The file holds each written frame's own values.
        auto ds = std::make_shared<VDataSet>();
        ASSERT_TRUE(ds->OpenFile(VFileName(rides[0].file), 1));
        EXPECT_EQ(ds->GetFrameCount(), stored);
        ASSERT_TRUE(ds->Load(4));
        ASSERT_TRUE(ds->Load(29));
        ASSERT_TRUE(ds->Load(7));
        ASSERT_TRUE(ds->Load(10));
        const auto& abs = ds->absCoord.GetValues();
        const auto& level = ds->GetParameter(29).GetValues();
        const auto& speed = ds->GetParameter(7).GetValues();
        const auto& dpp = ds->dpp.GetValues();
        ASSERT_EQ(abs.size(), stored);
        ASSERT_EQ(level.size(), stored);
        ASSERT_EQ(speed.size(), stored);
        ASSERT_EQ(dpp.size(), stored);
        uint64_t firstWrong = stored;
        for (uint32_t i = 0; i < stored && firstWrong == stored; ++i)
        {
            const VRtParameter f = RecoveryFrame(i);
            if (abs[i] != f.absCoord || level[i] != f.level.value || speed[i] != f.speed ||
                dpp[i] != static_cast<uint32_t>(f.dpp))
                firstWrong = i;
        }
        EXPECT_EQ(firstWrong, stored) << "the first frame that differs";
    }
}

// A folder has no owner when the process of its name is gone, a zombie or
// runs another program (its id given again), and when it is this process's
// own (nothing of this process exists at start); a running instance of this
// program keeps its folders, and names the store never writes are left.
TEST_F(RideRecoveryTest, FoldersWithoutARunningOwnerAreFoundByName)
{
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t live = fork();
    ASSERT_GE(live, 0);
    if (live == 0)
    {
        close(hold[1]);
        char byte = 0;
        while (read(hold[0], &byte, 1) > 0)
        {
        }
        _exit(0);
    }
    close(hold[0]);

    // "cat" on a pipe of ours; the pipe closed on exec tells it runs.
    int input[2], exec[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe2(exec, O_CLOEXEC), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
    {
        dup2(input[0], 0);
        close(input[0]);
        close(input[1]);
        close(exec[0]);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(exec[1]);
    char byte = 0;
    ASSERT_EQ(read(exec[0], &byte, 1), 0);
    close(exec[0]);

    const pid_t zombie = fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        _exit(0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);

    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

    struct Case
    {
        std::string name;
        bool found;
        uint64_t index, aside;
    };
    const std::string g = std::to_string(gone);
    const std::vector<Case> cases = {
        {"lavesta." + std::to_string(live) + ".0", false, 0, 0},
        {"lavesta." + std::to_string(live) + ".1.2", false, 1, 2},
        {"lavesta." + std::to_string(other) + ".0", true, 0, 0},
        {"lavesta." + std::to_string(zombie) + ".4", true, 4, 0},
        {"lavesta." + std::to_string(getpid()) + ".0", true, 0, 0},
        {"lavesta." + g + ".0", true, 0, 0},
        {"lavesta." + g + ".2.3", true, 2, 3},
        {"lavesta." + g + ".01", false, 0, 0},
        {"lavesta." + g + ".1.0", false, 0, 0},
        {"lavesta." + g + ".1.x", false, 0, 0},
        {"lavesta." + g + ".1.1.1", false, 0, 0},
        {"lavesta." + g, false, 0, 0},
        {"lavesta.x.1", false, 0, 0},
        {"other." + g + ".1", false, 0, 0},
    };
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t, std::wstring>> expected;
    for (const Case& c : cases)
    {
        fs::create_directories(TempRoot() / c.name);
        if (c.found)
            expected.emplace_back(std::stoull(c.name.substr(8)), c.index, c.aside,
                                  platform::FromNativePath(TempRoot() / c.name));
    }
    // A file of a ride folder's name is no ride folder.
    testprofile::WriteFile(TempRoot() / ("lavesta." + g + ".5"), "");
    std::sort(expected.begin(), expected.end());

    std::vector<std::tuple<uint64_t, uint64_t, uint64_t, std::wstring>> found;
    for (const VOrphanedRideFolder& f : FindOrphanedRideFolders())
        found.emplace_back(f.processId, f.index, f.aside, f.path);
    EXPECT_EQ(found, expected);

    close(hold[1]);
    close(input[1]);
    EXPECT_EQ(waitpid(live, nullptr, 0), live);
    EXPECT_EQ(waitpid(other, nullptr, 0), other);
    EXPECT_EQ(waitpid(zombie, nullptr, 0), zombie);
}

namespace
{
// The rows compared frame by frame, and the ride file each comes from.
struct ComparedRow
{
    int32_t type;
    const char* file;
};
const ComparedRow COMPARED_ROWS[] = {
    {4, "absCoord"}, {7, "speed"},   {29, "level"},  {31, "width"},
    {34, "pitLeft"}, {10, "dpp"},    {58, "gpsLat"}, {155, "corrupt"},
};

// The values of the row as doubles, empty when it does not load.
std::vector<double> RowValues(VDataSet& ds, int32_t type)
{
    std::vector<double> out;
    if (!ds.Load(type))
        return out;
    auto take = [&](const auto& values) { out.assign(values.begin(), values.end()); };
    switch (type)
    {
    case 4:
        take(ds.absCoord.GetValues());
        break;
    case 10:
        take(ds.dpp.GetValues());
        break;
    case 58:
        take(ds.GetDoubleParameter(58).GetValues());
        break;
    case 155:
        take(ds.corruptBlock.GetValues());
        break;
    default:
        take(ds.GetParameter(type).GetValues());
    }
    return out;
}
} // namespace

// A power cut leaves the files of a ride folder at different lengths, cut
// anywhere (mid-record too). Before, a file shorter than "absCoord" lost its
// whole channel, the conversion still answered true and the raw folder, the
// only copy of the rest, was deleted. Now the file holds every frame that
// all files hold, equal to the uncut ride's; a folder with a file ending
// early is kept aside under a name no ride takes, and the answer names the
// files that end early.
TEST_F(RideRecoveryTest, FilesCutAtAnyLengthKeepTheRawRideAndEveryCommonFrame)
{
    constexpr uint32_t FRAMES = 1000;
    {
        VRtRideStore store;
        OpenRecoverySection(store, VRtRideId(L"m", L"g", L"f"));
        for (uint32_t i = 0; i < FRAMES; ++i)
            store.WriteFrame(RecoveryFrame(i));
        store.FinalizeAll();
    }
    const fs::path folder = platform::ToNativePath(GetRideFolderPath(0));
    const fs::path kept = folder.string() + ".kept";
    const fs::path uncut = outputs.File("uncut");
    fs::copy(folder, uncut, fs::copy_options::recursive);

    // The uncut ride: converted whole, its folder removed.
    std::vector<VRecoveredRide> rides = Recover();
    ASSERT_EQ(rides.size(), 1u);
    ASSERT_TRUE(rides[0].written) << ToUtf8(rides[0].message);
    EXPECT_EQ(rides[0].frames, FRAMES);
    EXPECT_FALSE(fs::exists(folder));
    const fs::path reference = outputs.File("reference.o5f");
    fs::rename(platform::ToNativePath(rides[0].file), reference);
    auto whole = std::make_shared<VDataSet>();
    ASSERT_TRUE(whole->OpenFile(VFileName(platform::FromNativePath(reference)), 1));
    std::map<int32_t, std::vector<double>> uncutRows;
    for (const ComparedRow& row : COMPARED_ROWS)
    {
        uncutRows[row.type] = RowValues(*whole, row.type);
        ASSERT_EQ(uncutRows[row.type].size(), FRAMES) << row.file;
    }

    std::map<std::string, size_t> widths;
    for (const auto& [name, width] : GetRideFrameOutputs())
        widths[ToUtf8(name)] = width;
    // The files a case may cut: the compared ones and a few more.
    std::vector<std::string> cuttable;
    for (const ComparedRow& row : COMPARED_ROWS)
        cuttable.push_back(row.file);
    for (const char* name : {"wayPassed", "buttons", "gpsStatus", "rideTime", "handCorrupt", "bkRight"})
        cuttable.push_back(name);

    std::mt19937 random(20261215);
    for (int c = 0; c < 60; ++c)
    {
        SCOPED_TRACE(c);
        ridetest::ClearTempRoot();
        fs::copy(uncut, folder, fs::copy_options::recursive);
        // Cut 1 to 5 files (case 0: none; every tenth case: all cut files
        // to one whole count, which loses no frame of any file).
        std::map<std::string, uint64_t> bytes;
        const size_t cuts = c == 0 ? 0 : 1 + random() % 5;
        const uint64_t same = 1 + random() % FRAMES;
        for (size_t k = 0; k < cuts; ++k)
        {
            const std::string name = cuttable[random() % cuttable.size()];
            const uint64_t full = FRAMES * widths[name];
            uint64_t length = random() % (full + 1);
            if (c % 10 == 5)
                length = same * widths[name];
            bytes[name] = bytes.contains(name) ? std::min(bytes[name], length) : length;
        }
        if (c % 10 == 5) // the same whole count in every file
            for (const auto& [name, width] : widths)
                bytes[name] = same * width;
        for (const auto& [name, length] : bytes)
            fs::resize_file(folder / (name + ".tmp"), length);

        // What the folder holds: the frames of the shortest file that holds
        // any ("absCoord" always counts), and the files that end early.
        uint64_t longest = 0;
        uint64_t common = bytes.contains("absCoord") ? bytes["absCoord"] / 8 : FRAMES;
        for (const auto& [name, width] : widths)
        {
            const uint64_t records = bytes.contains(name) ? bytes[name] / width : FRAMES;
            longest = std::max(longest, records);
            if (records != 0)
                common = std::min(common, records);
        }
        std::vector<std::string> shorter;
        for (const auto& [name, width] : widths)
            if ((bytes.contains(name) ? bytes[name] / width : FRAMES) < longest)
                shorter.push_back(name);

        rides = Recover();
        ASSERT_EQ(rides.size(), 1u);
        const VRecoveredRide& ride = rides[0];
        if (common == 0)
        {
            // No coordinate: nothing converted, the folder stays for the
            // next start under a name the rides of this process never take.
            EXPECT_FALSE(ride.written);
            EXPECT_FALSE(ride.partial);
            EXPECT_EQ(ride.kept, platform::FromNativePath(folder.string() + ".1"));
            EXPECT_TRUE(fs::exists(folder.string() + ".1"));
            continue;
        }
        EXPECT_EQ(ride.frames, common);
        if (shorter.empty())
        {
            EXPECT_TRUE(ride.written) << ToUtf8(ride.message);
            EXPECT_TRUE(ride.kept.empty());
            EXPECT_FALSE(fs::exists(folder));
        }
        else
        {
            EXPECT_FALSE(ride.written);
            EXPECT_TRUE(ride.partial);
            EXPECT_EQ(ride.kept, platform::FromNativePath(kept));
            EXPECT_FALSE(fs::exists(folder));
            // The raw files stay as the cut left them.
            for (const auto& [name, length] : bytes)
                EXPECT_EQ(fs::file_size(kept / (name + ".tmp")), length) << name;
            const std::string text = ToUtf8(ride.message);
            EXPECT_TRUE(text.starts_with("Не все данные поездки перенесены в файл " +
                                         ToUtf8(ride.file) + ": "))
                << text;
            for (const auto& [name, width] : widths)
            {
                const bool named = text.find(" " + name + " ") != std::string::npos;
                EXPECT_EQ(named, std::find(shorter.begin(), shorter.end(), name) != shorter.end())
                    << name << ": " << text;
            }
        }

        // Frame by frame, the file holds the uncut ride's first frames; a
        // channel whose file was cut to nothing is missing.
        auto ds = std::make_shared<VDataSet>();
        ASSERT_TRUE(ds->OpenFile(VFileName(ride.file), 1));
        EXPECT_EQ(ds->GetFrameCount(), common);
        for (const ComparedRow& row : COMPARED_ROWS)
        {
            const std::vector<double> values = RowValues(*ds, row.type);
            if (bytes.contains(row.file) && bytes[row.file] / widths[row.file] == 0)
            {
                EXPECT_TRUE(values.empty()) << row.file;
                continue;
            }
            ASSERT_EQ(values.size(), common) << row.file;
            const std::vector<double>& expected = uncutRows[row.type];
            uint64_t firstWrong = common;
            for (uint64_t i = 0; i < common && firstWrong == common; ++i)
                if (!(values[i] == expected[i]))
                    firstWrong = i;
            EXPECT_EQ(firstWrong, common) << row.file << ": the first frame that differs";
        }
        ds.reset();
        fs::remove(platform::ToNativePath(ride.file));
    }
}

namespace
{
// Records a ride of `sections` sections of `frames` frames each through the
// store of this process: folders "lavesta.<this pid>.<i>".
void RecordOwnRide(uint32_t sections, uint32_t frames, uint32_t first = 0)
{
    VRtRideStore store;
    uint32_t i = first;
    for (uint32_t s = 0; s < sections; ++s)
    {
        OpenRecoverySection(store, VRtRideId(L"m", L"g", L"f"));
        for (uint32_t k = 0; k < frames; ++k)
            store.WriteFrame(RecoveryFrame(i++));
    }
    store.FinalizeAll();
}

// The id of a process that has ended.
pid_t GonePid()
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    return gone;
}
} // namespace

// A program started at boot gets the same process id again and again: the
// folders an earlier run left under this process's id were, when their
// conversion failed, kept under that name, and the current ride's end then
// converted them with its own route and deleted them after "Нет". Now the
// start converts them or renames them before anything is recorded, and the
// ride's end finds its own folders only.
TEST_F(RideRecoveryTest, FoldersOfThisProcessIdLeftByAnEarlierRunAreNeverTheCurrentRide)
{
    // An earlier run of this id: section 0 whole, section 1 without a
    // coordinate (its conversion fails), section 2 with a file cut short.
    RecordOwnRide(3, 300);
    fs::resize_file(ridetest::RideFile(1, "absCoord"), 0);
    fs::resize_file(ridetest::RideFile(2, "level"), 100 * sizeof(float) + 2);
    const std::wstring left1 = GetRideFolderPath(1);
    const std::wstring left2 = GetRideFolderPath(2);

    const std::vector<VRecoveredRide> rides = Recover();
    ASSERT_EQ(rides.size(), 3u);
    EXPECT_TRUE(rides[0].written);
    EXPECT_FALSE(rides[1].written);
    EXPECT_EQ(rides[1].kept, left1 + L".1");
    EXPECT_TRUE(rides[2].partial);
    EXPECT_EQ(rides[2].frames, 100u);
    EXPECT_EQ(rides[2].kept, left2 + L".kept");
    // Nothing of the earlier run is taken for a ride of this process.
    EXPECT_TRUE(FindRideFolders(false).empty());

    // This run rides two sections and ends: its folders are its own, with
    // its own frames.
    RecordOwnRide(2, 200, 5000);
    EXPECT_EQ(FindRideFolders(true), (std::vector<uint64_t>{0, 1}));
    for (uint64_t index : FindRideFolders(true))
    {
        VFileName file;
        uint32_t frames = 0;
        std::wstring text;
        EXPECT_TRUE(WriteFile(index, file, outputs.WFile("target"), outputs.WFile("fallback"),
                              frames, text, nullptr))
            << ToUtf8(text);
        EXPECT_EQ(frames, index == 0 ? 201u : 200u);
        auto ds = std::make_shared<VDataSet>();
        ASSERT_TRUE(ds->OpenFile(file, 1));
        ASSERT_TRUE(ds->Load(4));
        EXPECT_EQ(ds->absCoord.GetValues().front(),
                  RecoveryFrame(static_cast<uint32_t>(5000 + 200 * index)).absCoord);
        RemoveRideFolder(index);
    }
    // What the earlier run left is still there for the operator and the
    // next start.
    EXPECT_TRUE(fs::exists(platform::ToNativePath(left1 + L".1")));
    EXPECT_TRUE(fs::exists(platform::ToNativePath(left2 + L".kept")));
}

// Recovered rides all went to the rides folder of the database current at
// the next start, whichever database they were recorded on. Now each goes
// where its database keeps rides; a folder that is gone or was never noted
// gives the current one, with a line in the journal.
TEST_F(RideRecoveryTest, EachRideGoesToTheRidesFolderOfItsOwnDatabase)
{
    RecordOwnRide(3, 300);
    fs::create_directories(outputs.File("recorded-on"));
    ASSERT_TRUE(SaveRideTargetFolder(GetRideFolderPath(0), outputs.WFile("recorded-on")));
    ASSERT_TRUE(SaveRideTargetFolder(GetRideFolderPath(1), outputs.WFile("gone")));
    fs::remove(ridetest::RideFile(2, "ridesFolder"));

    rttest::LogMark log;
    const std::vector<VRecoveredRide> rides = Recover();
    ASSERT_EQ(rides.size(), 3u);
    const std::string expected[] = {outputs.File("recorded-on/"), outputs.File("target/"),
                                    outputs.File("target/")};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(rides[i].written) << i << ": " << ToUtf8(rides[i].message);
        EXPECT_TRUE(ToUtf8(rides[i].file).starts_with(expected[i])) << ToUtf8(rides[i].file);
        EXPECT_TRUE(fs::exists(platform::ToNativePath(rides[i].file))) << i;
    }
    EXPECT_EQ(CountRecoveryLines(log.Since(), 2,
                                 L"Папка поездок базы данных, на которой записана поездка " +
                                     rides[1].folder + L", недоступна (" + outputs.WFile("gone") +
                                     L"); файл записывается в " + outputs.WFile("target")),
              1u);
    EXPECT_EQ(CountRecoveryLines(log.Since(), 2,
                                 L"Папка поездок базы данных, на которой записана поездка " +
                                     rides[2].folder + L", не указана; файл записывается в " +
                                     outputs.WFile("target")),
              1u);
    EXPECT_FALSE(fs::exists(outputs.File("gone")));
}

// Two programs starting at once both converted every orphan, the second
// writing a duplicate and reading rows the first was deleting. Now the
// second waits for the first and each orphan is converted exactly once.
TEST_F(RideRecoveryTest, TwoProcessesStartingAtOnceConvertEachOrphanOnce)
{
    RecordOwnRide(3, 400);
    const std::string gone = std::to_string(GonePid());
    for (int i = 0; i < 3; ++i)
        fs::rename(ridetest::Folder(static_cast<uint64_t>(i)),
                   TempRoot() / ("lavesta." + gone + "." + std::to_string(i)));

    // Both children wait on one pipe, then recover and report the folders
    // they converted.
    int go[2], report[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t children[2];
    for (pid_t& child : children)
    {
        child = fork();
        ASSERT_GE(child, 0);
        if (child != 0)
            continue;
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1)
            _exit(3);
        std::string said;
        for (const VRecoveredRide& ride : Recover())
            if (ride.written)
                said += ToUtf8(ride.folder) + "\n";
        if (write(report[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
            _exit(3);
        _exit(0);
    }
    close(go[0]);
    close(report[1]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    for (pid_t child : children)
    {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> converted;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        converted.push_back(said.substr(at, end - at));
    std::sort(converted.begin(), converted.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back((TempRoot() / ("lavesta." + gone + "." + std::to_string(i))).string());
    EXPECT_EQ(converted, expected);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(outputs.File("target")))
    {
        EXPECT_EQ(entry.path().extension(), ".o5f") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3u);
    EXPECT_TRUE(FindOrphanedRideFolders().empty());
}

// A disk that filled during a ride: the store's writes failed, every later
// write to those files was dropped for the rest of the ride, and the
// operator was told nothing in the window. Now the frames handed over while
// there is no room are dropped from every file alike, the operator is told
// what is not recorded and where the ride is kept, and recording goes on by
// itself once there is room: the recovered file holds every frame before
// the fault and every frame after it. The disk is a file-size limit here.
TEST_F(RideRecoveryTest, RideOnAFullDiskKeepsEveryFrameBeforeAndAfterTheFault)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(report[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct PipeNotices : VNoticeInterface
        {
            int fd = -1;
            void Notify(VNoticeKind, const std::wstring&, const std::wstring& text) override
            {
                const std::string bytes = ToUtf8(text) + '\0';
                if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                    _exit(3);
            }
        } notices;
        notices.fd = report[1];
        VRideStoreFailureNotices told(&notices);
        VRtRideStore store;
        OpenRecoverySection(store, VRtRideId(L"m", L"g", L"f"));
        // Frames [from, to) with the ride's look at the store every flush,
        // until the writer has had them all.
        auto ride = [&](uint32_t from, uint32_t to)
        {
            for (uint32_t i = from; i < to; ++i)
            {
                store.WriteFrame(RecoveryFrame(i));
                if ((i + 1) % RIDE_FLUSH_FRAMES == 0)
                    told.Check(store);
            }
            while (store.GetSection(0).GetWrittenFrames() < to)
                usleep(1000);
            told.Check(store);
        };
        // Oversteps reach the store in every stretch: before the fault, while
        // there is no room for them, and after it.
        int oversteps = 0;
        auto overstep = [&](int count)
        {
            for (int k = 0; k < count; ++k, ++oversteps)
                store.WriteOverstep(std::make_shared<VBasicOverstep>(5, 110.0 + 10 * oversteps));
        };
        overstep(2);
        ride(0, 1000);
        overstep(3);
        // No room for the 8-byte files past 1050 frames.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 8 * 1050;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(4);
        ride(1000, 1500);
        limit.rlim_cur = unlimited;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(4);
        ride(1500, 2500);
        overstep(2);
        store.FinalizeAll();
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<std::string> texts;
    for (size_t at = 0, end; (end = said.find('\0', at)) != std::string::npos; at = end + 1)
        texts.push_back(said.substr(at, end - at));
    const std::string folder = ChildFolder(child).string();
    ASSERT_EQ(texts.size(), 2u) << said;
    EXPECT_EQ(texts[0], "Нет места на диске (File too large): поездка не записывается с кадра "
                        "1000.\nЗаписанные ранее данные поездки сохранены в папке " +
                            folder + ".\nЗапись возобновится сама, когда на диске появится место.");
    EXPECT_EQ(texts[1], "Запись поездки в папку " + folder +
                            " возобновлена с кадра 1500; не записано кадров: 500.");

    // The oversteps handed over while there was no room were kept and
    // written once there was: before, they went with the frames of the
    // stretch, though they were of frames recorded before it.
    EXPECT_EQ(fs::file_size(ChildFolder(child) / "oversteps.tmp"), 7 * RIDE_OVERSTEP_RECORD_SIZE);

    // Every file holds the same frames: the ride converts whole.
    const std::vector<VRecoveredRide> rides = Recover();
    ASSERT_EQ(rides.size(), 1u);
    ASSERT_TRUE(rides[0].written) << ToUtf8(rides[0].message);
    EXPECT_EQ(rides[0].frames, 2000u);
    auto ds = std::make_shared<VDataSet>();
    ASSERT_TRUE(ds->OpenFile(VFileName(rides[0].file), 1));
    ASSERT_TRUE(ds->Load(4));
    ASSERT_TRUE(ds->Load(29));
    ASSERT_TRUE(ds->Load(10));
    ASSERT_TRUE(ds->Load(13));
    EXPECT_EQ(ds->ovrs3.GetCount(), 7u);
    const auto& abs = ds->absCoord.GetValues();
    const auto& level = ds->GetParameter(29).GetValues();
    const auto& dpp = ds->dpp.GetValues();
    ASSERT_EQ(abs.size(), 2000u);
    ASSERT_EQ(level.size(), 2000u);
    ASSERT_EQ(dpp.size(), 2000u);
    uint64_t firstWrong = 2000;
    for (uint32_t i = 0; i < 2000 && firstWrong == 2000; ++i)
    {
        const VRtParameter f = RecoveryFrame(i < 1000 ? i : i + 500);
        if (abs[i] != f.absCoord || level[i] != f.level.value ||
            dpp[i] != static_cast<uint32_t>(f.dpp))
            firstWrong = i;
    }
    EXPECT_EQ(firstWrong, 2000u) << "the first frame that differs";
}
