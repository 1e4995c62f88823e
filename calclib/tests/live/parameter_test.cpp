#include "calclib/options/detect_options.h"
#include "calclib/live/frame_decoder.h"
#include "calclib/live/parameter.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/test_profile.h"

#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path& parameterProfile = testprofile::Profile();

const wchar_t* const STUCK_WIDTH = L"Параметр ШК (стандарт) помечен как сбойный: константа";

// One channel's state, whatever its value type.
struct ChannelState
{
    std::string name;
    double value, previous;
    uint64_t count;
    int32_t type;
    bool corrupt, handCorrupt;
};

std::vector<ChannelState> States(const VRtImportedParameter& p)
{
    std::vector<ChannelState> out;
    p.ForEachChannel(
        [&](const char* name, const auto& ch)
        {
            out.push_back({name, double(ch.value), double(ch.previous), ch.repeatCount, ch.type,
                           ch.corrupt, ch.handCorrupt});
        });
    return out;
}

bool IsRailGapUnit(const std::string& name)
{
    return name == "zvTempLeft" || name == "zvTempRight" || name == "zvZazorLeft" ||
           name == "zvZazorRight";
}

size_t CountLinesEqual(const optest::LogMark& mark, const std::wstring& text)
{
    size_t n = 0;
    for (const auto& r : mark.Since())
        if (r.GetText() == text)
            ++n;
    return n;
}
} // namespace

TEST(RtChannel, UpdateSetsBothMarksAndCountsOnlyEqualValues)
{
    VRtFloatChannel ch(7, 31);
    EXPECT_TRUE(ch.corrupt && ch.handCorrupt);
    ch.Set(7, false);
    EXPECT_EQ(ch.previous, 7);
    EXPECT_EQ(ch.repeatCount, 1u);
    EXPECT_FALSE(ch.corrupt || ch.handCorrupt);
    ch.Set(8, true);
    EXPECT_EQ(ch.repeatCount, 0u);
    EXPECT_TRUE(ch.corrupt && ch.handCorrupt);

    // A NaN never equals anything, itself included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 5; ++i)
        ch.Set(nan, false);
    EXPECT_EQ(ch.repeatCount, 0u);

    // Integers and doubles compare exactly.
    VRtIntChannel i(3, 167);
    i.Set(3, false);
    i.Set(3, false);
    EXPECT_EQ(i.repeatCount, 2u);
    VRtDoubleChannel d(1.0, 58);
    d.Set(1.0 + 1e-12, false);
    EXPECT_EQ(d.repeatCount, 0u);
}

TEST(RtChannel, AssignmentKeepsTheDestinationsCodeAndCopyTakesIt)
{
    VRtFloatChannel src(1, 31);
    src.Set(2, false);
    src.Set(2, false);
    VRtFloatChannel dst(9, 0);
    dst = src;
    EXPECT_EQ(dst.type, 0);
    EXPECT_EQ(dst.value, 2);
    EXPECT_EQ(dst.previous, 2);
    EXPECT_EQ(dst.repeatCount, 1u);
    EXPECT_FALSE(dst.corrupt || dst.handCorrupt);
    const VRtFloatChannel copy(src);
    EXPECT_EQ(copy.type, 31);

    VRtPprBlock a;
    a.pprWidth.type = 0;
    a = VRtPprBlock();
    EXPECT_EQ(a.pprWidth.type, 0);
    const VRtPprBlock b(a);
    EXPECT_EQ(b.pprWidth.type, 0);
}

// A limit on the stuck-value check is read once per process, so each limit
// runs in a child process of its own.
namespace
{
int RunWithRtdebug(const char* test, const char* rtdebug)
{
    const auto root = testprofile::MakeTempFolder("parameterProfile");
    const auto config = root / "Kolvet3" / "config";
    if (rtdebug)
        testprofile::WriteFile(config / ".rtdebug", rtdebug);
    else
        // A folder where the file should be: unreadable as a file.
        std::filesystem::create_directories(config / ".rtdebug");
    const int status = testprofile::RunChildTest(test, root);
    std::filesystem::remove_all(root);
    return status;
}
} // namespace

TEST(RtChannelStuck, DefaultLimitWhenTheTuningFileCannotBeRead)
{
    EXPECT_EQ(RunWithRtdebug("RtChannelStuckChild.DISABLED_Limit100", nullptr), 0);
}

TEST(RtChannelStuck, LimitZero)
{
    EXPECT_EQ(RunWithRtdebug("RtChannelStuckChild.DISABLED_Limit0", "CONST_PARAM_ERROR=0\n"), 0);
}

TEST(RtChannelStuck, NegativeLimitDisablesTheCheck)
{
    EXPECT_EQ(RunWithRtdebug("RtChannelStuckChild.DISABLED_LimitMinus1", "CONST_PARAM_ERROR=-1\n"),
              0);
}

TEST(RtChannelStuckChild, DISABLED_Limit100)
{
    const optest::LogMark mark;
    VRtImportedParameter received;
    VRtFloatChannel& ch = received.width;
    for (int i = 0; i < 101; ++i)
        ch.Set(5.0f, false);
    EXPECT_EQ(ch.repeatCount, 100u);
    EXPECT_FALSE(ch.handCorrupt);
    EXPECT_EQ(CountLinesEqual(mark, STUCK_WIDTH), 0u);

    ch.Set(5.0f, false); // the 102nd
    EXPECT_EQ(ch.repeatCount, 101u);
    EXPECT_TRUE(ch.handCorrupt);
    EXPECT_FALSE(ch.corrupt);
    ASSERT_EQ(CountLinesEqual(mark, STUCK_WIDTH), 1u);
    for (const auto& r : mark.Since())
    {
        if (r.GetText() == STUCK_WIDTH)
        {
            EXPECT_EQ(r.GetLevel(), 2);
        }
    }

    ch.Set(5.0f, false); // the 103rd: marked, no second line
    EXPECT_TRUE(ch.handCorrupt);
    EXPECT_EQ(CountLinesEqual(mark, STUCK_WIDTH), 1u);

    ch.Set(5.5f, false);
    EXPECT_EQ(ch.repeatCount, 0u);
    EXPECT_FALSE(ch.handCorrupt);

    // An unreadable tuning file leaves PPR_ONLY at 0: full decoding.
    VRtRawFrame frame;
    std::memcpy(frame.bytes.data() + rtframe::WIDTH, "\0\0\xbe\x44", 4); // 1520.0f
    const VRtImportedParameter decoded(frame);
    EXPECT_EQ(decoded.width.value, 1520.0f);
    EXPECT_FALSE(decoded.width.corrupt);
    testprofile::MarkChildRan();
}

TEST(RtChannelStuckChild, DISABLED_Limit0)
{
    const optest::LogMark mark;
    VRtImportedParameter p;
    // The first repetition marks: here the decoded value equals the initial.
    p.width.Set(0, false);
    EXPECT_TRUE(p.width.handCorrupt);
    EXPECT_EQ(CountLinesEqual(mark, STUCK_WIDTH), 1u);
    p.width.Set(1530, false);
    EXPECT_FALSE(p.width.handCorrupt);

    // Alternating values, NaN runs and untyped channels never mark.
    for (int i = 0; i < 50; ++i)
    {
        p.level.Set(i % 2 ? 5.0f : 5.1f, false);
        EXPECT_FALSE(p.level.handCorrupt);
        p.pitLeft.Set(std::numeric_limits<float>::quiet_NaN(), false);
        EXPECT_FALSE(p.pitLeft.handCorrupt);
        p.zvTempLeft.Set(3, false);
        EXPECT_FALSE(p.zvTempLeft.handCorrupt);
    }
    EXPECT_EQ(p.zvTempLeft.repeatCount, 49u);
    EXPECT_EQ(mark.Since().size(), 1u);
    testprofile::MarkChildRan();
}

TEST(RtChannelStuckChild, DISABLED_LimitMinus1)
{
    const optest::LogMark mark;
    VRtFloatChannel ch(0, 31);
    for (int i = 0; i < 1000; ++i)
        ch.Set(5, false);
    EXPECT_FALSE(ch.handCorrupt);
    EXPECT_EQ(ch.repeatCount, 999u);
    EXPECT_TRUE(mark.Since().empty());
    testprofile::MarkChildRan();
}

TEST(RtParameter, ProcessedRecordStartsWithItsOwnInitialState)
{
    const VRtParameter p;
    EXPECT_EQ(p.width.value, 1520);
    EXPECT_EQ(p.widthFront.value, 1520);
    EXPECT_EQ(p.widthBack.value, 1520);
    EXPECT_EQ(p.zazorLeft.value, -1);
    EXPECT_EQ(p.magZazorRight.value, -1);
    EXPECT_EQ(p.railLenLeft.value, -1);
    EXPECT_EQ(p.railLenLeft.type, 0);
    EXPECT_EQ(p.railLenRight.type, 0);
    EXPECT_EQ(p.width.type, 31);
    EXPECT_EQ(p.pprKadrCode.value, -1);
    EXPECT_EQ(p.ppr.pprBallastArmLeft.value, 600);
    EXPECT_EQ(p.gpsStatus, 65535);
    EXPECT_EQ(p.widthNorm, 1520);
    EXPECT_FALSE(p.valid);
    EXPECT_FALSE(p.HasMarks());
    EXPECT_TRUE(p.midWidth.corrupt && p.midWidth.handCorrupt);
    EXPECT_EQ(p.midWidth.type, 0);
    for (const auto& s : States(p))
        EXPECT_TRUE(s.corrupt && s.handCorrupt && s.count == 0) << s.name;
}

TEST(RtParameter, ProcessedRecordTakesOverTheReceivedOne)
{
    VRtImportedParameter received;
    received.valid = true;
    received.wayPassed = 12.5;
    received.rawAbsCoord = 100.25;
    received.corrupt = 0x80000002;
    received.buttons = 0x1234;
    received.speed = -3.5f;
    received.rideTime = 77;
    received.hadrware = true;
    received.frameNumber = 5;
    received.version = 9;
    received.localTime = 123;
    received.ortex5Time = 456;
    received.gpsStatus = 2;
    received.dpp = -4;
    received.stepCount = 50;
    received.zvSysCoord = 0xFFFFFFF0;
    received.rfid = 0xABC;
    // Every channel gets a value of its own, a mark and a count.
    int i = 0;
    received.ForEachChannel(
        [&](const char*, auto& ch)
        {
            using T = decltype(ch.value);
            const T v = static_cast<T>(10 + i);
            ch.Set(v, i % 2 == 0);
            if (i % 3 == 0)
                ch.Set(v, i % 2 == 0);
            ++i;
        });

    const VRtParameter p(received);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.wayPassed, 12.5);
    EXPECT_EQ(p.rawAbsCoord, 100.25);
    EXPECT_EQ(p.corrupt, 0x80000002u);
    EXPECT_EQ(p.buttons, 0x1234);
    EXPECT_EQ(p.speed, -3.5f);
    EXPECT_EQ(p.rideTime, 77u);
    EXPECT_TRUE(p.hadrware);
    EXPECT_EQ(p.frameNumber, 5u);
    EXPECT_EQ(p.version, 9u);
    EXPECT_EQ(p.localTime, 123u);
    EXPECT_EQ(p.ortex5Time, 456u);
    EXPECT_EQ(p.gpsStatus, 2);
    EXPECT_EQ(p.dpp, -4);
    EXPECT_EQ(p.stepCount, 50);
    EXPECT_EQ(p.zvSysCoord, 0xFFFFFFF0u);
    EXPECT_EQ(p.rfid, 0xABCu);

    const auto from = States(received);
    const auto to = States(p);
    const auto fresh = States(VRtParameter());
    ASSERT_EQ(from.size(), to.size());
    for (size_t k = 0; k < from.size(); ++k)
    {
        const ChannelState& s = from[k];
        const ChannelState& d = to[k];
        EXPECT_EQ(d.type, fresh[k].type) << d.name;
        if (IsRailGapUnit(d.name))
        {
            // Nothing fills them: value 0 with both marks.
            EXPECT_EQ(d.value, 0) << d.name;
            EXPECT_TRUE(d.corrupt && d.handCorrupt) << d.name;
            EXPECT_EQ(d.count, 0u) << d.name;
            continue;
        }
        EXPECT_EQ(d.value, s.value) << d.name;
        EXPECT_EQ(d.previous, s.previous) << d.name;
        EXPECT_EQ(d.count, s.count) << d.name;
        EXPECT_EQ(d.corrupt, s.corrupt) << d.name;
        EXPECT_EQ(d.handCorrupt, s.handCorrupt) << d.name;
    }
    EXPECT_EQ(p.width.type, 31);
    EXPECT_EQ(p.railLenLeft.type, 0);
}

TEST(RtParameter, UnreadableWidthKeepsItsFallbackAndCodeInTheProcessedRecord)
{
    VRtRawFrame frame;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(frame.bytes.data() + rtframe::WIDTH, &nan, 4);
    VRtImportedParameter received;
    received.DecodeFull(frame);
    const VRtParameter p(received);
    EXPECT_EQ(p.width.value, 1520);
    EXPECT_TRUE(p.width.corrupt && p.width.handCorrupt);
    EXPECT_EQ(p.width.repeatCount, received.width.repeatCount);
    EXPECT_EQ(p.width.type, 31);
}

TEST(RtParameter, RailLengthOfAProcessedRecordIsNeverStuck)
{
    const optest::LogMark mark;
    VRtParameter p;
    for (int i = 0; i < 300; ++i)
        p.railLenLeft.Set(25, false);
    EXPECT_FALSE(p.railLenLeft.handCorrupt);
    EXPECT_EQ(p.railLenLeft.repeatCount, 299u);
    EXPECT_TRUE(mark.Since().empty());
}

TEST(RtParameter, CopiesAreIndependent)
{
    VRtParameter a;
    a.marks[1] = 12;
    a.speeds = VSpeeds(120, 80);
    a.tempSpeeds = VSpeeds(60);
    a.width.Set(1530, false);
    VRtParameter b(a);
    b.marks[1] = 13;
    b.marks[2] = 7;
    b.speeds = VSpeeds(40, 40);
    b.tempSpeeds = VSpeeds(25);
    b.width.Set(1540, true);
    EXPECT_EQ(a.marks.size(), 1u);
    EXPECT_EQ(a.marks.at(1), 12);
    EXPECT_TRUE(a.speeds == VSpeeds(120, 80));
    EXPECT_TRUE(a.tempSpeeds == VSpeeds(60));
    EXPECT_EQ(a.width.value, 1530);
    EXPECT_FALSE(a.width.corrupt);

    VRtParameter c;
    c = a;
    c.marks.clear();
    EXPECT_EQ(a.marks.size(), 1u);
}

TEST(RtParameter, AddMarkTakesTheKindsThatCorrectionUses)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetInitialized(true);
    struct Case
    {
        const wchar_t* rfid;
        const wchar_t* gps;
        std::vector<int32_t> stored;
    };
    const Case cases[] = {
        {L"Нет", L"Нет", {1, 2, 3}},
        {L"Да", L"Нет", {1, 2, 3, 5}},
        {L"Нет", L"Да", {1, 2, 3, 6, 7, 8}},
        {L"Да", L"Да", {1, 2, 3, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        options.SetValue(L"COORDINATES_CORRECTION_RFID", c.rfid);
        options.SetValue(L"COORDINATES_CORRECTION_GPS", c.gps);
        VRtParameter p;
        for (int32_t kind = -1; kind <= 9; ++kind)
            p.AddMark(kind, 100 + kind);
        std::vector<int32_t> kinds;
        for (const auto& [kind, value] : p.marks)
        {
            kinds.push_back(kind);
            EXPECT_EQ(value, 100 + kind);
        }
        EXPECT_EQ(kinds, c.stored) << std::string(ToNarrow(c.rfid)) << ToNarrow(c.gps);
    }

    VRtParameter p;
    p.AddMark(4, 1);
    EXPECT_FALSE(p.HasMarks());
    p.AddMark(1, 12);
    p.AddMark(1, 13);
    EXPECT_EQ(p.marks.at(1), 12);
    options.SetDefaults();
    options.SetInitialized(false);
}
