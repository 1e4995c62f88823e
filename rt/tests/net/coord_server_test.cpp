/*
 * Drives a live coordinate server over loopback sockets and checks its replies byte by byte, then
 * its log lines, start and shutdown. A test publishes state through the server's setters, sends a
 * request with Client and reads a record of 313 or 1024 bytes. A DPP of 0 without an offset asks
 * for a copy of the published block; other requests are computed from the point pair and the
 * a-priori information, or get a status record when one is missing. State has to be published
 * before the request that should show it, and a LogMark set before the action whose lines it
 * collects.
 */
#include "rt/net/coord_server.h"

#include "baselib/version.h"
#include "rt/tests/net/coord_test_util.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace coordtest;
using namespace rttest;
using namespace wire;

namespace
{
// Gives each test its own server, so that published state and reply counts do not carry over from
// one test to the next.
class CoordServer : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, so the tests use the port
    // without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(server.LogStarted());
        port = server.GetPort();
        ASSERT_NE(port, 0);
    }

    // The published state of a running ride: loaded a-priori information
    // and the pair (5, 11000) - (2005, 11096).
    void PublishRide()
    {
        server.SetAprinfo(MakeAprinfo());
        server.SetPointPair({5, 11000.0, 2005, 11096.0});
    }

    // Port 0 lets the system pick a free port; SetUp reads the real number after the start.
    VRtCoordServer server{0};
    uint16_t port = 0;
};

// Waits up to 20 s (a loaded machine) for a log line that satisfies the test.
template <class F> bool WaitForLog(const LogMark& log, F&& found)
{
    // 2000 rounds of 10 ms make the 20 s. Each round scans again from the mark, so a line logged
    // before the call is found too, provided the mark is older.
    for (int i = 0; i < 2000; ++i)
    {
        for (const auto& [level, text] : log.Since())
            if (found(level, text))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    // With position 0 rfind can match only at the start, so a long line is not searched through; a
    // text shorter than the prefix gives false.
    return text.rfind(prefix, 0) == 0;
}
} // namespace

// The size follows the kind: CXQUESTI gives 313 bytes, CXQUESTJ 1024, and CXQUEST2 chooses by its
// format field, 0 for 313 and 1 for 1024.
TEST_F(CoordServer, BeforeAnyRideRepliesAreZeroAndSizedByKind)
{
    Client c(port);
    c.Send(Request("CXQUESTI", 0));
    EXPECT_TRUE(AllZero(c.ReadRecord<313>()));
    // A second request on the same connection gets its own reply.
    c.Send(Request("CXQUESTI", 0));
    EXPECT_TRUE(AllZero(c.ReadRecord<313>()));
    c.Send(Request("CXQUEST2", 0, 0.0f, 0));
    EXPECT_TRUE(AllZero(c.ReadRecord<313>()));
    c.Send(Request("CXQUEST2", 0, 0.0f, 1));
    EXPECT_TRUE(AllZero(c.ReadRecord<1024>()));
    c.Send(Request("CXQUESTJ", 0));
    EXPECT_TRUE(AllZero(c.ReadRecord<1024>()));
    // Nothing more was sent: the next byte is the next reply's.
    c.Send(Request("CXQUESTI", 0));
    EXPECT_EQ(c.Read(313), std::string(313, '\0'));
}

TEST(CoordStatusRecords, FixedFieldsAndTexts)
{
    struct Case
    {
        bool aprinfo;
        bool pair;
        const char* text;
    };
    for (const Case& k : {Case{true, true, "NO DATA"}, Case{true, false, "NO DPP"},
                          Case{false, true, "NO APRINFO"}, Case{false, false, "NO DPP|NO APRINFO"}})
    {
        SCOPED_TRACE(k.text);
        // The arguments run pair, then a-priori information, the reverse of Case's fields. Both
        // are bool, so a swap would compile and show only in the two rows where one of them is
        // missing.
        const VCxAnswer r = VRtCoordServer::GetStatusText(100, k.pair, k.aprinfo);
        // Starts all zero and is compared whole, so a byte not set below must be zero in the
        // reply. Byte 12 is one of them; in a computed answer it is 1.
        VCxAnswer expected{};
        std::memcpy(expected.data(), "CXANSWER", 8);
        Put<uint32_t>(expected, 8, 100);
        std::memcpy(expected.data() + 41, k.text, std::strlen(k.text));
        // The text fields at 269 and 297 hold the character '0', not a zero byte. A computed
        // answer has the track distance and the way code there.
        expected[269] = '0';
        expected[297] = '0';
        EXPECT_EQ(r, expected);

        const VCxAnswerX x = VRtCoordServer::GetStatusTextX(100, k.pair, k.aprinfo);
        VCxAnswerX expectedX{};
        // The extended status record carries the short signature CXANSWER, while a computed
        // extended answer says CXANSWRX.
        std::memcpy(expectedX.data(), "CXANSWER", 8);
        Put<uint32_t>(expectedX, 8, 100);
        expectedX[29] = '0';
        std::memcpy(expectedX.data() + 45, k.text, std::strlen(k.text));
        // The version field has 32 bytes; cutting the text to 31 leaves the last byte zero as the
        // terminator.
        const std::string version = ToCp1251(GetVersionString()).substr(0, 31);
        std::memcpy(expectedX.data() + 541, version.data(), version.size());
        EXPECT_EQ(x, expectedX);
    }
}

// A request with a DPP gets the status record while the server lacks the
// pair or the a-priori information.
TEST_F(CoordServer, StatusRecordsWhenPairOrAprinfoIsMissing)
{
    struct Case
    {
        bool aprinfo;
        bool pair;
    };
    for (const Case& k : {Case{true, false}, Case{false, true}, Case{false, false}})
    {
        SCOPED_TRACE(::testing::Message() << k.aprinfo << k.pair);
        VAprinfo info = MakeAprinfo();
        // The records stay filled while the flag is cleared, so the server has to go by isLoaded
        // and not by whether the lists are empty.
        info.isLoaded = k.aprinfo;
        server.SetAprinfo(info);
        // Equal DPPs with equal coordinates mean no pair.
        server.SetPointPair(k.pair ? VRtDppPair{5, 11000, 2005, 11096} : VRtDppPair{7, 3, 7, 3});
        // Time and direction are published to show that they do not reach a status record: the
        // expected one is built from the DPP and the two flags alone.
        server.SetRideTime(1234);
        server.SetRideDirection(-1);
        Client c(port);
        c.Send(Request("CXQUESTI", 100));
        EXPECT_EQ(c.ReadRecord<313>(), VRtCoordServer::GetStatusText(100, k.pair, k.aprinfo));
        c.Send(Request("CXQUESTJ", 100, 0.0f));
        EXPECT_EQ(c.ReadRecord<1024>(), VRtCoordServer::GetStatusTextX(100, k.pair, k.aprinfo));
    }
}

TEST_F(CoordServer, DppOnTheLineThroughThePair)
{
    VAprinfo info = MakeAprinfo();
    server.SetAprinfo(info);
    // The slope is 96 m / 2000 = 0.048 m per DPP, so 1005 gives 1000 + 1000 * 0.048 = 1048 and
    // 3005 gives 1000 + 3000 * 0.048 = 1144. Both lie outside the way's 11000 to 13000, and the
    // coordinate is computed all the same.
    server.SetPointPair({5, 1000.0, 2005, 1096.0});
    Client c(port);
    c.Send(Request("CXQUESTI", 1005));
    auto r = c.ReadRecord<313>();
    EXPECT_EQ(Get<double>(r, 13), 1048.0);
    // Beyond the two points the line goes on.
    c.Send(Request("CXQUEST2", 3005, 0.0f, 0));
    r = c.ReadRecord<313>();
    EXPECT_EQ(Get<double>(r, 13), 1144.0);
}

TEST_F(CoordServer, ComputedAnswersFieldByField)
{
    PublishRide();
    server.SetRideTime(1700000000);
    server.SetRideDirection(-1);
    server.SetStation({L"ВПС-1", L"F-77"});
    server.SetRideId(VRtRideId(L"machine", L"guid", L"fragment"));
    Client c(port);
    c.Send(Request("CXQUESTI", 1005));
    const auto r = c.ReadRecord<313>();
    // The first comparison shows that the server passes its published state to the builder; the
    // second checks the builder's bytes against fixed values, which the first could not do.
    EXPECT_EQ(r, VRtCoordServer::BuildPositionAnswer(1005, 11048.0, 1700000000, -1, MakeAprinfo()));
    ExpectShortAnswer(r, {.dpp = 1005, .absCoord = 11048.0, .km = 12, .m = 48.0f, .speed = 0.0f,
                          .time = 1700000000, .direction = -1});

    // The extended reply, at the published DPP (the request says 0) plus
    // the offset; its own DPP field keeps the request's 0.
    VCxAnswer published{};
    // Only the DPP at byte 8 is filled in, since that is what the computation takes from the
    // block: DPP 1005 is 11048 m, plus the offset 10 gives 11058, metre 58 of km 12.
    Put<uint32_t>(published, 8, 1005);
    server.SetAnswer(published);
    c.Send(Request("CXQUESTJ", 0, 10.0f));
    const auto x = c.ReadRecord<1024>();
    ExpectExtendedAnswerWay(x, {.dpp = 0, .absCoord = 11058.0, .km = 12, .m = 58.0f, .speed = 0.0f,
                                .time = 1700000000, .direction = -1});
    EXPECT_EQ(GetText(x, 445, 32), ToCp1251(L"ВПС-1"));
    EXPECT_EQ(GetText(x, 477, 32), "F-77");
    EXPECT_EQ(Get<int32_t>(x, 573), 1); // metre 58 lies in picket 1
    EXPECT_EQ(Get<int32_t>(x, 577), 2);
    EXPECT_EQ(GetText(x, 581, 32), "machine");
    EXPECT_EQ(GetText(x, 613, 32), "fragment"); // the fragment, not the GUID
    // These four doubles fill bytes 305 to 336, right up to the road code at 337.
    for (size_t i : {305u, 313u, 321u, 329u})
        EXPECT_EQ(Get<double>(x, i), 0.0);
}

TEST_F(CoordServer, DppZeroCopiesThePublishedBlocks)
{
    PublishRide();
    server.SetStation({L"7", L"F-7"});
    VCxAnswer answer{};
    // Neighbouring bytes differ in this pattern, so a shifted copy cannot pass for the right one.
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<uint8_t>(i * 7 + 1);
    VCxAnswerX answerX{};
    for (size_t i = 0; i < answerX.size(); ++i)
        answerX[i] = static_cast<uint8_t>(i * 3 + 2);
    // A station text unlike the server's own shows that the fields at 445 and 477 are overwritten
    // from SetStation, while the other bytes arrive as published.
    PutText(answerX, 445, 32, L"other");
    server.SetAnswer(answer);
    server.SetAnswerX(answerX);
    Client c(port);
    c.Send(Request("CXQUESTI", 0));
    EXPECT_EQ(c.ReadRecord<313>(), answer);
    c.Send(Request("CXQUEST2", 0, 0.0f, 1));
    auto expected = answerX;
    PutText(expected, 445, 32, L"7");
    PutText(expected, 477, 32, L"F-7");
    EXPECT_EQ(c.ReadRecord<1024>(), expected);
}

// A NaN offset counts as not 0.0: the answer is computed (NaN coordinate),
// or the status record without a pair; nothing undefined happens.
TEST_F(CoordServer, NanOffsetIsNotZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Client c(port);
    // With an offset of 0.0 this request would get a zero block, as it does before any ride; the
    // status record shows that NaN took the computing path.
    c.Send(Request("CXQUESTJ", 0, nan));
    EXPECT_EQ(c.ReadRecord<1024>(), VRtCoordServer::GetStatusTextX(0, false, false));
    PublishRide();
    c.Send(Request("CXQUESTJ", 0, nan));
    const auto x = c.ReadRecord<1024>();
    EXPECT_EQ(GetText(x, 0, 8), "CXANSWRX");
    // NaN is unequal to itself, so an equality check would fail even on the right answer.
    EXPECT_TRUE(std::isnan(Get<double>(x, 13)));
}

TEST_F(CoordServer, RequestSplitOverSegmentsIsAnsweredOnce)
{
    PublishRide();
    Client c(port);
    const std::string request = Request("CXQUEST2", 1005, 0.0f, 0);
    // The 64 bytes (8 + 4 + 4 + 4 + 44) leave one by one. Client sets no_delay and the pause keeps
    // them apart, so the server has to gather the request from many reads.
    for (char byte : request)
    {
        c.Send(std::string(1, byte));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Get<double>(c.ReadRecord<313>(), 13), 11048.0);
    // Shows that the 44 filler bytes were consumed: left unread, they would be taken for the next
    // signature.
    c.Send(Request("CXQUESTI", 0));
    EXPECT_EQ(c.Read(313).size(), 313u);
}

TEST_F(CoordServer, UnknownSignatureEndsOnlyThatConnection)
{
    LogMark log;
    Client bad(port);
    // Just the eight signature bytes, without a DPP: the server has to refuse on these alone
    // instead of waiting for the rest.
    bad.Send("CXQUESTX");
    EXPECT_TRUE(bad.Closed());
    // The client may see the close before the line is in the log, hence the wait.
    ASSERT_TRUE(WaitForLog(log, [](int level, const std::wstring& text)
                           { return level == 1 && StartsWith(text, L"Некорректная сигнатура"); }));
    Client good(port);
    good.Send(Request("CXQUESTI", 0));
    EXPECT_EQ(good.Read(313).size(), 313u);
    EXPECT_EQ(log.At(1).size(), 1u);
}

TEST_F(CoordServer, ClientClosingBetweenRequestsIsNoError)
{
    LogMark log;
    {
        Client c(port);
        c.Send(Request("CXQUESTI", 0));
        // Once the reply is read the server is done with this request, so c really leaves between
        // requests.
        c.Read(313);
        // Half a request, then gone.
        Client d(port);
        d.Send(std::string("CXQUES"));
    }
    const std::wstring closed =
        L"Сообщение Сервера Координат: Ошибка чтения сигнатуры: соединение закрыто";
    ASSERT_TRUE(WaitForLog(log, [&](int level, const std::wstring& text)
                           { return level == 4 && text == closed; }));
    // Stopping first makes lines logged during the shutdown count as well.
    server.Shutdown();
    EXPECT_TRUE(log.At(1).empty());
}

TEST_F(CoordServer, ShutdownReportsRepliesAndClients)
{
    LogMark closing;
    {
        // The report counts clients by IP address, so each client binds to its own loopback
        // address.
        Client a(port, "127.0.0.1");
        Client b(port, "127.0.0.2");
        Client d(port, "127.0.0.3");
        int sent = 0;
        // a sends four requests, b and d three each. Reading each reply before the next request
        // keeps the order fixed.
        for (Client* c : {&a, &b, &d, &a, &b, &d, &a, &b, &d, &a})
        {
            c->Send(Request("CXQUESTI", 0));
            c->Read(313);
            ++sent;
        }
        EXPECT_EQ(sent, 10);
    }
    // Each server-side connection has counted its last reply once it sees
    // its client leave.
    ASSERT_TRUE(WaitForLog(closing,
                           [&](int, const std::wstring&)
                           {
                               size_t n = 0;
                               for (const auto& [level, text] : closing.Since())
                                   n += text.ends_with(L"соединение закрыто");
                               return n == 3;
                           }));
    // A fresh mark, so that level 3 holds the shutdown's lines only and the indexes below fit.
    LogMark log;
    server.Shutdown();
    const auto info = log.At(3);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_TRUE(StartsWith(info[0], L"Сервер координат завершил цикл"));
    EXPECT_TRUE(StartsWith(info[1], L"Успешно остановлен Сервер Координат 0x"));
    // Checks that sixteen characters follow the 0x, whatever their value.
    EXPECT_EQ(info[1].size(), std::wstring(L"Успешно остановлен Сервер Координат 0x").size() + 16);
    EXPECT_EQ(info[2], L"Сервер Координат: обработано 10 запросов от 3 клиентов");
    EXPECT_EQ(info[3], L"Сервер Координат: IP клиента: 127.0.0.1");
    EXPECT_EQ(info[4], L"Сервер Координат: IP клиента: 127.0.0.2");
    EXPECT_EQ(info[5], L"Сервер Координат: IP клиента: 127.0.0.3");
    EXPECT_EQ(server.GetReplyCount(), 10);
}

TEST(CoordServerStart, PortTakenLogsAndAnswersFalse)
{
    boost::asio::io_context io;
    // Port 0 takes a free port and the acceptor holds it, so the conflict does not depend on a
    // fixed number.
    boost::asio::ip::tcp::acceptor blocker(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::tcp::v4(), 0));
    LogMark log;
    // The constructor accepts a taken port; the failure shows in the result of LogStarted, which
    // can be called again on the same object.
    VRtCoordServer server(blocker.local_endpoint().port());
    EXPECT_FALSE(server.LogStarted());
    const auto errors = log.At(1);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), L"Ошибка при запуске сервера координат");
    // The program goes on: once the port is free the server can start.
    blocker.close();
    EXPECT_TRUE(server.LogStarted());
    server.Shutdown();
}

TEST_F(CoordServer, ResetPublishedReturnsEverySlotToItsStart)
{
    PublishRide();
    server.SetRideTime(99);
    server.SetRideDirection(1);
    server.SetStation({L"1", L"2"});
    server.SetRideId(VRtRideId(L"m", L"g", L"f"));
    VCxAnswer answer{};
    answer.fill(5);
    VCxAnswerX answerX{};
    answerX.fill(6);
    server.SetAnswer(answer);
    server.SetAnswerX(answerX);
    Client c(port);
    c.Send(Request("CXQUESTI", 0));
    // Confirms that the filled block was in force, so the zeros further down are the work of the
    // reset.
    ASSERT_EQ(c.ReadRecord<313>(), answer);

    server.ResetPublished();
    c.Send(Request("CXQUESTI", 0));
    EXPECT_TRUE(AllZero(c.ReadRecord<313>()));
    c.Send(Request("CXQUEST2", 0, 0.0f, 1));
    EXPECT_TRUE(AllZero(c.ReadRecord<1024>())); // the station texts are empty too
    c.Send(Request("CXQUESTI", 100));
    EXPECT_EQ(c.ReadRecord<313>(), VRtCoordServer::GetStatusText(100, false, false));

    // With a ride published again, the other slots show their start values.
    PublishRide();
    // A DPP other than 0 forces a computed answer, which shows the time, direction, station and
    // ride slots that a status record leaves out.
    c.Send(Request("CXQUESTJ", 1005, 0.0f));
    const auto x = c.ReadRecord<1024>();
    EXPECT_EQ(Get<int64_t>(x, 293), 0);
    EXPECT_EQ(Get<int32_t>(x, 301), 0);
    EXPECT_EQ(GetText(x, 445, 32), "");
    EXPECT_EQ(GetText(x, 477, 32), "");
    // The machine field returns to this machine's own id, not to an empty text.
    EXPECT_EQ(GetText(x, 581, 32), ToCp1251(GetMachineId()));
    EXPECT_EQ(GetText(x, 613, 32), "");
}

// A client in python, reading the reply by its offsets.
TEST_F(CoordServer, PythonClientReadsTheStatusRecord)
{
    server.SetAprinfo(MakeAprinfo());
    // The request is 12 bytes, signature and little-endian DPP. recv may return less than asked,
    // hence the loop; '<IB' reads the DPP at 8 and the flag at 12 without padding.
    const std::string script = "import socket,struct,sys\n"
                               "s=socket.create_connection(('127.0.0.1'," +
                               std::to_string(port) +
                               "))\n"
                               "s.sendall(b'CXQUESTI'+struct.pack('<I',4242))\n"
                               "b=b''\n"
                               "while len(b)<313:\n"
                               "    d=s.recv(313-len(b))\n"
                               "    if not d: break\n"
                               "    b+=d\n"
                               "dpp,flag=struct.unpack_from('<IB',b,8)\n"
                               "text=b[41:121].split(b'\\0')[0].decode()\n"
                               "print(len(b),dpp,flag,text,b[269:270].decode(),sep='|')\n";
    TempDir dir;
    WriteAll(dir.File("client.py"), script);
    FILE* p = popen(("/usr/bin/python3 " + dir.File("client.py")).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    // A script that fails before its print leaves no output, and fgets then gives null.
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(line), "313|4242|0|NO DPP|0\n");
}
