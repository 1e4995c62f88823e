/*
 * Checks the text forms of a ride's identifiers and the JSON and XML messages that announce a
 * ride's measurement files. Fixed layouts are compared literally, while awkward texts are written
 * to a temporary folder and read back by python3 and xmllint, so an independent parser judges the
 * escaping; both programs must be on the path. The announcer gets its output as a sender function,
 * which lets one test send through a loopback socket and others collect the texts in a vector.
 * Packet numbers come from a counter that runs on from message to message, so the tests compare
 * them only with each other or with a value read just before.
 */
#include "rt/net/broadcast.h"
#include "rt/net/markup_text.h"
#include "rt/ride/announce.h"
#include "rt/ride/id.h"
#include "rt/tests/ride/broadcast_listener.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace rttest;

namespace
{
// km 12 over absolute 0..1000, km 13 over 1000..2000.
VAprinfo TwoKms()
{
    VAprinfo info;
    info.isLoaded = true;
    info.absCoordBase = 0;
    info.absCoordEnd = 2000;
    for (int32_t km : {12, 13})
    {
        VAprinfoKmRecord k;
        k.km = km;
        // The two kilometres must meet without a gap, because the tests turn absolute coordinates
        // into km and metre: 1500.2 lies in km 13, whose base is 1000, and is announced as metre
        // 500.
        k.base = (km - 12) * 1000.0;
        k.end = k.base + 1000.0;
        k.len = 1000.0f;
        k.FillPickets();
        info.kmList.Add(k);
    }
    return info;
}

VRtWayRecord Way(const std::wstring& site, const std::wstring& dir, const std::wstring& way)
{
    VRtWayRecord w;
    w.siteId = site;
    w.directionCode = dir;
    w.wayCode = way;
    return w;
}

// Two lowercase digits for each UTF-8 byte. The result holds no quotes, spaces or '=', so any text
// can stand on a shell command line and the script can split its argument at the '='.
std::string Hex(const std::wstring& text)
{
    std::string out;
    // Room for two digits and the terminating zero.
    char buf[3];
    // The byte is taken as unsigned because a signed one from a Cyrillic letter would be widened
    // with its sign: 0xd1 would print as ffffffd1 and be cut to "ff".
    for (unsigned char c : ToUtf8(text))
    {
        snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Returns the raw status of the shell, zero only on success. A program that is not installed gives
// a nonzero status too, so the check using it fails instead of being skipped.
int Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Whether python3's json module parses the whole message and finds the
// expected texts under the paths (keys joined by '/').
bool JsonHolds(const TempDir& dir, const std::wstring& message,
               const std::vector<std::pair<std::string, std::wstring>>& expected)
{
    // The message travels in a file, since its quotes and control characters would not survive the
    // shell.
    WriteAll(dir.File("message.json"), ToUtf8(message));
    // A wrong value ends the script with status 1; a message that does not parse or a missing key
    // raises an exception, which also gives a nonzero status. Python's parser refuses raw control
    // characters inside strings, so a forgotten escape is caught here.
    std::string script = "import json,sys\n"
                         "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                         "for a in sys.argv[2:]:\n"
                         "  path,value=a.split('=')\n"
                         "  v=d\n"
                         "  for k in path.split('/'): v=v[k]\n"
                         "  if v!=bytes.fromhex(value).decode('utf-8'): sys.exit(1)\n";
    WriteAll(dir.File("check.py"), script);
    std::string command = "python3 " + dir.File("check.py") + " " + dir.File("message.json");
    for (const auto& [path, value] : expected)
        command += " " + path + "=" + Hex(value);
    return Run(command) == 0;
}

// Whether xmllint takes the document as well-formed and reads the path back.
bool XmlHolds(const TempDir& dir, const std::wstring& document, const std::wstring& path)
{
    WriteAll(dir.File("info.xml"), ToUtf8(document));
    if (Run("xmllint --noout " + dir.File("info.xml")) != 0)
        return false;
    // xmllint ends the text it prints with a line feed.
    WriteAll(dir.File("expected"), ToUtf8(path) + "\n");
    // The shell strips trailing line feeds from a command substitution. The x printed after both
    // texts keeps them in place, so a difference at the very end of the path still shows.
    return Run("test \"$(xmllint --xpath 'string(/registrationInfo/o5f)' " + dir.File("info.xml") +
               "; echo x)\" = \"$(cat " + dir.File("expected") + "; echo x)\"") == 0;
}

// The announcer's sender to the listener's loopback port.
VRtRideAnnouncer::Sender ListenerSender(const ridetest::BroadcastListener& listener)
{
    const unsigned short port = listener.Port();
    // Captures the port number by value, so the sender keeps no reference to the listener.
    return [port](const std::wstring& text) { SendBroadcast(port, text, "127.0.0.1"); };
}

} // namespace

TEST(RideId, TextForms)
{
    const VRtRideId id(L"1fmsso66", L"g-1", L"f7");
    EXPECT_EQ(id.ToString(), L"1fmsso66 : g-1 : f7");
    EXPECT_EQ(id.ToDisplayText(), L"GUID: g-1 / FRAG: f7");
    // Empty identifiers keep their separators and labels.
    const VRtRideId empty(L"m", L"", L"");
    EXPECT_EQ(empty.ToString(), L"m :  : ");
    EXPECT_EQ(empty.ToDisplayText(), L"GUID:  / FRAG: ");
}

TEST(RideId, MissingIdentifiersAreMadeFromTimeStamps)
{
    VRtRideId hand(L"m", L"", L"");
    // The stamps are written in base 36: 35 becomes "z" and 36 becomes "10". The result tells
    // whether anything was made.
    EXPECT_TRUE(hand.MakeMissing(35, 36));
    EXPECT_EQ(hand, VRtRideId(L"m", L"z", L"10"));
    // Once made they stay, point after point.
    EXPECT_FALSE(hand.MakeMissing(1000, 2000));
    EXPECT_EQ(hand, VRtRideId(L"m", L"z", L"10"));
    // A new section of a hand ride has its fragment cleared: the GUID stays.
    hand.fragmentId.clear();
    // 71 is 1 * 36 + 35, hence "1z". The first stamp is ignored because the GUID is already there.
    EXPECT_TRUE(hand.MakeMissing(1000, 71));
    EXPECT_EQ(hand, VRtRideId(L"m", L"z", L"1z"));

    // A ride started by a control message keeps both identifiers.
    VRtRideId given(L"m", L"ride-guid", L"frag-1");
    EXPECT_FALSE(given.MakeMissing(35, 36));
    EXPECT_EQ(given, VRtRideId(L"m", L"ride-guid", L"frag-1"));
    // A fragment without a GUID gets nothing made either.
    VRtRideId fragmentOnly(L"m", L"", L"f");
    EXPECT_FALSE(fragmentOnly.MakeMissing(35, 36));
    EXPECT_EQ(fragmentOnly.guid, L"");
}

TEST(Announcements, FragmentTextBytes)
{
    const auto way = Way(L"17", L"12010", L"1");
    EXPECT_EQ(BuildFragmentText(L"f1", L"/data/ride.o5f", way, VWayCoord(12, 345.9f)),
              L"{\"system\": \"1\", \"fragid\": \"f1\", \"o5f\": \"/data/ride.o5f\", "
              L"\"siteid\": \"17\", \"upnom\": \"12010\", \"putnom\": \"1\", "
              L"\"beg_km\": \"12\", \"beg_m\": \"345\"}");
    // Metres are truncated toward zero, also below zero.
    EXPECT_EQ(ridetest::AnnouncedField(BuildFragmentText(L"f", L"p", way, VWayCoord(-3, -0.7f)),
                                       "beg_m"),
              "0");
    // Rounding down would give -2 here, and -1 for the -0.7 above.
    EXPECT_EQ(ridetest::AnnouncedField(BuildFragmentText(L"f", L"p", way, VWayCoord(-3, -1.7f)),
                                       "beg_m"),
              "-1");
    EXPECT_EQ(BuildRegistrationText(L"/data/ride.o5f"),
              L"<?xml version='1.0' encoding='UTF-8'?>\n"
              L"<registrationInfo><o5f>/data/ride.o5f</o5f></registrationInfo>\n");
}

TEST(Announcements, EnvelopeLayout)
{
    // Reading the counter does not advance it: the value is the number the next message will
    // carry. No other message may be built between this line and the two builds below, which
    // expect n and n + 1.
    const uint32_t n = GetBroadcastPacketCounter();
    // With both texts empty, the "comment" and "strikon" members are left out altogether, as the
    // full comparison below shows.
    const std::wstring message = BuildBroadcastMessage(3, L"", L"");
    // The time stamp: "YYYY-MM-DD hh:mm:ss" of the local time.
    const std::string stamp = ridetest::AnnouncedField(message, "timeStamp");
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i)
    {
        // '0' stands for any digit; the other characters are the separators at their fixed places.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0')
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }
    // The stamp is taken from the message itself, so the comparison does not depend on the clock.
    // The uneven indentation is part of the expected bytes.
    EXPECT_EQ(message, L"{\n"
                       L"  \"meta\": {\n"
                       L"    \"protocolVersion\": \"1.0\",\n"
                       L"   \"softwareVersion\": \"1.0\",\n"
                       L"   \"timeStamp\": \"" +
                           ToWide(stamp) +
                           L"\"\n"
                           L"  },\n"
                           L"  \"common\": {\n"
                           L"    \"code\": \"3\",\n"
                           L"    \"NumPac\": \"" +
                           std::to_wstring(n) +
                           L"\"\n"
                           L"  }\n"
                           L"}\n");
    // The third argument goes in as ready JSON, without quotes or escaping, so the caller must
    // pass a valid value.
    const std::wstring next = BuildBroadcastMessage(-1, L"сбой", L"{\"a\": 1}");
    EXPECT_NE(next.find(L"    \"code\": \"-1\",\n    \"comment\": \"сбой\",\n"
                        L"    \"strikon\": {\"a\": 1}, \n    \"NumPac\": \"" +
                        std::to_wstring(n + 1) + L"\"\n"),
              std::wstring::npos)
        << ToUtf8(next);
}

TEST(Announcements, FragmentCodesAndCounterOverLoopback)
{
    TempDir dir;
    ridetest::BroadcastListener listener;
    VRtRideAnnouncer announcer(L"json", ListenerSender(listener));
    const VAprinfo aprinfo = TwoKms();
    const auto way = Way(L"17", L"12010", L"1");
    VRtRideId id(L"m", L"g", L"");
    // No fragment yet: nothing goes out.
    EXPECT_FALSE(announcer.AnnounceFragment(id, L"/o/a.o5f", way, aprinfo, 345.9));
    id.fragmentId = L"f1";
    EXPECT_TRUE(announcer.AnnounceFragment(id, L"/o/a.o5f", way, aprinfo, 345.9));
    // A section opened within the same second has the same fragment text
    // (made from the time to the second), but a measurement file of its own:
    // it is announced too.
    EXPECT_TRUE(announcer.AnnounceFragment(id, L"/o/b.o5f", way, aprinfo, 1500.2));
    // A later section with a fragment of its own.
    id.fragmentId = L"f2";
    EXPECT_TRUE(announcer.AnnounceFragment(id, L"/o/c.o5f", way, aprinfo, 1600.7));
    EXPECT_FALSE(announcer.AnnounceRegistration(L"/o/c.o5f"));

    const auto texts = listener.Texts();
    // Stops the test here if a packet is missing, since the texts are indexed below.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(ridetest::AnnouncedField(texts[0], "code"), "1");
    for (size_t k : {1u, 2u})
    {
        EXPECT_EQ(ridetest::AnnouncedField(texts[k], "code"), "2") << k;
        // Only the step from one packet to the next is checked, as earlier tests in the same
        // process may have advanced the counter.
        EXPECT_EQ(std::stoul(ridetest::AnnouncedField(texts[k], "NumPac")),
                  std::stoul(ridetest::AnnouncedField(texts[k - 1], "NumPac")) + 1)
            << k;
    }
    EXPECT_TRUE(JsonHolds(dir, texts[0],
                          {{"common/strikon/fragid", L"f1"},
                           {"common/strikon/beg_km", L"12"},
                           {"common/strikon/beg_m", L"345"},
                           {"common/strikon/o5f", L"/o/a.o5f"},
                           {"common/strikon/system", L"1"}}));
    EXPECT_TRUE(JsonHolds(dir, texts[1],
                          {{"common/strikon/fragid", L"f1"},
                           {"common/strikon/o5f", L"/o/b.o5f"},
                           {"common/strikon/beg_km", L"13"},
                           {"common/strikon/beg_m", L"500"}}));
    EXPECT_TRUE(JsonHolds(dir, texts[2],
                          {{"common/strikon/fragid", L"f2"},
                           {"common/strikon/o5f", L"/o/c.o5f"},
                           {"common/strikon/beg_m", L"600"}}));
}

TEST(Announcements, EachProtocolSendsItsOwnKind)
{
    const VAprinfo aprinfo = TwoKms();
    const VRtRideId id(L"m", L"g", L"f");
    const struct
    {
        const wchar_t* protocol;
        bool fragment;
        bool registration;
    } cases[] = {{L"json", true, false}, {L"xml", false, true}, {L"", false, false}};
    for (const auto& c : cases)
    {
        std::vector<std::wstring> sent;
        // The sender writes into sent by reference, so sent is declared first and outlives the
        // announcer.
        VRtRideAnnouncer announcer(c.protocol, [&](const std::wstring& t) { sent.push_back(t); });
        EXPECT_EQ(announcer.AnnounceRegistration(L"/o/a.o5f"), c.registration);
        EXPECT_EQ(announcer.AnnounceFragment(id, L"/o/a.o5f", Way(L"1", L"2", L"3"), aprinfo, 10),
                  c.fragment);
        // Each accepted call sends exactly one text and a refused one sends none: 1 + 0 for json,
        // 0 + 1 for xml, 0 for an empty protocol.
        EXPECT_EQ(sent.size(), size_t(c.fragment) + size_t(c.registration)) << ToUtf8(c.protocol);
        if (c.registration)
        {
            EXPECT_EQ(sent.at(0), BuildRegistrationText(L"/o/a.o5f"));
        }
    }
}

TEST(Announcements, HostileTextsParseBackUnchanged)
{
    TempDir dir;
    // Mixes what JSON must escape (quote, backslash, control characters) with XML markup
    // characters.
    const std::wstring nasty = L"a\"b\\c\x01\x1f\td\ne<f>&g'h";
    const std::wstring path = L"/o/x\"y\\z<&>\t'п.o5f";
    std::vector<std::wstring> sent;
    VRtRideAnnouncer json(L"json", [&](const std::wstring& t) { sent.push_back(t); });
    const VRtRideId id(L"m", nasty, nasty);
    // The suffixes make the three way fields differ, so swapped fields would be noticed.
    ASSERT_TRUE(json.AnnounceFragment(id, path, Way(nasty, nasty + L"1", nasty + L"2"), TwoKms(),
                                      10));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(JsonHolds(dir, sent[0],
                          {{"common/strikon/fragid", nasty},
                           {"common/strikon/o5f", path},
                           {"common/strikon/siteid", nasty},
                           {"common/strikon/upnom", nasty + L"1"},
                           {"common/strikon/putnom", nasty + L"2"}}))
        << ToUtf8(sent[0]);
    const std::wstring comment = BuildBroadcastMessage(-1, nasty, L"");
    EXPECT_TRUE(JsonHolds(dir, comment, {{"common/comment", nasty}})) << ToUtf8(comment);

    // The registration document: the path reads back whole, a CR included.
    EXPECT_TRUE(XmlHolds(dir, BuildRegistrationText(path + L"\r"), path + L"\r"));
    // A control character that XML cannot carry at all is replaced, and the
    // document stays well-formed.
    EXPECT_TRUE(XmlHolds(dir, BuildRegistrationText(L"/o/a\x01.o5f"), L"/o/a\uFFFD.o5f"));
}

TEST(Announcements, EscapingLeavesOrdinaryTextsAlone)
{
    const std::wstring plain = L"/home/user/Поездки/12010_1.o5f";
    EXPECT_EQ(JsonEscape(plain), plain);
    EXPECT_EQ(XmlEscape(plain), plain);
    // 0x7f stays as it is, because JSON demands escapes only for control characters below 0x20,
    // the quote and the backslash.
    EXPECT_EQ(JsonEscape(L"\"\\\x01\x7f"), L"\\\"\\\\\\u0001\x7f");
    // The carriage return becomes a character reference because an XML parser turns a raw one into
    // a line feed, which would change the path.
    EXPECT_EQ(XmlEscape(L"<a&b>\r"), L"&lt;a&amp;b&gt;&#13;");
}
