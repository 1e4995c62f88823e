/*
 * Drives the main frame through refusing, starting, extending and stopping a ride, and reads the
 * outcome from status bar texts, log lines, dialogs, list rows and UDP datagrams. The first tests
 * make a bare frame through shelltest; the later ones use VTrackFrame, which writes the config
 * files, builds the frame over a track database and stops the ride in its destructor. Its Ride()
 * makes the start data, StartRide fills in that same shared object, and the tests look at it again
 * afterwards. Config and export options are process-wide singletons, so a value set in one test
 * stays for the next unless it is reset. Messages go into the ride control's queue under its
 * mutex, and UpdateLists then turns them into rows and export records.
 */
#include "overstep_kit.h"
#include "rt/shell/main_frame.h"
#include "shell_test_kit.h"
#include "start_ride_kit.h"

#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/export_options.h"
#include "dblib/database_entry.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/start_ride_data.h"
#include "rt/rt_config.h"
#include "rt/shell/lim_export_dialog.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/start_ride_dialog.h"
#include "rt/tests/ride/ride_control_kit.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace
{
std::shared_ptr<VWayPoint> StartPoint(int32_t km, float m)
{
    auto point = std::make_shared<VWayPoint>();
    point->coord = VWayCoord(km, m);
    return point;
}

// Only the group and the restricting flag vary between cases; the other base arguments are fixed,
// so a different export result can come from nothing else.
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
    // The offset is added to the absolute coordinate of the end point. For 5 to 1 without the
    // immediate setting the expected point is the coordinate of km 1 plus 1000, since a ride with
    // falling numbers reaches the higher coordinate first. With the immediate setting the point is
    // the end itself, whatever the direction.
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
        // The way record stays blank: direction follows from the two points alone, so no way data
        // is needed here.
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
    // Guards the premise: a missing database object and an unconnected one both count as no
    // connection. With a live connection StartRide would take another path and the checks below
    // would say nothing about this one.
    ASSERT_TRUE(!frame->GetDatabase() || !frame->GetDatabase()->IsConnected());
    try
    {
        frame->StartRide(data);
        // ADD_FAILURE records the failure and carries on, unlike FAIL, so the frame is still
        // closed at the end of the test.
        ADD_FAILURE() << "no exception";
    }
    catch (const VSimpleException& e)
    {
        // A substring search, so the exception may carry more text around this sentence.
        EXPECT_NE(e.GetMessage().find(L"Отсутствует соединение с базой данных"),
                  std::wstring::npos);
    }
    // The exception must leave nothing half started: no ride thread, the stopped text in the first
    // status field, and the start command enabled so that the operator can try again.
    EXPECT_FALSE(frame->RideThreadExists());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Останов");
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(VRtMainFrame::ID_START_RIDE));
    shelltest::CloseFrame(frame);
}

TEST(RtRideStart, UpdateListsExportsOnlyRestrictingOverstepsOfExportedGroups)
{
    shelltest::ClearConfigFolder();
    const std::filesystem::path exportDir = shelltest::ConfigFolder() / "export";
    // Set before the frame is made, so that the frame and its export dialog are built with the
    // directory already in place.
    VSingleton<VExportOptions>::Instance().SetValue(L"LAVESTA_LOCAL_DIRECTORY",
                                                    exportDir.wstring());
    VRtMainFrame* frame = shelltest::MakeFrame();
    // A bell that does nothing stands in while the oversteps are handled; it is taken out again
    // before the frame closes.
    frame->SetBell([] {});
    frame->SetStartRideData(std::make_shared<VRtStartRideData>());
    VRtLimExportDialog* exportDialog = frame->GetLimExportDialog();
    ASSERT_NE(exportDialog, nullptr);

    // Both conditions have to hold for an export. Groups 1 and 2 add one record when they
    // restrict; group 1 without a restriction adds none, and groups 5 and 6 add none although they
    // restrict.
    const struct
    {
        int32_t group;
        bool restricts;
        size_t exported;
    } cases[] = {{1, true, 1}, {2, true, 1}, {1, false, 0}, {5, true, 0}, {6, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.group);
        // One dialog serves all cases and its records pile up, so each case is measured against
        // the size just before it. After the first two cases the list is two longer, and the third
        // must leave it at that.
        const size_t before = exportDialog->GetRecords().size();
        VRtMessageData message(MESSAGE_OVERSTEP);
        message.overstep = std::make_shared<VExportedOverstep>(c.group, c.restricts);
        {
            // The block ends the guard before UpdateLists runs on this same thread: a std::mutex
            // must not be locked again by the thread that holds it.
            VRtRideControl& control = frame->GetRideControl();
            std::lock_guard<std::mutex> guard(control.MessagesMutex);
            control.Messages.push_back(std::move(message));
        }
        frame->UpdateLists();
        EXPECT_EQ(exportDialog->GetRecords().size(), before + c.exported);
    }
    frame->SetBell(nullptr);
    shelltest::CloseFrame(frame);
    // The singleton outlives this test, so the export directory is cleared for the tests after it.
    VSingleton<VExportOptions>::Instance().SetValue(L"LAVESTA_LOCAL_DIRECTORY", L"");
}

TEST(RtRideStart, StopControlMessageOverLoopbackReachesTheFrame)
{
    shelltest::ClearConfigFolder();
    // Has to be on disk before the frame is made: the control thread is expected to exist as soon
    // as MakeFrame returns.
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta", "ControlMessages=1\r\n");
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_NE(frame->GetControlThread(), nullptr);
    const unsigned short port = frame->GetControlThread()->GetPort();
    // Overwrites the first status field, so the wait below cannot be satisfied by a stopped text
    // that was there before the message.
    frame->SetStatusText(L"до сообщения", 0);

    // A regStatus of 0 asks for the stop; the start message further down carries 1 and a route.
    const std::string text = "{\"common\": {\"guid\": \"abc\", \"regStatus\": 0}, \"strikon\": {}}";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A datagram is sent whole or not at all, and a full count only says that it was handed over.
    // Whether it arrived shows in the frame's reaction alone.
    ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof(address)),
              static_cast<ssize_t>(text.size()));
    close(fd);
    // The stop runs through the frame and ends in the stopped state.
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return frame->GetStatusBar()->GetStatusText(0) == L"Останов"; }));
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
    // A copy that differs in the direction code only, so its failed load is down to the code not
    // being in the database.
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
        // Each case writes the station code again into the same row, so it does not depend on what
        // the case before left there.
        track.Execute({std::wstring(L"update adm_station set code = '") + c.stationCode +
                       L"' where id = 100"});
        // Falling start and end points give the same km range.
        VRtRouteSection section(way, StartPoint(12, 0), StartPoint(6, 0));
        // The section names its own database file; the checks below confirm that the frame has
        // opened exactly this path.
        section.database.database = Utf8ToWide(track.path);
        VAprinfo aprinfo;
        // Starts as false because the assignment inside EXPECT_NO_THROW is skipped if the call
        // throws.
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
            // A failure may show as a false result or as the error flag of the loaded information.
            // Either way there must be a message for the operator.
            EXPECT_TRUE(!loaded || aprinfo.error);
            EXPECT_FALSE(aprinfo.message.empty());
        }
    }
    shelltest::CloseFrame(frame);
}

namespace
{
// The site id and codes given here come back in the coverage gap broadcast, where the JSON test
// compares them. The range of km 5.0 to 15.250 encloses the 6 to 12 stretches the rides use.
std::shared_ptr<VRtWayRecord> TrackWay(const wchar_t* direction, const wchar_t* way)
{
    auto record = std::make_shared<VRtWayRecord>();
    record->directionCode = direction;
    record->wayCode = way;
    record->siteId = L"17";
    record->range = VWaySection(VWayCoord(5, 0), VWayCoord(15, 250));
    return record;
}

// A frame of this process whose current database is the track fixture; its
// broadcasts reach a port the test reads, its control port is free.
struct VTrackFrame
{
    // The order matters: the config folder is emptied first, the database list and the optional
    // control setting are written next, and only then is the frame made, which finds them at its
    // start. The track file and the broadcast port are members and exist before this body runs.
    explicit VTrackFrame(bool controlMessages = false)
    {
        shelltest::ClearConfigFolder();
        VDatabaseEntry entry;
        entry.name = L"Трасса";
        entry.database = Utf8ToWide(track.path);
        shelltest::WriteBytes(shelltest::ConfigFolder() / ".databases",
                              "Database=" + ToUtf8(entry.ToString()) + "\n");
        if (controlMessages)
            shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta", "ControlMessages=1\r\n");
        frame = new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_FRAME_STYLE, shelltest::LoopbackSetup(broadcasts.port));
        // The station code of the fixture cannot be read; most cases load.
        track.Execute({L"update adm_station set code = '7' where id = 100"});
    }
    // Runs also when an ASSERT leaves a test early, so a test may end with its ride still going.
    // The ride is stopped before its frame is closed, and the ErrorMsgbox setting, which some
    // tests turn on, goes back to false for the next one.
    ~VTrackFrame()
    {
        frame->GetRideControl().Stop();
        shelltest::CloseFrame(frame);
        VSingleton<VRtConfig>::Instance().ErrorMsgbox = false;
    }

    // A file ride over the sections of way 11000-1 (start and end km each).
    std::shared_ptr<VRtStartRideData> Ride(std::vector<std::pair<int32_t, int32_t>> kms,
                                           const std::string& inm, int32_t source = SOURCE_INM_FAST)
    {
        auto data = ridectl::MakeRideData(source, inm);
        // MakeRideData may bring a route of its own; only the sections built below are to be
        // ridden.
        data->route.clear();
        for (const auto& [from, to] : kms)
        {
            VRtRouteSection section(TrackWay(L"11000", L"1"), StartPoint(from, 0),
                                    StartPoint(to, 0));
            section.database.database = Utf8ToWide(track.path);
            section.rideId = VRtRideId(L"m1", L"", L"");
            data->route.push_back(section);
        }
        data->rideDate.SetCurrentTime();
        return data;
    }

    // The next broadcast with that code within the seconds, empty if none.
    std::string Broadcast(int code, int seconds = 10)
    {
        // The quotes on both sides belong to the search text: without the closing one, code 1
        // would also match 10.
        const std::string wanted = "\"code\": \"" + std::to_string(code) + "\"";
        // The steady clock keeps the limit right if the system time is changed meanwhile. The
        // limit is checked between two receives, so the last one may run a little past it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            const std::string text = broadcasts.Receive(1);
            if (text.find(wanted) != std::string::npos)
                return text;
        }
        return {};
    }

    // The declaration order counts. Members go in reverse after the destructor body has closed the
    // frame, so the database file and the port are there for as long as the frame uses them.
    startride::TrackDb track;
    shelltest::VUdpPort broadcasts;
    VRtMainFrame* frame = nullptr;
};

// Reads the passport question's details as the operator would see them.
struct VQuestion
{
    std::wstring message;
    std::wstring details;
    wxString yes;
    wxString no;
};
} // namespace

TEST(RtRideStart, PassportErrorsAskAndAbortCancelsTheRide)
{
    VTrackFrame f;
    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::WriteRideInm(inm, ridectl::InmSpec());
    // The station record the load cannot read makes the section's load fail.
    f.track.Execute({L"update adm_station set code = 'B7' where id = 100"});
    // With this setting off the question would not be asked; the destructor of VTrackFrame turns
    // it off again.
    VSingleton<VRtConfig>::Instance().ErrorMsgbox = true;
    uitest::VDialogScript script;
    VQuestion question;
    script.Act(
        [&](wxDialog* d)
        {
            // If another kind of dialog comes up the cast gives null, the question stays empty and
            // the text checks below fail, instead of the callback crashing. The texts are copied
            // because the dialog need not outlive the StartRide call.
            auto* box = dynamic_cast<wxMessageDialog*>(d);
            if (box)
                question = {box->GetMessage().ToStdWstring(),
                            box->GetExtendedMessage().ToStdWstring(), box->GetYesLabel(),
                            box->GetNoLabel()};
            return wxID_NO; // "Прервать"
        });
    VLogCapture log;
    // Cancelling is an ordinary outcome: StartRide returns false here, where a missing connection
    // makes it throw.
    EXPECT_FALSE(f.frame->StartRide(f.Ride({{6, 12}}, inm)));
    ASSERT_EQ(script.shown.size(), 1u);
    // rfind with position 0 tests for a prefix, so more text may follow the first sentence.
    EXPECT_EQ(question.message.rfind(L"Паспортные данные содержат ошибки.", 0), 0u);
    EXPECT_EQ(question.yes, L"Продолжить");
    EXPECT_EQ(question.no, L"Прервать");
    // The details are the section's load message, also in the log.
    EXPECT_NE(question.details.find(L"Сбой загрузки априорной информации"), std::wstring::npos)
        << question.details;
    EXPECT_TRUE(log.Holds(L"Ошибки паспорта для ", 1));
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(0), L"Поездка отменена (неполные данные)");
    EXPECT_FALSE(f.frame->RideThreadExists());
}

TEST(RtRideStart, MissingInmFailsTheStartWithItsBoxes)
{
    VTrackFrame f;
    TempFolder spool;
    // One scripted answer for the one box expected; the count below confirms that no second one
    // appeared.
    uitest::VDialogScript boxes({wxID_OK});
    VLogCapture log;
    EXPECT_FALSE(f.frame->StartRide(f.Ride({{6, 12}}, spool.File("missing.inm"))));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, L"Не удалось запустить поездку");
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(0), L"Сбой инициализации расшифровщика");
    EXPECT_TRUE(log.Holds(L"Сбой инициализации расшифровщика", 1));
    EXPECT_FALSE(f.frame->RideThreadExists());
    EXPECT_TRUE(f.frame->GetMenuBar()->IsEnabled(VRtMainFrame::ID_START_RIDE));
}

TEST(RtRideStart, TwoSectionsMarkOneSwitchOverPointAndAWayWithoutKmsCutsTheRoute)
{
    VTrackFrame f;
    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::WriteRideInm(inm, ridectl::InmSpec());
    // The point belongs to the end of the first section. For {6, 8}, {8, 12} without the immediate
    // setting it is the coordinate of km 8 minus 1000; for {12, 8}, {8, 6} it is km 8 plus 1000.
    // The log wording also tells a switch-over point from a warning ahead of it.
    const struct
    {
        bool immediate;
        std::vector<std::pair<int32_t, int32_t>> kms;
        const wchar_t* line;
        double offset;
    } cases[] = {
        {true, {{6, 8}, {8, 12}}, L"Добавили точку съезда ", 0},
        {false, {{6, 8}, {8, 12}}, L"Добавили точку предупреждения о съезде ", -1000},
        {false, {{12, 8}, {8, 6}}, L"Добавили точку предупреждения о съезде ", +1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        auto data = f.Ride(c.kms, inm);
        data->settings.ImmediateChroute = c.immediate;
        // Captures every level, because the lines about added points are looked up at level 3.
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(f.frame->StartRide(data));
        // One point: after the first section, none after the last.
        const auto lines = log.At(3);
        std::vector<std::wstring> points;
        for (const std::wstring& line : lines)
            if (line.rfind(L"Добавили точку", 0) == 0)
                points.push_back(line);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].rfind(c.line, 0), 0u) << points[0];
        // StartRide has put the loaded information into the caller's own section. Taking the
        // expected value from it uses the km lengths of the database instead of assuming 1000 m
        // for each km.
        const VAprinfo& first = *data->route[0].aprinfo;
        const double expected = first.GetAbsCoord(VWayCoord(c.kms[0].second, 0)) + c.offset;
        // What follows the fixed wording is the coordinate as text; stod reads the number and
        // ignores anything after it. The tolerance leaves room for rounding in the log text.
        EXPECT_NEAR(std::stod(points[0].substr(std::wstring(c.line).size())), expected, 0.5);
        EXPECT_EQ(data->route.size(), 2u);
        // The ride has to be over and the frame back in its stopped state before the next case
        // starts another ride on the same frame.
        f.frame->GetRideControl().Stop();
        f.frame->StopRide(false);
    }
    {
        // The second way has no km grid in the database: the ride runs on
        // the first section alone.
        f.track.Execute({L"delete from tpl_dist_section where id = 101"});
        auto data = f.Ride({{6, 12}}, inm);
        VRtRouteSection second(TrackWay(L"13000", L"2"), StartPoint(100, 0), StartPoint(105, 0));
        second.database.database = Utf8ToWide(f.track.path);
        data->route.push_back(second);
        VLogCapture log;
        ASSERT_TRUE(f.frame->StartRide(data));
        EXPECT_TRUE(log.Holds(L"недоступна километровая сетка", 1));
        // The section is taken out of the caller's data too, not just skipped by the ride.
        EXPECT_EQ(data->route.size(), 1u);
        EXPECT_TRUE(f.frame->RideThreadExists());
    }
}

TEST(RtRideStart, JsonStartByControlMessageBroadcastsTheCoverageGaps)
{
    VTrackFrame f(true);
    ASSERT_NE(f.frame->GetControlThread(), nullptr);
    // Turned on so that silence means something: with the setting off no question would come up in
    // any case.
    VSingleton<VRtConfig>::Instance().ErrorMsgbox = true;
    // Passport errors too: a control-message start never asks.
    f.track.Execute({L"update adm_station set code = 'B7' where id = 100"});
    TempFolder work;
    const std::string message = work.File("start.json");
    // The route is a single section, km 6 to 12 of way 11000-1 at site 17, the same codes that the
    // broadcast has to name at the end.
    shelltest::WriteBytes(
        message, "{\"common\": {\"guid\": \"G-7\", \"regStatus\": 1, "
                 "\"route\": [{\"siteid\": \"17\", \"upnom\": \"11000\", \"putnom\": \"1\", "
                 "\"start_km\": 6, \"start_m\": 0, \"end_km\": 12, \"end_m\": 0, "
                 "\"start_type\": \"1\", \"end_type\": \"0\"}]}, \"strikon\": {\"ride\": \"1\", "
                 "\"start\": \"1\", \"bindpk\": [{\"button\": \"1\"}], \"repway\": \"0\", "
                 "\"Instr\": \"1\", \"zeroLiner\": \"2\"}}");
    // Has to be in place before the message is sent, as a dialog could come up as soon as the
    // frame handles it. It has no answers, for none should be needed.
    uitest::VDialogScript none;
    std::string out;
    // With -u socat copies one way, from the file to the port, and a file this short goes out as
    // one datagram. The exit code is checked, so a failed send is not mistaken for a frame that
    // ignores the message.
    ASSERT_EQ(shelltest::RunShell("socat -u OPEN:" + message + " UDP-SENDTO:127.0.0.1:" +
                                      std::to_string(f.frame->GetControlThread()->GetPort()),
                                  out),
              0)
        << out;
    // The message is handled after socat has returned, so the start is waited for, up to 20
    // seconds.
    EXPECT_TRUE(uitest::PumpUntil([&] { return f.frame->RideThreadExists(); },
                                  std::chrono::milliseconds(20000)));
    EXPECT_TRUE(none.shown.empty());
    const std::string gaps = f.Broadcast(-1);
    ASSERT_FALSE(gaps.empty());
    const std::string datagram = work.File("gaps.json");
    shelltest::WriteBytes(datagram, gaps);
    // A real JSON parser reads the datagram: broken syntax or a missing key ends Python with an
    // error and a non-zero exit code. The comment is reduced to whether it holds any text, so its
    // wording is left open.
    ASSERT_EQ(shelltest::RunShell(
                  "python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))[\"common\"]; "
                  "s=c[\"strikon\"]; print(c[\"code\"], s[\"system\"], s[\"siteid\"], "
                  "s[\"upnom\"], s[\"putnom\"], bool(c[\"comment\"]))' " +
                      datagram,
                  out),
              0)
        << out << gaps;
    EXPECT_EQ(out, "-1 1 17 11000 1 True\n") << gaps;
}

TEST(RtRideStart, EmergencySwitchOverDuringARide)
{
    VTrackFrame f;
    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::InmSpec spec;
    spec.frames = 4000; // paced: the ride outlasts the test
    ridectl::WriteRideInm(inm, spec);
    auto data = f.Ride({{6, 12}}, inm, SOURCE_INM_SIMULATE);
    f.frame->SetStartRideData(data);
    ASSERT_TRUE(f.frame->StartRide(data));
    VRtRideControl& control = f.frame->GetRideControl();
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // The opposite of the current value, so finding it in the ride's settings proves that the
    // change went through. It also lets the last line restore the original as !indicate.
    const bool indicate = !config.IndicateOptSwitches;

    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript script;
    bool pausedInDialog = false;
    // Runs inside the menu command, while the dialog is open. The pause is waited for here because
    // the state changes in step with the ride thread, and it is checked only after the dialog has
    // closed.
    script.Act(
        [&](wxDialog* d)
        {
            pausedInDialog =
                ridectl::WaitUntil([&] { return control.State.Get() == RIDE_PAUSE; }, 10);
            auto* dialog = static_cast<VRtStartRideDialog*>(d);
            EXPECT_TRUE(dialog->IsRouteChange());
            VRtStartRideData& chosen = *dialog->GetStartRideData();
            chosen.waySelectionMode = 1;
            // The dialog's route holds just the new section. The ride appends it to its own, which
            // is why the size checked below is 2 and the new way is found at index 1.
            chosen.route = {
                VRtRouteSection(TrackWay(L"11000", L"1"), StartPoint(12, 0), StartPoint(8, 0))};
            // A setting changed meanwhile reaches the ride after the dialog.
            config.IndicateOptSwitches = indicate;
            return wxID_OK;
        });
    wxCommandEvent event(wxEVT_MENU, VRtMainFrame::ID_START_RIDE);
    event.SetEventObject(f.frame);
    // The event is handled before this call returns, so the dialog has been answered and closed by
    // the next line.
    f.frame->ProcessWindowEvent(event);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(pausedInDialog);
    EXPECT_TRUE(log.Holds(L"Чрезвычайный съезд: 11000-1", 3));
    // Resumed; the ride thread takes the section into its route and the
    // settings into its record.
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return log.Holds(L"RideControl: Продолжение поездки", 4); }));
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The ride thread extends the route while this condition is polled, so size and
            // settings are read under the lock. It is released between polls, or the ride thread
            // could never get in.
            std::lock_guard<std::mutex> guard(control.RouteMutex);
            return data->route.size() == 2 && data->settings.IndicateOptSwitches == indicate;
        }));
    {
        std::lock_guard<std::mutex> guard(control.RouteMutex);
        ASSERT_EQ(data->route.size(), 2u);
        EXPECT_EQ(data->route[1].way->directionCode, L"11000");
        EXPECT_TRUE(data->route[1].aprinfo && data->route[1].aprinfo->kmList.GetCount() > 0);
    }
    // The ride thread raises the events just after it has extended the
    // route (the route lock is no longer held): a busy machine once ran the
    // check in between.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return control.ExtraChroute.is_set() || control.ChroutePending.is_set(); }));
    EXPECT_NE(control.State.Get(), RIDE_PAUSE);
    // The display timer shows the ride's date and fragment from the
    // published values.
    const wxStatusBar* bar = f.frame->GetStatusBar();
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            return bar->GetStatusText(4).StartsWith(L"Дата поездки: ") &&
                   bar->GetStatusText(5).StartsWith(L"GUID: ");
        }))
        << bar->GetStatusText(4) << " | " << bar->GetStatusText(5);
    config.IndicateOptSwitches = !indicate;
}

// Before: "Контрольные участки" kept the rows of every earlier ride.
TEST(RtRideStart, ANewRideClearsEveryPane)
{
    VTrackFrame f;
    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::WriteRideInm(inm, ridectl::InmSpec());
    const VRtPanes& panes = f.frame->GetPanes();
    // A section's end leaves a separator row in every list.
    {
        VRtRideControl& control = f.frame->GetRideControl();
        std::lock_guard<std::mutex> guard(control.MessagesMutex);
        control.Messages.push_back(VRtMessageData(MESSAGE_SECTION_END));
    }
    f.frame->UpdateLists();
    // The names only serve the failure messages, which would otherwise not tell one list from
    // another.
    const std::vector<std::pair<const char*, const wxListCtrl*>> lists = {
        {"ovrMain", panes.ovrMain},       {"ovrAdd", panes.ovrAdd},
        {"ovrExpress", panes.ovrExpress}, {"ovrExpressAdd", panes.ovrExpressAdd},
        {"kmList", panes.kmList},         {"zazorList", panes.zazorList},
        {"ctrlAreas", panes.ctrlAreas}};
    for (const auto& [name, list] : lists)
    {
        ASSERT_NE(list, nullptr) << name;
        // Without a row in each list beforehand, the zero counts after the start would prove
        // nothing.
        ASSERT_GT(list->GetItemCount(), 0) << name;
    }
    // Paced: no row of the new ride comes before the lists are looked at.
    ASSERT_TRUE(f.frame->StartRide(f.Ride({{6, 12}}, inm, SOURCE_INM_SIMULATE)));
    for (const auto& [name, list] : lists)
        EXPECT_EQ(list->GetItemCount(), 0) << name;
    f.frame->GetRideControl().Stop();
    f.frame->StopRide(false);
}
