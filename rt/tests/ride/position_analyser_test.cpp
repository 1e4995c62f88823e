/*
 * Tests drive VPositionAnalyser the way a ride does: a frame is set, UpdateDirections compares it
 * with the frame before, Update fills it and the situation from a-priori records, and the Build
 * methods turn the result into binary answers. RichAprinfo and PositionFrame supply one matching
 * pair of records and frame, so the expected values can be traced back to them. The binary records
 * are read at fixed byte offsets, which pins their layout. The last tests pass the exchange packet
 * through VRtCoordPacketSender to a real UDP socket and compare both the datagrams and the journal
 * lines.
 */
#include "rt/ride/position_analyser.h"

#include "baselib/version.h"
#include "rt/tests/net/coord_test_util.h"
#include "rt/rt_config.h"
#include "rt/net/udp_sender.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace coordtest;
using namespace rttest;
using namespace wire;

namespace
{
// Works for record types that have base, end and value members; whatever else T holds keeps what
// its default construction gave it.
template <class T> T Coded(double base, double end, int32_t value)
{
    T r;
    r.base = base;
    r.end = end;
    r.value = value;
    return r;
}

// The test container with a record of every list that Update reads around
// x = 11999.6 (km 12, metre 999.6).
VAprinfo RichAprinfo()
{
    VAprinfo info = MakeAprinfo();
    VAprinfoSpeedRecord speed;
    speed.base = 11000;
    speed.end = 13000;
    speed.spd = VSpeeds(120, 80);
    info.speedList.Add(speed);
    VAprinfoTestrunRecord testrun;
    testrun.base = 11900;
    testrun.end = 12100;
    testrun.isThere = true;
    testrun.machine = 2;
    testrun.spd = VSpeeds(40, 30);
    info.testrunList.Add(testrun);
    VAprinfoWobRecord wob;
    wob.base = 11500;
    wob.end = 12500;
    wob.isThere = true;
    wob.num = L"П-7";
    info.wobLeftList.Add(wob);
    VAprinfoLineClassRecord line;
    line.base = 11000;
    line.end = 13000;
    line.descr_line_class = L"1 класс";
    line.descr_line_spec = L"спец";
    info.lineClassList.Add(line);
    // The span is 12023.7 - 11990.0 = 33.7 m with value 1, which gives the expected bridge length
    // of 33. The tunnel below has value 2 and so must give length 0 although it spans 150 m.
    info.bridgeList.Add(Coded<VAprinfoIndexRecord>(11990.0, 12023.7, 1));
    info.tonnelList.Add(Coded<VAprinfoIndexRecord>(11900.0, 12050.0, 2));
    info.chrouteList.Add(Coded<VAprinfoIndexRecord>(11000.0, 13000.0, -1));
    info.nwidthStraightList.Add(Coded<VAprinfoIndexRecord>(11000.0, 13000.0, 1524));
    info.nlevelStraightList.Add(Coded<VAprinfoIndexRecord>(11000.0, 13000.0, 5));
    info.threadStraightList.Add(Coded<VAprinfoIndexRecord>(11000.0, 13000.0, -1));
    info.spalaList.Add(Coded<VAprinfoSpalaRecord>(11000.0, 13000.0, 2));
    VAprinfoZLRecord zl;
    zl.base = 11900;
    zl.end = 12100;
    zl.zlType = 3;
    info.crvPassport.zlLevelList.Add(zl);
    // The same interval goes into the plan list with another type, so an analyser that mixed up
    // the two lists would answer 3 and 2 the wrong way round.
    zl.zlType = 2;
    info.crvPassport.zlPlanList.Add(zl);
    return info;
}

// The corrected coordinate is set equal to the bound one, so a test with this frame does not tell
// which of the two was read.
VRtParameter PositionFrame(double raw, double abs, float speed)
{
    VRtParameter p;
    p.valid = true;
    p.rawAbsCoord = raw;
    p.absCoord = abs;
    p.correctedCoord = abs;
    p.speed = speed;
    return p;
}

// The frame at km 12, metre 999.6, with distinct values in every field
// that the records carry.
VRtParameter PositionFrame()
{
    VRtParameter p = PositionFrame(500.0, 11999.6, 61.5f);
    p.wayCoord = VWayCoord(12, 999.6f);
    p.corrected = true;
    p.dpp = 123456;
    p.kurs.value = 0.25f;
    p.width.value = 1521.5f;
    p.level.value = -3.5f;
    p.kren.value = 0.01f;
    p.tangage.value = 0.02f;
    p.gpsLat.value = 0.97;
    p.gpsLong.value = 0.65;
    p.gpsAlt.value = 151.5;
    p.gpsTime.value = 345678.5;
    p.sideway = true;
    return p;
}
} // namespace

TEST(PositionAnalyser, DirectionsAndMirroring)
{
    // Two pairs of coordinates and a speed, then the three directions and the swap of the pits
    // they must lead to.
    struct Case
    {
        double prevRaw, curRaw, prevAbs, curAbs;
        float speed;
        int32_t frame, km, move;
        bool mirrored;
    };
    // The frame direction is the sign of the raw change and the km direction the sign of the bound
    // change, with no change counted as 1; the move direction is the sign of the speed, 0 at a
    // standstill. The pits swap when the first two differ: raw 100 to 110 with bound 200 to 190
    // gives 1 and -1, so pits 1 and 2 become 2 and 1.
    const Case cases[] = {
        {100, 100, 200, 200, 0.0f, 1, 1, 0, false},      // equal coordinates
        {100, 110, 200, 190, 30.0f, 1, -1, 1, true},     // raw grows, bound falls
        {110, 100, 200, 210, 30.0f, -1, 1, 1, true},     // raw falls, bound grows
        {110, 100, 210, 200, -30.0f, -1, -1, -1, false}, // both fall
    };
    // The frames given as copies, or built in the analyser's storage for
    // the next frame and taken in by Advance: the same answers.
    for (const bool inPlace : {false, true})
        for (const Case& k : cases)
        {
            SCOPED_TRACE(testing::Message() << k.curRaw << (inPlace ? " in place" : " copied"));
            VPositionAnalyser a;
            // Both branches must leave the old current frame as the previous one. When copying,
            // the save has to come first, because setting the new frame replaces the current one.
            const auto give = [&](const VRtParameter& f)
            {
                if (inPlace)
                {
                    a.NextFrame() = f;
                    a.Advance();
                }
                else
                {
                    a.SaveCurrentFrame();
                    a.SetCurrentFrame(f);
                }
            };
            // Two frames go in before the measured one, the older 5 lower in both coordinates. The
            // checks on the previous frame therefore fail if the analyser still holds the older
            // one.
            give(PositionFrame(k.prevRaw - 5, k.prevAbs - 5, 0.0f));
            give(PositionFrame(k.prevRaw, k.prevAbs, 0.0f));
            VRtParameter cur = PositionFrame(k.curRaw, k.curAbs, k.speed);
            cur.pitLeft.value = 1.0f;
            cur.pitRight.value = 2.0f;
            give(cur);
            a.UpdateDirections();
            const VRtParameter& p = a.GetCurrentFrame();
            EXPECT_EQ(a.GetPreviousFrame().rawAbsCoord, k.prevRaw);
            EXPECT_EQ(a.GetPreviousFrame().absCoord, k.prevAbs);
            EXPECT_EQ(p.frameDirection, k.frame);
            EXPECT_EQ(p.kmDirection, k.km);
            EXPECT_EQ(p.moveDirection, k.move);
            EXPECT_EQ(p.pitLeft.value, k.mirrored ? 2.0f : 1.0f);
            EXPECT_EQ(p.pitRight.value, k.mirrored ? 1.0f : 2.0f);
            // The next frame is measured against this one as it now stands.
            give(PositionFrame(k.curRaw, k.curAbs, k.speed));
            // UpdateDirections changes the stored frame itself, so the swapped pits and the
            // direction must travel with it when it becomes the previous frame.
            EXPECT_EQ(a.GetPreviousFrame().pitLeft.value, k.mirrored ? 2.0f : 1.0f);
            EXPECT_EQ(a.GetPreviousFrame().frameDirection, k.frame);
        }
}

TEST(PositionAnalyser, UpdateFillsFrameAndSituation)
{
    VPositionAnalyser a;
    a.SetRideId(VRtRideId(L"mach", L"guid-1", L"frag-1"));
    a.SetCurrentFrame(PositionFrame());
    a.UpdateDirections();
    a.Update(RichAprinfo());
    const VRtParameter& p = a.GetCurrentFrame();
    // Index 0 picks the first number of each pair: 120 of VSpeeds(120, 80) here, and 40 of
    // VSpeeds(40, 30) for the test run below.
    EXPECT_EQ(p.speeds.GetSpeed(0), 120);
    EXPECT_TRUE(p.tempSpeeds.IsEmpty());
    EXPECT_EQ(p.testrunSpeeds.GetSpeed(0), 40);
    EXPECT_EQ(p.zlPlanType, 2);
    EXPECT_EQ(p.zlLevelType, 3);
    EXPECT_TRUE(p.onLevelCurve);
    EXPECT_EQ(p.levelNorm, 5.0f);
    EXPECT_EQ(p.widthNorm, 1524.0f);
    EXPECT_EQ(p.sleeperType, 2);
    EXPECT_EQ(p.threadStraight, -1);
    EXPECT_EQ(p.bridge, 1);
    EXPECT_EQ(p.bridgeLength, 33); // 33.7 m truncated
    EXPECT_EQ(p.tunnel, 2);
    EXPECT_EQ(p.tunnelLength, 0); // only a value of 1 carries a length
    EXPECT_EQ(p.chroute, -1);

    const VRtSituationInfo& s = a.GetSituation();
    EXPECT_EQ(s.dirCode, L"12001");
    EXPECT_EQ(s.dirName, L"Москва - Петушки");
    EXPECT_EQ(s.wayName, L"1");
    EXPECT_EQ(s.stationCode, 555);
    EXPECT_EQ(s.pchNum, L"ПЧ-12");
    EXPECT_EQ(s.pchCode, L"12");
    EXPECT_EQ(s.pchName, L"Дистанция пути");
    EXPECT_EQ(s.roadCode, L"17");
    EXPECT_EQ(s.roadName, L"Московская");
    EXPECT_EQ(s.stationText, L"Ст. Купавна");
    EXPECT_EQ(s.stationText2, L"Ст. Купавна [ещё 1.0 км]");
    EXPECT_EQ(s.forsatRoadCode, L"F17");
    // Only the left list got a record; the right side must answer false with an empty text, not
    // repeat the left one.
    EXPECT_TRUE(s.wobLeft);
    EXPECT_EQ(s.wobLeftText, L"П-7");
    EXPECT_FALSE(s.wobRight);
    EXPECT_EQ(s.wobRightText, L"");
    // The testrun record carries no text, only machine 2, and this is the wording expected for
    // that number.
    EXPECT_EQ(s.testrunKind, L"ВПО или ВПР");
    EXPECT_EQ(s.testrunSpeed, 40);
    EXPECT_EQ(s.lineClass, L"1 класс");
    EXPECT_EQ(s.lineSpec, L"спец");
    EXPECT_EQ(s.ids, VRtRideId(L"mach", L"guid-1", L"frag-1"));
    EXPECT_TRUE(s.sideway);

    // Outside every record: the fixed answers.
    VPositionAnalyser off;
    // 50000 m is far past the records RichAprinfo adds, which end at 13000 at the latest. The
    // defaults differ from the recorded values on purpose of the check: width 1520 against 1524,
    // thread 1 against -1, test-run speed -1 against 40.
    off.SetCurrentFrame(PositionFrame(0, 50000.0, 0));
    off.Update(RichAprinfo());
    EXPECT_EQ(off.GetSituation().pchNum, L"ПЧ-0");
    EXPECT_EQ(off.GetSituation().testrunSpeed, -1);
    EXPECT_EQ(off.GetSituation().lineClass, L"Не задан");
    EXPECT_EQ(off.GetSituation().lineSpec, L"Не задана");
    EXPECT_EQ(off.GetCurrentFrame().widthNorm, 1520.0f);
    EXPECT_EQ(off.GetCurrentFrame().bridge, 0);
    EXPECT_EQ(off.GetCurrentFrame().threadStraight, 1);
}

TEST(PositionAnalyser, AnswerRecordsFieldByField)
{
    VPositionAnalyser a;
    a.SetRideId(VRtRideId(L"mach", L"guid-1", L"frag-1"));
    VRtParameter f = PositionFrame();
    f.pprFileCode.value = 77;
    f.pprKadrCode.value = -5;
    a.SetCurrentFrame(f);
    a.UpdateDirections();
    const VAprinfo info = RichAprinfo();
    a.Update(info);

    const VCxAnswer r = a.BuildCxAnswer(1700000001, -1, 61.5f);
    // One set of expected values serves both the short and the extended answer, so the two must
    // agree on the position they share.
    const AnswerPosition at{.dpp = 123456, .absCoord = 11999.6, .km = 12, .m = 999.6f,
                            .speed = 61.5f, .time = 1700000001, .direction = -1};
    ExpectShortAnswer(r, at);

    const VCxAnswerX x = a.BuildCxAnswerX(1700000001, -1, 61.5f, L"ВПС", L"F9", 77, -5, info);
    ExpectExtendedAnswerWay(x, at);
    // The doubles lie 8 bytes apart from an odd offset, so the record is packed without alignment
    // padding; adding or widening a field moves everything behind it.
    EXPECT_EQ(Get<double>(x, 305), 0.97);
    EXPECT_EQ(Get<double>(x, 313), 0.65);
    EXPECT_EQ(Get<double>(x, 321), 151.5);
    EXPECT_EQ(Get<double>(x, 329), 345678.5);
    // The text fields are 32 bytes wide, so this one ends where the next begins: 445 + 32 = 477.
    // It holds CP1251 bytes, hence the conversion of the expected text.
    EXPECT_EQ(GetText(x, 445, 32), ToCp1251(L"ВПС"));
    EXPECT_EQ(GetText(x, 477, 32), "F9");
    EXPECT_EQ(Get<int32_t>(x, 573), info.GetPk(11999.6).pk); // the km's last metre: no picket
    EXPECT_EQ(Get<int32_t>(x, 577), 2);
    EXPECT_EQ(GetText(x, 581, 32), "mach");
    EXPECT_EQ(GetText(x, 613, 32), "guid-1"); // the GUID in published records
    EXPECT_EQ(Get<int32_t>(x, 645), 77);
    EXPECT_EQ(Get<int32_t>(x, 649), -5);
    // The last field starts at 649 and takes 4 bytes, so from 653 to the end of the 1024 bytes
    // nothing may be written. The loop below holds the 12 bytes before the text at 445 to zero as
    // well.
    for (size_t i = 653; i < 1024; ++i)
        ASSERT_EQ(x[i], 0) << i;
    for (size_t i = 433; i < 445; ++i)
        ASSERT_EQ(x[i], 0) << i;

    const VExchangePacket e = a.BuildExchange(1700000001);
    EXPECT_EQ(GetText(e, 0, 8), "ExChAnGe");
    EXPECT_EQ(Get<int32_t>(e, 8), 12);
    // The whole metre is cut, not rounded: 999.6 gives 999 here, while the float at 116 keeps the
    // fraction.
    EXPECT_EQ(Get<int32_t>(e, 12), 999);
    // The direction code is the text "12001" in the situation but travels as a number.
    EXPECT_EQ(Get<int32_t>(e, 16), 12001);
    EXPECT_EQ(GetText(e, 20, 8), "1");
    EXPECT_EQ(GetText(e, 28, 80), ToCp1251(L"Ст. Купавна"));
    EXPECT_EQ(Get<double>(e, 108), 11999.6);
    EXPECT_EQ(Get<float>(e, 116), 999.6f);
    EXPECT_EQ(Get<float>(e, 120), 0.25f);
    EXPECT_EQ(Get<float>(e, 124), 61.5f);
    EXPECT_EQ(Get<float>(e, 128), 1521.5f);
    EXPECT_EQ(Get<float>(e, 132), -3.5f);
    EXPECT_EQ(Get<float>(e, 136), 0.01f);
    EXPECT_EQ(Get<float>(e, 140), 0.02f);
    EXPECT_EQ(Get<uint32_t>(e, 144), 123456u);
    EXPECT_EQ(e[148], 1);
    // The time takes bytes 149 to 156, which makes 157 bytes in use. A packet cut at 149 loses
    // exactly this field.
    EXPECT_EQ(Get<int64_t>(e, 149), 1700000001);
}

TEST(PositionAnalyser, SituationChangeNeedsTwoValidFramesOfOneSection)
{
    struct Case
    {
        bool prevValid, curValid;
        int32_t prevSection, curSection, prevChroute, curChroute;
        bool changed;
    };
    // The first row is the one that must answer true; each later row alters a single input of it:
    // the same chroute, an invalid previous frame, an invalid current frame, another section.
    const Case cases[] = {
        {true, true, 0, 0, 1, -1, true},   {true, true, 0, 0, 1, 1, false},
        {false, true, 0, 0, 1, -1, false}, {true, false, 0, 0, 1, -1, false},
        {true, true, 0, 1, 1, -1, false},
    };
    for (const Case& k : cases)
    {
        VPositionAnalyser a;
        VRtParameter p;
        p.valid = k.prevValid;
        p.sectionNumber = k.prevSection;
        p.chroute = k.prevChroute;
        a.SetCurrentFrame(p);
        a.SaveCurrentFrame();
        p.valid = k.curValid;
        p.sectionNumber = k.curSection;
        p.chroute = k.curChroute;
        a.SetCurrentFrame(p);
        EXPECT_EQ(a.IsSituationChanged(), k.changed);
    }
    // The switch-over mark comes from the a-priori information at the frame.
    VAprinfo info = MakeAprinfo();
    // The point lies between the two frames at 11990 and 12010. Update has to run for each of
    // them, since it is what puts the chroute value into the frame that IsSituationChanged
    // compares.
    info.SetChroutePoint(12000.0);
    VPositionAnalyser a;
    a.SetCurrentFrame(PositionFrame(0, 11990.0, 10));
    a.Update(info);
    a.SaveCurrentFrame();
    a.SetCurrentFrame(PositionFrame(0, 12010.0, 10));
    a.Update(info);
    EXPECT_TRUE(a.IsSituationChanged());
}

TEST(PositionAnalyser, SpalaTypeNames)
{
    EXPECT_EQ(SpalaTypeName(0), L"ж/б");
    EXPECT_EQ(SpalaTypeName(1), L"ж/б до 96 г.");
    EXPECT_EQ(SpalaTypeName(2), L"дерево");
    // A code above the named ones and a negative one share the fallback text, so the value must be
    // checked at both ends before it selects a name.
    EXPECT_EQ(SpalaTypeName(7), L"не указано");
    EXPECT_EQ(SpalaTypeName(-1), L"не указано");
}

TEST(PositionAnalyser, SituationClearKeepsRoadAndSecondStationText)
{
    VPositionAnalyser a;
    a.SetRideId(VRtRideId(L"mach", L"guid-1", L"frag-1"));
    a.SetCurrentFrame(PositionFrame());
    a.Update(RichAprinfo());
    // Clear works on a copy, so the analyser's own situation stays available for the comparison of
    // stationText2.
    VRtSituationInfo s = a.GetSituation();
    s.Clear();
    EXPECT_EQ(s.roadCode, L"17");
    EXPECT_EQ(s.roadName, L"Московская");
    EXPECT_EQ(s.stationText2, a.GetSituation().stationText2);
    // Of the ride id only the first part survives Clear; the other two become empty.
    EXPECT_EQ(s.ids, VRtRideId(L"mach", L"", L""));
    EXPECT_TRUE(s.sideway);
    // The cleared value is -1, the same answer Update gives outside a test run, and not 0 like the
    // station code.
    EXPECT_EQ(s.testrunSpeed, -1);
    EXPECT_EQ(s.stationCode, 0);
    EXPECT_FALSE(s.wobLeft);
    for (const std::wstring* t :
         {&s.dirCode, &s.pchNum, &s.pchCode, &s.dirName, &s.wayName, &s.pchName, &s.stationText,
          &s.forsatRoadCode, &s.wobLeftText, &s.testrunKind, &s.lineClass, &s.lineSpec})
        EXPECT_TRUE(t->empty()) << ToUtf8(*t);
}

namespace
{
// The bytes are kept in a string with an explicit length because packets contain zero bytes.
struct Datagram
{
    std::string bytes;
    std::string to; // the destination address
};

// One UDP socket on a free port of every local address, reporting the
// destination of each datagram.
class DatagramListener
{
public:
    DatagramListener()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        int on = 1;
        // Without this option a socket bound to every address could not tell which one a datagram
        // was sent to; with it the kernel attaches the destination as a control message.
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~DatagramListener() { close(fd); }
    // The datagrams until none came for 200 ms (the first may take 2 s).
    std::vector<Datagram> Receive()
    {
        std::vector<Datagram> out;
        for (;;)
        {
            char data[2048];
            char control[256];
            iovec iov{data, sizeof(data)};
            msghdr m{};
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof(control);
            const ssize_t n = recvmsg(fd, &m, 0);
            if (n < 0)
                break;
            Datagram d{std::string(data, static_cast<size_t>(n)), ""};
            // The destination arrives beside the data, not in it. It is in network byte order,
            // while address_v4 takes host order, hence the ntohl.
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                {
                    const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
                    d.to = boost::asio::ip::address_v4(ntohl(info->ipi_addr.s_addr)).to_string();
                }
            out.push_back(d);
            // Once something has arrived the rest should follow quickly, so the wait drops from 2
            // s to 200 ms. The shorter wait stays set on the socket.
            timeval tv{0, 200000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
        return out;
    }

    int fd;
    uint16_t port = 0;
};
} // namespace

TEST(CoordPackets, ToEveryReceiverInOrderPerPoint)
{
    for (int32_t format : {0, 1})
    {
        SCOPED_TRACE(format);
        DatagramListener listener;
        VRtConfig config;
        // Four receivers are given, one of them not an address, with a gap before Recv6. Three
        // targets must remain, in the order of their numbers.
        config.Recv1 = std::wstring(L"127.0.0.1");
        config.Recv2 = std::wstring(L"not-an-ip");
        config.Recv3 = std::wstring(L"127.0.0.2");
        config.Recv6 = std::wstring(L"127.0.0.3");
        config.PacketFormat = format;
        // Taken before Start, so that the error about the bad address and the line with the
        // receiver count both fall after the mark.
        LogMark log;
        VRtCoordPacketSender sender;
        sender.Start(config.GetReceivers(), config.PacketFormat, listener.port);
        EXPECT_TRUE(sender.IsActive());
        EXPECT_EQ(sender.GetTargetCount(), 3u);

        VPositionAnalyser a;
        VRtParameter f = PositionFrame();
        a.SetCurrentFrame(f);
        a.Update(MakeAprinfo());
        for (int point = 0; point < 2; ++point)
            sender.Send(a.BuildExchange(1700000000 + point));
        // Stop comes before the datagrams are read, and all 2 x 3 = 6 are still expected: what was
        // handed to Send must not be lost by stopping.
        sender.Stop();

        const auto got = listener.Receive();
        ASSERT_EQ(got.size(), 6u);
        // Format 0 ends after the flag at byte 148, giving 149 bytes; the other format adds the
        // 8-byte time, giving 157.
        const size_t size = format == 0 ? 149 : 157;
        const char* order[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        for (size_t i = 0; i < got.size(); ++i)
        {
            // All receivers get one point before the next point goes out: datagram 4 is point 4 /
            // 3 = 1 for receiver 4 % 3 = 1, that is 127.0.0.2.
            EXPECT_EQ(got[i].to, order[i % 3]);
            ASSERT_EQ(got[i].bytes.size(), size);
            const VExchangePacket full = a.BuildExchange(1700000000 + int64_t(i / 3));
            EXPECT_EQ(got[i].bytes, std::string(reinterpret_cast<const char*>(full.data()), size));
        }
        EXPECT_EQ(got[0].bytes[148], 1); // the standard packet ends with the bound flag

        const auto errors = log.At(1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(L"not-an-ip"), std::wstring::npos);
        EXPECT_EQ(log.At(4).back(), L"RideControl: Осуществляется передача координаты 3 адресатам");
    }
}

TEST(CoordPackets, SendErrorsAreLoggedOncePerReceiver)
{
    DatagramListener listener;
    LogMark log;
    VRtCoordPacketSender sender;
    // An IPv6 receiver cannot be reached through the IPv4 socket.
    sender.Start({L"::1", L"127.0.0.1"}, 1, listener.port);
    VExchangePacket packet{};
    // Each of the three sends fails for the IPv6 receiver, yet one error line is expected, while
    // the IPv4 receiver gets all three packets.
    for (int i = 0; i < 3; ++i)
        sender.Send(packet);
    sender.Stop();
    EXPECT_EQ(listener.Receive().size(), 3u); // the other receiver is served
    const auto errors = log.At(1);
    ASSERT_EQ(errors.size(), 1u);
    // A result of 0 from rfind with position 0 means the line starts with this text; what follows
    // it is left open.
    EXPECT_EQ(errors[0].rfind(L"RideControl: Передача координаты провалилась", 0), 0u);

    // A fresh mark keeps the lines of the first sender out of the exact comparison below.
    LogMark empty;
    VRtCoordPacketSender none;
    // An empty receiver list is a valid start: the sender stays inactive and says so in a single
    // line at level 4.
    none.Start({}, 0, listener.port);
    EXPECT_FALSE(none.IsActive());
    EXPECT_EQ(empty.At(4),
              std::vector<std::wstring>{L"RideControl: Нет адресов для передачи координаты"});
}
