#include "rt/shell/main_frame.h"
#include "overstep_kit.h"
#include "shell_test_kit.h"
#include "start_ride_kit.h"

#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/export_options.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/start_ride_data.h"
#include "rt/shell/lim_export_dialog.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
std::shared_ptr<VWayPoint> StartPoint(int32_t km, float m)
{
    auto point = std::make_shared<VWayPoint>();
    point->coord = VWayCoord(km, m);
    return point;
}

struct VExportedOverstep : public shelltest::VRowOverstep
{
    VExportedOverstep(int32_t groupValue, bool restricts)
        : VRowOverstep(1, 12, 345.0f, 4, false, restricts), group(groupValue)
    {
    }
    int32_t GetGroup() const override { return group; }
    int32_t group;
};
} // namespace

TEST(RtRideStart, ChroutePointByDirectionAndImmediateSetting)
{
    // Without a km grid the a-priori information makes up regular kms.
    const VAprinfo aprinfo;
    const struct
    {
        int32_t startKm;
        int32_t endKm;
        bool immediate;
        double offset;
    } cases[] = {
        {1, 5, false, -1000}, // rising: the warning before the end
        {5, 1, false, +1000}, // falling km numbers: the warning lies above the end
        {1, 5, true, 0},
        {5, 1, true, 0},
    };
    for (const auto& c : cases)
    {
        VRtRouteSection section(std::make_shared<VRtWayRecord>(), StartPoint(c.startKm, 0),
                                StartPoint(c.endKm, 0));
        const double x = aprinfo.GetAbsCoord(VWayCoord(c.endKm, 0));
        EXPECT_DOUBLE_EQ(VRtMainFrame::ChroutePoint(aprinfo, section, c.immediate), x + c.offset)
            << c.startKm << "->" << c.endKm << " immediate " << c.immediate;
    }
}

TEST(RtRideStart, StartWithoutDatabaseConnectionThrowsAndStaysStopped)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    auto data = std::make_shared<VRtStartRideData>();
    data->route.emplace_back(std::make_shared<VRtWayRecord>(), StartPoint(1, 0), StartPoint(5, 0));
    ASSERT_TRUE(!frame->GetDatabase() || !frame->GetDatabase()->IsConnected());
    try
    {
        frame->StartRide(data);
        ADD_FAILURE() << "no exception";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_NE(e.GetMessage().find(L"Отсутствует соединение с базой данных"),
                  std::wstring::npos);
    }
    EXPECT_FALSE(frame->RideThreadExists());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Останов");
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(VRtMainFrame::ID_START_RIDE));
    shelltest::CloseFrame(frame);
}

TEST(RtRideStart, UpdateListsExportsOnlyRestrictingOverstepsOfExportedGroups)
{
    shelltest::ClearConfigFolder();
    const std::filesystem::path exportDir = shelltest::ConfigFolder() / "export";
    VSingleton<VExportOptions>::Instance().SetValue(L"LAVESTA_LOCAL_DIRECTORY", exportDir.wstring());
    VRtMainFrame* frame = shelltest::MakeFrame();
    frame->SetBell([] {});
    frame->SetStartRideData(std::make_shared<VRtStartRideData>());
    VRtLimExportDialog* exportDialog = frame->GetLimExportDialog();
    ASSERT_NE(exportDialog, nullptr);

    const struct
    {
        int32_t group;
        bool restricts;
        size_t exported;
    } cases[] = {{1, true, 1}, {2, true, 1}, {1, false, 0}, {5, true, 0}, {6, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.group);
        const size_t before = exportDialog->GetRecords().size();
        VRtMessageData message(MESSAGE_OVERSTEP);
        message.overstep = std::make_shared<VExportedOverstep>(c.group, c.restricts);
        {
            VRtRideControl& control = frame->GetRideControl();
            std::lock_guard<std::mutex> guard(control.MessagesMutex);
            control.Messages.push_back(std::move(message));
        }
        frame->UpdateLists();
        EXPECT_EQ(exportDialog->GetRecords().size(), before + c.exported);
    }
    frame->SetBell(nullptr);
    shelltest::CloseFrame(frame);
    VSingleton<VExportOptions>::Instance().SetValue(L"LAVESTA_LOCAL_DIRECTORY", L"");
}

TEST(RtRideStart, StopControlMessageOverLoopbackReachesTheFrame)
{
    shelltest::ClearConfigFolder();
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta", "ControlMessages=1\r\n");
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_NE(frame->GetControlThread(), nullptr);
    const unsigned short port = frame->GetControlThread()->GetPort();
    frame->SetStatusText(L"до сообщения", 0);

    const std::string text = "{\"common\": {\"guid\": \"abc\", \"regStatus\": 0}, \"strikon\": {}}";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof(address)),
              static_cast<ssize_t>(text.size()));
    close(fd);
    // The stop runs through the frame and ends in the stopped state.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return frame->GetStatusBar()->GetStatusText(0) == L"Останов"; }));
    EXPECT_FALSE(frame->RideThreadExists());
    shelltest::CloseFrame(frame);
}

TEST(RtRideStart, LoadAprinfoOpensTheSectionDatabaseAndLoadsItsWay)
{
    shelltest::ClearConfigFolder();
    startride::TrackDb track;
    VRtMainFrame* frame = shelltest::MakeFrame();
    VDateTime today;
    today.SetCurrentTime();

    auto known = std::make_shared<VRtWayRecord>();
    known->directionCode = L"11000";
    known->wayCode = L"1";
    known->range = VWaySection(VWayCoord(5, 0), VWayCoord(15, 250));
    auto unknown = std::make_shared<VRtWayRecord>(*known);
    unknown->directionCode = L"99999";
    // The fixture's station code "B7" has no leading digits: its load
    // raises, which must end as a failed load, not an exception.
    const struct
    {
        std::shared_ptr<VRtWayRecord> way;
        const wchar_t* stationCode;
        bool loads;
    } cases[] = {{known, L"B7", false}, {known, L"7", true}, {unknown, L"7", false}};
    for (const auto& c : cases)
    {
        const auto& way = c.way;
        SCOPED_TRACE(way->directionCode + L" " + c.stationCode);
        track.Execute({std::wstring(L"update adm_station set code = '") + c.stationCode +
                       L"' where id = 100"});
        // Falling start and end points give the same km range.
        VRtRouteSection section(way, StartPoint(12, 0), StartPoint(6, 0));
        section.database.database = Utf8ToWide(track.path);
        VAprinfo aprinfo;
        bool loaded = false;
        EXPECT_NO_THROW(loaded = frame->LoadAprinfo(aprinfo, section, today));
        ASSERT_TRUE(frame->GetDatabase());
        EXPECT_TRUE(frame->GetDatabase()->IsConnected());
        EXPECT_EQ(frame->GetDatabase()->GetPath(), track.path);
        if (c.loads)
        {
            EXPECT_TRUE(loaded) << aprinfo.message;
            EXPECT_GT(aprinfo.kmList.GetCount(), 0u);
        }
        else
        {
            EXPECT_TRUE(!loaded || aprinfo.error);
            EXPECT_FALSE(aprinfo.message.empty());
        }
    }
    shelltest::CloseFrame(frame);
}
