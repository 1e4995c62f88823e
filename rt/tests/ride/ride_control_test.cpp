#include "rt/ride/ride_control.h"
#include "rt/ride/ride_processor.h"

#include "rt/tests/net/coord_test_util.h"
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <set>

#include <poll.h>
#include <sys/socket.h>

namespace fs = std::filesystem;

namespace
{
// The test profile is made before anything reads the user's folders.
const fs::path& rideControlProfile = testprofile::Profile();

size_t RideLogCount(const rttest::LogLines& lines, int level, const std::wstring& part)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += (l.first == level && l.second.find(part) != std::wstring::npos) ? 1 : 0;
    return n;
}

class RideControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        rtkit::Calc();
        rtkit::Detect();
        inm = spool.File("ride.inm");
    }

    // Starts a replay, waits for the end of decoding and stops.
    std::deque<VRtMessageData> ReplayWhole(VRtRideControl& control,
                                           std::shared_ptr<VRtStartRideData> data)
    {
        EXPECT_TRUE(control.Start(std::move(data)));
        EXPECT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
        control.Stop();
        return control.TakeMessages();
    }

    TempFolder spool;
    std::string inm;
};
} // namespace

TEST_F(RideControlTest, ReplayRunsFromStartToTheFinalisedRideFolder)
{
    ridectl::InmSpec spec;
    spec.frames = 2400;
    spec.minuteChangeAt = 1600;
    ridectl::WriteRideInm(inm, spec);
    auto aprinfo = std::make_shared<VAprinfo>(ridectl::MakeRideAprinfo());
    aprinfo->message = L"Нет скоростей по приказу";
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm, aprinfo);

    rttest::LogMark log;
    VRtRideControl control(spool.Wide());
    EXPECT_EQ(control.State.Get(), RIDE_STOPPED);
    ASSERT_TRUE(control.Start(data));
    // The state is set before Start returns; the first point moves it on.
    // Start polls for the ride thread's start, so a fast ride may already
    // have taken the whole file (state 6 for its last frames).
    std::set<int32_t> states;
    int32_t first = control.State.Get();
    EXPECT_TRUE(first == RIDE_WAIT_START_POINT || first == RIDE_DECODING ||
                first == RIDE_FINISHING)
        << first;
    ASSERT_TRUE(ridectl::WaitUntil(
        [&]
        {
            states.insert(control.State.Get());
            return control.DecodingFinished.is_set();
        }));
    EXPECT_EQ(control.State.Get(), RIDE_FINISHING);
    EXPECT_TRUE(states.count(RIDE_DECODING) || states.count(RIDE_FINISHING));
    control.Stop();
    EXPECT_EQ(control.State.Get(), RIDE_STOPPED);
    EXPECT_FALSE(control.DecodingFinished.is_set());

    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Завершение расшифровки"), 1u);
    EXPECT_EQ(RideLogCount(lines, 4, L"RideControl: Приемник сообщил о конце файла"), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Поездка 10801-2"), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Источник данных: "), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Дата корректировки паспортных данных: "), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"ID участка поездки: "), 1u);

    // Every frame went into the ride folder, which was finalised.
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), spec.frames * sizeof(double));
    EXPECT_TRUE(fs::exists(ridetest::RideFile(0, "flag_finalized")));
    const std::string ids = ridetest::ReadBytes(ridetest::RideFile(0, "ids"));
    // The GUID is the base-36 text of the first frame's time.
    EXPECT_NE(ids.find("tfy6g0"), std::string::npos) << ids;

    // The messages: the folder first, the date of the first frame, the date
    // again at the minute change; nothing else from this quiet way but km
    // records and its a-priori events.
    const std::deque<VRtMessageData> all = control.TakeMessages();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].kind, MESSAGE_FOLDER);
    EXPECT_FALSE(all[0].text.empty());
    EXPECT_TRUE(fs::exists(platform::ToNativePath(all[0].text)));
    EXPECT_EQ(all[1].kind, MESSAGE_DATE);
    EXPECT_EQ(all[1].time.GetTime(), ridectl::FIRST_TIME);
    size_t dates = 0;
    for (const auto& m : all)
    {
        EXPECT_TRUE(m.kind == MESSAGE_FOLDER || m.kind == MESSAGE_DATE || m.kind == MESSAGE_KM ||
                    m.kind == MESSAGE_OVERSTEP || m.kind == MESSAGE_APRINFO_EVENT)
            << m.kind;
        if (m.kind == MESSAGE_DATE)
        {
            EXPECT_EQ(m.time.GetTime(), ridectl::FIRST_TIME + 60 * dates);
            ++dates;
        }
    }
    EXPECT_EQ(dates, 2u);

    // The a-priori warning text, as UTF-8, beside the section's files.
    bool warning = false;
    for (const auto& entry : fs::directory_iterator(platform::ToNativePath(all[0].text)))
        if (entry.path().filename().string().ends_with("_aprinfo_warning.log"))
        {
            warning = true;
            EXPECT_EQ(ridetest::ReadBytes(entry.path()), "Нет скоростей по приказу");
        }
    EXPECT_TRUE(warning);
    // The report of the a-priori information, whole, with its byte-order mark.
    bool aprinfoReport = false;
    for (const auto& entry : fs::directory_iterator(platform::ToNativePath(all[0].text)))
        if (entry.path().filename().string().ends_with("_aprinfo.html"))
        {
            aprinfoReport = true;
            const std::string bytes = ridetest::ReadBytes(entry.path());
            EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF<!DOCTYPE html>"));
            EXPECT_NE(bytes.find("Нет скоростей по приказу"), std::string::npos);
            EXPECT_TRUE(bytes.ends_with("</html>\r\n"));
        }
    EXPECT_TRUE(aprinfoReport);
}

TEST_F(RideControlTest, ARecordedClockCorrectsTheRideDateOncePerMinute)
{
    // A recording whose clock ticks with the ride: 3000 frames at 20 km/h
    // span 135 s, so the frames' time passes two minute marks and changes
    // its seconds every 22 frames. The ride's date-time starts four minutes
    // off, as a file's recording time (that of its last frame) sets it.
    ridectl::InmSpec spec;
    spec.frames = 3000;
    spec.speed = 20;
    spec.clockRuns = true;
    ridectl::WriteRideInm(inm, spec);
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
    data->rideDate = VDateTime(static_cast<int64_t>(ridectl::FIRST_TIME + 4 * 60 + 59));

    rttest::LogMark log;
    VRtRideControl control(spool.Wide());
    // Each correction takes the time of the oldest frame of its pass: the
    // first of a new minute or one a few seconds into it.
    std::vector<int64_t> minutes;
    for (const VRtMessageData& m : ReplayWhole(control, data))
        if (m.kind == MESSAGE_DATE)
            minutes.push_back((m.time.GetTime() - ridectl::FIRST_TIME) / 60);
    EXPECT_EQ(minutes, std::vector<int64_t>({0, 1, 2}));
    EXPECT_EQ((data->rideDate.GetTime() - ridectl::FIRST_TIME) / 60, 2);
    // A correction is news, not a failure.
    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 3, L"Обновлено время поездки: "), 3u);
    EXPECT_EQ(RideLogCount(lines, 1, L"Обновлено время поездки: "), 0u);
}

namespace
{
// A detector that makes an overstep of the given type for every frame and
// throws a value of no standard type at the chosen Put.
class VRideControlFakeDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    explicit VRideControlFakeDetector(uint32_t type, int throwAt = -1)
        : type(type), throwAt(throwAt)
    {
    }
    void Put(const VRtParameterPtr& frame) override
    {
        if (++puts == throwAt)
            throw 42;
        output.push_back(rtkit::Overstep(type, frame->absCoord));
    }
    uint32_t type;
    int throwAt;
    int puts = 0;
};

// Listens on the address and a port for datagrams on a thread of its own
// and keeps their sizes. The ride sends a datagram per point, and an
// optimised build sends a whole test ride's worth while this thread waits
// for the processor: the socket's buffer holds them all (the default held
// about 200, and the rest were dropped), and the thread wakes as soon as
// one arrives.
class VRideUdpListener
{
public:
    VRideUdpListener(const char* address, uint16_t port)
        : socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4(address), port))
    {
        const int bytes = 4 << 20;
        if (::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        socket.non_blocking(true);
        reader = std::thread(
            [this]
            {
                char buffer[2048];
                while (!done.load())
                {
                    boost::system::error_code e;
                    const size_t n = socket.receive(boost::asio::buffer(buffer), 0, e);
                    if (e)
                    {
                        pollfd ready{socket.native_handle(), POLLIN, 0};
                        ::poll(&ready, 1, 50);
                        continue;
                    }
                    std::lock_guard<std::mutex> guard(lock);
                    sizes.push_back(n);
                    datagrams.emplace_back(buffer, n);
                }
            });
    }
    ~VRideUdpListener()
    {
        done = true;
        reader.join();
    }
    uint16_t Port() const { return socket.local_endpoint().port(); }
    std::vector<size_t> Sizes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sizes;
    }
    std::vector<std::string> Datagrams()
    {
        std::lock_guard<std::mutex> guard(lock);
        return datagrams;
    }

    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
    std::atomic<bool> done{false};
    std::mutex lock;
    std::vector<size_t> sizes;
    std::vector<std::string> datagrams;
    std::thread reader;
};
} // namespace

// A plan curve with fewer radius records than its marks need stops the
// a-priori report, not the ride: the way is logged and the ride records.
TEST_F(RideControlTest, AFlawedPlanCurveLeavesOutTheAprinfoReportAndTheRideGoesOn)
{
    ridectl::InmSpec spec;
    spec.frames = 800;
    ridectl::WriteRideInm(inm, spec);
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm,
                                      std::make_shared<VAprinfo>(sitfix::MakeAprinfo()));
    rttest::LogMark log;
    VRtRideControl control(spool.Wide());
    ASSERT_TRUE(control.Start(data));
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
    control.Stop();
    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 1, L"RideControl: Отчет об априорных данных не записан (10801-2"),
              1u);
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), spec.frames * sizeof(double));
    EXPECT_TRUE(fs::exists(ridetest::RideFile(0, "flag_finalized")));
    const std::deque<VRtMessageData> all = control.TakeMessages();
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all[0].kind, MESSAGE_FOLDER);
    for (const auto& entry : fs::directory_iterator(platform::ToNativePath(all[0].text)))
        EXPECT_FALSE(entry.path().filename().string().ends_with("_aprinfo.html"));
}

TEST_F(RideControlTest, FailuresEndTheRideWithAClearStatus)
{
    VRtRideControl control(spool.Wide());
    {
        // A missing frame file: false at once, no thread left behind.
        rttest::LogMark log;
        EXPECT_FALSE(control.Start(ridectl::MakeRideData(SOURCE_INM_FAST, spool.File("none.inm"))));
        EXPECT_TRUE(control.failed.is_set());
    }
    {
        // Options not loaded: the singleton's text, the failed event.
        VSingleton<VDetectOptions>::Instance().SetInitialized(false);
        ridectl::WriteRideInm(inm, ridectl::InmSpec{});
        rttest::LogMark log;
        EXPECT_FALSE(control.Start(ridectl::MakeRideData(SOURCE_INM_FAST, inm)));
        EXPECT_TRUE(control.failed.is_set());
        EXPECT_EQ(RideLogCount(log.Since(), 1, L"RideControl: Object class VDetectOptions is not "
                                               L"initialaized."),
                  1u);
        rtkit::Detect();
    }
    {
        // An exception of no standard type from the chain ends the thread.
        // The express detector is the processor's from its making; the
        // build makes the detector sets anew.
        control.SetProcessorSetup(
            [](VRtRideProcessor& p)
            { p.SetExpressDetector(std::make_unique<VRideControlFakeDetector>(5, 3)); });
        rttest::LogMark log;
        ASSERT_TRUE(control.Start(ridectl::MakeRideData(SOURCE_INM_FAST, inm)));
        EXPECT_TRUE(ridectl::WaitUntil([&] { return control.failed.is_set(); }));
        control.Stop();
        EXPECT_EQ(RideLogCount(log.Since(), 1, L"RideControl: Неизвестное исключение"), 1u);
        EXPECT_FALSE(control.failed.is_set());
        control.SetProcessorSetup(nullptr);
    }
    // A later Start runs; an empty frame file ends the ride with its folder
    // finalised and empty.
    ridectl::InmSpec none;
    none.frames = 0;
    ridectl::WriteRideInm(inm, none);
    ReplayWhole(control, ridectl::MakeRideData(SOURCE_INM_FAST, inm));
    EXPECT_TRUE(fs::exists(ridetest::RideFile(0, "flag_finalized")));
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), 0u);
    EXPECT_EQ(control.Progress.Get(), 0.0f);

    EXPECT_EQ(VRtRideControl::GetStateText(8), L"");
    EXPECT_EQ(VRtRideControl::GetStateText(-1), L"");
    EXPECT_EQ(VRtRideControl::GetStateText(6), L"Завершение расшифровки");
}

// The chain takes far longer for one point than a ride can wait.
class VRideControlSlowDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    void Put(const VRtParameterPtr&) override
    {
        if (++puts == 150)
            std::this_thread::sleep_for(std::chrono::milliseconds(7500));
    }
    int puts = 0;
};

TEST_F(RideControlTest, AStalledRideIsSaidInTheWindowAndTheLogWithinSeconds)
{
    // Before, a ride whose frames stopped moving spun without a word.
    ridectl::InmSpec spec;
    spec.frames = 1500;
    ridectl::WriteRideInm(inm, spec);
    VRtRideControl control(spool.Wide());
    control.SetProcessorSetup([](VRtRideProcessor& p)
                              { p.SetExpressDetector(std::make_unique<VRideControlSlowDetector>()); });
    rttest::LogMark log;
    ASSERT_TRUE(control.Start(ridectl::MakeRideData(SOURCE_INM_FAST, inm)));
    std::set<std::wstring> texts;
    int64_t longest = 0;
    ASSERT_TRUE(ridectl::WaitUntil(
        [&]
        {
            const std::wstring text = control.GetStatusText();
            texts.insert(text.substr(0, text.find(L" назад")));
            longest = std::max(longest, control.WatchStall());
            return control.DecodingFinished.is_set();
        }));
    control.Stop();
    EXPECT_GE(longest, RIDE_STALL_SECONDS);
    EXPECT_TRUE(texts.count(L"Расшифровка; обработка кадров остановилась 5 сек"))
        << ::testing::PrintToString(texts);
    const auto lines = log.Since();
    // Once per stall (a busy machine may add one of its own).
    const size_t stalls = RideLogCount(lines, 1, L"RideControl: Обработка кадров остановилась: ");
    EXPECT_GE(stalls, 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Обработка кадров возобновлена после "), stalls);
    // The ride was not cut short.
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), spec.frames * sizeof(double));
    control.SetProcessorSetup(nullptr);
}

// The chain takes a while for every point: a ride slower than its sender.
class VRideControlPacedDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    void Put(const VRtParameterPtr&) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

namespace
{
// A network ride from a loopback sender on free ports, with the receiver's
// queue bound given.
struct NetworkRide
{
    explicit NetworkRide(const std::wstring& spool, size_t receiverQueue)
        : control(spool, nullptr, [&]
                  {
                      VRtRideControlPorts ports;
                      ports.coordServer = 0;
                      ports.coordPacket = 0;
                      ports.receiver = peer.Port();
                      ports.receiverQueue = receiverQueue;
                      return ports;
                  }())
    {
    }
    bool Start()
    {
        auto data = ridectl::MakeRideData(SOURCE_NETWORK);
        data->settings.Sensor = std::wstring(L"127.0.0.1");
        return control.Start(data) && peer.Accept();
    }
    void Send(size_t from, size_t to)
    {
        ridectl::InmSpec spec;
        spec.noTime = true;
        for (size_t i = from; i < to; ++i)
            peer.Send(ridectl::MakeRideFrame(spec, i));
    }
    rttest::FramePeer peer;
    VRtRideControl control;
};
} // namespace

TEST_F(RideControlTest, ANetworkRideBehindItsSenderHoldsTheReadingAndKeepsEveryFrame)
{
    // Before, a network ride took every frame the receiver had: a sender
    // faster than the ride piled up frames without bound, with no line
    // saying the ride fell behind.
    constexpr size_t frames = 6000;
    constexpr size_t bound = 500;
    NetworkRide ride(spool.Wide(), bound);
    ride.control.SetProcessorSetup(
        [](VRtRideProcessor& p)
        { p.SetExpressDetector(std::make_unique<VRideControlPacedDetector>()); });
    rttest::LogMark log;
    ASSERT_TRUE(ride.Start());
    // The sender writes as fast as the connection takes the frames.
    std::thread sender(
        [&]
        {
            try
            {
                ride.Send(0, frames);
            }
            catch (const std::exception&)
            {
                // The ride ended first: the failure below says why.
            }
        });
    int64_t mostWaiting = 0;
    bool held = false;
    const fs::path stored = ridetest::RideFile(0, "absCoord");
    const bool all = ridectl::WaitUntil(
        [&]
        {
            mostWaiting = std::max(mostWaiting, ride.control.FramesWaiting.Get());
            held |= ride.control.ReceiverHeld.Get();
            // The collector keeps the last 50 m until the ride stops.
            return fs::exists(stored) &&
                   fs::file_size(stored) >= (frames - 400) * sizeof(double);
        },
        120);
    ride.control.RequestStop();
    EXPECT_TRUE(ridectl::WaitUntil([&] { return ride.control.DecodingFinished.is_set(); }));
    // A sender still writing fails on the closed connection.
    ride.control.Stop();
    sender.join();
    ride.control.SetProcessorSetup(nullptr);
    ASSERT_TRUE(all);
    // The receiver's bound, a read of 128 frames past it and the collector's
    // 500 frames with those its plausibility stage holds.
    EXPECT_LE(mostWaiting, static_cast<int64_t>(bound + 128 + 501 + 60));
    EXPECT_TRUE(held);
    const auto lines = log.Since();
    EXPECT_GE(RideLogCount(lines, 2, L"NetworkReceiver: обработка отстаёт от приёма"), 1u);
    EXPECT_EQ(RideLogCount(lines, 1, L"Обработка кадров остановилась"), 0u);
    // Every frame, in order.
    const std::string bytes = ridetest::ReadBytes(stored);
    ASSERT_EQ(bytes.size(), frames * sizeof(double));
    double first = 0;
    std::memcpy(&first, bytes.data(), sizeof first);
    for (size_t i = 0; i < frames; ++i)
    {
        double x = 0;
        std::memcpy(&x, bytes.data() + i * sizeof(double), sizeof x);
        ASSERT_DOUBLE_EQ(x - first, 0.25 * static_cast<double>(i)) << i;
    }
}

TEST_F(RideControlTest, AStandingCarIsToldAsStandingNotAsAStall)
{
    // Before, the 50 m of frames the collector keeps until the car moves on
    // were taken for a stalled thread: an error in the log and "обработка
    // кадров остановилась" in the window five seconds after the car stopped.
    NetworkRide ride(spool.Wide(), VRtReceiverASIO::NETWORK_QUEUE_LIMIT);
    rttest::LogMark log;
    ASSERT_TRUE(ride.Start());
    ride.Send(0, 1000);
    uint64_t processed = 0;
    ASSERT_TRUE(ridectl::WaitUntil(
        [&]
        {
            processed = ride.control.FramesProcessed.Get();
            return processed >= 700;
        }));
    // The car stands: no frames come; the window is looked at for 7 s.
    std::set<std::wstring> texts;
    int64_t stall = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
    while (std::chrono::steady_clock::now() < until)
    {
        texts.insert(ride.control.GetStatusText());
        stall = std::max(stall, ride.control.WatchStall());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(stall, 0);
    EXPECT_TRUE(texts.count(L"Расшифровка; стоянка 5 сек")) << ::testing::PrintToString(texts);
    EXPECT_GE(ride.control.FramesWaiting.Get(), 100);
    // It moves on.
    ride.Send(1000, 2000);
    ASSERT_TRUE(ridectl::WaitUntil([&] { return ride.control.FramesProcessed.Get() >= 1700; }));
    ride.control.GetStatusText();
    EXPECT_EQ(ride.control.GetStatusText(), L"Расшифровка");
    ride.control.RequestStop();
    ASSERT_TRUE(ridectl::WaitUntil([&] { return ride.control.DecodingFinished.is_set(); }));
    ride.control.Stop();
    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 1, L"Обработка кадров остановилась"), 0u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Стоянка: "), 1u);
    EXPECT_EQ(RideLogCount(lines, 3, L"RideControl: Движение после стоянки "), 1u);
    EXPECT_EQ(fs::file_size(ridetest::RideFile(0, "absCoord")), 2000 * sizeof(double));
}

TEST_F(RideControlTest, GpsPositionsReachTheTrackInBatchesAndAtTheEnd)
{
    // Positions only on the first 25 metres of points (100 frames): 0 adds
    // nothing further.
    ridectl::InmSpec spec;
    spec.frames = 1200;
    spec.step = 0.25;
    ridectl::WriteRideInm(inm, spec);
    {
        // Zero latitudes beyond frame 100.
        std::fstream f(inm, std::ios::in | std::ios::out | std::ios::binary);
        for (size_t i = 100; i < spec.frames; ++i)
        {
            f.seekp(static_cast<std::streamoff>(i * 512 + rtframe::GPS_LAT));
            const double zero = 0;
            f.write(reinterpret_cast<const char*>(&zero), sizeof zero);
        }
    }
    VRtRideControl control(spool.Wide());
    ReplayWhole(control, ridectl::MakeRideData(SOURCE_INM_FAST, inm));
    // 100 frames of 0.25 m cover the 25 whole metres 100..124: 20 merged in
    // batches of 10, the last 5 at the end of the ride.
    for (int m = 100; m < 125; ++m)
    {
        const VRtGpsPoint p = control.GetGpsPoint(m + 0.9);
        EXPECT_TRUE(p.hasLatitude && p.hasLongitude && p.hasAltitude) << m;
        EXPECT_EQ(p.longitude, 0.66);
    }
    EXPECT_FALSE(control.GetGpsPoint(125.5).hasLatitude);
    EXPECT_EQ(control.GpsTrack.Size(), 25u);
}

TEST_F(RideControlTest, StartPointIsConfirmedRejectedOrLeftByAStop)
{
    ridectl::InmSpec spec;
    spec.frames = 2000;
    spec.kmPosts = {400};
    ridectl::WriteRideInm(inm, spec);
    // A second press further on, for the question asked again.
    {
        std::fstream f(inm, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(1200 * 512 + rtframe::BUTTONS));
        f.put(0x40);
    }
    auto Ride = [&]
    {
        auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
        data->settings.SensorCoord = false;
        data->kmDirection = 1;
        data->route[0].start->coord = VWayCoord(4, 100);
        data->route[0].end->coord = VWayCoord(7, 900);
        return data;
    };

    {
        // Rejected first (asked again at the second press), then accepted
        // with a coordinate of the operator's.
        VRtRideControl control(spool.Wide());
        std::atomic<int> asked{0};
        std::atomic<bool> done{false};
        std::thread ui(
            [&]
            {
                while (!done.load())
                {
                    control.ConfirmStartPoint(
                        [&](float, double, const VWayCoord& coord, const std::wstring& kind,
                            VWayCoord& answer)
                        {
                            EXPECT_EQ(coord.km, 4);
                            EXPECT_FALSE(kind.empty());
                            if (++asked == 1)
                                return false;
                            answer = VWayCoord(4, 600);
                            return true;
                        });
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        ASSERT_TRUE(control.Start(Ride()));
        const bool finished =
            ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); });
        done = true;
        ui.join();
        ASSERT_TRUE(finished);
        control.Stop();
        EXPECT_EQ(asked.load(), 2);
        EXPECT_DOUBLE_EQ(control.StartPointAbs, 600.0);
        // The frame of the second press lies at the accepted coordinate.
        const std::string bytes = ridetest::ReadBytes(ridetest::RideFile(0, "absCoord"));
        ASSERT_EQ(bytes.size(), spec.frames * sizeof(double));
        double x = 0;
        std::memcpy(&x, bytes.data() + 1200 * sizeof(double), sizeof x);
        EXPECT_DOUBLE_EQ(x, 600.0);
    }
    {
        // Nobody answers: a stop request ends the wait and the ride.
        VRtRideControl control(spool.Wide());
        ASSERT_TRUE(control.Start(Ride()));
        ASSERT_TRUE(ridectl::WaitUntil([&] { return control.StartPointQuery.is_set(); }));
        // The window says how long the ride has waited; a wait for the
        // operator is no stall.
        const std::wstring waiting = control.GetStatusText();
        EXPECT_EQ(waiting.rfind(L"Ожидание точки старта: ", 0), 0u) << ToUtf8(waiting);
        EXPECT_EQ(waiting.substr(waiting.size() - 4), L" сек") << ToUtf8(waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_NE(control.GetStatusText(), waiting);
        EXPECT_EQ(control.WatchStall(), 0);
        control.RequestStop();
        EXPECT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
        EXPECT_EQ(control.State.Get(), RIDE_FINISHING);
        control.Stop();
    }
}

TEST_F(RideControlTest, PausedReplayLeavesThePauseOutOfTheRideTime)
{
    ridectl::InmSpec spec;
    spec.frames = 4000;
    spec.speed = 360; // 100 m/s: the paced replay takes about 10 s
    ridectl::WriteRideInm(inm, spec);
    VRtRideControl control(spool.Wide());
    rttest::LogMark log;
    ASSERT_TRUE(control.Start(ridectl::MakeRideData(SOURCE_INM_SIMULATE, inm)));
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.State.Get() == RIDE_DECODING; }));

    control.PauseToggle.set();
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.State.Get() == RIDE_PAUSE; }));
    EXPECT_FALSE(control.RideTime.IsRunning());
    const int64_t paused = control.RideTime.GetSeconds();
    // The receiver takes its toggle between two chunks of the replay.
    EXPECT_TRUE(ridectl::WaitUntil([&]
                                   { return RideLogCount(log.Since(), 4, L"FileReceiver: пауза") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(control.RideTime.GetSeconds(), paused);
    control.PauseToggle.set();
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.State.Get() == RIDE_DECODING; }));
    EXPECT_TRUE(ridectl::WaitUntil([&] { return control.RideTime.IsRunning(); }));
    EXPECT_TRUE(ridectl::WaitUntil(
        [&] { return RideLogCount(log.Since(), 4, L"FileReceiver: продолжение поездки") == 1; }));

    // A stop while paused: the state becomes 6 and the ride ends.
    control.PauseToggle.set();
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.State.Get() == RIDE_PAUSE; }));
    control.RequestStop();
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
    EXPECT_EQ(control.State.Get(), RIDE_FINISHING);
    control.Stop();
    const auto lines = log.Since();
    EXPECT_EQ(RideLogCount(lines, 4, L"RideControl: Пауза"), 2u);
    EXPECT_EQ(RideLogCount(lines, 4, L"RideControl: Продолжение поездки"), 1u);
}

TEST_F(RideControlTest, NetworkRideSendsPacketsAndPublishesAnswers)
{
    for (const int32_t format : {0, 1})
    {
        rttest::FramePeer peer;
        VRideUdpListener first("127.0.0.1", 0);
        VRideUdpListener second("127.0.0.2", first.Port());
        VRtRideControlPorts ports;
        ports.coordServer = 0;
        ports.receiver = peer.Port();
        ports.coordPacket = first.Port();
        VRtRideControl control(spool.Wide(), nullptr, ports);
        ASSERT_TRUE(control.CoordServer.LogStarted());

        auto data = ridectl::MakeRideData(SOURCE_NETWORK);
        data->settings.Sensor = std::wstring(L"127.0.0.1");
        data->settings.Recv1 = std::wstring(L"127.0.0.1");
        data->settings.Recv2 = std::wstring(L"127.0.0.2");
        data->settings.PacketFormat = format;
        const time_t before = time(nullptr);
        ASSERT_TRUE(control.Start(data));
        const time_t after = time(nullptr);
        ASSERT_TRUE(peer.Accept());
        ridectl::InmSpec spec;
        spec.frames = 1000;
        spec.noTime = true;
        for (size_t i = 0; i < spec.frames; ++i)
            peer.Send(ridectl::MakeRideFrame(spec, i));
        // Points flow once enough frames wait; then the published answer.
        ASSERT_TRUE(ridectl::WaitUntil([&] { return control.State.Get() == RIDE_DECODING; }));
        // Past 100 m the tracker has a pair of real points.
        ASSERT_TRUE(ridectl::WaitUntil([&] { return first.Sizes().size() >= 600; }));
        {
            coordtest::Client client(control.CoordServer.GetPort());
            client.Send(coordtest::Request("CXQUESTI", 0));
            const auto answer = client.ReadRecord<313>();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data()), 8), "CXANSWER");
            int64_t t = 0;
            std::memcpy(&t, answer.data() + 285, sizeof t);
            // The frames carry no time: the section start time stands in.
            EXPECT_GE(t, before);
            EXPECT_LE(t, after);
            client.Send(coordtest::Request("CXQUEST2", 0, 0.0f, 1));
            const auto extended = client.ReadRecord<1024>();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(extended.data()), 8), "CXANSWRX");
            // The DPP pair is published: a count between the frames' gives
            // a position on the way.
            client.Send(coordtest::Request("CXQUESTI", 1000 + 100));
            const auto position = client.ReadRecord<313>();
            double x = 0;
            std::memcpy(&x, position.data() + 13, sizeof x);
            EXPECT_NEAR(x, 100 + 100 * 0.25, 0.5);
        }
        control.RequestStop();
        ASSERT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
        control.Stop();
        EXPECT_EQ(control.Progress.Get(), 0.0f);

        const size_t points = fs::file_size(ridetest::RideFile(0, "absCoord")) / sizeof(double);
        EXPECT_EQ(points, spec.frames);
        ASSERT_TRUE(ridectl::WaitUntil([&] { return second.Sizes().size() >= points; }, 10));
        for (VRideUdpListener* l : {&first, &second})
        {
            const auto sizes = l->Sizes();
            EXPECT_EQ(sizes.size(), points) << format;
            for (size_t n : sizes)
                ASSERT_EQ(n, format == 0 ? 149u : 157u);
        }
        control.CoordServer.Shutdown();
    }
}

TEST_F(RideControlTest, AnnouncementsFollowTheControlProtocol)
{
    ridectl::InmSpec spec;
    spec.frames = 800;
    ridectl::WriteRideInm(inm, spec);
    for (const std::wstring protocol : {L"json", L"xml", L""})
    {
        VRideUdpListener listener("127.0.0.1", 0);
        VRtRideControlPorts ports;
        ports.coordServer = 0;
        ports.broadcast = listener.Port();
        ports.broadcastAddress = "127.0.0.1";
        VRtRideControl control(spool.Wide(), nullptr, ports);
        auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
        data->protocol = protocol;
        ReplayWhole(control, data);
        // Every broadcast goes out three times.
        const auto datagrams = listener.Datagrams();
        if (protocol.empty())
        {
            EXPECT_TRUE(datagrams.empty());
            continue;
        }
        ASSERT_TRUE(ridectl::WaitUntil([&] { return listener.Datagrams().size() >= 3; }, 5));
        const std::string text = listener.Datagrams().front();
        EXPECT_EQ(listener.Datagrams().size(), 3u) << ToNarrow(protocol);
        if (protocol == L"xml")
        {
            EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<registrationInfo><o5f>", 0), 0u)
                << text;
            EXPECT_NE(text.find(".o5f</o5f></registrationInfo>"), std::string::npos) << text;
            continue;
        }
        // The fragment announcement, read by a JSON parser of its own.
        const std::string path = spool.File("fragment.json");
        rttest::WriteAll(path, text);
        const std::string check =
            "python3 -c \"import json,sys; m=json.load(open(sys.argv[1])); "
            "c=m['common']; s=c['strikon']; s=json.loads(s) if isinstance(s,str) else s; "
            "sys.exit(0 if c['code'] in (1,'1') and s['system']=='1' and s['fragid'] and "
            "s['o5f'].endswith('.o5f') and s['beg_km']=='4' and s['beg_m']=='100' else 1)\" '" +
            path + "'";
        EXPECT_EQ(std::system(check.c_str()), 0) << text;
    }
}

TEST_F(RideControlTest, ChainResultsBecomeMessagesInKindOrder)
{
    rtkit::Detect({{L"USE_ZAZOR_LEFT", L"Да"}});
    VRtRideProcessor processor(spool.Wide(), L"", nullptr);
    processor.SetExpressDetector(std::make_unique<VRideControlFakeDetector>(7));
    auto data = ridectl::MakeRideData(SOURCE_NETWORK);
    processor.Build(*data->route[0].aprinfo, *data, 0);
    // In place of the sets the build made.
    processor.SetDetectors(boost::make_shared<VRideControlFakeDetector>(5), nullptr, nullptr);
    VPositionAnalyser analyser;
    // A point without results adds nothing.
    analyser.CollectChainResults(processor);
    EXPECT_TRUE(analyser.Empty());
    for (uint32_t i = 0; i < 400; ++i)
    {
        VRtParameter f = *rtkit::Frame(100 + i * 0.25);
        f.frameNumber = i;
        f.correctedCoord = f.absCoord;
        f.zazorLeft.value = (i % 40 == 0) ? 12.0f : -1.0f;
        processor.ProcessPoint(f);
    }
    processor.FinishSection();
    analyser.CollectChainResults(processor);
    processor.FinalizeStore();

    std::vector<int32_t> order;
    std::vector<uint32_t> types;
    while (!analyser.Empty())
    {
        const VRtMessageData& m = analyser.Front();
        if (order.empty() || order.back() != m.kind)
            order.push_back(m.kind);
        if (m.kind == MESSAGE_OVERSTEP)
        {
            ASSERT_TRUE(m.overstep);
            if (types.empty() || types.back() != m.overstep->GetType())
                types.push_back(m.overstep->GetType());
        }
        EXPECT_EQ(m.kind == MESSAGE_KM, static_cast<bool>(m.km));
        if (m.kind != MESSAGE_ZAZOR)
        {
            EXPECT_EQ(m.zazor.zazor, -1.0f);
        }
        analyser.Pop();
    }
    // Oversteps (the detectors' before the express detector's), km records,
    // rail gaps.
    EXPECT_EQ(order, (std::vector<int32_t>{MESSAGE_OVERSTEP, MESSAGE_KM, MESSAGE_ZAZOR}));
    EXPECT_EQ(types, (std::vector<uint32_t>{5, 7}));
    EXPECT_TRUE(processor.TakeOversteps().empty());

    // The hand-over moves them in order; kept messages are only removed.
    analyser.QueueMessage(VRtMessageData(MESSAGE_FOLDER, L"a"));
    analyser.QueueMessage(VRtMessageData(MESSAGE_SECTION_END));
    std::deque<VRtMessageData> to;
    std::mutex lock;
    analyser.HandOverMessages(false, to, lock);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].kind, MESSAGE_FOLDER);
    EXPECT_EQ(to[1].kind, MESSAGE_SECTION_END);
    analyser.QueueMessage(VRtMessageData(MESSAGE_DATE));
    analyser.HandOverMessages(true, to, lock);
    EXPECT_EQ(to.size(), 2u);
    EXPECT_TRUE(analyser.Empty());
}

TEST_F(RideControlTest, BadReceiversAndUndefinedFrameValuesLeaveTheRideRunning)
{
    for (const std::wstring receiver : {L"not-an-ip", L""})
    {
        rttest::FramePeer peer;
        VRtRideControlPorts ports;
        ports.coordServer = 0;
        ports.receiver = peer.Port();
        ports.coordPacket = 0;
        VRtRideControl control(spool.Wide(), nullptr, ports);
        auto data = ridectl::MakeRideData(SOURCE_NETWORK);
        data->settings.Sensor = std::wstring(L"127.0.0.1");
        data->settings.Recv1 = receiver;
        rttest::LogMark log;
        ASSERT_TRUE(control.Start(data));
        ASSERT_TRUE(peer.Accept());
        // No-number speeds on frames 300..399, coordinates on 600..609.
        ridectl::InmSpec spec;
        spec.frames = 1000;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (size_t i = 0; i < spec.frames; ++i)
        {
            VRtRawFrame f = ridectl::MakeRideFrame(spec, i);
            if (i >= 300 && i < 400)
                ridectl::PutField(f, rtframe::SPEED, nan);
            if (i >= 600 && i < 610)
                ridectl::PutField(f, rtframe::ABS_COORD, static_cast<double>(nan));
            peer.Send(f);
        }
        // The published values, read while the frames go through.
        size_t undefinedDistances = 0;
        std::set<int32_t> directions;
        ASSERT_TRUE(ridectl::WaitUntil(
            [&]
            {
                undefinedDistances += std::isfinite(control.Distance.Get()) ? 0 : 1;
                directions.insert(control.KmDirection.Get());
                directions.insert(control.MovementDirection.Get());
                const fs::path stored = ridetest::RideFile(0, "absCoord");
                return fs::exists(stored) && fs::file_size(stored) >= 700 * sizeof(double);
            }));
        control.RequestStop();
        ASSERT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
        control.Stop();
        EXPECT_EQ(undefinedDistances, 0u);
        EXPECT_TRUE(std::includes(std::set<int32_t>{-1, 0, 1}.begin(), std::set<int32_t>{-1, 0, 1}.end(),
                                  directions.begin(), directions.end()));
        // Frames without a place are dropped, every other one is stored.
        const std::string stored = ridetest::ReadBytes(ridetest::RideFile(0, "absCoord"));
        ASSERT_EQ(stored.size(), (spec.frames - 10) * sizeof(double));
        for (size_t k = 0; k < stored.size(); k += sizeof(double))
        {
            double x = 0;
            std::memcpy(&x, stored.data() + k, sizeof x);
            ASSERT_TRUE(std::isfinite(x)) << k / sizeof(double);
        }
        EXPECT_EQ(RideLogCount(log.Since(), 1, L"Абс.координата не число: пропущено 10 измерений"), 1u);
        control.CoordServer.Shutdown();
    }
}
