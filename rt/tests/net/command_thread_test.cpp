#include "rt/net/command_thread.h"
#include "rt/tests/rt_test_util.h"

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <random>
#include <thread>

using namespace rttest;
using boost::asio::ip::udp;

namespace
{
// The toolkit's event queues need it set up once per process.
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<wxInitializer>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<wxInitializer> init;
};
[[maybe_unused]] const auto* const wxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

struct Event
{
    wxEventType type;
    std::wstring text;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e)
{
    const char* name = e.type == EVT_CONTROL_MESSAGE    ? "message"
                       : e.type == EVT_THREAD_LOG_ERROR ? "error"
                                                        : "info";
    return out << name << ": " << ToNarrow(e.text);
}

// Records the receiver's events as the main frame would get them.
class TestHandler : public wxEvtHandler
{
public:
    TestHandler()
    {
        for (wxEventType type : {EVT_CONTROL_MESSAGE, EVT_THREAD_LOG_ERROR, EVT_THREAD_LOG_INFO})
            Bind(wxEventTypeTag<wxThreadEvent>(type),
                 [this](wxThreadEvent& e) {
                     events.push_back({e.GetEventType(), e.GetString().ToStdWstring()});
                 });
    }

    // Delivers queued events until the condition holds or 5 s pass.
    bool WaitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            Deliver();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // What the main loop does with the handlers that have events queued.
    static void Deliver()
    {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessPendingEvents();
    }
    bool WaitForEvents(size_t count)
    {
        return WaitFor([&] { return events.size() >= count; });
    }

    std::vector<Event> events;
};

class Sender
{
public:
    explicit Sender(const char* from = "127.0.0.1") : socket(io)
    {
        socket.open(udp::v4());
        socket.bind(udp::endpoint(boost::asio::ip::make_address_v4(from), 0));
    }
    void Send(unsigned short port, const std::string& bytes)
    {
        socket.send_to(boost::asio::buffer(bytes),
                       udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
    }
    // Errors of a receiver that has gone are ignored.
    void TrySend(unsigned short port, const std::string& bytes)
    {
        boost::system::error_code ignored;
        socket.send_to(boost::asio::buffer(bytes),
                       udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port), 0,
                       ignored);
    }

private:
    boost::asio::io_context io;
    udp::socket socket;
};

const std::wstring STARTED = L"Успешно запущен Приёмник управляющей информации";
const std::string STOP = "{\"common\": {\"regStatus\": \"0\"}}";

// Whether the log holds the line at the level since the mark, waiting for
// the receiver thread up to 5 s.
bool WaitForLine(TestHandler& handler, const LogMark& log, int level, const std::wstring& line)
{
    return handler.WaitFor(
        [&]
        {
            for (const auto& text : log.At(level))
                if (text == line)
                    return true;
            return false;
        });
}
} // namespace

TEST(CommandThread, PostsValidDropsRepeatsAndReportsInvalid)
{
    LogMark log;
    TestHandler handler;
    command_thread receiver(&handler, 0);
    ASSERT_TRUE(handler.WaitForEvents(1));
    EXPECT_EQ(handler.events[0], (Event{EVT_THREAD_LOG_INFO, STARTED}));
    EXPECT_EQ(log.At(3), std::vector<std::wstring>{
                             L"Запуск Приёмника управляющей информации: код возврата 0"});
    const unsigned short port = receiver.GetPort();
    Sender sender;

    // A first empty datagram equals the empty last text.
    sender.Send(port, "");
    ASSERT_TRUE(WaitForLine(handler, log, 4, L"Skipped:  (0 symbols)"));

    const auto expectEvents = [&](std::vector<Event> expected)
    {
        ASSERT_TRUE(handler.WaitForEvents(1 + expected.size()));
        expected.insert(expected.begin(), Event{EVT_THREAD_LOG_INFO, STARTED});
        EXPECT_EQ(handler.events, expected);
    };

    sender.Send(port, STOP);
    const std::wstring stop = Utf8ToWide(STOP);
    expectEvents({{EVT_CONTROL_MESSAGE, stop}});
    sender.Send(port, STOP);
    ASSERT_TRUE(WaitForLine(handler, log, 4, L"Skipped: {\"com...\"0\"}} (30 symbols)"));

    // socat as an outside sender; an invalid text is reported, then skipped.
    const std::string command =
        "printf ABCDEFGHIJK | socat -u - UDP-SENDTO:127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectEvents(
        {{EVT_CONTROL_MESSAGE, stop}, {EVT_THREAD_LOG_ERROR, L"data is not valid: ABCDEFGHIJK"}});
    EXPECT_TRUE(WaitForLine(handler, log, 1, L"Неопознанный формат управляющей посылки"));
    sender.Send(port, "ABCDEFGHIJK");
    ASSERT_TRUE(WaitForLine(handler, log, 4, L"Skipped: ABCDE...GHIJK (11 symbols)"));
    sender.Send(port, "ABCDEFGHIJ");
    sender.Send(port, "ABCDEFGHIJ");
    ASSERT_TRUE(WaitForLine(handler, log, 4, L"Skipped: ABCDEFGHIJ (10 symbols)"));

    // Invalid UTF-8 is still processed, as U+FFFD.
    sender.Send(port, "\xFF\xFE");
    // The same text after another one is posted again.
    sender.Send(port, STOP);
    expectEvents({{EVT_CONTROL_MESSAGE, stop},
                  {EVT_THREAD_LOG_ERROR, L"data is not valid: ABCDEFGHIJK"},
                  {EVT_THREAD_LOG_ERROR, L"data is not valid: ABCDEFGHIJ"},
                  {EVT_THREAD_LOG_ERROR, L"data is not valid: \uFFFD\uFFFD"},
                  {EVT_CONTROL_MESSAGE, stop}});
    EXPECT_TRUE(WaitForLine(handler, log, 4, L"Received: " + stop + L" (30 symbols)"));
    EXPECT_TRUE(
        WaitForLine(handler, log, 4, L"Приёмник управляющей информации: Входящее соединение"));
}

// A datagram of 4096 bytes is a message; a longer one is never cut to a
// message but reported, and receiving goes on.
TEST(CommandThread, OversizedDatagramTakesTheFailurePath)
{
    TestHandler handler;
    command_thread receiver(&handler, 0);
    Sender sender;
    const std::string full = STOP + std::string(4096 - STOP.size(), ' ');
    const std::string over = STOP + std::string(5000, ' ');
    sender.Send(receiver.GetPort(), full);
    sender.Send(receiver.GetPort(), over);
    sender.Send(receiver.GetPort(), "ABC");
    ASSERT_TRUE(handler.WaitForEvents(4));
    EXPECT_EQ(handler.events[1], (Event{EVT_CONTROL_MESSAGE, Utf8ToWide(full)}));
    EXPECT_EQ(
        handler.events[2],
        (Event{EVT_THREAD_LOG_ERROR,
               ToWide(boost::system::error_code(boost::asio::error::message_size).message())}));
    EXPECT_EQ(handler.events[3], (Event{EVT_THREAD_LOG_ERROR, L"data is not valid: ABC"}));
}

TEST(CommandThread, SendersOutsideTheSettingAreDropped)
{
    LogMark log;
    TestHandler handler;
    command_thread receiver(&handler, 0, {L"127.0.0.1", L"not-an-address"});
    ASSERT_TRUE(handler.WaitForEvents(1));
    EXPECT_EQ(log.At(1),
              std::vector<std::wstring>{L"Приёмник управляющей информации: неверный "
                                        L"адрес отправителя в настройке: not-an-address"});
    Sender stranger("127.0.0.2");
    stranger.Send(receiver.GetPort(), STOP);
    const std::wstring dropped = L"Приёмник управляющей информации: посылка от 127.0.0.2 "
                                 L"отклонена: отправитель не указан в настройке "
                                 L"ControlMessageSenders";
    ASSERT_TRUE(WaitForLine(handler, log, 2, dropped));
    // The dropped text did not become the last text: the same text from the
    // allowed sender is posted.
    Sender allowed;
    allowed.Send(receiver.GetPort(), STOP);
    ASSERT_TRUE(handler.WaitForEvents(2));
    EXPECT_EQ(handler.events[1], (Event{EVT_CONTROL_MESSAGE, Utf8ToWide(STOP)}));
    EXPECT_EQ(log.At(2), std::vector<std::wstring>{dropped});
}

TEST(CommandThread, PortTakenFailsTheConstructorWithoutThread)
{
    boost::asio::io_context io;
    udp::socket taken(io, udp::endpoint(udp::v4(), 0));
    LogMark log;
    TestHandler handler;
    EXPECT_THROW(command_thread(&handler, taken.local_endpoint().port()),
                 boost::system::system_error);
    EXPECT_TRUE(log.At(3).empty());
    handler.Deliver();
    EXPECT_TRUE(handler.events.empty());
}

TEST(CommandThread, DestroyedWhileDatagramsArrive)
{
    TestHandler handler;
    auto receiver = std::make_unique<command_thread>(&handler, 0);
    const unsigned short port = receiver->GetPort();
    std::atomic<bool> stop{false};
    std::thread flood(
        [&]
        {
            Sender sender;
            for (int i = 0; !stop; ++i)
                sender.TrySend(port, i % 2 ? STOP : "{\"common\": {\"regStatus\": 0}}");
        });
    ASSERT_TRUE(handler.WaitForEvents(20));
    const auto before = std::chrono::steady_clock::now();
    receiver.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    stop = true;
    flood.join();
    // A watchdog against a destructor that never returns, not a speed: the
    // stop itself ends the loop after the datagram in hand.
    EXPECT_LT(took, std::chrono::seconds(30));
    handler.Deliver();
}

// Every datagram was logged in full, twice (8.6 KB of log per 4-KB
// datagram), with its raw bytes: a flood of random datagrams filled the log.
TEST(CommandThread, AFloodOfRandomDatagramsLeavesBoundedEscapedLines)
{
    LogMark log;
    TestHandler handler;
    size_t flood = 0;
    {
        command_thread receiver(&handler, 0);
        ASSERT_TRUE(handler.WaitForEvents(1));
        Sender sender;
        std::mt19937 random(7);
        for (int i = 0; i < 3000; ++i)
        {
            const std::string bytes = ControlGarbage(random, i, 4096);
            flood += bytes.size();
            sender.Send(receiver.GetPort(), bytes);
        }
        // The receiver has taken the flood when a valid message comes through.
        ASSERT_TRUE(handler.WaitFor(
            [&]
            {
                sender.Send(receiver.GetPort(), STOP);
                sender.Send(receiver.GetPort(), "");
                return std::count_if(handler.events.begin(), handler.events.end(),
                                     [](const Event& e)
                                     { return e.type == EVT_CONTROL_MESSAGE; }) > 0;
            }));
    }
    TestHandler::Deliver();
    size_t bytes = 0;
    for (const VLogRecord& r : log.Records())
    {
        bytes += r.GetText().size();
        EXPECT_LE(r.GetText().size(), 1000u);
        for (wchar_t c : r.GetText())
            ASSERT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << ToNarrow(r.GetText());
    }
    for (const Event& e : handler.events)
        bytes += e.text.size();
    EXPECT_GT(flood, 5000000u);
    EXPECT_LT(bytes, 100000u);
    // The lines held back are counted at the end.
    bool counted = false;
    for (const VLogRecord& r : log.Records())
        counted = counted || r.GetText().find(L"таких же сообщений") != std::wstring::npos;
    EXPECT_TRUE(counted);
}
