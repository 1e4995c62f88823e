// Files made from the format that claim gigabytes in a few kilobytes
// (o5flib/tests/hostile_files.h): the data set and the bare container refuse
// them, or read what they really hold, at a cost in proportion to their
// size. Each file is opened in a child process whose peak resident size is
// compared with its size at the start.
#include "baselib/log.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/multi_data.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/block_bounds.h"
#include "o5flib/data_block.h"
#include "o5flib/tests/hostile_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace dsfix;

namespace
{
// A few tens of MB over the start: what a file of tens of kilobytes may
// cost at most, whatever it claims.
constexpr long PEAK_GROWTH_LIMIT_KB = 40 * 1024;
// Only a guard against a hang: the readers take milliseconds here.
constexpr int HANG_GUARD_MS = 60000;

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

struct Cost
{
    bool finished = false;
    int code = -1;
    long growthKb = 0;
    double seconds = 0;
};

// Runs work in a child; its code, its peak resident size less its size
// before the work, and the time it took.
Cost RunMeasured(const std::function<int()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0)
    {
        close(fds[0]);
        const long before = StatusKb("VmRSS");
        long report[2] = {0, -2};
        try
        {
            report[1] = work();
        }
        catch (const std::exception&)
        {
        }
        report[0] = StatusKb("VmHWM") - before;
        const ssize_t written = write(fds[1], report, sizeof(report));
        _exit(written == sizeof(report) ? 0 : 1);
    }
    close(fds[1]);
    Cost cost;
    pollfd p{fds[0], POLLIN, 0};
    long report[2] = {0, -1};
    if (poll(&p, 1, HANG_GUARD_MS) == 1 && read(fds[0], report, sizeof(report)) == sizeof(report))
    {
        cost.finished = true;
        cost.growthKb = report[0];
        cost.code = static_cast<int>(report[1]);
    }
    else
        kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.finished = cost.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// The data types whose blocks the files hold, as the data set asks for them.
int32_t DataTypeOfBlock(int32_t block)
{
    switch (block)
    {
    case 10:
        return 1;
    case 229:
        return 2;
    case 237:
        return 175;
    case 239:
        return 190;
    case 133:
        return 8;
    case 228:
        return 165;
    case 210:
        return 13;
    case 266:
        return 227;
    case 19:
        return 16;
    case 221:
        return 9;
    case 103:
        return 29;
    case 147:
        return 57;
    default:
        return 4;
    }
}

// A refusal, by a false answer or the container's exception, gives 0 like
// a read.
int OpenInDataSet(const std::wstring& path)
try
{
    VDataSet dataSet;
    if (!dataSet.OpenFile(VFileName(path), 1))
        return 0;
    for (int32_t block : {10, 229, 237, 239, 133, 228, 210, 266, 19, 221, 103, 147})
        dataSet.Load(DataTypeOfBlock(block));
    return 0;
}
catch (const VException&)
{
    return 0;
}

int OpenInContainer(const std::wstring& path)
try
{
    VBaseDataFile file;
    file.Open(path, 1);
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
    {
        VDataBlock block;
        block.LoadNoThrow(file, static_cast<int32_t>(file.GetEntry(i).GetType()), true);
    }
    return 0;
}
catch (const VException&)
{
    return 0;
}

class HostileFiles : public ::testing::Test
{
protected:
    void SetUp() override { ProgramOptions(); }

    std::wstring Write(const hostile::NamedFile& f)
    {
        const std::string path = dir.File(f.name);
        std::ofstream(path, std::ios::binary) << f.bytes;
        return dir.WFile(f.name);
    }

    optest::TempDir dir;
};
} // namespace

// Before: 1.2 to 4.7 GB and up to 55 s for files of 2 to 84 KB.
TEST_F(HostileFiles, EachIsRefusedOrReadAtACostInProportionToItsSize)
{
    for (const hostile::NamedFile& f : hostile::All())
    {
        SCOPED_TRACE(f.name);
        EXPECT_LT(f.bytes.size(), 100u * 1024);
        const std::wstring path = Write(f);
        for (const auto& [where, open] :
             {std::pair<const char*, int (*)(const std::wstring&)>{"data set", OpenInDataSet},
              {"container", OpenInContainer}})
        {
            const Cost cost = RunMeasured([&, open = open] { return open(path); });
            EXPECT_TRUE(cost.finished) << where;
            EXPECT_EQ(cost.code, 0) << where;
            EXPECT_LT(cost.growthKb, PEAK_GROWTH_LIMIT_KB) << where;
            std::printf("%-28s %-9s %6ld kB %7.3f s\n", f.name.c_str(), where, cost.growthKb,
                        cost.seconds);
        }
    }
}

// The bounds refuse the claims themselves, with the reader's message, not
// a failed allocation.
TEST_F(HostileFiles, PackedClaimsBeyondTheTypesBoundAreRefusedWithTheReadersMessage)
{
    struct Case
    {
        int32_t block;
        std::string bytes;
    };
    const Case cases[] = {
        {239, hostile::RideWithBomb(239, 1u << 30)},
        {221, hostile::RideWithBomb(221, O5F_DESCRIPTIVE_BLOCK_BOUND + 1)},
        {10, hostile::RideWithBomb(10, O5F_APRINFO_BLOCK_BASE + 1)},
        {210, hostile::RideWithBomb(210, O5F_OVERSTEP_LIST_BASE + 1)},
        {103, hostile::RideWithBomb(103, O5F_BLOCK_BASE + 50 * 64 + 1)},
        {103, hostile::PlainContainerBomb()},
        {11, hostile::RaisedFrameCount()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        const std::wstring path = Write({"case.o5f", c.bytes});
        VBaseDataFile file;
        file.Open(path, 1);
        VDataBlock block;
        EXPECT_FALSE(block.LoadNoThrow(file, c.block, true));
        EXPECT_EQ(block.GetStatus(), L"Некорректный блок данных");
    }
}

// A raised header count buys nothing: the coordinates back the frames, and
// packed coordinates no more than regular series pack to.
TEST_F(HostileFiles, TheHeaderFrameCountIsBelievedAsFarAsTheCoordinatesHoldIt)
{
    const std::wstring path = Write({"raised.o5f", hostile::FileHeader(1u << 27) +
                                                      hostile::Coordinates(50)});
    VBaseDataFile file;
    file.Open(path, 1);
    EXPECT_EQ(BackedFrameCount(file), 50u);
    file.Close();

    const std::wstring packed = Write({"packed.o5f", hostile::RaisedFrameCount()});
    file.Open(packed, 1);
    const uint64_t stored = file.GetEntry(0).GetStoredLength();
    EXPECT_EQ(BackedFrameCount(file), stored * O5F_COORDINATE_PACK_RATIO / 8);
    file.Close();

    // Without a header count the coordinates alone give it; without both
    // there is none.
    Write({"none.o5f", hostile::FileHeader(0) + hostile::Coordinates(20)});
    file.Open(dir.WFile("none.o5f"), 1);
    EXPECT_EQ(BackedFrameCount(file), 20u);
    file.Close();
    Write({"bare.o5f", hostile::PlainContainerBomb()});
    file.Open(dir.WFile("bare.o5f"), 1);
    EXPECT_EQ(BackedFrameCount(file), 0u);
}

// Before: every km of 9,999,999 m got 100,000 pickets; a whole list of them
// cost hundreds of MB. Now such a km is refused with its number in the log
// and the plausible kms around it are read.
TEST_F(HostileFiles, AnImplausibleKmIsRefusedAndTheRestRead)
{
    std::string block = hostile::AprinfoV1Kms(3, 1000);
    // The second km: 9,999,999 m long.
    const size_t kmStart = 256 + 12;
    const size_t second = kmStart + 24;
    const int32_t huge = 9999999;
    std::memcpy(block.data() + second + 20, &huge, 4);
    const std::wstring path =
        Write({"kms.o5f", hostile::FileHeader(50) + hostile::Coordinates(50) +
                              hostile::Block(10, block, false, 0)});
    VLog& log = VLog::Instance();
    log.SetLevel(4);
    const size_t before = log.GetRecordCount();
    VDataSet dataSet;
    ASSERT_TRUE(dataSet.OpenFile(VFileName(path), 1)) << ToNarrow(dataSet.message);
    const VAprinfo& a = dataSet.storedAprinfo;
    ASSERT_EQ(a.kmList.GetCount(), 2u);
    EXPECT_EQ(a.kmList.GetItem(0).km, 1);
    EXPECT_EQ(a.kmList.GetItem(1).km, 3);
    EXPECT_EQ(a.kmList.GetItem(1).pk.size(), 10u);
    bool named = false;
    for (size_t i = before; i < log.GetRecordCount(); ++i)
        named = named ||
                log.GetRecord(i).GetText().find(L"Километр 2 отклонен") != std::wstring::npos;
    EXPECT_TRUE(named);
}

// Before: a km whose stored picket count was refused kept no pickets, so
// the picket and km lookups found nothing there.
TEST_F(HostileFiles, AKmWhosePicketCountIsRefusedGetsItsPicketsFromItsLength)
{
    const VAprinfo written = sitfix::MakeAprinfo();
    ASSERT_GE(written.kmList.GetCount(), 1u);
    VMultiData keys;
    ASSERT_TRUE(written.WriteKeys(keys));
    const std::wstring countKey = L"kmList.0.pk.recCount";
    ASSERT_GT(keys.GetInt(countKey, -1), 0);
    keys.SetInt(countKey, 4000000000000ll);
    RideFile ride(50, 60.0f,
                  [&](VBaseDataFile& f)
                  {
                      VDataBlock block;
                      ASSERT_TRUE(keys.Save(block, 10, 0));
                      ASSERT_TRUE(block.Save(f));
                  });
    VDataSet dataSet;
    ASSERT_TRUE(dataSet.OpenFile(ride.Name(), 1)) << ToNarrow(dataSet.message);
    const VAprinfoKmRecord& km = dataSet.storedAprinfo.kmList.GetItem(0);
    VAprinfoKmRecord expected = written.kmList.GetItem(0);
    expected.FillPickets();
    EXPECT_EQ(km.pk, expected.pk);
    ASSERT_FALSE(km.pk.empty());
    const double x = (km.base + km.end) / 2;
    EXPECT_EQ(dataSet.storedAprinfo.GetPk(x).km, expected.km);
}

// Before: "Длина распакованного блока [4000] больше допустимой для файла
// [0]" for a packed block of the program's own writer in a container whose
// header gives no frame count.
TEST_F(HostileFiles, OwnPackedBlocksReadBackWithoutAFrameCount)
{
    VBaseDataFile file;
    file.Open(dir.WFile("own.o5f"), 3);
    std::vector<float> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 7);
    VDataBlock out;
    ASSERT_TRUE(out.Allocate(103, VALUE_FLOAT, values.size() * 4, values.size(), 4, 0, false,
                             true));
    uint64_t offset = 0;
    ASSERT_TRUE(out.WriteBytes(values.data(), values.size() * 4, offset));
    ASSERT_TRUE(out.Save(file));
    file.Close();
    file.Open(dir.WFile("own.o5f"), 1);
    VParameter back;
    ASSERT_TRUE(back.Load(file, 103)) << ToNarrow(back.GetStatus());
    EXPECT_EQ(back.GetValues(), values);
}

// Before: a file over 2 GiB was mapped and scanned whole (5.5 s, 2.57 GB of
// file pages) before it was refused.
TEST_F(HostileFiles, FilesOverTheSizeLimitAreRefusedBeforeTheyAreScanned)
{
    const std::string path = dir.File("huge.o5f");
    {
        std::ofstream(path, std::ios::binary) << hostile::RideWithBomb(103, 4000);
    }
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(O5F_MAX_FILE_SIZE)), 0);
    const Cost cost = RunMeasured(
        [&]
        {
            VBaseDataFile file;
            try
            {
                file.Open(dir.WFile("huge.o5f"), 1);
            }
            catch (const VException& e)
            {
                return e.GetMessage() == L"Не удалось прочитать блоки данных" ? 0 : 2;
            }
            return 1;
        });
    EXPECT_TRUE(cost.finished);
    EXPECT_EQ(cost.code, 0);
    EXPECT_LT(cost.growthKb, PEAK_GROWTH_LIMIT_KB);
}

// Before: a sparse file of 2 GiB less one byte with one block at its end
// took 6.45 s and 2.1 GB of file pages to open: the search for the block's
// marker read every page of the holes.
TEST_F(HostileFiles, TheContainerPassesOverTheHolesOfASparseFile)
{
    const std::string path = dir.File("sparse.o5f");
    const std::string block = hostile::Block(103, std::string(4000, '\x01'), false, 0);
    const uint64_t size = O5F_MAX_FILE_SIZE - 1;
    {
        std::ofstream(path, std::ios::binary) << hostile::FileHeader(50);
    }
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(size - block.size()));
        out << block;
    }
    const Cost cost = RunMeasured(
        [&]
        {
            VBaseDataFile file;
            file.Open(dir.WFile("sparse.o5f"), 1);
            if (file.GetBlockCount() != 1 || file.GetEntry(0).position != size - block.size())
                return 1;
            VDataBlock read;
            return read.LoadNoThrow(file, 103, true) && read.GetDataLength() == 4000 ? 0 : 2;
        });
    EXPECT_TRUE(cost.finished);
    EXPECT_EQ(cost.code, 0);
    EXPECT_LT(cost.growthKb, PEAK_GROWTH_LIMIT_KB);
    std::printf("sparse 2 GiB: %ld kB %.3f s\n", cost.growthKb, cost.seconds);
}

namespace
{
// What the later files cost at most: a ride's data set of a few
// hundred MB, whatever the file claims.
constexpr long LARGE_CLAIM_LIMIT_KB = 300 * 1024;

// The frames a file of the raised coordinates backs.
uint64_t RaisedFrames(const std::string& path, const std::wstring& wpath)
{
    std::ofstream(path, std::ios::binary) << hostile::RaisedCoordinates(64u << 20, 1u << 20);
    VBaseDataFile file;
    file.Open(wpath, 1);
    return BackedFrameCount(file);
}

// OpenInDataSet, and every parameter block of the raised claims loaded too.
int OpenAndLoadParameters(const std::wstring& path)
try
{
    OpenInDataSet(path);
    VDataSet dataSet;
    if (!dataSet.OpenFile(VFileName(path), 1))
        return 0;
    for (int32_t block : hostile::ParameterBlockTypes())
        dataSet.Load(GetDataTypeByBlockType(block));
    dataSet.Load(13);
    return 0;
}
catch (const VException&)
{
    return 0;
}
} // namespace

// Before: 3.4 to 14.6 s and 0.47 to 2.5 GB for a-priori blocks of kms
// numbered alike or more kms than a way holds, and 568 to 605 MB for
// parameter blocks and an overstep list backed by packed coordinates taken
// at 64 times their bytes.
TEST_F(HostileFiles, ClaimsOfKmsFramesAndRecordsCostWhatAWriterCouldHaveMade)
{
    std::vector<int32_t> many(524284);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = int32_t(i + 1);
    // 1 MiB of packed coordinates backs some 1.6 million frames.
    const uint64_t frames = RaisedFrames(dir.File("coordinates.o5f"), dir.WFile("coordinates.o5f"));
    EXPECT_GT(frames, (1u << 20) * O5F_COORDINATE_PACK_RATIO / 8);
    EXPECT_LT(frames, (1u << 20) * O5F_COORDINATE_PACK_RATIO / 8 * 101 / 100);
    const uint64_t atBound = (1u << 20) * O5F_COORDINATE_PACK_RATIO;
    struct Case
    {
        std::string name;
        std::string bytes;
        std::wstring message;
    };
    const Case cases[] = {
        {"aprinfo_v2_1000_kms_numbered_1.o5f",
         hostile::RideWithAprinfo(10, hostile::AprinfoV2(std::vector<int32_t>(1000, 1), 20000, 1),
                                  true),
         L"Номер километра 1 повторяется"},
        {"aprinfo_v1_699034_kms.o5f",
         hostile::RideWithAprinfo(10, hostile::AprinfoV1Kms(699034, 1000), true),
         L"Число километров 699034 больше возможного на пути (100000)"},
        {"aprinfo_v2_524284_kms_plain.o5f",
         hostile::RideWithAprinfo(10, hostile::AprinfoV2(many, 0, 0), false),
         L"Число километров 524284 больше возможного на пути (100000)"},
        // Coordinates that claim 64 times their bytes back 12 times them;
        // the parameters claim 64 bytes a frame of those frames.
        {"raised_claims.o5f", hostile::RaisedClaims(64u << 20, 1u << 20, frames * 4 * 16), L""},
        {"raised_claims_overstep_list.o5f",
         hostile::RaisedClaims(64u << 20, 1u << 20, frames * 4 * 16, OverstepListBound(frames)),
         L""},
        // Everything at what the coordinates can back: 1.6 million frames
        // of 40 parameters, and an overstep list whose zeros pack far better
        // than any key tree.
        {"raised_claims_at_bound.o5f",
         hostile::RaisedClaims(atBound, 1u << 20, atBound / 2, OverstepListBound(atBound / 8)),
         L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring path = Write({c.name, c.bytes});
        const Cost open = RunMeasured(
            [&]
            {
                VDataSet dataSet;
                const bool opened = dataSet.OpenFile(VFileName(path), 1);
                // Read or refused: only the cost counts.
                if (c.message.empty())
                    return 0;
                return !opened && dataSet.message.find(c.message) != std::wstring::npos ? 0 : 2;
            });
        const Cost loaded = RunMeasured([&] { return OpenAndLoadParameters(path); });
        for (const Cost& cost : {open, loaded})
        {
            EXPECT_TRUE(cost.finished);
            EXPECT_EQ(cost.code, 0);
            EXPECT_LT(cost.growthKb, LARGE_CLAIM_LIMIT_KB);
        }
        std::printf("%-36s %9zu B  open %7ld kB %6.3f s  loaded %7ld kB %6.3f s\n",
                    c.name.c_str(), c.bytes.size(), open.growthKb, open.seconds, loaded.growthKb,
                    loaded.seconds);
    }
}

// Before: every picket of a number went to every km of it, however many.
// Now a km given more pickets than a km can have gets them from its length,
// and the kms around it keep theirs.
TEST_F(HostileFiles, AKmOfMorePicketsThanAKmCanHaveGetsThemFromItsLength)
{
    // 200 pickets of km 2, then 10 of km 3.
    std::vector<int32_t> picketKms(200, 2);
    picketKms.insert(picketKms.end(), 10, 3);
    const std::string block = hostile::AprinfoV2({1, 2, 3}, picketKms);
    const std::wstring path = Write({"pickets.o5f", hostile::RideWithAprinfo(10, block, false)});
    VDataSet dataSet;
    ASSERT_TRUE(dataSet.OpenFile(VFileName(path), 1)) << ToNarrow(dataSet.message);
    const VAprinfo& a = dataSet.storedAprinfo;
    ASSERT_EQ(a.kmList.GetCount(), 3u);
    VAprinfoKmRecord filled = a.kmList.GetItem(1);
    filled.FillPickets();
    EXPECT_EQ(a.kmList.GetItem(1).pk, filled.pk);
    EXPECT_EQ(a.kmList.GetItem(2).pk.size(), 10u);
    EXPECT_EQ(a.kmList.GetItem(2).pk.front().km, 3);
}
