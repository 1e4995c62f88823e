/*
 * Checks the writer that takes frames and kilometre data, passes the frames on and puts both into
 * the ride store. The first test closes a ride and reads its files back from disk, and the second
 * makes sure that a ride without write errors raises no notice. The last one leaves the writer out
 * and feeds hand-made room states to the notice object, which remembers for each section what it
 * has already told. Its steps build on one another, so their order matters.
 */
#include "rt/ride/id.h"
#include "rt/ride/parameter_writer.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"

#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
class VRecordedWriterNotices : public VNoticeInterface
{
public:
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        // Caption, text and error mark are joined into one string, so a single comparison covers
        // the wording, the kind and the order of the notices.
        texts.push_back(caption + L"|" + text + (kind == VNoticeKind::Error ? L"|error" : L""));
    }
    std::vector<std::wstring> texts;
};

// Returns only the standard output. If the command cannot be started or fails, the text is empty
// or short, and the caller's comparison fails on that.
std::string RunWriterCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}
} // namespace

TEST(VParameterWriter, FramesPassOnAndKmOverstepsBecomeFixedRecords)
{
    testprofile::Profile();
    // Empties the root first, so that the files read below under index 0 come from this ride and
    // not from an earlier test.
    ridetest::ClearTempRoot();
    rtkit::Detect();
    rtkit::Calc();
    const VSituation& situation = rtkit::Situation();
    {
        VRtRideStore store;
        store.OpenSection(situation.GetAprinfo(), L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(),
                          0, VRtRideId(L"m", L"g", L"f"));
        VParameterWriter writer(store, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
        {
            auto f = rtkit::Frame(100 + i);
            f->frameNumber = i;
            writer.Put(f);
        }
        EXPECT_EQ(rtkit::Drain(writer).size(), 3u);

        auto km = boost::make_shared<VRTKmData>(5, 1000, situation);
        // The kilometre input is reached through its base class, which picks the Put for kilometre
        // data and not the one for frames.
        VDataIn<VRTKmDataPtr>& kmInput = writer;
        kmInput.Put(km);
        // The same object is put twice, first without oversteps and then with two. The file must
        // hold two records, so the first Put adds none.
        km->AddOverstep(rtkit::Overstep(5, 1100));
        km->AddOverstep(rtkit::Overstep(6, 1200));
        kmInput.Put(km);
        // The files are read after this call and after the scope has closed the writer and the
        // store, so nothing is still buffered.
        store.FinalizeAll();
    }
    const std::filesystem::path file = ridetest::RideFile(0, "oversteps");
    // The first double of a record is the overstep's coordinate.
    const std::string script =
        "import struct,sys;d=open(sys.argv[1],'rb').read();"
        "print(len(d)//2048,len(d)%2048,*[struct.unpack_from('<d',d,k*2048)[0] "
        "for k in range(len(d)//2048)])";
    EXPECT_EQ(RunWriterCommand("python3 -c \"" + script + "\" '" + file.string() + "'"),
              "2 0 1100.0 1200.0\n");
    // One double for each of the three frames: 24 bytes.
    EXPECT_EQ(ridetest::ReadBytes(ridetest::RideFile(0, "absCoord")).size(), 3 * sizeof(double));
}

TEST(VParameterWriter, NoNoticeWhileTheStoreWritesEverything)
{
    testprofile::Profile();
    ridetest::ClearTempRoot();
    rtkit::Detect();
    rtkit::Calc();
    const VSituation& situation = rtkit::Situation();
    VRecordedWriterNotices notices;
    // Declared before the store and the writer, so it outlives the writer that holds a pointer to
    // it.
    VRideStoreFailureNotices failures(&notices);
    {
        VRtRideStore store;
        store.OpenSection(situation.GetAprinfo(), L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(),
                          0, VRtRideId(L"m", L"g", L"f"));
        VParameterWriter writer(store, &failures);
        // 250 frames take the writer past two of its looks at the room, which come every 100
        // frames. The explicit Check after FinalizeAll covers errors from the last writes.
        for (uint32_t i = 0; i < 250; ++i)
        {
            auto f = rtkit::Frame(100 + i);
            f->frameNumber = i;
            writer.Put(f);
        }
        store.FinalizeAll();
        failures.Check(store);
    }
    EXPECT_TRUE(notices.texts.empty());
}

// The writer may stall, resume and stall again between two looks at its
// room (the looks come every 100 frames, a writer behind writes several
// hand-overs at once): every stall and every resumption is told, in the
// order they happened, each once.
TEST(VParameterWriter, EveryStallAndResumptionBetweenTwoLooksIsToldInOrder)
{
    VRecordedWriterNotices notices;
    VRideStoreFailureNotices failures(&notices);
    const std::wstring folder = L"/ride/0";
    // The expected texts come from the same functions as the real ones, so the test pins order,
    // frames and counts but not the wording. The system's message for ENOSPC can differ between
    // hosts.
    auto noRoom = [&](uint64_t frame)
    {
        return L"Ошибка|" +
               MakeNoRoomText(folder,
                              ToWide(std::error_code(ENOSPC, std::generic_category()).message()),
                              frame) +
               L"|error";
    };
    auto resumed = [&](uint64_t frame, uint64_t dropped)
    { return L"Предупреждение|" + MakeResumedText(folder, frame, dropped); };

    VRideSectionRoom room;
    failures.CheckRoom(0, folder, room);
    EXPECT_TRUE(notices.texts.empty());

    room.stalled = true;
    room.stalls = 1;
    // An entry holds the error, the frame where the stall began, the frame where writing resumed
    // and whether it has resumed.
    room.recent = {{ENOSPC, 100, 0, false}};
    failures.CheckRoom(0, folder, room);
    EXPECT_EQ(notices.texts, (std::vector<std::wstring>{noRoom(100)}));

    // Between this look and the last: the stall ended at 300, two more
    // began, the first of them ended at 600.
    room.stalls = 3;
    // The stall at 100 was told by the last look, so only its end is new, with 300 - 100 = 200
    // frames dropped. The stall at 800 is still open and gives one notice.
    room.recent = {{ENOSPC, 100, 300, true}, {ENOSPC, 500, 600, true}, {ENOSPC, 800, 0, false}};
    notices.texts.clear();
    failures.CheckRoom(0, folder, room);
    EXPECT_EQ(notices.texts, (std::vector<std::wstring>{resumed(300, 200), noRoom(500),
                                                        resumed(600, 100), noRoom(800)}));
    // Another section's stalls are its own.
    notices.texts.clear();
    failures.CheckRoom(1, L"/ride/1", VRideSectionRoom{});
    // Looking at an unchanged room again must stay silent, even after a look at another section.
    failures.CheckRoom(0, folder, room);
    EXPECT_TRUE(notices.texts.empty());

    room.stalled = false;
    room.recent.back() = {ENOSPC, 800, 900, true};
    failures.CheckRoom(0, folder, room);
    EXPECT_EQ(notices.texts, (std::vector<std::wstring>{resumed(900, 100)}));

    // More stalls between two looks than the room keeps: those it still
    // holds are told, the older ones were lost with the history.
    room.stalls = 3 + VRideSectionRoom::MAX_RECENT + 2;
    room.recent.clear();
    for (uint64_t k = room.stalls + 1 - VRideSectionRoom::MAX_RECENT; k <= room.stalls; ++k)
        room.recent.push_back({ENOSPC, 1000 * k, 1000 * k + 10, true});
    notices.texts.clear();
    failures.CheckRoom(0, folder, room);
    // Each kept stall has ended, so it gives two notices. The assertion also keeps front and back
    // from being called on an empty list.
    ASSERT_EQ(notices.texts.size(), 2 * VRideSectionRoom::MAX_RECENT);
    EXPECT_EQ(notices.texts.front(),
              noRoom(1000 * (room.stalls + 1 - VRideSectionRoom::MAX_RECENT)));
    EXPECT_EQ(notices.texts.back(), resumed(1000 * room.stalls + 10, 10));
}
