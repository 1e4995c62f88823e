// Where the a-priori information is stored: the ride directory's file and
// the block of a measurement file, written and read through the real file
// layers.
#include "baselib/file_name.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"
#include "calclib/tests/aprinfo/keys_fixture.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so a
// missing file shows up as a mismatch in the comparison that follows.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Containers are compared through the tree WriteKeys makes of them, so two are equal here when
// they would be stored alike.
VMultiData Keys(const VAprinfo& a)
{
    VMultiData data;
    a.WriteKeys(data);
    return data;
}

// Runs f in a forked child whose files may not grow past limit bytes (a
// write beyond fails instead of killing it); true when f answered true.
template <class F> bool InChildWithFileLimit(rlim_t limit, F&& f)
{
    // The limit is set in a child because it holds for a whole process; the parent keeps writing
    // its own files freely.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // By default a write past the limit raises this signal and ends the process. Ignored, it
        // turns into a failed write, which is the error path the tests want to see.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l{limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        // _exit leaves without flushing inherited streams or running exit handlers, so the child
        // does not repeat output of the test program. The exit code is the sole result that
        // reaches the parent.
        _exit(f() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that was killed by a signal counts as a failure too, not just one that answered
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text SaveBlock is expected to leave in message, both when the write fails part way and when
// the file was opened for reading.
const std::wstring WriteFailed = L"Не удалось записать блок в файл";

// A way whose keys fill more than two of the long trees' save windows.
VAprinfo LongAprinfo()
{
    VAprinfo a = aprkeysfix::MakeRichAprinfo();
    for (int32_t i = 0; i < 5000; ++i)
    {
        VAprinfoRepairRecord repair;
        // Records are 5 long with gaps of 5, so none touch: number 0 is 1000 to 1005, number 4999
        // is 50990 to 50995. The numbered text makes each record different, so a lost or repeated
        // one changes the bytes.
        repair.base = 1000.0 + 10.0 * i;
        repair.end = repair.base + 5;
        repair.type_id = i % 7;
        repair.type_descr = L"ремонт " + std::to_wstring(i);
        a.repairList.Add(repair);
    }
    return a;
}
} // namespace

TEST(AprinfoFile, SaveAndLoadRestoreEveryKey)
{
    TempFolder dir;
    const VFileName path(dir.WFile("aprInfo.tmp"));
    VAprinfo a = aprkeysfix::MakeRichAprinfo();
    // Cleared so that the true seen after loading must have been set by LoadFile itself.
    a.isLoaded = false;
    // The file is never packed, whatever the block setting says.
    const bool zipped = ZIPPED_MULTIDATA::Instance().value;
    // The setting is shared by the whole program, so the old value is put back after the save.
    ZIPPED_MULTIDATA::Instance().value = true;
    ASSERT_TRUE(a.SaveFile(path));
    ZIPPED_MULTIDATA::Instance().value = zipped;

    VAprinfo b;
    ASSERT_TRUE(b.LoadFile(path));
    EXPECT_TRUE(b.isLoaded);
    VMultiData back = Keys(b);
    // LoadFile turned the flag on, while a still has it off; the key is set back so that the rest
    // can be compared as a whole.
    back.SetBool(L"isLoaded", false);
    EXPECT_EQ(back, Keys(a));

    // The count of keys, then the block data of the tree.
    const std::string bytes = ReadBytes(dir.File("aprInfo.tmp"));
    VDataBlock block;
    ASSERT_TRUE(Keys(a).Save(block, -1, 0));
    uint32_t count = 0;
    // Copied out rather than read through a cast pointer, since the string's bytes need not be
    // aligned for a uint32_t. The block data starts right after these 4 bytes.
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, Keys(a).GetCount());
    EXPECT_EQ(bytes.substr(4),
              std::string(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1)
        << "no temporary file is left";
}

// A long way is written a window of keys at a time: the file holds the
// same bytes as the whole tree's block form, and every key comes back.
TEST(AprinfoFile, ALongWayWrittenInWindowsIsTheWholeTree)
{
    TempFolder dir;
    const VFileName path(dir.WFile("aprInfo.tmp"));
    const VAprinfo a = LongAprinfo();
    const VMultiData keys = Keys(a);
    // Guards the test itself: with fewer keys the save would not run through several windows and
    // the comparison would prove little.
    ASSERT_GT(keys.GetCount(), 2 * VMultiData::LONG_TREE_WINDOW);
    ASSERT_TRUE(a.SaveFile(path));

    const std::string bytes = ReadBytes(dir.File("aprInfo.tmp"));
    VDataBlock block;
    ASSERT_TRUE(keys.Save(block, -1, 0));
    ASSERT_GE(bytes.size(), 4u);
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, keys.GetCount());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both long byte strings.
    EXPECT_TRUE(bytes.substr(4) ==
                std::string(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength()));

    VAprinfo b;
    ASSERT_TRUE(b.LoadFile(path));
    EXPECT_EQ(b.repairList.GetCount(), a.repairList.GetCount());
    VMultiData back = Keys(b);
    back.SetBool(L"isLoaded", a.isLoaded);
    EXPECT_TRUE(back == keys);
}

// A window's pass makes only the lists and records that can fall in it:
// at every window size, from one key up, the windows together are the
// whole tree, byte for byte, with every list type of the way in them.
TEST(AprinfoFile, WindowsOfEverySizeTogetherAreTheWholeTree)
{
    VAprinfo a = aprkeysfix::MakeRichAprinfo();
    // Few records are enough here, because each window is made by a new pass: with a window of one
    // key the work grows with the keys times the passes.
    for (int32_t i = 0; i < 30; ++i)
    {
        VAprinfoRepairRecord repair;
        repair.base = 1000.0 + 10.0 * i;
        repair.end = repair.base + 5;
        repair.type_descr = L"ремонт " + std::to_wstring(i);
        a.repairList.Add(repair);
    }
    const VMultiData keys = Keys(a);
    VDataBlock block;
    ASSERT_TRUE(keys.Save(block, -1, 0));
    const std::string whole(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength());
    for (const uint64_t window : {1u, 2u, 3u, 7u, 64u, 500u, 100000u})
    {
        SCOPED_TRACE(window);
        std::string bytes;
        uint64_t count = 0;
        // The first callback is run again for each window and so must write the same keys every
        // time; the second takes the finished bytes in order, and its true means go on. Joined
        // together, the pieces must equal the single block.
        ASSERT_TRUE(VMultiData::WriteInWindows(
            [&a](VMultiData& data) { a.WriteKeys(data); }, window,
            [&bytes](const uint8_t* data, uint64_t length)
            {
                bytes.append(reinterpret_cast<const char*>(data), length);
                return true;
            },
            count));
        // The count comes back as a total over the windows, as a file needs it for its head.
        EXPECT_EQ(count, keys.GetCount());
        EXPECT_TRUE(bytes == whole);
    }
}

// The script shares no code with the C++ reader, so an error made alike in saving and loading,
// which a round trip would hide, shows up here.
TEST(AprinfoFile, IndependentReaderDecodesTheFile)
{
    TempFolder dir;
    const VAprinfo a = aprkeysfix::MakeRichAprinfo();
    ASSERT_TRUE(a.SaveFile(VFileName(dir.WFile("aprInfo.tmp"))));
    const std::string command = std::string("python3 ") + TEST_DATA_DIR +
                                "/multidata_reader.py --count-head '" + dir.File("aprInfo.tmp") + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // The pipe is read to its end before pclose; a reader that stopped early could break the
    // script's output and its exit code.
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;
    // The script prints one line for each key, so the number of line ends must match the number of
    // keys.
    EXPECT_EQ(size_t(std::count(output.begin(), output.end(), '\n')), Keys(a).GetCount());
    // The lines have the form key, type, value. The samples take in nested lists, record counts
    // and several value types, so that a wrong type mark is noticed as well as a wrong value.
    for (const char* line : {"dirCode|text|10801\n", "forsatCode.1.first|text|51\n",
                             "forsatWayCode.recCount|int|3\n", "section.end|coord|7|1000.0\n",
                             "checkSections.1.second.0.mo|double|1.5\n", "isLoaded|int|1\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line;
}

TEST(AprinfoFile, MissingEmptyAndCutFiles)
{
    TempFolder dir;
    const VAprinfo rich = aprkeysfix::MakeRichAprinfo();
    const VMultiData before = Keys(rich);
    VAprinfo a = rich;
    // a starts out full, so a load that cleared it before finding out that the file is unusable
    // would be seen in the comparison below.
    EXPECT_FALSE(a.LoadFile(VFileName(dir.WFile("missing.tmp"))));
    WriteFile(dir.path / "empty.tmp", "");
    EXPECT_FALSE(a.LoadFile(VFileName(dir.WFile("empty.tmp"))));
    EXPECT_EQ(Keys(a), before) << "the container stays as it was";
    EXPECT_FALSE(a.SaveFile(VFileName(dir.WFile("no/such/folder/aprInfo.tmp"))));

    // Cut anywhere: read up to the last whole record, never past the end.
    VAprinfo small;
    // A container with few keys keeps the file short enough to try a cut at each byte.
    small.dirCode = L"10801";
    small.kmList.Add(rich.kmList.GetItem(0));
    ASSERT_TRUE(small.SaveFile(VFileName(dir.WFile("small.tmp"))));
    const std::string smallBytes = ReadBytes(dir.File("small.tmp"));
    const uint64_t smallKeys = Keys(small).GetCount();
    for (size_t n = 1; n < smallBytes.size(); ++n)
    {
        WriteFile(dir.path / "cut.tmp", smallBytes.substr(0, n));
        VAprinfo c;
        // With 1 to 3 bytes the count at the head is incomplete and the load fails. From 4 on it
        // succeeds, even when no whole record follows, as at n = 4.
        EXPECT_EQ(c.LoadFile(VFileName(dir.WFile("cut.tmp"))), n >= 4) << n;
        // Fewer keys than were saved are fine, more are not: a cut must not make up records.
        EXPECT_LE(Keys(c).GetCount(), smallKeys);
    }
    ASSERT_TRUE(rich.SaveFile(VFileName(dir.WFile("whole.tmp"))));
    const std::string bytes = ReadBytes(dir.File("whole.tmp"));
    // A cut inside the records keeps the keys before the cut.
    WriteFile(dir.path / "cut.tmp", bytes.substr(0, bytes.size() / 2));
    VAprinfo half;
    EXPECT_TRUE(half.LoadFile(VFileName(dir.WFile("cut.tmp"))));
    // The direction code is stored in the first half of the file, so it has to survive the cut.
    EXPECT_EQ(half.dirCode, rich.dirCode);
}

TEST(AprinfoFile, FailedWriteKeepsTheOldFile)
{
    TempFolder dir;
    const VFileName path(dir.WFile("aprInfo.tmp"));
    // An empty container makes a small but valid old file, whose bytes are the reference after the
    // failed save.
    VAprinfo small;
    ASSERT_TRUE(small.SaveFile(path));
    const std::string old = ReadBytes(dir.File("aprInfo.tmp"));
    const VAprinfo rich = aprkeysfix::MakeRichAprinfo();
    // Half the old size is less than the new content needs, so the save has to fail. The lambda
    // turns the result round: the child reports true when SaveFile answered false.
    EXPECT_TRUE(InChildWithFileLimit(old.size() / 2, [&] { return !rich.SaveFile(path); }));
    EXPECT_EQ(ReadBytes(dir.File("aprInfo.tmp")), old);
    // The failed save must also clear away whatever it had begun to write next to the old file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(AprinfoSaveBlock, SavedBlockLoadsBackThroughTheDataSet)
{
    dsfix::ProgramOptions();
    dsfix::RideFile ride(20);
    VAprinfo a = aprkeysfix::MakeRichAprinfo();
    {
        // The writing data set is closed before the same ride is opened again, so what is checked
        // comes from the file.
        VDataSet ds;
        ds.file.Open(ride.WPath(), 2);
        ASSERT_TRUE(a.SaveBlock(ds, 10));
        ds.file.Close();
    }
    // A successful save empties the message in a, but only after the keys were taken. The stored
    // copy therefore still has the earlier text, and it is blanked below before the trees are
    // compared.
    EXPECT_EQ(a.message, L"");
    VDataSet ds;
    EXPECT_TRUE(ds.OpenFile(ride.Name(), 1)) << ds.message;
    ASSERT_TRUE(ds.storedAprinfo.isLoaded);
    EXPECT_EQ(ds.storedAprinfo.dataType, 1);
    EXPECT_EQ(ds.storedAprinfo.message, L"Ошибка БД: проверка")
        << "the message from before the save is stored";
    VMultiData stored = Keys(ds.storedAprinfo);
    stored.SetString(L"message", L"");
    EXPECT_EQ(stored, Keys(a));
}

// A long way's keys run over several of the save's windows, each made by
// its own pass over the whole container: every key comes back, none twice.
TEST(AprinfoSaveBlock, AWayOfSeveralWindowsLoadsBackWhole)
{
    dsfix::ProgramOptions();
    dsfix::RideFile ride(20);
    VAprinfo a = LongAprinfo();
    const VMultiData keys = Keys(a);
    // Without this the block might fit into too few windows to show a key lost or doubled at a
    // border between them.
    ASSERT_GT(keys.GetCount(), 2 * VMultiData::LONG_TREE_WINDOW);
    {
        VDataSet ds;
        ds.file.Open(ride.WPath(), 2);
        ASSERT_TRUE(a.SaveBlock(ds, 10));
        ds.file.Close();
    }
    VDataSet ds;
    EXPECT_TRUE(ds.OpenFile(ride.Name(), 1)) << ds.message;
    ASSERT_TRUE(ds.storedAprinfo.isLoaded);
    EXPECT_EQ(ds.storedAprinfo.repairList.GetCount(), a.repairList.GetCount());
    const VMultiData stored = Keys(ds.storedAprinfo);
    // The count is checked first: it says more in a failure than the bare true or false of the
    // tree comparison.
    EXPECT_EQ(stored.GetCount(), keys.GetCount());
    EXPECT_TRUE(stored == keys);
}

TEST(AprinfoSaveBlock, OldFormBlocksAreReadAndReplaced)
{
    dsfix::ProgramOptions();
    // Puts raw bytes into the ride as a block of the given type, which lets the test store forms
    // that SaveBlock itself does not write.
    auto binary = [](VBaseDataFile& f, int32_t type, const std::string& bytes)
    {
        VDataBlock block;
        ASSERT_TRUE(block.Allocate(type, VALUE_UINT8, bytes.size(), bytes.size(), 1, 0, false, true));
        uint64_t offset = 0;
        ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), offset));
        ASSERT_TRUE(block.Save(f));
    };
    // Version 2 in block 229: direction header and the end marker. Version
    // 1 in block 10 with another direction code.
    std::string v2 = "APRINFO ";
    // Appends the number in the machine's own byte order.
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    u32(v2, 2);
    u32(v2, 0x0AC7FF29);
    v2.append(16 + 20, '\0');
    u32(v2, 0xABECAE04);
    v2.append(16, '\0');
    for (const char* text : {"22002", "Прямое", "3", ""})
    {
        u32(v2, 0xABECAE13);
        // The length counts bytes, not letters: the second text has 6 letters but 12 bytes in
        // UTF-8. The first three texts are what the checks below find as dirCode, dirName and
        // speedStatus.
        u32(v2, uint32_t(std::strlen(text)));
        v2 += text;
    }
    u32(v2, 0xAB04CEFA);
    std::string v1 = "APRINFO ";
    u32(v1, 1);
    // Text and version take 8 + 4 = 12 bytes, so 244 zeros bring the header to 256. The direction
    // code is then written at offset 200, inside that padding.
    v1.append(256 - 12, '\0');
    std::memcpy(&v1[200], "11111", 5);
    u32(v1, 255);

    dsfix::RideFile ride(20, 60.0f,
                         [&](VBaseDataFile& f)
                         {
                             binary(f, 229, v2);
                             binary(f, 10, v1);
                         });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 2);
    ASSERT_TRUE(ds.storedAprinfo.isLoaded) << ds.message;
    // Both blocks hold a direction, 22002 in block 229 and 11111 in block 10; block 229 has to
    // win.
    EXPECT_EQ(ds.storedAprinfo.dirCode, L"22002");
    EXPECT_EQ(ds.storedAprinfo.dataType, 2);
    EXPECT_EQ(ds.storedAprinfo.speedStatus, 3);

    // Saving must not leave the old forms beside the new one, or a later load could pick up
    // outdated data.
    ASSERT_TRUE(ds.storedAprinfo.SaveBlock(ds, 10));
    EXPECT_EQ(ds.file.FindBlock(229, 0), -1);
    EXPECT_EQ(ds.file.FindBlock(10, 1), -1);
    VDataBlock block;
    ASSERT_TRUE(block.Load(ds.file, 10, true));
    EXPECT_TRUE(block.HasAuxValue()) << "the keyed form";
    VAprinfo back;
    // Reading the block directly shows that the converted content is complete by itself, without
    // the data set that saved it.
    ASSERT_TRUE(back.ReadBlock(block, VDateTime()));
    EXPECT_EQ(back.dirCode, L"22002");
    EXPECT_EQ(back.dirName, L"Прямое");
}

TEST(AprinfoSaveBlock, FailedWriteLeavesEveryBlock)
{
    dsfix::ProgramOptions();
    dsfix::RideFile ride(20, 60.0f,
                         [](VBaseDataFile& f)
                         {
                             // Block 229 is there beforehand because a good save would remove it.
                             // After a failed one it must still be present.
                             VMultiData old;
                             old.SetString(L"dirCode", L"old");
                             ASSERT_TRUE(old.SaveToFile(f, 229));
                         });
    const std::string before = ReadBytes(ride.Path());
    const VAprinfo rich = aprkeysfix::MakeRichAprinfo();
    // The limit equals the present file size, so the ride can be opened and rewritten in place but
    // cannot grow by a byte.
    EXPECT_TRUE(InChildWithFileLimit(before.size(),
                                     [&]
                                     {
                                         VDataSet ds;
                                         ds.file.Open(ride.WPath(), 2);
                                         // SaveBlock writes into message, so it works on a copy.
                                         // The child answers true only if the save failed and also
                                         // left the expected text.
                                         VAprinfo a = rich;
                                         return !a.SaveBlock(ds, 10) && a.message == WriteFailed;
                                     }));
    // The whole file is compared, so a half-written block, a changed header or a removed old block
    // would each be noticed.
    EXPECT_EQ(ReadBytes(ride.Path()), before);

    // A file opened for reading only refuses the write the same way.
    VDataSet ds;
    ds.file.Open(ride.WPath(), 1);
    VAprinfo a = rich;
    EXPECT_FALSE(a.SaveBlock(ds, 10));
    EXPECT_EQ(a.message, WriteFailed);
    // The refusal has to come before the old block is dropped from the data set's own view of the
    // file.
    EXPECT_GE(ds.file.FindBlock(229, 0), 0);
}
