// Helpers of the coordinate-server tests: a small a-priori container, a
// blocking loopback client and request bytes.
#pragma once

#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/aprinfo/aprinfo.h"
#include "rt/tests/net/coord_sample_way.h"
#include "rt/net/wire_record.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace coordtest
{
// The position part of an answer over MakeAprinfo's way: what changes from
// case to case; the way's names and codes are the container's.
struct AnswerPosition
{
    uint32_t dpp = 0;
    double absCoord = 0.0;
    int32_t km = 0;
    float m = 0.0f;
    float speed = 0.0f;
    int64_t time = 0;
    int32_t direction = 0;
};

// Every field of a short answer ("CXANSWER").
inline void ExpectShortAnswer(const VCxAnswer& r, const AnswerPosition& p)
{
    using namespace wire;
    EXPECT_EQ(GetText(r, 0, 8), "CXANSWER");
    EXPECT_EQ(Get<uint32_t>(r, 8), p.dpp);
    EXPECT_EQ(r[12], 1);
    EXPECT_EQ(Get<double>(r, 13), p.absCoord);
    EXPECT_EQ(Get<int32_t>(r, 21), p.km);
    EXPECT_EQ(Get<float>(r, 25), p.m);
    EXPECT_EQ(Get<int32_t>(r, 29), 12001);
    EXPECT_EQ(GetText(r, 33, 8), "1");
    EXPECT_EQ(GetText(r, 41, 80), ToCp1251(L"Москва - Петушки"));
    EXPECT_EQ(GetText(r, 121, 80), ToCp1251(L"Ст. Купавна"));
    EXPECT_EQ(Get<int32_t>(r, 201), 12);
    EXPECT_EQ(GetText(r, 205, 60), ToCp1251(L"Дистанция пути"));
    EXPECT_EQ(Get<float>(r, 265), p.speed);
    EXPECT_EQ(GetText(r, 269, 16), ToCp1251(L"ПЧ-12"));
    EXPECT_EQ(Get<int64_t>(r, 285), p.time);
    EXPECT_EQ(Get<int32_t>(r, 293), p.direction);
    EXPECT_EQ(GetText(r, 297, 16), "12001");
}

// The fields of an extended answer ("CXANSWRX") that come from the position
// and the way; the station, ride and frame fields are the caller's to check.
inline void ExpectExtendedAnswerWay(const VCxAnswerX& x, const AnswerPosition& p)
{
    using namespace wire;
    EXPECT_EQ(GetText(x, 0, 8), "CXANSWRX");
    EXPECT_EQ(Get<uint32_t>(x, 8), p.dpp);
    EXPECT_EQ(x[12], 1);
    EXPECT_EQ(Get<double>(x, 13), p.absCoord);
    EXPECT_EQ(Get<int32_t>(x, 21), p.km);
    EXPECT_EQ(Get<float>(x, 25), p.m);
    EXPECT_EQ(GetText(x, 29, 16), "12001");
    EXPECT_EQ(GetText(x, 45, 80), ToCp1251(L"Москва - Петушки"));
    EXPECT_EQ(GetText(x, 125, 8), "1");
    EXPECT_EQ(GetText(x, 133, 80), ToCp1251(L"Ст. Купавна"));
    EXPECT_EQ(GetText(x, 213, 16), ToCp1251(L"ПЧ-12"));
    EXPECT_EQ(GetText(x, 229, 60), ToCp1251(L"Дистанция пути"));
    EXPECT_EQ(Get<float>(x, 289), p.speed);
    EXPECT_EQ(Get<int64_t>(x, 293), p.time);
    EXPECT_EQ(Get<int32_t>(x, 301), p.direction);
    EXPECT_EQ(GetText(x, 337, 16), "17");
    EXPECT_EQ(GetText(x, 353, 80), ToCp1251(L"Московская"));
    EXPECT_EQ(GetText(x, 509, 32), "F17");
    EXPECT_EQ(GetText(x, 541, 32), ToCp1251(GetVersionString()));
}

// Request bytes: the signature, the DPP, the offset and the format as the
// kind takes them.
inline std::string Request(const char* signature, uint32_t dpp, float offset = 0.0f,
                           int32_t format = 0)
{
    std::string r(signature, 8);
    r.append(reinterpret_cast<const char*>(&dpp), 4);
    if (std::strcmp(signature, "CXQUESTI") == 0)
        return r;
    r.append(reinterpret_cast<const char*>(&offset), 4);
    if (std::strcmp(signature, "CXQUESTJ") == 0)
        return r;
    r.append(reinterpret_cast<const char*>(&format), 4);
    r.append(44, '\x5A');
    return r;
}

// A blocking loopback client, optionally from another loopback address.
class Client
{
public:
    explicit Client(uint16_t port, const char* from = nullptr) : socket(io)
    {
        using boost::asio::ip::tcp;
        socket.open(tcp::v4());
        if (from)
            socket.bind(tcp::endpoint(boost::asio::ip::make_address_v4(from), 0));
        socket.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
        socket.set_option(tcp::no_delay(true));
    }
    void Send(const std::string& bytes) { boost::asio::write(socket, boost::asio::buffer(bytes)); }
    std::string Read(size_t n)
    {
        std::string out(n, '\0');
        boost::asio::read(socket, boost::asio::buffer(out));
        return out;
    }
    template <size_t N> std::array<uint8_t, N> ReadRecord()
    {
        std::array<uint8_t, N> r;
        boost::asio::read(socket, boost::asio::buffer(r));
        return r;
    }
    // True when the server closed the connection (read gives end of file).
    bool Closed()
    {
        char c;
        boost::system::error_code e;
        boost::asio::read(socket, boost::asio::buffer(&c, 1), e);
        return e == boost::asio::error::eof || e == boost::asio::error::connection_reset;
    }
    void Close() { socket.close(); }

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket;
};

template <size_t N> bool AllZero(const std::array<uint8_t, N>& r)
{
    for (uint8_t b : r)
        if (b != 0)
            return false;
    return true;
}
} // namespace coordtest
