#include "calclib/live/packed_frame.h"

#include "calclib/aprinfo/speeds.h"
#include "calclib/live/parameter.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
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

size_t PackedChannelCount()
{
    static const size_t count = []
    {
        size_t n = 0;
        const VRtParameter frame;
        ForEachPackedChannel(frame, [&](const auto&) { ++n; });
        return n;
    }();
    return count;
}

// A speed set: a mask of the categories 0..13 it holds and their speeds,
// then the count of the other codes and each code with its speed.
using VSpeedMask = uint16_t;
using VSpeedExtraCount = uint16_t;
constexpr size_t PACK_SPEED_ENTRY_SIZE = sizeof(VTrainCategory) + sizeof(int32_t);
static_assert(TRAIN_CATEGORY_COUNT <= 16);

size_t SpeedsExtraCount(const VSpeeds& speeds)
{
    size_t n = 0;
    speeds.ForEach([&](VTrainCategory c, const VSpeedValue&) { n += c >= TRAIN_CATEGORY_COUNT; });
    return n;
}

size_t SpeedsPackedBound(size_t extra)
{
    return sizeof(VSpeedMask) + TRAIN_CATEGORY_COUNT * sizeof(int32_t) + sizeof(VSpeedExtraCount) +
           extra * PACK_SPEED_ENTRY_SIZE;
}

void PackSpeeds(uint8_t*& at, const VSpeeds& speeds, size_t extra)
{
    uint8_t* const maskAt = at;
    at += sizeof(VSpeedMask);
    VSpeedMask mask = 0;
    speeds.ForEach(
        [&](VTrainCategory c, const VSpeedValue& v)
        {
            if (c >= TRAIN_CATEGORY_COUNT)
                return;
            mask = static_cast<VSpeedMask>(mask | (1u << c));
            PackPut(at, v.value);
        });
    std::memcpy(maskAt, &mask, sizeof(mask));
    PackPut(at, static_cast<VSpeedExtraCount>(extra));
    speeds.ForEach(
        [&](VTrainCategory c, const VSpeedValue& v)
        {
            if (c < TRAIN_CATEGORY_COUNT)
                return;
            PackPut(at, c);
            PackPut(at, v.value);
        });
}

// Into a set that holds nothing yet.
void UnpackSpeeds(const uint8_t*& at, VSpeeds& speeds)
{
    VSpeedMask mask = 0;
    PackTake(at, mask);
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        if (mask & (1u << c))
            PackTake(at, speeds[c].value);
    VSpeedExtraCount extra = 0;
    PackTake(at, extra);
    for (; extra > 0; --extra)
    {
        VTrainCategory c = 0;
        PackTake(at, c);
        PackTake(at, speeds[c].value);
    }
}

// The marks: their count, then each kind with its value.
using VMarkCount = uint32_t;

// Room for any frame's bytes but its marks and its speeds of other codes: a
// field packs into at most its own size, and a channel's rest kept aside
// takes less than the channel itself. A frame with more goes to the heap.
constexpr size_t PACK_SCRATCH_SIZE = 2 * sizeof(VRtParameter);
static_assert(PACK_ASIDE_SIZE < sizeof(VRtChannel<float>) &&
              PACK_ASIDE_SIZE < sizeof(VRtChannel<int32_t>));

// Most bytes of a packed frame are zero (channels at zero, flags without a
// mark, high bytes of small numbers). The stored form keeps the non-zero
// bytes, then a bitmap of which bytes of each group of eight are non-zero.
using VGroup = uint64_t;
constexpr size_t GROUP_SIZE = sizeof(VGroup);
static_assert(std::endian::native == std::endian::little,
              "the byte groups are read as little-endian words");

constexpr size_t GroupCount(size_t rawSize)
{
    return (rawSize + GROUP_SIZE - 1) / GROUP_SIZE;
}

// Bit j set when byte j of the group is not zero.
inline uint8_t NonZeroBytes(VGroup group)
{
    constexpr VGroup LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    const VGroup high = (((group & LOW7) + LOW7) | group) & ~LOW7;
    return static_cast<uint8_t>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

// Keeps the non-zero bytes of raw (a whole number of groups) at its start,
// in order, and writes one bitmap byte per group; returns how many bytes
// were kept.
size_t SqueezeZeros(uint8_t* raw, size_t groups, uint8_t* bitmap)
{
    size_t kept = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        VGroup group = 0;
        std::memcpy(&group, raw + g * GROUP_SIZE, GROUP_SIZE);
        const uint8_t bits = NonZeroBytes(group);
        bitmap[g] = bits;
        if (bits == 0)
            continue;
        // Written at or before the group just read: the rest is not reached.
        if (bits == 0xFF)
        {
            std::memcpy(raw + kept, &group, GROUP_SIZE);
            kept += GROUP_SIZE;
            continue;
        }
        for (size_t j = 0; j < GROUP_SIZE; ++j)
        {
            raw[kept] = static_cast<uint8_t>(group >> (8 * j));
            kept += (bits >> j) & 1u;
        }
    }
    return kept;
}

// Writes the groups back. Reads one byte past the kept bytes, which must
// exist.
void ExpandZeros(const uint8_t* kept, const uint8_t* bitmap, size_t groups, uint8_t* raw)
{
    for (size_t g = 0; g < groups; ++g, raw += GROUP_SIZE)
    {
        const uint8_t bits = bitmap[g];
        if (bits == 0)
        {
            std::memset(raw, 0, GROUP_SIZE);
            continue;
        }
        if (bits == 0xFF)
        {
            std::memcpy(raw, kept, GROUP_SIZE);
            kept += GROUP_SIZE;
            continue;
        }
        for (size_t j = 0; j < GROUP_SIZE; ++j)
        {
            const unsigned bit = (bits >> j) & 1u;
            raw[j] = static_cast<uint8_t>(*kept & (0u - bit));
            kept += bit;
        }
    }
}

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

void VRtPackedFrame::BytesDelete::operator()(uint8_t* bytes) const
{
    ::operator delete(bytes);
}

VRtPackedFrame::VRtPackedFrame(const VRtParameter& frame)
    : absCoord(frame.absCoord), curveSide(frame.curveSide)
{
    // The bytes go to a buffer of the largest size first: how many channels
    // need their rest kept aside is known only at the end. The plain fields
    // and channels take a fixed size; what is kept aside, the speeds and the
    // marks follow them.
    const size_t fixedSize = PackedFrameSize();
    const size_t extras[3] = {SpeedsExtraCount(frame.speeds), SpeedsExtraCount(frame.tempSpeeds),
                              SpeedsExtraCount(frame.testrunSpeeds)};
    const size_t bound = fixedSize + PackedChannelCount() * PACK_ASIDE_SIZE +
                         SpeedsPackedBound(extras[0]) + SpeedsPackedBound(extras[1]) +
                         SpeedsPackedBound(extras[2]) + sizeof(VMarkCount) +
                         frame.marks.size() * 2 * sizeof(int32_t);
    if (frame.marks.size() > std::numeric_limits<VMarkCount>::max() ||
        std::max({extras[0], extras[1], extras[2]}) >
            std::numeric_limits<VSpeedExtraCount>::max())
        throw std::length_error("VRtPackedFrame: too many marks or speeds");
    alignas(VGroup) uint8_t stackScratch[PACK_SCRATCH_SIZE];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    // A whole number of groups, the last one padded with zeros.
    if (bound + GROUP_SIZE > PACK_SCRATCH_SIZE)
    {
        heapScratch.resize(bound + GROUP_SIZE);
        scratch = heapScratch.data();
    }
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
    at = asideAt;
    PackSpeeds(at, frame.speeds, extras[0]);
    PackSpeeds(at, frame.tempSpeeds, extras[1]);
    PackSpeeds(at, frame.testrunSpeeds, extras[2]);
    PackPut(at, static_cast<VMarkCount>(frame.marks.size()));
    for (const auto& [kind, value] : frame.marks)
    {
        PackPut(at, kind);
        PackPut(at, value);
    }
    const size_t size = static_cast<size_t>(at - scratch);
    const size_t groups = GroupCount(size);
    std::memset(at, 0, groups * GROUP_SIZE - size);

    uint8_t stackBitmap[GroupCount(PACK_SCRATCH_SIZE)];
    std::vector<uint8_t> heapBitmap;
    uint8_t* bitmap = stackBitmap;
    if (groups > sizeof(stackBitmap))
    {
        heapBitmap.resize(groups);
        bitmap = heapBitmap.data();
    }
    const size_t kept = SqueezeZeros(scratch, groups, bitmap);
    // The bitmap, the kept bytes and a spare byte for ExpandZeros to read.
    uint8_t* const stored = static_cast<uint8_t*>(::operator new(groups + kept + 1));
    bytes.reset(stored);
    std::memcpy(stored, bitmap, groups);
    std::memcpy(stored + groups, scratch, kept);
    stored[groups + kept] = 0;
    rawSize = static_cast<uint32_t>(size);
}

VRtParameterPtr VRtPackedFrame::Unpack() const
{
    const size_t groups = GroupCount(rawSize);
    alignas(VGroup) uint8_t stackScratch[PACK_SCRATCH_SIZE];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    if (groups * GROUP_SIZE > PACK_SCRATCH_SIZE)
    {
        heapScratch.resize(groups * GROUP_SIZE);
        scratch = heapScratch.data();
    }
    ExpandZeros(bytes.get() + groups, bytes.get(), groups, scratch);

    const VRtParameterPtr frame = boost::make_shared<VRtParameter>(UnpackPrototype());
    const uint8_t* at = scratch;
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
    at = asideAt;
    UnpackSpeeds(at, frame->speeds);
    UnpackSpeeds(at, frame->tempSpeeds);
    UnpackSpeeds(at, frame->testrunSpeeds);
    VMarkCount marks = 0;
    PackTake(at, marks);
    for (; marks > 0; --marks)
    {
        int32_t kind = 0, value = 0;
        PackTake(at, kind);
        PackTake(at, value);
        frame->marks.emplace_hint(frame->marks.end(), kind, value);
    }
    return frame;
}
