/*
 * Exercises VDataSet::Save against real files on disk: a data set is filled or opened, some type
 * codes are marked changed, Save runs, and the outcome is checked in memory, in the block
 * directory, in the header as a separate Python reader sees it, and by loading a second data set
 * from the same path. The fill helpers only put values in memory; Save writes a type for its
 * changed mark, so MarkChanged has to come before Save. The failure cases use a lock, an
 * impossible path, a refused new file or a lowered file-size limit, then check the message, the
 * codes still marked and the data left in the file.
 */
#include "baselib/tests/log_capture.h"
#include "baselib/text.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/options/multi_data.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/header_addon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace dsfix;

namespace
{
// The zero-padded, fixed-width fields, largest unit first, make string order equal time order, so
// two results can bracket a save time with plain string comparison.
std::string Now()
{
    VDateTime t;
    t.SetCurrentTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Block types of the file in directory order.
std::vector<int32_t> BlockTypes(const VBaseDataFile& f)
{
    // A type that occurs twice is listed twice, so comparing this list with an expected one
    // catches duplicated blocks as well as missing or misplaced ones.
    std::vector<int32_t> types;
    for (uint64_t i = 0; i < f.GetBlockCount(); ++i)
        types.push_back(static_cast<int32_t>(f.GetEntry(i).GetType()));
    return types;
}

// Create sets the size and channel, then the values replace the default-filled ones. The type is
// not marked as changed; a caller that wants it written must do that itself.
template <class P, class T> void Fill(P& p, const std::vector<T>& values, int32_t channel = 1)
{
    p.Create(values.size(), channel, T{});
    p.GetValues() = values;
}

// Each value is computed from its index instead of by repeated addition, so rounding errors do not
// build up along the series. With n = 40, start = 2500 and step = 0.25 the last value is 2500 + 39
// * 0.25 = 2509.75.
template <class T> std::vector<T> Series(size_t n, T start, T step)
{
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<T>(i) * step;
    return v;
}

// Builds the message Save is expected to leave: the heading, then one type name per line with no
// newline at the end. Names follow the order of the arguments, and Save reports codes in ascending
// order, so callers must pass them ascending.
std::wstring Unwritten(std::initializer_list<int32_t> codes)
{
    std::wstring text = L"Следующие параметры не были записаны:";
    for (int32_t code : codes)
        text += L"\n" + GetDataTypeName(code);
    return text;
}

// Lowers the process's file-size limit for its lifetime; a write past it
// fails with EFBIG instead of a signal.
class FileSizeLimit
{
public:
    // The limit applies to the whole process, so an object of this class should live only around
    // the save under test.
    explicit FileSizeLimit(uint64_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // The signal is ignored before the limit drops, because the default action of SIGXFSZ
        // would end the test process at the first write past the limit.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        // Only the soft limit is lowered. The hard limit keeps its saved value, which lets an
        // unprivileged process raise the soft one again in the destructor.
        lowered.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the old handler returns, so no write can meet the low
        // limit with the default signal action in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }

private:
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
};

// Frame count for the small rides. The expected ranges depend on it: 40 frames end at index 39.
constexpr size_t N = 40;

// The keyed form of an a-priori container: what its block holds.
VMultiData KeysOfAprinfo(const VAprinfo& a)
{
    // The tests compare a-priori information through these keys, so two containers count as equal
    // when they would be stored alike. A failed WriteKeys is reported here but still returns
    // whatever was collected.
    VMultiData keys;
    EXPECT_TRUE(a.WriteKeys(keys));
    return keys;
}

// A ride file whose block 10 holds the a-priori information a.
void WriteAprinfoBlockOf(VBaseDataFile& f, const VAprinfo& a)
{
    VDataBlock block;
    EXPECT_TRUE(KeysOfAprinfo(a).Save(block, 10, 0));
    EXPECT_TRUE(block.Save(f));
}

// Returns 0 when the type is absent, which lets a test assert that a block was not written.
size_t CountBlocks(const VBaseDataFile& f, int32_t type)
{
    const std::vector<int32_t> types = BlockTypes(f);
    return static_cast<size_t>(std::count(types.begin(), types.end(), type));
}
} // namespace

TEST(DataSetSave, NewFileHoldsEveryChangedTypeInTableOrderAndReadsBack)
{
    ProgramOptions();
    optest::TempDir dir;
    const std::wstring path = dir.WFile("ride.o5f");

    VDataSet ds;
    // A ride without a direction code names its way by the second
    // identification.
    ds.header[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
    Fill(ds.absCoord, Series<double>(N, 2500.0, 0.25));
    Fill(ds.speed, Series<float>(N, 40.0f, 0.5f));
    Fill(ds.dpp, Series<uint32_t>(N, 1000, 4));
    std::vector<uint32_t> faults(N, 0);
    // With all bits set, these words flag frames 3 and 7 whichever bit a parameter's channel
    // reads; the zero words leave the other frames clear. The check on parameter 29 after the
    // reload relies on this.
    faults[3] = faults[7] = 0xFFFFFFFFu;
    Fill(ds.corruptBlock, faults);
    // Hand blocks of channel 0 leave the lower bits to the recorded words.
    Fill(ds.handCorruptBlock, std::vector<uint32_t>(N, 2), 0);
    Fill(ds.corruptExtBlock, std::vector<uint32_t>(N, 4));
    Fill(ds.handCorruptExtBlock, std::vector<uint32_t>(N, 8), 0);
    Fill(ds.GetParameter(40), Series<float>(N, 20.0f, 0.125f));
    Fill(ds.GetParameter(29), Series<float>(N, -5.0f, 0.5f));
    Fill(ds.gpsLatitude, Series<double>(N, 0.95, 1e-6));
    ds.zazorLeft.AddItem(VZazor{5, 12.5f, false});
    ds.zazorLeft.AddItem(VZazor{21, 3.0f, true});
    ds.zazorLeft.SetFrameCount(N);
    ds.zazorLeft.SetLoaded(true);
    // Frame 30 is added before frame 4 on purpose. The save has to sort the list, so after it item
    // 0 is frame 4 with value -2.
    ds.ugonLeft.AddItem(VUgon{30, 1.5f, false});
    ds.ugonLeft.AddItem(VUgon{4, -2.0f, true});
    ds.ugonLeft.SetLoaded(true);
    VPicture picture;
    picture.frame = 9;
    picture.kind = 1;
    picture.number = 2;
    // The zero byte in the middle would cut the data short if it were handled as a terminated
    // string anywhere on the way to the file and back.
    picture.data = {0x89, 'P', 'N', 'G', 0, 1, 2};
    picture.mimeType = L"image/png";
    ds.pictures.AddItem(picture);
    ds.pictures.SetLoaded(true);
    ds.AddHistory(L"Создан файл");
    ds.comment.SetText(L"Проверка записи");
    VDetectOptions stored;
    stored.SetValue(L"VPS", L"ДС-7");
    // The options go in as text and are checked later through the parsed options of the reopened
    // data set, so this covers the text form as well as the block.
    ds.optionsText.SetText(Utf8ToWide(stored.GetText()));
    ds.repairEstimation.SetString(L"km.1", L"ремонт");
    ds.repairEstimation.SetInt(L"count", 3);
    ds.SetCarInfo(L"ЦНИИ-4", L"4", L"", L"", L"", L"Иванов", L"");
    // History, code 21, is missing here because AddHistory marks it by itself. The reload loop
    // further down does include it.
    for (int32_t code : {4, 7, 10, 155, 156, 157, 158, 29, 40, 58, 42, 16, 165, 8, 9, 227})
        ds.MarkChanged(code);

    // Taken right before and right after the save, so the time in the header must fall between the
    // two, both ends included.
    const std::string before = Now();
    ASSERT_TRUE(ds.Save(path)) << ds.message;
    const std::string after = Now();
    EXPECT_EQ(ds.message, L"");
    EXPECT_TRUE(ds.changedTypes.empty());
    EXPECT_EQ(ds.GetOpenMode(), 1);
    EXPECT_EQ(ds.file.GetFileName(), path);
    EXPECT_EQ(ds.fileName.GetFullPath(), path);
    // Counts the directory entries: exactly one means that only the ride itself remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1)
        << "no temporary file is left beside the ride";
    // The order in which the rows were written, not the order of the MarkChanged calls above.
    // Moving a row in the save table changes this list.
    const std::vector<int32_t> order = {11,  239, 13,  158, 216, 217, 100, 211, 19,
                                        228, 103, 112, 202, 113, 132, 133, 221, 266};
    EXPECT_EQ(BlockTypes(ds.file), order);
    EXPECT_EQ(ds.ugonLeft.GetItem(0).index, 4u) << "the creep list is stored in frame order";

    const auto header = ReadHeaderWithPython(ToUtf8(path));
    EXPECT_EQ(header.at("frames"), std::to_string(N));
    // The ends of the coordinate series, each split into thousands and remainder: 2500 gives 2 and
    // 500, and 2509.75 gives 2 and 509.75.
    EXPECT_EQ(header.at("range"), "20 2 500 2 509.75");
    EXPECT_LE(before, header.at("save_time"));
    EXPECT_GE(after, header.at("save_time"));

    VDataSet fresh;
    fresh.OpenFile(VFileName(path), 1);
    ASSERT_TRUE(fresh.file.IsOpen());
    // The fault words, 155 to 158, are loaded after parameters 29 and 40, so the corruption check
    // below must hold even when the measured values are already in memory.
    for (int32_t code : {4, 7, 10, 29, 40, 58, 42, 16, 165, 21, 8, 9, 227, 155, 156, 157, 158})
        EXPECT_TRUE(fresh.Load(code)) << code << " " << ToUtf8(fresh.message);
    EXPECT_EQ(fresh.absCoord.GetValues(), ds.absCoord.GetValues());
    EXPECT_EQ(fresh.speed.GetValues(), ds.speed.GetValues());
    EXPECT_EQ(fresh.dpp.GetValues(), ds.dpp.GetValues());
    EXPECT_EQ(fresh.GetParameter(29).GetValues(), ds.GetParameter(29).GetValues());
    EXPECT_EQ(fresh.GetParameter(40).GetValues(), ds.GetParameter(40).GetValues());
    EXPECT_EQ(fresh.gpsLatitude.GetValues(), ds.gpsLatitude.GetValues());
    EXPECT_EQ(fresh.corruptBlock.GetValues(), ds.corruptBlock.GetValues());
    EXPECT_EQ(fresh.handCorruptBlock.GetValues(), ds.handCorruptBlock.GetValues());
    EXPECT_EQ(fresh.corruptExtBlock.GetValues(), ds.corruptExtBlock.GetValues());
    EXPECT_EQ(fresh.handCorruptExtBlock.GetValues(), ds.handCorruptExtBlock.GetValues());
    // The fault words reach the channels of the measured parameters.
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(fresh.GetParameter(29).IsCorrupt(i), i == 3 || i == 7) << i;
    ASSERT_EQ(fresh.zazorLeft.GetCount(), 2u);
    EXPECT_EQ(fresh.zazorLeft.GetItem(1).index, 21u);
    EXPECT_EQ(fresh.zazorLeft.GetItem(1).value, 3.0f);
    EXPECT_TRUE(fresh.zazorLeft.GetItem(1).corrupt);
    ASSERT_EQ(fresh.ugonLeft.GetCount(), 2u);
    EXPECT_EQ(fresh.ugonLeft.GetItem(0).value, -2.0f);
    ASSERT_EQ(fresh.pictures.GetCount(), 1u);
    EXPECT_EQ(fresh.pictures.GetItem(0).data, picture.data);
    EXPECT_EQ(fresh.pictures.GetItem(0).frame, 9u);
    ASSERT_EQ(fresh.history.GetCount(), 1u);
    EXPECT_EQ(fresh.history.GetItem(0).text, L"Создан файл");
    EXPECT_EQ(fresh.comment.GetText(), L"Проверка записи");
    EXPECT_EQ(fresh.options.GetOption(L"VPS")->GetValue(), L"ДС-7");
    EXPECT_EQ(fresh.repairEstimation, ds.repairEstimation);
    EXPECT_EQ(fresh.fileInfo.Get(L"CHIEF"), L"Иванов");
    // The value comes from the first argument of SetCarInfo, not from the option of the same name,
    // which was given a different text above so that the two cannot be confused.
    EXPECT_EQ(fresh.GetVps(), L"ЦНИИ-4");
}

TEST(DataSetSave, RowsHandedOverOneAtATimeAreWrittenInTableOrderAndLeaveMemory)
{
    // A ride's per-frame rows made on demand: each is asked for just before
    // it is written, and none is still in memory when the next one is asked
    // for; the file holds what a save of everything at once holds.
    ProgramOptions();
    optest::TempDir dir;
    // Fills and marks one row, and returns false without touching the data set for a code it does
    // not know. The provider below needs that answer, since the save may ask for codes that have
    // no row here.
    auto make = [](VDataSet& ds, int32_t code)
    {
        switch (code)
        {
        case 7:
            Fill(ds.speed, Series<float>(N, 40.0f, 0.5f));
            break;
        case 10:
            Fill(ds.dpp, Series<uint32_t>(N, 1000, 4));
            break;
        case 155:
            Fill(ds.corruptBlock, std::vector<uint32_t>(N, 0));
            break;
        case 29:
        case 40:
            Fill(ds.GetParameter(code), Series<float>(N, static_cast<float>(code), 0.5f));
            break;
        case 58:
            Fill(ds.gpsLatitude, Series<double>(N, 0.95, 1e-6));
            break;
        default:
            return false;
        }
        ds.MarkChanged(code);
        return true;
    };
    // Listed in the order in which the save is expected to ask for them: 155 comes first although
    // its code is the largest.
    const std::vector<int32_t> rows{155, 7, 10, 29, 40, 58};
    auto start = [](VDataSet& ds)
    {
        ds.header[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        Fill(ds.absCoord, Series<double>(N, 2500.0, 0.25));
        ds.MarkChanged(4);
    };
    // Lists the rows that have values in memory at the moment. The coordinate is left out because
    // it stays loaded throughout the save; its count is checked separately afterwards.
    auto held = [&](VDataSet& ds)
    {
        std::vector<int32_t> codes;
        if (!ds.speed.GetValues().empty())
            codes.push_back(7);
        if (!ds.dpp.GetValues().empty())
            codes.push_back(10);
        if (!ds.corruptBlock.GetValues().empty())
            codes.push_back(155);
        for (int32_t code : {29, 40})
            if (!ds.GetParameter(code).GetValues().empty())
                codes.push_back(code);
        if (!ds.gpsLatitude.GetValues().empty())
            codes.push_back(58);
        return codes;
    };

    // The reference: the same rows made up front and saved without a provider, so they remain
    // loaded and can be compared with what the other file gives back.
    VDataSet whole;
    start(whole);
    for (int32_t code : rows)
        make(whole, code);
    ASSERT_TRUE(whole.Save(dir.WFile("whole.o5f"))) << ToUtf8(whole.message);

    VDataSet ds;
    start(ds);
    std::vector<int32_t> made;
    ds.provideRow = [&](int32_t code)
    {
        // A repeated request returns before the emptiness check, because the row asked for may
        // itself be in memory by then. It also keeps a row that was already written from being
        // made and marked a second time.
        if (std::find(made.begin(), made.end(), code) != made.end())
            return;
        EXPECT_EQ(held(ds), std::vector<int32_t>{}) << "before " << code;
        if (make(ds, code))
            made.push_back(code);
    };
    ASSERT_TRUE(ds.Save(dir.WFile("rows.o5f"))) << ToUtf8(ds.message);
    EXPECT_EQ(made, (std::vector<int32_t>{155, 7, 10, 29, 40, 58}));
    EXPECT_EQ(held(ds), std::vector<int32_t>{});
    // Clearing a vector keeps its capacity, so an empty row alone would not prove that the memory
    // was given back.
    EXPECT_EQ(ds.speed.GetValues().capacity(), 0u) << "an unloaded row keeps no storage";
    EXPECT_EQ(BlockTypes(ds.file), BlockTypes(whole.file));
    EXPECT_EQ(ds.absCoord.GetCount(), N);

    // A released row reads back from the file, the same as it was made.
    for (int32_t code : rows)
    {
        // The released row must report itself as not loaded; otherwise Load could take the empty
        // values for the real ones instead of reading the file.
        EXPECT_FALSE(ds.IsLoaded(code)) << code;
        ASSERT_TRUE(ds.Load(code)) << code << " " << ToUtf8(ds.message);
        ASSERT_TRUE(whole.IsLoaded(code)) << code;
    }
    EXPECT_EQ(ds.speed.GetValues(), whole.speed.GetValues());
    EXPECT_EQ(ds.dpp.GetValues(), whole.dpp.GetValues());
    EXPECT_EQ(ds.corruptBlock.GetValues(), whole.corruptBlock.GetValues());
    EXPECT_EQ(ds.GetParameter(29).GetValues(), whole.GetParameter(29).GetValues());
    EXPECT_EQ(ds.GetParameter(40).GetValues(), whole.GetParameter(40).GetValues());
    EXPECT_EQ(ds.gpsLatitude.GetValues(), whole.gpsLatitude.GetValues());
}

TEST(DataSetSave, NothingChangedRewritesHeaderAndKeepsSpeedsInMemory)
{
    ProgramOptions();
    RideFile ride(N);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(7));
    // A change in memory that was not marked: the reopen must not read the
    // file's speeds over it.
    ds.speed.GetValues()[0] = 99.0f;
    // The ride starts with a frame count of 0 in its header, so the 40 found after the save can
    // only come from the header being rewritten.
    EXPECT_EQ(ReadHeaderWithPython(ride.Path()).at("frames"), "0");

    EXPECT_TRUE(ds.Save(L""));
    EXPECT_EQ(ds.message, L"");
    EXPECT_EQ(ds.GetOpenMode(), 1);
    EXPECT_EQ(ds.fileName.GetFullPath(), ride.WPath());
    EXPECT_TRUE(ds.IsLoaded(7));
    EXPECT_TRUE(ds.speed.IsLoaded());
    EXPECT_EQ(ds.speed.GetValues()[0], 99.0f);
    EXPECT_EQ(ds.GetSpeedSign(), 1);

    const auto header = ReadHeaderWithPython(ride.Path());
    EXPECT_EQ(header.at("frames"), std::to_string(N));
    // This ride's 40 coordinates run from 100 to 139, all below one thousand, hence the 0 before
    // each end.
    EXPECT_EQ(header.at("range"), "20 0 100 0 139");
    // Only the four digits of the year are compared, enough to show that the time was filled in.
    EXPECT_EQ(header.at("save_time").substr(0, 4), Now().substr(0, 4));
    EXPECT_EQ(BlockTypes(ds.file), (std::vector<int32_t>{11, 100, 13, 103, 112}));
}

TEST(DataSetSave, LinesLeaveUnwrittenPprCodesOnceUgonSorted)
{
    ProgramOptions();
    RideFile ride(N);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(29));
    ds.GetParameter(29).GetValues()[2] = 77.0f;
    Fill(ds.pprFileCode, std::vector<uint32_t>(N, 5));
    Fill(ds.pprKadrCode, Series<uint32_t>(N, 0, 1));
    Fill(ds.pprDpp, Series<uint32_t>(N, 10, 2));
    // Unsorted, with frame 5 twice: sorting has to keep both entries, giving 5, 5, 17, 30.
    for (uint64_t frame : {30, 5, 17, 5})
        ds.ugonRight.AddItem(VUgon{frame, float(frame), false});
    ds.ugonRight.SetLoaded(true);
    for (int32_t code : {110, 167, 168, 169, 29, 17})
        ds.MarkChanged(code);

    ASSERT_TRUE(ds.Save(L"")) << ds.message;
    EXPECT_TRUE(ds.changedTypes.empty());
    // Rows 8 to 10 write the codes; had row 30 written them again, the
    // replacement would have moved them behind the float channels.
    EXPECT_EQ(BlockTypes(ds.file),
              (std::vector<int32_t>{11, 100, 13, 112, 230, 231, 232, 20, 103}));

    VUgonList stored;
    // Read from the file into a separate list, so the order checked is the stored one and not just
    // that of the list in memory.
    ASSERT_TRUE(stored.Load(ds.file, 20, N));
    std::vector<uint64_t> frames;
    for (const VUgon& u : stored.GetItems())
        frames.push_back(u.index);
    EXPECT_EQ(frames, (std::vector<uint64_t>{5, 5, 17, 30}));

    VDataSet fresh;
    fresh.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(fresh.Load(169));
    EXPECT_EQ(fresh.pprDpp.GetValues(), ds.pprDpp.GetValues());
    ASSERT_TRUE(fresh.Load(29));
    EXPECT_EQ(fresh.GetParameter(29).GetItem(2), 77.0f);
}

TEST(DataSetSave, FailingWritersAreLoggedListedAndLeaveTheRestWritten)
{
    ProgramOptions();
    RideFile ride(N);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(40));
    ds.GetParameter(40).GetValues()[1] = -3.5f;
    ds.AddHistory(L"правка");
    // ZAZOR_LEFT is marked but was never loaded: its writer refuses it. The
    // curve and sideway writers are not there yet.
    for (int32_t code : {42, 40, 22, 20})
        ds.MarkChanged(code);

    VLogCapture log;
    // One failed row is enough for a false result, although parameter 40 and the history are
    // written in the same call.
    EXPECT_FALSE(ds.Save(L""));
    // The message follows the set of changed codes and is ascending, whereas the log lines below
    // follow the save table: 42, 22, 20.
    EXPECT_EQ(ds.message, Unwritten({20, 22, 42}));
    EXPECT_EQ(ds.changedTypes, (std::set<int32_t>{20, 22, 42}));
    EXPECT_EQ(ds.GetOpenMode(), 1);
    std::vector<std::wstring> failures;
    for (const auto& [level, text] : log.Lines())
        if (text.starts_with(L"Не удалось записать в файл параметр: "))
        {
            EXPECT_EQ(level, 1);
            // The prefix is 37 characters long, counting the space after the colon, so what
            // remains is the bare type name. Changing the prefix text means changing this number
            // too.
            failures.push_back(text.substr(37));
        }
    // In the order of the rows.
    EXPECT_EQ(failures, (std::vector<std::wstring>{GetDataTypeName(42), GetDataTypeName(22),
                                                   GetDataTypeName(20)}));

    VDataSet fresh;
    fresh.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(fresh.Load(40));
    EXPECT_EQ(fresh.GetParameter(40).GetItem(1), -3.5f);
    ASSERT_TRUE(fresh.Load(21));
    EXPECT_EQ(fresh.history.GetCount(), 1u);

    // Clearing one failed code must leave the others marked, so that they are still pending for a
    // later save.
    ds.ClearChanged(42);
    EXPECT_FALSE(ds.IsChanged(42));
    EXPECT_TRUE(ds.IsChanged(22));
}

TEST(DataSetSave, OpenFailuresChangeNothing)
{
    ProgramOptions();
    RideFile ride(N);
    // The whole file is kept for comparison, since a save that cannot open the ride must not alter
    // even its header.
    const std::string bytes = optest::ReadAll(ride.Path());
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ds.AddHistory(L"правка");
    {
        // Another reader holds the file: it cannot be opened for writing
        // (a lock, since permission bits do not stop root).
        VBaseDataFile reader;
        reader.Open(ride.WPath(), 1);
        EXPECT_FALSE(ds.Save(L""));
        EXPECT_EQ(ds.message, L"Не удалось открыть файл для записи (" + ride.WPath() + L")");
        // After the refusal the data set is back in the mode it had before the save, and the
        // history stays marked for another attempt.
        EXPECT_EQ(ds.GetOpenMode(), 1);
        EXPECT_TRUE(ds.IsChanged(21));
    }
    EXPECT_EQ(optest::ReadAll(ride.Path()), bytes);

    // A new data set under a path whose folder is a regular file.
    VDataSet fresh;
    fresh.MarkChanged(8);
    // A regular file cannot act as a folder, so creation fails whatever permissions the process
    // has.
    const std::wstring path = ride.WPath() + L"/new.o5f";
    EXPECT_FALSE(fresh.Save(path));
    EXPECT_EQ(fresh.message, L"Не удалось создать файл(" + path + L")");
    // Mode 0 here, unlike the case above, because this data set had no file open before the save.
    EXPECT_EQ(fresh.GetOpenMode(), 0);
    EXPECT_TRUE(fresh.IsChanged(8));
}

TEST(DataSetSave, NewFileThatWouldNotOpenLeavesNothingAtThePath)
{
    ProgramOptions();
    optest::TempDir dir;
    const std::wstring path = dir.WFile("ride.o5f");
    VDataSet ds;
    // No coordinate and no identification: the file would be refused.
    ds.comment.SetText(L"текст");
    ds.MarkChanged(8);
    ds.AddHistory(L"запись");
    // Copied before the save, because the marks must be the same afterwards even if single rows
    // were written before the file was refused.
    const std::set<int32_t> changed = ds.changedTypes;
    try
    {
        // This failure arrives as an exception, not as a false result. The message is still filled
        // in before it leaves Save, as the last check shows.
        ds.Save(path);
        FAIL() << "the save must raise";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Неверный тип файла");
    }
    // An empty folder rules out both the ride and any temporary file left by the attempt.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    EXPECT_EQ(ds.GetOpenMode(), 0);
    EXPECT_EQ(ds.changedTypes, changed) << "nothing was kept, so nothing counts as written";
    EXPECT_EQ(ds.message, Unwritten({8, 21}));
}

TEST(DataSetSave, GrowthPastTheFileSizeLimitFailsTheWriteAndKeepsEarlierBlocks)
{
    ProgramOptions();
    // Large enough for a block to dwarf the spare bytes of the limit: 20000 values of 4 bytes are
    // 80000 bytes against 1024.
    constexpr size_t frames = 20000;
    RideFile ride(frames);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(29));
    ds.GetParameter(29).GetValues()[0] = 12.0f;
    Fill(ds.dpp, Series<uint32_t>(frames, 7, 1));
    ds.MarkChanged(10);
    ds.MarkChanged(29);
    {
        // Room for the counter's block (row 12), not for the level's (row 28).
        FileSizeLimit limit(ds.file.GetFileSize() + frames * 4 + 1024);
        EXPECT_FALSE(ds.Save(L""));
    }
    EXPECT_EQ(ds.message, Unwritten({29}));
    EXPECT_EQ(ds.GetOpenMode(), 1);

    VDataSet fresh;
    fresh.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(fresh.Load(10));
    EXPECT_EQ(fresh.dpp.GetValues(), ds.dpp.GetValues());
    ASSERT_TRUE(fresh.Load(29));
    // Item 0 is still 1 and not the new 12, so a replacement must not give up the old block before
    // the new one has been written.
    EXPECT_EQ(fresh.GetParameter(29).GetItem(0), 1.0f) << "the old level stays intact";
}

TEST(DataSetSave, WriterThatRaisesReachesTheCallerAfterTheReopen)
{
    ProgramOptions();
    uint64_t ugonPosition = 0;
    RideFile ride(N, 60.0f,
                  [&](VBaseDataFile& f)
                  {
                      VUgonList ugon;
                      ugon.AddItem(VUgon{3, 1.0f, false});
                      ugon.SetLoaded(true);
                      EXPECT_TRUE(ugon.Save(f, 19));
                      // Recorded while the ride is being built, since the limit must later sit
                      // exactly where this block begins.
                      ugonPosition = f.GetEntry(f.FindBlock(19)).position;
                      // These 5000 floats lie behind the creep block, so removing that block means
                      // moving them down, which is a write beyond the limit.
                      EXPECT_TRUE(SaveType<float>(f, 41, RideFile::Ramp(5000, 1.0f)));
                  });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(16));
    ASSERT_TRUE(ds.Load(29));
    ds.GetParameter(29).GetValues()[0] = 12.0f;
    // The emptied creep list removes its block; with the file beyond the
    // limit the bytes after it cannot be moved down.
    ds.ugonLeft.GetItems().clear();
    Fill(ds.dpp, Series<uint32_t>(N, 7, 1));
    for (int32_t code : {10, 16, 29})
        ds.MarkChanged(code);
    {
        // Writes below this position still succeed, which is why the header can be updated while
        // the removal of the block fails.
        FileSizeLimit limit(ugonPosition);
        try
        {
            ds.Save(L"");
            // Records the failure without leaving the test, so the checks on the reopened file
            // still run.
            ADD_FAILURE() << "the save must raise";
        }
        catch (const VSimpleException& e)
        {
            // The first 30 characters are the fixed part of the message; anything after them is
            // not compared.
            EXPECT_EQ(e.GetMessage().substr(0, 30), L"Не удалось удалить блок данных");
        }
    }
    EXPECT_EQ(ds.GetOpenMode(), 1);
    // The exception ends the save at row 16, so rows 10 and 29 behind it are never reached and are
    // reported as unwritten along with it.
    EXPECT_EQ(ds.message, Unwritten({10, 16, 29}));

    VDataSet fresh;
    fresh.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(fresh.file.IsOpen());
    EXPECT_EQ(ReadHeaderWithPython(ride.Path()).at("frames"), std::to_string(N))
        << "the header was written before the failing row";
    // The failed removal must leave both the creep block and the long block behind it readable,
    // with 1 item and 5000 values.
    ASSERT_TRUE(fresh.Load(16));
    EXPECT_EQ(fresh.ugonLeft.GetCount(), 1u);
    ASSERT_TRUE(fresh.Load(41));
    EXPECT_EQ(fresh.GetParameter(41).GetCount(), 5000u);
}

TEST(DataSetSave, ChangedAprinfoIsOneBlockTheHeaderDirectionTypeAndTheStoredCopy)
{
    // Every ride file gets its track data through this row: the old a-priori
    // information is replaced, both of its codes leave the changed ones, the
    // header takes the direction type, and the stored copy is the saved one.
    ProgramOptions();
    const VAprinfo old = sitfix::MakeAprinfo();
    VAprinfo fresh = sitfix::MakeAprinfo();
    fresh.dirCode = L"10802";
    fresh.dirName = L"Москва - Тула";
    fresh.wayName = L"1";
    // Guards the comparisons below: if both containers gave the same keys, they would pass no
    // matter which one had been stored.
    ASSERT_NE(KeysOfAprinfo(fresh), KeysOfAprinfo(old));
    struct Case
    {
        int32_t dirType;
        int8_t earlier; // set on the ride before the save, -1: none
        std::string header; // bytes 1057 and 1058 after it
    };
    // Type 2 gives "1 2". Type 0 is a real type and still sets the flag, giving "1 0". With -1 the
    // information has no type, so an earlier 3 stays as "1 3", and with nothing set before the
    // result is "0 0".
    for (const Case& c : {Case{2, -1, "1 2"}, Case{0, -1, "1 0"}, Case{-1, 3, "1 3"},
                          Case{-1, -1, "0 0"}})
    {
        SCOPED_TRACE(c.dirType);
        RideFile ride(N, 60.0f, [&](VBaseDataFile& f) { WriteAprinfoBlockOf(f, old); });
        VDataSet ds;
        ASSERT_TRUE(ds.OpenFile(ride.Name(), 1)) << ToUtf8(ds.message);
        ASSERT_EQ(KeysOfAprinfo(ds.storedAprinfo), KeysOfAprinfo(old));
        if (c.earlier >= 0)
            ds.SetDirType(c.earlier);
        // One container is reused by all cases and only its direction type changes, so the cases
        // differ in nothing else that is saved.
        fresh.dirType = c.dirType;
        ds.aprinfo = fresh;
        ds.MarkChanged(1);
        ds.MarkChanged(2);

        ASSERT_TRUE(ds.Save(L"")) << ToUtf8(ds.message);
        EXPECT_EQ(ds.message, L"");
        EXPECT_TRUE(ds.changedTypes.empty()) << "one block saves both codes";
        // The ride already had a block of type 10, so a count of 1 shows that it was replaced and
        // not joined by a second one.
        EXPECT_EQ(CountBlocks(ds.file, 10), 1u);
        EXPECT_EQ(CountBlocks(ds.file, 229), 0u);
        // Subtracting '0' turns the first digit of the expected text into a number. This checks
        // the header in memory; the next check reads the same bytes from the file.
        EXPECT_EQ(header_field::Get<uint8_t>(ds.header, header_field::DIR_TYPE_SET),
                  c.header[0] - '0');
        EXPECT_EQ(ReadHeaderWithPython(ride.Path()).at("dir_type"), c.header);
        EXPECT_TRUE(ds.storedAprinfo.isLoaded);
        EXPECT_EQ(KeysOfAprinfo(ds.storedAprinfo), KeysOfAprinfo(fresh))
            << "the stored copy is the saved information, not the one read at the open";

        VDataSet reread;
        ASSERT_TRUE(reread.OpenFile(ride.Name(), 1)) << ToUtf8(reread.message);
        EXPECT_EQ(KeysOfAprinfo(reread.storedAprinfo), KeysOfAprinfo(fresh));
    }

    // Changed in memory but not marked: neither the block, nor the header,
    // nor the stored copy take it.
    RideFile ride(N, 60.0f, [&](VBaseDataFile& f) { WriteAprinfoBlockOf(f, old); });
    VDataSet ds;
    ASSERT_TRUE(ds.OpenFile(ride.Name(), 1));
    // The loop leaves -1 here, which would not change the header anyway. With 2, an unmarked value
    // that slipped into the save would show up as "1 2" instead of "0 0".
    fresh.dirType = 2;
    ds.aprinfo = fresh;
    ASSERT_TRUE(ds.Save(L"")) << ToUtf8(ds.message);
    EXPECT_EQ(ReadHeaderWithPython(ride.Path()).at("dir_type"), "0 0");
    EXPECT_EQ(KeysOfAprinfo(ds.storedAprinfo), KeysOfAprinfo(old));
    VDataSet reread;
    ASSERT_TRUE(reread.OpenFile(ride.Name(), 1));
    EXPECT_EQ(KeysOfAprinfo(reread.storedAprinfo), KeysOfAprinfo(old));
}
