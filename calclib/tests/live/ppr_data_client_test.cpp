/*
 * Runs the PPR data client against a scripted fake server and checks what it returns, what it logs
 * and whether it stays connected. A test builds its script with Sequence, starts the server, calls
 * Use and only then Connect. Connect reports failure by throwing, whereas a failed request gives
 * an empty series, an error line in the log and a closed connection. A later request does not
 * reconnect a closed client, so each failure case takes a fresh one.
 */
#include "baselib/tests/refusing_port.h"
#include "calclib/tests/live/fake_ppr_server.h"

#include "calclib/live/ppr_data_client.h"

#include <gtest/gtest.h>

#include <chrono>

using pprfake::Server;

namespace
{
// Wraps ready-made JSON answers into one script, in the order the server is to give them. Answers
// a and b become {"sequence": [a, b]}, and an empty list becomes an empty array. The text is
// pasted in unescaped, so each answer must already be valid JSON.
std::string Sequence(const std::vector<std::string>& answers)
{
    std::string s = "{\"sequence\": [";
    for (size_t i = 0; i < answers.size(); ++i)
        s += (i ? ", " : "") + answers[i];
    return s + "]}";
}
} // namespace

TEST(PprDataClient, UnconnectedClientAnswersEmptyWithoutNetwork)
{
    VPprDataClient client;
    EXPECT_FALSE(client.IsConnected());
    // The default limit, in seconds. The silent server test depends on it, as it sets no limit of
    // its own.
    EXPECT_EQ(client.GetTimeLimit(), 1);
    EXPECT_TRUE(client.RequestFloatSeries(1027, 1).empty());
    EXPECT_TRUE(client.RequestIntSeries(1030, 1).empty());
}

TEST(PprDataClient, MissingSettingsThrowBeforeAnyNetworkActivity)
{
    struct Case
    {
        const wchar_t* address;
        const wchar_t* port;
        const char* message;
    };
    const Case cases[] = {
        {L"", L"7000", "Необходимо указать в настройках адрес сервера ППР"},
        {L"127.0.0.1", L"", "Необходимо указать в настройках порт сервера ППР"},
    };
    for (const Case& c : cases)
    {
        rtkit::Calc();
        // Both settings are written in each case, because the options sit in a singleton that
        // outlives the case.
        VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_ADDRESS", c.address);
        VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_PORT", c.port);
        VPprDataClient client;
        try
        {
            client.Connect();
            // Reached only if Connect returns normally. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << c.message;
        }
        catch (const std::runtime_error& e)
        {
            // Searched for as a substring, since the exception text also carries the source file
            // name and a colon.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("ppr_data_client.cpp:"), std::string::npos);
        }
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(PprDataClient, RefusedConnectionLeavesTheClientClosed)
{
    // A port held here: nothing listens there, nobody else can take it.
    const VRefusingPort refusing;
    // Only the number is copied out. The port object itself must stay in scope until Connect has
    // failed, or the port would no longer be held.
    const std::string port = refusing.Text();
    rtkit::Calc();
    VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_ADDRESS", L"127.0.0.1");
    VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_PORT", ToWide(port));
    VPprDataClient client;
    try
    {
        client.Connect();
        ADD_FAILURE() << "connected to a closed port";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Не удалось соединиться с сервером ППР"),
                  std::string::npos);
    }
    EXPECT_FALSE(client.IsConnected());
}

TEST(PprDataClient, SeriesOfFloatsAndIntsWithTheRequestOnTheWire)
{
    // The three answers serve the three requests below in this order. The fractions are exact in
    // binary, so the series can be compared for equality without a tolerance.
    Server server(Sequence(
        {pprfake::Floats({1.5, -2.25, 0}), pprfake::Ints({7, -8, 2000000000}), "{\"raw\": 10}"}));
    server.Use();
    VPprDataClient client;
    client.SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);
    client.Connect();
    ASSERT_TRUE(client.IsConnected());

    // The file code has four different bytes, so a code sent truncated or with its bytes reordered
    // would not match requests[0] below.
    EXPECT_EQ(client.RequestFloatSeries(1027, 0x89ABCDEFu),
              (std::deque<float>{1.5f, -2.25f, 0.0f}));
    EXPECT_EQ(client.RequestIntSeries(1030, 5), (std::deque<int32_t>{7, -8, 2000000000}));
    // Ten bytes 0..9: two values, the last two bytes dropped.
    EXPECT_EQ(client.RequestIntSeries(1031, 6), (std::deque<int32_t>{0x03020100, 0x07060504}));
    EXPECT_TRUE(client.IsConnected());

    const auto requests = server.Requests();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].fileCode, 0x89ABCDEFu);
    EXPECT_EQ(requests[0].frame, 0u);
    EXPECT_EQ(requests[0].kind, 1027u);
    EXPECT_EQ(requests[1].fileCode, 5u);
    EXPECT_EQ(requests[1].kind, 1030u);
}

TEST(PprDataClient, BlockLargerThanOnePacketArrivesWhole)
{
    std::vector<double> values;
    // 100000 floats of 4 bytes make 400000 bytes, so the client has to go on reading until the
    // whole block is in. Halves up to 49999.5 are exact in a float, which permits the equality
    // checks.
    for (int i = 0; i < 100000; ++i)
        values.push_back(i * 0.5);
    Server server(Sequence({pprfake::Floats(values)}));
    server.Use();
    VPprDataClient client;
    client.SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);
    client.Connect();
    const auto series = client.RequestFloatSeries(1024, 1);
    ASSERT_EQ(series.size(), values.size());
    EXPECT_EQ(series[0], 0.0f);
    // 77777 x 0.5 = 38888.5. An element deep inside the block would reveal a lost or shifted piece
    // that the size alone might not.
    EXPECT_EQ(series[77777], 38888.5f);
    EXPECT_EQ(series.back(), 49999.5f);
}

TEST(PprDataClient, FailedAnswersCloseTheConnectionAndGiveAnEmptySeries)
{
    struct Case
    {
        const char* answer;
        const wchar_t* logged;
    };
    // A count of zero is logged as missing data, while a cut or absent answer is logged as a
    // failed receive. The connection is closed in all three cases.
    const Case cases[] = {
        {"{\"count0\": true}", L"Нет данных ППР"},
        // Announces 100 bytes, sends 10 and closes.
        {"{\"short\": [100, 10]}", L"Не удалось получить данные от сервера ППР"},
        {"{\"close\": true}", L"Не удалось получить данные от сервера ППР"},
    };
    // One server answers each case's connection in turn.
    std::vector<std::string> answers;
    for (const Case& c : cases)
        answers.push_back(c.answer);
    Server server(Sequence(answers));
    server.Use();
    // A running total over all cases, since the one server keeps its request list across
    // connections.
    size_t requests = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        VPprDataClient client;
        client.SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);
        client.Connect();
        // Taken after Connect, so that the single line expected below can only come from the
        // request.
        optest::LogMark mark;
        EXPECT_TRUE(client.RequestFloatSeries(1025, 3).empty());
        EXPECT_FALSE(client.IsConnected());
        const auto lines = mark.Since();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].GetLevel(), 1);
        EXPECT_NE(lines[0].GetText().find(c.logged), std::wstring::npos) << lines[0].GetText();
        // Closed: the next request goes nowhere.
        EXPECT_TRUE(client.RequestFloatSeries(1025, 3).empty());
        // Two requests were made but the total grows by one per case (1, 2, 3), which shows that
        // the second never reached the server.
        EXPECT_EQ(server.Requests().size(), ++requests);
    }
}

TEST(PprDataClient, OversizedCountIsRefusedAtOnce)
{
    // Counts above 64 MiB, then silence: a client that took the count would
    // allocate and then wait out its time limit for the bytes.
    Server server(Sequence({"{\"announce\": 4294967280}", "{\"announce\": 67108865}"}));
    server.Use();
    for (int i = 0; i < 2; ++i)
    {
        VPprDataClient client;
        client.SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);
        client.Connect();
        optest::LogMark mark;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(client.RequestIntSeries(1030, 3).empty());
        // Half the time limit separates an immediate refusal from waiting for bytes that never
        // come.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  pprfake::LOADED_MACHINE_LIMIT / 2.0);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(mark.Holds(L"Не удалось получить данные от сервера ППР", 1));
    }
}

TEST(PprDataClient, SilentServerCostsTheTimeLimitOnce)
{
    Server server(Sequence({"{\"silent\": true}"}));
    server.Use();
    VPprDataClient client;
    // No SetTimeLimit here: the default of 1 second keeps the test short and is itself what gets
    // measured.
    client.Connect();
    optest::LogMark mark;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.RequestFloatSeries(1026, 9).empty());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound sits a little under 1 second to allow for timer inaccuracy, and the upper
    // one leaves room for a busy machine.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(mark.Holds(L"Не удалось получить данные от сервера ППР", 1));
    // Unconnected now: the next request goes to no server (which would
    // stay silent again and fail the request with its line a second time)
    // and asks nothing of it.
    optest::LogMark again;
    EXPECT_TRUE(client.RequestFloatSeries(1026, 9).empty());
    EXPECT_FALSE(client.IsConnected());
    // Looks only at lines logged since the second mark, so the line of the first failure does not
    // count.
    EXPECT_FALSE(again.Holds(L"Не удалось получить данные от сервера ППР", 1));
    // At most the first request (the server may not have noted it yet).
    EXPECT_LE(server.Requests().size(), 1u);
}
