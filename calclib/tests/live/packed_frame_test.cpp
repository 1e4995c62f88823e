#include "calclib/live/packed_frame.h"
#include "calclib/live/parameter.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
template <class T> uint64_t BitsOf(const T& value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// The channels a processed frame adds to the received ones, by name.
template <class Frame, class F> void ForEachDerived(Frame& p, F&& f)
{
#define V_DERIVED(name) f(#name, p.name);
    V_DERIVED(accelHorizontalExtra)
    V_DERIVED(accelVerticalExtra)
    V_DERIVED(accelHorizontal)
    V_DERIVED(accelVertical)
    V_DERIVED(midCurv)
    V_DERIVED(midRichLeft)
    V_DERIVED(midRichRight)
    V_DERIVED(midLevel)
    V_DERIVED(midWidth)
    V_DERIVED(midWidthFront)
    V_DERIVED(midWidthBack)
    V_DERIVED(midPprWidth)
    V_DERIVED(profile)
    V_DERIVED(midProfile)
    V_DERIVED(anpCurv)
    V_DERIVED(anpLevel)
    V_DERIVED(anpRichLeft)
    V_DERIVED(anpRichRight)
    V_DERIVED(anpCurvHs)
    V_DERIVED(anpLevelHs)
    V_DERIVED(anpRichLeftHs)
    V_DERIVED(anpRichRightHs)
    V_DERIVED(midWearLeft)
    V_DERIVED(midWearRight)
    V_DERIVED(midPprWearLeft)
    V_DERIVED(midPprWearRight)
    V_DERIVED(levelWeight)
    V_DERIVED(levelWeightLeft)
    V_DERIVED(levelWeightRight)
#undef V_DERIVED
}

// One channel's every field, values as bit patterns.
struct ChannelFields
{
    std::string name;
    uint64_t value, previous, count;
    int32_t type;
    bool corrupt, handCorrupt;
    bool operator==(const ChannelFields&) const = default;
};

std::vector<ChannelFields> Channels(const VRtParameter& p)
{
    std::vector<ChannelFields> out;
    auto add = [&](const char* name, const auto& ch)
    {
        out.push_back({name, BitsOf(ch.value), BitsOf(ch.previous), ch.repeatCount, ch.type,
                       ch.corrupt, ch.handCorrupt});
    };
    p.ForEachChannel(add);
    ForEachDerived(p, add);
    return out;
}

// Each channel in one of the states a frame's channels take: updated once
// (the usual rest), updated twice, with the same value twice, stuck for a
// long run, with a type code of its own, with a negative zero or a NaN as
// its previous value, untouched.
template <class T> void Vary(VRtChannel<T>& ch, int k)
{
    const T v = static_cast<T>(k) + static_cast<T>(k % 2 ? 0.5 : 0);
    switch (k % 8)
    {
    case 0:
        ch.Set(v, false);
        break;
    case 1:
        ch.Set(v, true);
        ch.Set(v + 1, false);
        break;
    case 2:
        ch.Set(v, false);
        ch.Set(v, false);
        ch.handCorrupt = true;
        break;
    case 3:
        ch.Set(v, false);
        ch.repeatCount = 5000;
        break;
    case 4:
        ch.Set(v, false);
        ch.type = 1000 + k;
        break;
    case 5:
        ch.previous = static_cast<T>(-0.0);
        ch.value = v;
        break;
    case 6:
        if constexpr (std::numeric_limits<T>::has_quiet_NaN)
        {
            ch.Set(std::numeric_limits<T>::quiet_NaN(), false);
            ch.Set(std::numeric_limits<T>::quiet_NaN(), false);
        }
        else
            ch.Set(v, false);
        break;
    default:
        break;
    }
}

VRtParameter EveryFieldSet()
{
    VRtParameter p;
    int k = 0;
    auto vary = [&](const char*, auto& ch) { Vary(ch, ++k); };
    p.ForEachChannel(vary);
    ForEachDerived(p, vary);
    p.valid = true;
    p.wayPassed = 12.5;
    p.rawAbsCoord = -7.25;
    p.corrupt = 0x80000002;
    p.buttons = 0x1234;
    p.speed = -3.5f;
    p.rideTime = 77;
    p.hadrware = true;
    p.frameNumber = 5;
    p.version = 6;
    p.localTime = 1700000000;
    p.ortex5Time = 9;
    p.gpsStatus = 3;
    p.dpp = -11;
    p.stepCount = 12;
    p.zvSysCoord = 13;
    p.rfid = 14;
    p.sideway = true;
    p.frameIndex = 15;
    p.absCoord = 1234.5;
    p.correctedCoord = 1235.5;
    p.wayCoord = VWayCoord(17, 18.5f);
    p.corrected = true;
    p.buttonFlags.Set(3, true);
    p.buttonFlags.Set(14, true);
    p.curveSide = -1;
    p.AddMark(1, 19);
    p.AddMark(2, 20);
    p.speeds = VSpeeds(140, 90, 80);
    p.speeds.SetSpeed(20, 55);
    p.tempSpeeds = VSpeeds(40, 40);
    p.testrunSpeeds = VSpeeds(-1);
    p.zlPlanType = 21;
    p.zlLevelType = 22;
    p.sectionNumber = 23;
    p.rfidLabel = 24;
    p.levelNorm = 25.5f;
    p.widthNorm = 1535;
    p.onLevelCurve = true;
    p.threadStraight = -1;
    p.chroute = 26;
    p.sleeperType = 27;
    p.bridge = 1;
    p.bridgeLength = 28;
    p.tunnel = 0;
    p.tunnelLength = 29;
    p.frameDirection = -1;
    p.kmDirection = 1;
    p.moveDirection = -1;
    p.meansDone = true;
    p.levelWeightDone = true;
    p.levelWeightLeftDone = true;
    p.levelWeightRightDone = true;
    return p;
}

// More marks and speeds of other codes than a frame's usual room holds.
VRtParameter ManyMarks()
{
    VRtParameter p = EveryFieldSet();
    for (int32_t k = 0; k < 2000; ++k)
        p.AddMark(100 + k, -k);
    for (VTrainCategory c = 100; c < 400; ++c)
        p.tempSpeeds.SetSpeed(c, c % 250);
    return p;
}
template <class T> T FromBits(uint64_t bits)
{
    T value{};
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// Every channel with every field unusual at once and no byte of its value
// or previous value zero (a NaN with a payload among them for floats).
VRtParameter EveryChannelUnusual()
{
    VRtParameter p = EveryFieldSet();
    int k = 0;
    auto set = [&](const char*, auto& ch)
    {
        using T = decltype(ch.value);
        ++k;
        ch.value = FromBits<T>(0x7FC1A2B3C4D5E6F7ULL + static_cast<uint64_t>(k));
        ch.previous = FromBits<T>(0x8182838485868788ULL + static_cast<uint64_t>(k));
        ch.repeatCount = 0x0102030405060708ULL + static_cast<uint64_t>(k);
        ch.type = 0x11223344 + k;
        ch.corrupt = k % 2 == 0;
        ch.handCorrupt = true;
    };
    p.ForEachChannel(set);
    ForEachDerived(p, set);
    return p;
}

// Every channel field zero, the type code included.
VRtParameter EveryChannelZero()
{
    VRtParameter p;
    auto set = [&](const char*, auto& ch)
    {
        using T = decltype(ch.value);
        ch.value = T{};
        ch.previous = T{};
        ch.repeatCount = 0;
        ch.type = 0;
        ch.corrupt = false;
        ch.handCorrupt = false;
    };
    p.ForEachChannel(set);
    ForEachDerived(p, set);
    return p;
}

// Negative zeros and NaNs of either sign with payloads, as values and as
// previous values, the same bits in both or not; integer channels get
// their sign bit alone.
VRtParameter SignsAndNans()
{
    VRtParameter p = EveryFieldSet();
    int k = 0;
    auto set = [&](const char*, auto& ch)
    {
        using T = decltype(ch.value);
        constexpr uint64_t SIGN = sizeof(T) == 4 ? 0x80000000ULL : 0x8000000000000000ULL;
        constexpr uint64_t NAN_PAYLOAD = sizeof(T) == 4 ? 0xFFA00001ULL : 0xFFF4000000000001ULL;
        const uint64_t patterns[] = {SIGN, NAN_PAYLOAD, NAN_PAYLOAD & ~SIGN, 0};
        ++k;
        ch.value = FromBits<T>(patterns[k % 4]);
        ch.previous = FromBits<T>(patterns[(k / 4) % 4]);
        ch.repeatCount = static_cast<uint64_t>(k % 3);
    };
    p.ForEachChannel(set);
    ForEachDerived(p, set);
    return p;
}

// The largest frame: every channel's rest kept aside, every category's
// speed set, many speeds of other codes and many marks.
VRtParameter Largest()
{
    VRtParameter p = EveryChannelUnusual();
    for (VSpeeds* speeds : {&p.speeds, &p.tempSpeeds, &p.testrunSpeeds})
    {
        *speeds = VSpeeds(77);
        for (VTrainCategory c = 14; c < 300; ++c)
            speeds->SetSpeed(c, c);
    }
    for (int32_t k = 0; k < 5000; ++k)
        p.marks.emplace(k, ~k);
    return p;
}
} // namespace

// Unpacked as a new frame and into frames that held other values (marks,
// speeds of other codes, channels whose rest was kept aside): every field
// comes back, nothing of the used frame stays.
TEST(RtPackedFrame, UnpackGivesBackEveryField)
{
    const std::vector<VRtParameter> originals = {EveryFieldSet(),       VRtParameter(),
                                                  ManyMarks(),           EveryChannelUnusual(),
                                                  EveryChannelZero(),    SignsAndNans(),
                                                  Largest()};
    for (size_t into = 0; into <= originals.size(); ++into)
        for (const VRtParameter& original : originals)
        {
            SCOPED_TRACE(into == originals.size() ? std::string("new frame")
                                               : "into used frame " + std::to_string(into));
            const VRtPackedFrame packed(original);
            EXPECT_EQ(packed.GetAbsCoord(), original.absCoord);
            EXPECT_EQ(packed.GetCurveSide(), original.curveSide);
            VRtParameterPtr back;
            if (into == originals.size())
                back = packed.Unpack();
            else
            {
                back = boost::make_shared<VRtParameter>(originals[into]);
                packed.UnpackInto(*back);
            }
            ASSERT_TRUE(back);
            const VRtParameter& p = *back;

            const std::vector<ChannelFields> want = Channels(original), got = Channels(p);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[i], want[i]) << want[i].name;

            EXPECT_EQ(p.valid, original.valid);
            EXPECT_EQ(p.wayPassed, original.wayPassed);
            EXPECT_EQ(p.rawAbsCoord, original.rawAbsCoord);
            EXPECT_EQ(p.corrupt, original.corrupt);
            EXPECT_EQ(p.buttons, original.buttons);
            EXPECT_EQ(p.speed, original.speed);
            EXPECT_EQ(p.rideTime, original.rideTime);
            EXPECT_EQ(p.hadrware, original.hadrware);
            EXPECT_EQ(p.frameNumber, original.frameNumber);
            EXPECT_EQ(p.version, original.version);
            EXPECT_EQ(p.localTime, original.localTime);
            EXPECT_EQ(p.ortex5Time, original.ortex5Time);
            EXPECT_EQ(p.gpsStatus, original.gpsStatus);
            EXPECT_EQ(p.dpp, original.dpp);
            EXPECT_EQ(p.stepCount, original.stepCount);
            EXPECT_EQ(p.zvSysCoord, original.zvSysCoord);
            EXPECT_EQ(p.rfid, original.rfid);
            EXPECT_EQ(p.sideway, original.sideway);
            EXPECT_EQ(p.frameIndex, original.frameIndex);
            EXPECT_EQ(p.absCoord, original.absCoord);
            EXPECT_EQ(p.correctedCoord, original.correctedCoord);
            EXPECT_EQ(p.wayCoord, original.wayCoord);
            EXPECT_EQ(p.corrected, original.corrected);
            EXPECT_TRUE(p.buttonFlags == original.buttonFlags);
            EXPECT_EQ(p.curveSide, original.curveSide);
            EXPECT_EQ(p.marks, original.marks);
            EXPECT_EQ(p.speeds, original.speeds);
            EXPECT_EQ(p.speeds.GetSpeed(20).value, original.speeds.GetSpeed(20).value);
            EXPECT_EQ(p.tempSpeeds, original.tempSpeeds);
            for (VTrainCategory c = 14; c < 400; ++c)
                EXPECT_EQ(p.tempSpeeds.GetSpeed(c).value, original.tempSpeeds.GetSpeed(c).value) << c;
            EXPECT_EQ(p.testrunSpeeds, original.testrunSpeeds);
            EXPECT_EQ(p.zlPlanType, original.zlPlanType);
            EXPECT_EQ(p.zlLevelType, original.zlLevelType);
            EXPECT_EQ(p.sectionNumber, original.sectionNumber);
            EXPECT_EQ(p.rfidLabel, original.rfidLabel);
            EXPECT_EQ(p.levelNorm, original.levelNorm);
            EXPECT_EQ(p.widthNorm, original.widthNorm);
            EXPECT_EQ(p.onLevelCurve, original.onLevelCurve);
            EXPECT_EQ(p.threadStraight, original.threadStraight);
            EXPECT_EQ(p.chroute, original.chroute);
            EXPECT_EQ(p.sleeperType, original.sleeperType);
            EXPECT_EQ(p.bridge, original.bridge);
            EXPECT_EQ(p.bridgeLength, original.bridgeLength);
            EXPECT_EQ(p.tunnel, original.tunnel);
            EXPECT_EQ(p.tunnelLength, original.tunnelLength);
            EXPECT_EQ(p.frameDirection, original.frameDirection);
            EXPECT_EQ(p.kmDirection, original.kmDirection);
            EXPECT_EQ(p.moveDirection, original.moveDirection);
            EXPECT_EQ(p.meansDone, original.meansDone);
            EXPECT_EQ(p.levelWeightDone, original.levelWeightDone);
            EXPECT_EQ(p.levelWeightLeftDone, original.levelWeightLeftDone);
            EXPECT_EQ(p.levelWeightRightDone, original.levelWeightRightDone);
        }
}

// Packed frames of many sizes, dropped in another order than they were
// packed and some on another thread, then packed again: each gives back its
// own frame, whatever memory the dropped ones left behind.
TEST(RtPackedFrame, FramesPackedAfterOthersWereDroppedComeBackWhole)
{
    std::vector<VRtParameter> originals;
    for (int n = 0; n < 24; ++n)
    {
        VRtParameter& p = originals.emplace_back(n % 3 ? EveryFieldSet() : EveryChannelUnusual());
        for (int32_t k = 0; k < n * 13; ++k)
            p.marks.emplace(1000 + k, k * n);
    }
    auto packAll = [&](size_t shift)
    {
        std::vector<std::unique_ptr<VRtPackedFrame>> packed;
        for (size_t i = 0; i < originals.size(); ++i)
            packed.push_back(
                std::make_unique<VRtPackedFrame>(originals[(i + shift) % originals.size()]));
        return packed;
    };
    auto check = [&](const std::vector<std::unique_ptr<VRtPackedFrame>>& packed, size_t shift)
    {
        for (size_t i = 0; i < packed.size(); ++i)
        {
            const VRtParameter& original = originals[(i + shift) % originals.size()];
            const VRtParameterPtr back = packed[i]->Unpack();
            EXPECT_TRUE(Channels(*back) == Channels(original)) << i;
            EXPECT_EQ(back->marks, original.marks) << i;
        }
    };
    for (size_t round = 0; round < 3; ++round)
    {
        auto packed = packAll(round * 5);
        // Every other one dropped here, from the last; the rest on a thread
        // of their own.
        std::vector<std::unique_ptr<VRtPackedFrame>> elsewhere;
        for (size_t i = packed.size(); i-- > 0;)
            if (i % 2)
                packed[i].reset();
            else
                elsewhere.push_back(std::move(packed[i]));
        std::thread([&] { elsewhere.clear(); }).join();
        const size_t shift = round * 5 + 7;
        check(packAll(shift), shift);
    }
}
