#include "calclib/live/packed_frame.h"

#include "calclib/aprinfo/speeds.h"
#include "calclib/live/parameter.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <map>
#include <new>
#include <type_traits>
#include <vector>

// Every field of the frame is named below. A field added to the frame and
// not to these lists would come back from Unpack at its initial value: the
// size check stops the build until the lists have it.
static_assert(sizeof(VRtParameter) == 3344,
              "VRtParameter changed: add the new field to the lists of packed_frame.cpp, "
              "then update this size");

namespace
{
// The plain fields, copied byte for byte.
#define V_PLAIN_FIELDS(F)                                                                          \
    F(valid)                                                                                       \
    F(wayPassed)                                                                                   \
    F(rawAbsCoord)                                                                                 \
    F(corrupt)                                                                                     \
    F(buttons)                                                                                     \
    F(speed)                                                                                       \
    F(rideTime)                                                                                    \
    F(hadrware)                                                                                    \
    F(frameNumber)                                                                                 \
    F(version)                                                                                     \
    F(localTime)                                                                                   \
    F(ortex5Time)                                                                                  \
    F(gpsStatus)                                                                                   \
    F(dpp)                                                                                         \
    F(stepCount)                                                                                   \
    F(zvSysCoord)                                                                                  \
    F(rfid)                                                                                        \
    F(sideway)                                                                                     \
    F(frameIndex)                                                                                  \
    F(absCoord)                                                                                    \
    F(correctedCoord)                                                                              \
    F(wayCoord)                                                                                    \
    F(corrected)                                                                                   \
    F(buttonFlags)                                                                                 \
    F(curveSide)                                                                                   \
    F(zlPlanType)                                                                                  \
    F(zlLevelType)                                                                                 \
    F(sectionNumber)                                                                               \
    F(rfidLabel)                                                                                   \
    F(levelNorm)                                                                                   \
    F(widthNorm)                                                                                   \
    F(onLevelCurve)                                                                                \
    F(threadStraight)                                                                              \
    F(chroute)                                                                                     \
    F(sleeperType)                                                                                 \
    F(bridge)                                                                                      \
    F(bridgeLength)                                                                                \
    F(tunnel)                                                                                      \
    F(tunnelLength)                                                                                \
    F(frameDirection)                                                                              \
    F(kmDirection)                                                                                 \
    F(moveDirection)                                                                               \
    F(meansDone)                                                                                   \
    F(levelWeightDone)                                                                             \
    F(levelWeightLeftDone)                                                                         \
    F(levelWeightRightDone)

// The channels the processed frame adds to the received ones.
#define V_DERIVED_CHANNELS(F)                                                                      \
    F(accelHorizontalExtra)                                                                        \
    F(accelVerticalExtra)                                                                          \
    F(accelHorizontal)                                                                             \
    F(accelVertical)                                                                               \
    F(midCurv)                                                                                     \
    F(midRichLeft)                                                                                 \
    F(midRichRight)                                                                                \
    F(midLevel)                                                                                    \
    F(midWidth)                                                                                    \
    F(midWidthFront)                                                                               \
    F(midWidthBack)                                                                                \
    F(midPprWidth)                                                                                 \
    F(profile)                                                                                     \
    F(midProfile)                                                                                  \
    F(anpCurv)                                                                                     \
    F(anpLevel)                                                                                    \
    F(anpRichLeft)                                                                                 \
    F(anpRichRight)                                                                                \
    F(anpCurvHs)                                                                                   \
    F(anpLevelHs)                                                                                  \
    F(anpRichLeftHs)                                                                               \
    F(anpRichRightHs)                                                                              \
    F(midWearLeft)                                                                                 \
    F(midWearRight)                                                                                \
    F(midPprWearLeft)                                                                              \
    F(midPprWearRight)                                                                             \
    F(levelWeight)                                                                                 \
    F(levelWeightLeft)                                                                             \
    F(levelWeightRight)

template <class Frame, class F> void ForEachPackedPlainField(Frame& frame, F&& f)
{
#define V_PLAIN(name)                                                                              \
    static_assert(std::is_trivially_copyable_v<decltype(frame.name)>);                             \
    f(frame.name);
    V_PLAIN_FIELDS(V_PLAIN)
#undef V_PLAIN
}

// Every channel in a fixed order: the received ones, then the derived ones.
template <class Frame, class F> void ForEachPackedChannel(Frame& frame, F&& f)
{
    frame.ForEachChannel([&](const char*, auto& channel) { f(channel); });
#define V_DERIVED(name) f(frame.name);
    V_DERIVED_CHANNELS(V_DERIVED)
#undef V_DERIVED
}

template <class T> uint64_t PackBits(const T& value)
{
    static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

template <class T> T UnpackBits(uint64_t bits)
{
    T value{};
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// The usual rest of each channel, in channel order: the value a received
// or derived channel starts with (what its first update leaves as the
// previous value) and the processed frame's type code.
struct VChannelUsual
{
    uint64_t initial = 0;
    int32_t type = 0;
};

const std::vector<VChannelUsual>& PackUsualChannels()
{
    static const std::vector<VChannelUsual> usual = []
    {
        std::vector<VChannelUsual> list;
        const VRtImportedParameter received;
        received.ForEachChannel(
            [&](const char*, const auto& channel) {
                list.push_back({PackBits(channel.value), 0});
            });
        const VRtParameter processed;
        size_t i = 0;
        ForEachPackedChannel(processed,
                             [&](const auto& channel)
                             {
                                 if (i == list.size())
                                     list.push_back({PackBits(channel.value), 0});
                                 list[i++].type = channel.type;
                             });
        return list;
    }();
    return usual;
}

// The flag byte of a channel.
constexpr uint8_t PACK_CORRUPT = 1;
constexpr uint8_t PACK_HAND_CORRUPT = 2;
// Repeat count 0, 1 or 2 in bits 2-3.
constexpr int PACK_REPEAT_SHIFT = 2;
constexpr uint64_t PACK_MAX_REPEAT = 2;
// Previous value in bits 4-5: the channel's initial value, zero, or the
// same as the value.
constexpr int PACK_PREVIOUS_SHIFT = 4;
constexpr uint8_t PACK_PREVIOUS_INITIAL = 0;
constexpr uint8_t PACK_PREVIOUS_ZERO = 1;
constexpr uint8_t PACK_PREVIOUS_VALUE = 2;
// The rest is kept aside.
constexpr uint8_t PACK_ASIDE = 0x80;

// A channel's rest kept aside: previous value, repeat count, type.
constexpr size_t PACK_ASIDE_SIZE = sizeof(uint64_t) + sizeof(uint64_t) + sizeof(int32_t);

template <class T> void PackPut(uint8_t*& at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
    at += sizeof(T);
}

template <class T> void PackTake(const uint8_t*& at, T& value)
{
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
}

size_t PackedFrameSize()
{
    static const size_t size = []
    {
        size_t total = 0;
        const VRtParameter frame;
        ForEachPackedPlainField(frame, [&](const auto& field) { total += sizeof(field); });
        ForEachPackedChannel(frame,
                             [&](const auto& channel) { total += sizeof(channel.value) + 1; });
        return total;
    }();
    return size;
}

// Room for any frame's bytes: a field packs into at most its own size, and
// a channel's rest kept aside takes less than the channel itself.
constexpr size_t PACK_SCRATCH_SIZE = 2 * sizeof(VRtParameter);
static_assert(PACK_ASIDE_SIZE < sizeof(VRtChannel<float>) &&
              PACK_ASIDE_SIZE < sizeof(VRtChannel<int32_t>));

// A processed frame as it starts. Unpack copies it, which costs less than
// constructing a frame, and then overwrites every field.
const VRtParameter& UnpackPrototype()
{
    static const VRtParameter prototype;
    return prototype;
}
} // namespace

#undef V_PLAIN_FIELDS
#undef V_DERIVED_CHANNELS

struct VRtPackedFrame::Body
{
    std::map<int32_t, int32_t> marks;
    VSpeeds speeds;
    VSpeeds tempSpeeds;
    VSpeeds testrunSpeeds;

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

void VRtPackedFrame::BodyDelete::operator()(Body* body) const
{
    body->~Body();
    ::operator delete(body);
}

VRtPackedFrame::VRtPackedFrame(const VRtParameter& frame)
    : absCoord(frame.absCoord), curveSide(frame.curveSide)
{
    // The bytes go to a buffer of the largest size first: how many channels
    // need their rest kept aside is known only at the end. The plain fields
    // and channels take a fixed size; what is kept aside follows them.
    uint8_t scratch[PACK_SCRATCH_SIZE];
    const size_t fixedSize = PackedFrameSize();
    uint8_t* at = scratch;
    uint8_t* asideAt = scratch + fixedSize;
    ForEachPackedPlainField(frame, [&](const auto& field) { PackPut(at, field); });
    const VChannelUsual* usual = PackUsualChannels().data();
    ForEachPackedChannel(frame,
                         [&](const auto& channel)
                         {
                             const VChannelUsual& u = *usual++;
                             uint8_t flags = (channel.corrupt ? PACK_CORRUPT : 0) |
                                             (channel.handCorrupt ? PACK_HAND_CORRUPT : 0);
                             const uint64_t previous = PackBits(channel.previous);
                             uint8_t previousKind = 3;
                             if (previous == u.initial)
                                 previousKind = PACK_PREVIOUS_INITIAL;
                             else if (previous == 0)
                                 previousKind = PACK_PREVIOUS_ZERO;
                             else if (previous == PackBits(channel.value))
                                 previousKind = PACK_PREVIOUS_VALUE;
                             if (previousKind == 3 || channel.repeatCount > PACK_MAX_REPEAT ||
                                 channel.type != u.type)
                             {
                                 flags |= PACK_ASIDE;
                                 PackPut(asideAt, previous);
                                 PackPut(asideAt, channel.repeatCount);
                                 PackPut(asideAt, channel.type);
                             }
                             else
                                 flags |= static_cast<uint8_t>(
                                     (channel.repeatCount << PACK_REPEAT_SHIFT) |
                                     (previousKind << PACK_PREVIOUS_SHIFT));
                             PackPut(at, channel.value);
                             PackPut(at, flags);
                         });
    const size_t size = static_cast<size_t>(asideAt - scratch);
    void* const memory = ::operator new(sizeof(Body) + size);
    try
    {
        body.reset(new (memory)
                       Body{frame.marks, frame.speeds, frame.tempSpeeds, frame.testrunSpeeds});
    }
    catch (...)
    {
        ::operator delete(memory);
        throw;
    }
    std::memcpy(static_cast<uint8_t*>(memory) + sizeof(Body), scratch, size);
}

VRtParameterPtr VRtPackedFrame::Unpack() const
{
    const VRtParameterPtr frame = boost::make_shared<VRtParameter>(UnpackPrototype());
    const uint8_t* at = body->Bytes();
    const uint8_t* asideAt = at + PackedFrameSize();
    ForEachPackedPlainField(*frame, [&](auto& field) { PackTake(at, field); });
    const VChannelUsual* usual = PackUsualChannels().data();
    ForEachPackedChannel(*frame,
                         [&](auto& channel)
                         {
                             using T = decltype(channel.value);
                             const VChannelUsual& u = *usual++;
                             uint8_t flags = 0;
                             PackTake(at, channel.value);
                             PackTake(at, flags);
                             channel.corrupt = (flags & PACK_CORRUPT) != 0;
                             channel.handCorrupt = (flags & PACK_HAND_CORRUPT) != 0;
                             if (flags & PACK_ASIDE)
                             {
                                 uint64_t previous = 0;
                                 PackTake(asideAt, previous);
                                 PackTake(asideAt, channel.repeatCount);
                                 PackTake(asideAt, channel.type);
                                 channel.previous = UnpackBits<T>(previous);
                             }
                             else
                             {
                                 channel.repeatCount = (flags >> PACK_REPEAT_SHIFT) & 3u;
                                 switch ((flags >> PACK_PREVIOUS_SHIFT) & 3u)
                                 {
                                 case PACK_PREVIOUS_INITIAL:
                                     channel.previous = UnpackBits<T>(u.initial);
                                     break;
                                 case PACK_PREVIOUS_ZERO:
                                     channel.previous = UnpackBits<T>(0);
                                     break;
                                 default:
                                     channel.previous = channel.value;
                                     break;
                                 }
                                 channel.type = u.type;
                             }
                         });
    frame->marks = body->marks;
    frame->speeds = body->speeds;
    frame->tempSpeeds = body->tempSpeeds;
    frame->testrunSpeeds = body->testrunSpeeds;
    return frame;
}
