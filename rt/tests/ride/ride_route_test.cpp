// Rides over a route of several sections: the warning mark, the switch-over
// by the operator's button or F5, the immediate rule, the cancellation, the
// extraordinary switch-over handed in from another thread and the restart
// of the registration. A probe in the express detector's place runs on the
// ride thread inside each point: it records the published state and sets
// the request events at chosen frames, so that every request meets a known
// point.
#include "rt/ride/convert.h"
#include "rt/ride/description.h"
#include "rt/ride/ride_control.h"
#include "rt/ride/ride_processor.h"

#include "rt/tests/ride/broadcast_listener.h"
#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/file_name.h"
#include "baselib/text.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/oversteps/km_test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path& rideRouteProfile = testprofile::Profile();

// The station button's raw bit: flag 3, ChrouteButton 1.
constexpr uint8_t ROUTE_STATION_BUTTON = 0x10;

// What the probe saw, shared with the test after the processor is gone.
struct VRouteProbeRecord
{
    std::mutex lock;
    // Section number and state at each frame that reached the probe.
    std::vector<std::pair<int32_t, int32_t>> states;
    // Absolute coordinate (raw, from the frame file) of the first frame of
    // each section.
    std::map<int32_t, double> firstRaw;
};

// Stands in for the express detector: sees every frame on the ride thread
// and calls the action of the first point at or past each absolute
// coordinate (kms 4 and 5 of the synthetic way).
class VRouteProbe : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    using Actions = std::vector<std::pair<double, std::function<void()>>>;

    // Oversteps made on the ride thread (in the running situation) at the
    // first point at or past each absolute coordinate.
    using Emits = std::vector<std::pair<double, std::function<VBasicOverstepPtr(double)>>>;

    VRouteProbe(VRtRideControl& control, std::shared_ptr<VRouteProbeRecord> record, Actions actions,
                Emits emits = {})
        : control(control), record(std::move(record)), actions(std::move(actions)), emits(std::move(emits))
    {
    }
    void Put(const VRtParameterPtr& frame) override
    {
        {
            std::lock_guard<std::mutex> guard(record->lock);
            record->states.emplace_back(frame->sectionNumber, control.State.Get());
            record->firstRaw.emplace(frame->sectionNumber, frame->rawAbsCoord - 4000);
        }
        // The point the ride thread is at (published before the chain runs;
        // the chain may hold frames back).
        const VWayCoord at0 = control.CurrentValues.Get().wayCoord;
        const double current = (at0.km - 4) * 1000.0 + at0.m;
        for (auto& [at, emit] : emits)
            if (emit && current >= at)
            {
                output.push_back(emit(frame->absCoord));
                emit = nullptr;
            }
        for (auto& [at, action] : actions)
            if (action && current >= at)
            {
                auto run = std::move(action);
                action = nullptr;
                run();
            }
    }

private:
    VRtRideControl& control;
    std::shared_ptr<VRouteProbeRecord> record;
    Actions actions;
    Emits emits;
};

size_t RouteLogCount(const rttest::LogLines& lines, int level, const std::wstring& part)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += (l.first == level && l.second.find(part) != std::wstring::npos) ? 1 : 0;
    return n;
}

// The first absolute coordinate stored in that ride folder.
double RouteFirstAbs(uint64_t index)
{
    const std::string bytes = ridetest::ReadBytes(ridetest::RideFile(index, "absCoord"));
    double x = -1;
    if (bytes.size() >= sizeof x)
        std::memcpy(&x, bytes.data(), sizeof x);
    return x;
}

double RouteLastAbs(uint64_t index)
{
    const std::string bytes = ridetest::ReadBytes(ridetest::RideFile(index, "absCoord"));
    double x = -1;
    if (bytes.size() >= sizeof x)
        std::memcpy(&x, bytes.data() + bytes.size() - sizeof x, sizeof x);
    return x;
}

std::wstring RouteLogLine(const rttest::LogLines& lines, const std::wstring& prefix)
{
    for (const auto& l : lines)
        if (l.second.rfind(prefix, 0) == 0)
            return l.second;
    return L"(missing) " + prefix;
}

// The a-priori information of a second way on the same ground.
std::shared_ptr<VAprinfo> RouteWayThree()
{
    auto a = std::make_shared<VAprinfo>(ridectl::MakeRideAprinfo());
    a->wayName = L"3";
    return a;
}

// Section 0 on the synthetic way with the switch-over mark at absolute
// 300 (and, with 'twice', a second change at 320); further sections on way
// 3 from km 5 m 100 to km 7 m 900.
std::shared_ptr<VRtStartRideData> RouteRideData(const std::string& inm, size_t sections,
                                                bool twice = false)
{
    auto first = std::make_shared<VAprinfo>(ridectl::MakeRideAprinfo());
    first->SetChroutePoint(300);
    if (twice)
    {
        // 1 before 300, -1 to 320, 1 after: two changes.
        const double limit = 3.0e38;
        first->chrouteList.Clear();
        first->chrouteList.Add(sitfix::Index(-limit, 300, 1));
        first->chrouteList.Add(sitfix::Index(300, 320, -1));
        first->chrouteList.Add(sitfix::Index(320, limit, 1));
    }
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm, first);
    for (size_t k = 1; k < sections; ++k)
    {
        VRtRouteSection s;
        s.way->directionCode = L"10801";
        s.way->wayCode = L"3";
        s.start->coord = VWayCoord(5, 100);
        s.end->coord = VWayCoord(7, 900);
        s.aprinfo = RouteWayThree();
        s.rideId = VRtRideId(L"m1", L"", L"");
        data->route.push_back(s);
    }
    return data;
}

// Sets the raw button byte of every frame from..to (inclusive).
void PressRouteButton(const std::string& inm, size_t from, size_t to, uint8_t bits)
{
    std::fstream f(inm, std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = from; i <= to; ++i)
    {
        f.seekp(static_cast<std::streamoff>(i * 512 + rtframe::BUTTONS));
        f.put(static_cast<char>(bits));
    }
}

class RideRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        rtkit::Calc();
        rtkit::Detect();
        inm = spool.File("ride.inm");
        ridectl::WriteRideInm(inm, ridectl::InmSpec{});
    }

    // Replays the file with the probe's actions; the messages of the ride.
    std::deque<VRtMessageData> Replay(VRtRideControl& control,
                                      std::shared_ptr<VRtStartRideData> data,
                                      VRouteProbe::Actions actions,
                                      const std::function<void()>& afterStart = nullptr,
                                      VRouteProbe::Emits emits = {})
    {
        control.SetProcessorSetup(
            [&, actions, emits](VRtRideProcessor& p)
            { p.SetExpressDetector(std::make_unique<VRouteProbe>(control, record, actions, emits)); });
        EXPECT_TRUE(control.Start(std::move(data)));
        if (afterStart)
            afterStart();
        // A generous cap: a ride of 2,000 frames under the sanitizers has
        // taken over a minute on a loaded machine.
        EXPECT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }, 300));
        control.Stop();
        return control.TakeMessages();
    }

    // Frames of each ride folder, converted into measurement files.
    std::vector<uint32_t> ConvertedFrames(size_t sections)
    {
        std::vector<uint32_t> counts;
        const std::wstring target = ToWide(spool.File("o5f"));
        fs::create_directories(spool.File("o5f"));
        for (size_t k = 0; k < sections; ++k)
        {
            VFileName file;
            uint32_t frames = 0;
            std::wstring message;
            EXPECT_TRUE(WriteFile(k, file, target, target, frames, message, nullptr))
                << k << " " << ToUtf8(message);
            counts.push_back(frames);
        }
        return counts;
    }

    std::vector<int32_t> StatesOf(int32_t section)
    {
        std::vector<int32_t> out;
        std::lock_guard<std::mutex> guard(record->lock);
        for (const auto& [s, state] : record->states)
            if (s == section && (out.empty() || out.back() != state))
                out.push_back(state);
        return out;
    }

    TempFolder spool;
    std::string inm;
    std::shared_ptr<VRouteProbeRecord> record = std::make_shared<VRouteProbeRecord>();
};

size_t CountRouteMessages(const std::deque<VRtMessageData>& messages, int32_t kind,
                          const std::wstring& text = L"")
{
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [&](const VRtMessageData& m)
                                             { return m.kind == kind && m.text.find(text) == 0; }));
}
} // namespace

namespace
{
// The a-priori reports written under a folder.
std::vector<fs::path> RouteAprinfoReports(const fs::path& root)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().ends_with("_aprinfo.html"))
            found.push_back(entry.path());
    return found;
}
} // namespace

TEST_F(RideRouteTest, WarningMarkThenButtonOrF5SwitchesToTheNextSection)
{
    // Frame 1000 is absolute 350: the station button there, or F5 at 400.
    PressRouteButton(inm, 1000, 1000, ROUTE_STATION_BUTTON);
    for (const bool byButton : {true, false})
    {
        SCOPED_TRACE(byButton ? "button" : "F5");
        ridetest::ClearTempRoot();
        record = std::make_shared<VRouteProbeRecord>();
        VRtRideControl control(spool.Wide());
        auto data = RouteRideData(inm, 2, true);
        data->settings.ChrouteButton = byButton ? 1 : 3;
        VRouteProbe::Actions actions;
        if (!byButton)
            actions.emplace_back(400, [&] { control.ChrouteNow.set(); });
        for (const fs::path& old : RouteAprinfoReports(spool.File("")))
            fs::remove(old);
        rttest::LogMark log;
        const auto messages = Replay(control, data, actions);
        const auto lines = log.Since();

        // One warning for two changes of the mark, with the way coordinate.
        ASSERT_EQ(CountRouteMessages(messages, MESSAGE_APRINFO_EVENT,
                                     L"RideControl: 1000 м до смены направления"),
                  1u);
        for (const auto& m : messages)
        {
            if (m.kind == MESSAGE_APRINFO_EVENT && m.text == L"RideControl: 1000 м до смены направления")
            {
                EXPECT_TRUE(m.coord.km == 4 && m.coord.m >= 300 && m.coord.m < 301) << m.coord.m;
            }
        }
        // What the chain still held went through at the close, in state 4;
        // the new section's first point set 1, the ride's end 6.
        EXPECT_EQ(StatesOf(0),
                  (std::vector<int32_t>{RIDE_DECODING, RIDE_WAIT_CHROUTE, RIDE_CHROUTE}));
        EXPECT_EQ(StatesOf(1), (std::vector<int32_t>{RIDE_DECODING, RIDE_FINISHING}));
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Выполняется смена направления-пути"), 1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"Съезд на точку: 5 км 100 м (на нарастание)"), 1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Поездка 10801-3"), 1u);
        EXPECT_EQ(CountRouteMessages(messages, MESSAGE_SECTION_END), 1u);
        EXPECT_TRUE(control.TakeRideChanged());
        // The binder looked for the new start and bound it at the ride's
        // end: the section's first frame lies at its start point.
        EXPECT_DOUBLE_EQ(RouteFirstAbs(1), 1100.0);
        // The a-priori report at the start and again in the new section's
        // folder.
        const std::vector<fs::path> reports = RouteAprinfoReports(spool.File(""));
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[0].parent_path(), reports[1].parent_path());
        for (const fs::path& report : reports)
            EXPECT_TRUE(ridetest::ReadBytes(report).starts_with("\xEF\xBB\xBF<!DOCTYPE html>"));

        // Both ride folders finalised; the split at the trigger.
        for (uint64_t k : {0u, 1u})
        {
            EXPECT_TRUE(fs::exists(ridetest::RideFile(k, "flag_finalized"))) << k;
            EXPECT_FALSE(ridetest::ReadBytes(ridetest::RideFile(k, "ids")).empty()) << k;
        }
        std::lock_guard<std::mutex> guard(record->lock);
        ASSERT_EQ(record->firstRaw.count(1), 1u);
        EXPECT_NEAR(record->firstRaw[1], byButton ? 350.25 : 400.25, 0.3);
        const std::vector<uint32_t> counts = ConvertedFrames(2);
        EXPECT_EQ(counts[0] + counts[1], 2000u);
    }
}

TEST_F(RideRouteTest, ImmediateRuleSwitchesAtTheMarkAndANextSectionMustExist)
{
    for (const size_t sections : {2u, 1u})
    {
        SCOPED_TRACE(sections);
        ridetest::ClearTempRoot();
        record = std::make_shared<VRouteProbeRecord>();
        VRtRideControl control(spool.Wide());
        auto data = RouteRideData(inm, sections);
        data->settings.ImmediateChroute = true;
        rttest::LogMark log;
        const auto messages = Replay(control, data, {});
        const auto lines = log.Since();
        EXPECT_EQ(CountRouteMessages(messages, MESSAGE_APRINFO_EVENT,
                                     L"RideControl: 1000 м до смены направления"),
                  1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"Немедленный съезд"), 0u);
        if (sections == 2)
        {
            // The crossing point made it pending and carried it out.
            EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Выполняется смена направления-пути"), 1u);
            EXPECT_NEAR(RouteLastAbs(0), 300, 0.3);
            const std::vector<uint32_t> counts = ConvertedFrames(2);
            EXPECT_EQ(counts[0] + counts[1], 2000u);
            continue;
        }
        // Nothing to switch to: an error line, the flags cleared, state 1,
        // and the section records on to the end.
        EXPECT_EQ(RouteLogCount(lines, 1, L"RideControl: Смена направления-пути невозможна: нет "
                                          L"следующего участка маршрута"),
                  1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Выполняется смена направления-пути"), 0u);
        EXPECT_EQ(StatesOf(0), (std::vector<int32_t>{RIDE_DECODING, RIDE_WAIT_CHROUTE,
                                                     RIDE_DECODING, RIDE_FINISHING}));
        EXPECT_FALSE(fs::exists(ridetest::Folder(1)));
        EXPECT_EQ(ConvertedFrames(1)[0], 2000u);
        EXPECT_EQ(CountRouteMessages(messages, MESSAGE_SECTION_END), 0u);
    }
}

TEST_F(RideRouteTest, SwitchOverAnnouncesTheNewSectionByTheControlProtocol)
{
    for (const std::wstring protocol : {L"json", L"xml", L""})
    {
        SCOPED_TRACE(ToUtf8(protocol));
        ridetest::ClearTempRoot();
        record = std::make_shared<VRouteProbeRecord>();
        ridetest::BroadcastListener listener;
        VRtRideControlPorts ports;
        ports.coordServer = 0;
        ports.broadcast = listener.Port();
        ports.broadcastAddress = "127.0.0.1";
        VRtRideControl control(spool.Wide(), nullptr, ports);
        auto data = RouteRideData(inm, 2);
        data->protocol = protocol;
        data->settings.ImmediateChroute = true;
        // Fragments are made from the time to the second. The announcements
        // must not depend on it: the switch-over may fall in the first
        // fragment's second. Only the hand-started ride waits for the next
        // second, to show that its new section has a fragment of its own.
        VRouteProbe::Actions actions;
        if (protocol.empty())
            actions.emplace_back(
                250.0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); });
        Replay(control, data, actions);
        ASSERT_TRUE(fs::exists(ridetest::RideFile(1, "flag_finalized")));
        VRtRideId first, second;
        first.LoadFromRideFolder(0);
        second.LoadFromRideFolder(1);
        EXPECT_FALSE(second.fragmentId.empty());
        if (protocol.empty())
        {
            EXPECT_NE(first.fragmentId, second.fragmentId);
            // Each made fragment is the second its section opened, which
            // names the section's files (it was the clock at the first point).
            for (uint64_t index : {0u, 1u})
            {
                uint64_t stored = 0;
                int64_t opened = 0, rideTime = 0;
                std::wstring source, dfx, chief, road;
                int32_t dirType = 0, trailType = 0;
                LoadRideDescription(ridetest::Folder(index).wstring(), stored, opened, rideTime,
                                    source, dfx, chief, road, dirType, trailType);
                EXPECT_EQ((index == 0 ? first : second).fragmentId,
                          ToBase36(static_cast<uint64_t>(opened)))
                    << index;
            }
        }

        const std::vector<std::wstring> texts = listener.Texts();
        if (protocol.empty())
        {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 2u);
        if (protocol == L"xml")
        {
            // The start's registration and the new section's, each naming
            // its own measurement file.
            const std::wstring head =
                L"<?xml version='1.0' encoding='UTF-8'?>\n<registrationInfo><o5f>";
            const std::wstring tail = L".o5f</o5f></registrationInfo>\n";
            for (const std::wstring& text : texts)
            {
                EXPECT_EQ(text.rfind(head, 0), 0u) << ToUtf8(text);
                EXPECT_TRUE(text.ends_with(tail)) << ToUtf8(text);
            }
            EXPECT_NE(texts[0], texts[1]);
            continue;
        }
        // The first fragment with code 1, the new section's with code 2.
        EXPECT_EQ(ridetest::AnnouncedField(texts[0], "code"), "1");
        EXPECT_EQ(ridetest::AnnouncedField(texts[1], "code"), "2");
        EXPECT_EQ(ridetest::AnnouncedField(texts[1], "fragid"), ToUtf8(second.fragmentId));
        EXPECT_EQ(ridetest::AnnouncedField(texts[1], "upnom"), "10801");
        EXPECT_EQ(ridetest::AnnouncedField(texts[1], "putnom"), "3");
        EXPECT_NE(ridetest::AnnouncedField(texts[1], "o5f"),
                  ridetest::AnnouncedField(texts[0], "o5f"));
    }
}

TEST_F(RideRouteTest, RestartOfAJsonRideAnnouncesTheCopyWithTheSameFragment)
{
    // A ride of a control message keeps its identifiers through a restart:
    // the copy of the section has the fragment of the first, and its new
    // measurement file is announced all the same, with code 2.
    ridetest::BroadcastListener listener;
    VRtRideControlPorts ports;
    ports.coordServer = 0;
    ports.broadcast = listener.Port();
    ports.broadcastAddress = "127.0.0.1";
    VRtRideControl control(spool.Wide(), nullptr, ports);
    auto data = RouteRideData(inm, 1);
    data->route[0].aprinfo->chrouteList.Clear();
    data->route[0].rideId = VRtRideId(L"m1", L"ride-guid", L"frag-1");
    data->protocol = L"json";
    Replay(control, data, {{300.0, [&] { control.RestartRegistration.set(); }}});
    ASSERT_TRUE(fs::exists(ridetest::RideFile(1, "flag_finalized")));
    VRtRideId second;
    second.LoadFromRideFolder(1);
    EXPECT_EQ(second.fragmentId, L"frag-1");

    const std::vector<std::wstring> texts = listener.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(ridetest::AnnouncedField(texts[0], "code"), "1");
    EXPECT_EQ(ridetest::AnnouncedField(texts[1], "code"), "2");
    for (const std::wstring& text : texts)
        EXPECT_EQ(ridetest::AnnouncedField(text, "fragid"), "frag-1");
    // The copy begins where the restart took the coordinate on.
    EXPECT_EQ(ridetest::AnnouncedField(texts[0], "beg_m"), "100");
    EXPECT_EQ(ridetest::AnnouncedField(texts[1], "beg_m"), "300");
}

TEST_F(RideRouteTest, CancellationPrecedesTheButtonOfTheSamePoint)
{
    // The button on every frame from absolute 350 on; F6 is set inside the
    // point before the first of them, so both meet at the next point.
    PressRouteButton(inm, 1000, 1999, ROUTE_STATION_BUTTON);
    VRtRideControl control(spool.Wide());
    auto data = RouteRideData(inm, 2);
    rttest::LogMark log;
    std::atomic<int> undoSeen{0};
    const auto messages =
        Replay(control, data,
               {{349.75,
                 [&]
                 {
             control.UndoChroute.set();
                     undoSeen = 1;
                 }}});
    const auto lines = log.Since();
    EXPECT_EQ(undoSeen.load(), 1);
    EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Произведена отмена съезда"), 1u);
    EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Выполняется смена направления-пути"), 0u);
    EXPECT_EQ(StatesOf(0), (std::vector<int32_t>{RIDE_DECODING, RIDE_WAIT_CHROUTE, RIDE_DECODING,
                                                 RIDE_FINISHING}));
    // The planned rest of the route went with the cancellation.
    EXPECT_EQ(data->route.size(), 1u);
    EXPECT_FALSE(fs::exists(ridetest::Folder(1)));
    EXPECT_EQ(CountRouteMessages(messages, MESSAGE_SECTION_END), 0u);
}

TEST_F(RideRouteTest, ExtraordinarySwitchOverReplacesTheRestOfTheRoute)
{
    for (const bool keepGoing : {true, false})
    {
        SCOPED_TRACE(keepGoing);
        ridetest::ClearTempRoot();
        record = std::make_shared<VRouteProbeRecord>();
        VRtRideControl control(spool.Wide());
        // Three planned sections, no mark: the request replaces 1 and 2.
        auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
        data->settings.ExtraChrouteKeepGoing = keepGoing;
        data->route.resize(3);
        VRtRouteSection extra;
        extra.way->directionCode = L"10801";
        extra.way->wayCode = L"3";
        extra.start->coord = VWayCoord(5, 100);
        extra.end->coord = VWayCoord(7, 900);
        extra.aprinfo = RouteWayThree();
        extra.rideId = VRtRideId(L"m1", L"", L"");
        rttest::LogMark log;
        // The fast source can pass 400 m before this thread hands the
        // request in: the ride thread waits for it there, so the switch-over
        // always happens at the point the test expects.
        std::promise<void> handed;
        const std::shared_future<void> handedIn = handed.get_future().share();
        const auto messages = Replay(
            control, data,
            {{400.0,
              [&, handedIn]
              {
                  handedIn.wait_for(std::chrono::seconds(60));
                  control.ChrouteNow.set();
              }}},
            [&]
            {
                // Handed in from this thread while the ride runs.
                control.EmergencyChroute(extra);
                handed.set_value();
            });
        const auto lines = log.Since();
        ASSERT_EQ(data->route.size(), 2u);
        EXPECT_EQ(data->route[1].way->wayCode, L"3");
        const std::wstring prepare =
            keepGoing
                ? L"RideControl: Подготовка к внеочередной смене направления-пути (Продолжение "
                  L"координаты)"
                : L"RideControl: Подготовка к внеочередной смене направления-пути (Привязка к точке)";
        EXPECT_EQ(RouteLogCount(lines, 3, prepare), 1u);
        EXPECT_EQ(CountRouteMessages(messages, MESSAGE_APRINFO_EVENT, prepare), 1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Выполняется смена направления-пути"), 1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Поездка 10801-3"), 1u);
        if (keepGoing)
        {
            // The coordinate goes on from the switch-over point, state 1 at once.
            // "4 км 40x м (40x.xx); на нарастание": two decimals of the new
            // section's absolute coordinate.
            const std::wstring line = RouteLogLine(lines, L"Продолжение координаты: 4 км 40");
            const size_t open = line.find(L" (");
            const size_t close = line.find(L"); на нарастание");
            ASSERT_TRUE(open != std::wstring::npos && close != std::wstring::npos) << ToUtf8(line);
            const std::wstring number = line.substr(open + 2, close - open - 2);
            EXPECT_EQ(number.size(), 6u) << ToUtf8(line);
            EXPECT_EQ(number.rfind(L"40", 0), 0u) << ToUtf8(line);
            EXPECT_EQ(number[3], L'.') << ToUtf8(line);
            EXPECT_EQ(line.size(), close + std::wstring(L"); на нарастание").size()) << ToUtf8(line);
            EXPECT_NEAR(RouteFirstAbs(1), RouteLastAbs(0) + 0.25, 1e-6);
            EXPECT_EQ(StatesOf(1), (std::vector<int32_t>{RIDE_DECODING, RIDE_FINISHING}));
        }
        else
        {
            EXPECT_EQ(RouteLogCount(lines, 3, L"Чрезвычайный съезд на точку: 5 км 100 м (на нарастание)"),
                      1u);
            // Bound at the marker: the section's start point.
            EXPECT_DOUBLE_EQ(control.StartPointAbs, 1100.0);
            EXPECT_DOUBLE_EQ(RouteLastAbs(1), 1100.0);
        }
        const std::vector<uint32_t> counts = ConvertedFrames(2);
        EXPECT_EQ(counts[0] + counts[1], 2000u);
    }
}

TEST_F(RideRouteTest, RestartOpensACopyOfTheSectionAndTheCoordinateContinues)
{
    for (const size_t sections : {1u, 2u})
    {
        SCOPED_TRACE(sections);
        ridetest::ClearTempRoot();
        for (const auto& entry : fs::directory_iterator(spool.File("")))
            if (entry.path().filename() != "ride.inm")
                fs::remove_all(entry.path());
        record = std::make_shared<VRouteProbeRecord>();
        VRtRideControl control(spool.Wide());
        auto data = RouteRideData(inm, sections);
        // No mark on this ride; a warning that section 0 writes as usual.
        data->route[0].aprinfo->chrouteList.Clear();
        data->route[0].aprinfo->message = L"Нет скоростей по приказу";
        rttest::LogMark log;
        const auto messages = Replay(control, data,
                                     {{300.0,
                                       [&]
                                       {
                                           // The new fragment is the next second's.
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                                           control.RestartRegistration.set();
                                       }}});
        const auto lines = log.Since();
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Перезапуск регистрации"), 1u);
        EXPECT_EQ(RouteLogCount(lines, 3, L"Продолжение координаты: 4 км 3"), 1u);
        // The copy opens at once; a planned section waits behind it.
        EXPECT_EQ(RouteLogCount(lines, 3, L"RideControl: Поездка 10801-2"), 2u);
        ASSERT_EQ(data->route.size(), sections + 1);
        EXPECT_EQ(data->route[1].way, data->route[0].way);
        EXPECT_EQ(CountRouteMessages(messages, MESSAGE_SECTION_END), 1u);
        EXPECT_TRUE(control.TakeRideChanged());
        EXPECT_EQ(StatesOf(1), (std::vector<int32_t>{RIDE_DECODING, RIDE_FINISHING}));

        // A new ride folder with a new fragment; the coordinate goes on.
        EXPECT_TRUE(fs::exists(ridetest::RideFile(1, "flag_finalized")));
        EXPECT_NEAR(RouteFirstAbs(1), RouteLastAbs(0) + 0.25, 1e-6);
        VRtRideId first, second;
        first.LoadFromRideFolder(0);
        second.LoadFromRideFolder(1);
        EXPECT_EQ(first.guid, second.guid);
        EXPECT_FALSE(second.fragmentId.empty());
        EXPECT_NE(first.fragmentId, second.fragmentId);
        // No a-priori files for the restarted section.
        size_t warnings = 0;
        for (const auto& entry : fs::recursive_directory_iterator(spool.File("")))
            warnings += entry.path().filename().string().ends_with("_aprinfo_warning.log") ? 1 : 0;
        EXPECT_EQ(warnings, 1u);
        EXPECT_EQ(RouteAprinfoReports(spool.File("")).size(), 1u);
        const std::vector<uint32_t> counts = ConvertedFrames(2);
        EXPECT_EQ(counts[0] + counts[1], 2000u);
    }
}

TEST_F(RideRouteTest, NotificationsAreSavedByTheOperatorAndBeforeTheSwitchOver)
{
    VRtRideControl control(spool.Wide());
    auto data = RouteRideData(inm, 2);
    data->settings.ChrouteButton = 3;
    auto gap = [](double x)
    { return VBasicOverstepPtr(kmkit::Make(kmkit::Ov(21).Group(2).Degree(4).Restricted().At(x))); };
    VRouteProbe::Emits emits;
    emits.emplace_back(50, gap);
    emits.emplace_back(60, gap);
    emits.emplace_back(70, [](double x)
                       { return VBasicOverstepPtr(kmkit::Make(kmkit::Ov(2).Degree(4).Restricted().At(x))); });
    emits.emplace_back(250, gap);
    for (const int32_t group : {5, 3})
        emits.emplace_back(80, [group](double x)
                           { return VBasicOverstepPtr(kmkit::Make(kmkit::Ov(2).Group(group).Degree(2).At(x))); });
    VRouteProbe::Actions actions;
    actions.emplace_back(200, [&] { control.RequestNotification(); });
    actions.emplace_back(400, [&] { control.ChrouteNow.set(); });
    Replay(control, data, actions, nullptr, emits);

    // Every notification file of the ride, by name, with its folder.
    std::map<std::string, fs::path> files;
    for (const fs::path& root : {spool.path, rideRouteProfile})
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().parent_path().filename() == "Уведомления")
                files[entry.path().filename().string()] = entry.path();
    // The ride's own detectors may add forms of their own: the test looks
    // at the notification pairs and the form of its geometry overstep.
    std::vector<std::string> names;
    std::string form;
    for (const auto& [name, path] : files)
        if (name.find(" доп.пар #") != std::string::npos)
            names.push_back(name);
        else if (name.find(" 4 км ") != std::string::npos && name.find(" м Суж.html") != std::string::npos)
            form = name;
    ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
    // F7 wrote the two gaps, the switch-over the third, both under the first
    // section's prefix, where the form is too.
    const std::string prefix = names[0].substr(0, names[0].find("ПЧ-12 доп.пар #1 "));
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(form.rfind(prefix + " #", 0), 0u) << form;
    EXPECT_EQ(names[0], prefix + "ПЧ-12 доп.пар #1 отр.талон.html");
    EXPECT_EQ(names[1], prefix + "ПЧ-12 доп.пар #1 уведомление.html");
    EXPECT_EQ(names[2], prefix + "ПЧ-12 доп.пар #2 отр.талон.html");
    EXPECT_EQ(names[3], prefix + "ПЧ-12 доп.пар #2 уведомление.html");
    // The four overstep pages of the first section beside the folder.
    for (const char* page : {"_ovr_geometry.html", "_ovr_express.html", "_ovr_extra.html", "_ovr_service.html"})
        EXPECT_TRUE(fs::exists(files[names[0]].parent_path().parent_path() / (prefix + page))) << page;
    const std::string first = ridetest::ReadBytes(files[names[1]].string());
    const std::string second = ridetest::ReadBytes(files[names[3]].string());
    EXPECT_NE(first.find("<!-- flush -->"), std::string::npos);
    EXPECT_NE(second.find("<!-- flush -->"), std::string::npos);
    auto rows = [](const std::string& text)
    {
        size_t n = 0;
        for (size_t at = text.find("<tr>"); at != std::string::npos; at = text.find("<tr>", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(rows(first), 2u);
    EXPECT_EQ(rows(second), 1u);
}
