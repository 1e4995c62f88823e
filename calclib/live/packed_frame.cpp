#include "calclib/live/packed_frame.h"

#include "calclib/aprinfo/speeds.h"
#include "calclib/live/frame_pool.h"
#include "calclib/live/parameter.h"
#include "calclib/live/zero_squeeze.h"

#include <algorithm>
#include <cstddef>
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

// Where each channel lies in a processed frame, and its usual rest: the
// value a received or derived channel starts with (what its first update
// leaves as the previous value) and the processed frame's type code. The
// channels are packed by a loop over these slots, those of 4-byte values
// first, then those of 8-byte values.
struct VChannelSlot
{
    size_t offset = 0;
    uint64_t initial = 0;
    int32_t type = 0;
};

struct VChannelSlots
{
    std::vector<VChannelSlot> narrow;
    std::vector<VChannelSlot> wide;
};

using VNarrowChannel = VRtChannel<float>;
using VWideChannel = VRtChannel<double>;
static_assert(sizeof(VRtChannel<int32_t>) == sizeof(VNarrowChannel) &&
              offsetof(VRtChannel<int32_t>, value) == offsetof(VNarrowChannel, value) &&
              offsetof(VRtChannel<int32_t>, previous) == offsetof(VNarrowChannel, previous) &&
              offsetof(VRtChannel<int32_t>, repeatCount) ==
                  offsetof(VNarrowChannel, repeatCount) &&
              offsetof(VRtChannel<int32_t>, type) == offsetof(VNarrowChannel, type) &&
              offsetof(VRtChannel<int32_t>, corrupt) == offsetof(VNarrowChannel, corrupt) &&
              offsetof(VRtChannel<int32_t>, handCorrupt) ==
                  offsetof(VNarrowChannel, handCorrupt),
              "integer and float channels are packed by the same loop");

const VChannelSlots& PackChannelSlots()
{
    static const VChannelSlots slots = []
    {
        // The initial values of the received part, then those the processed
        // frame gives its own channels.
        std::vector<uint64_t> initial;
        const VRtImportedParameter received;
        received.ForEachChannel([&](const char*, const auto& channel)
                                { initial.push_back(PackBits(channel.value)); });
        VChannelSlots out;
        const VRtParameter processed;
        const auto* const base = reinterpret_cast<const uint8_t*>(&processed);
        size_t i = 0;
        ForEachPackedChannel(
            processed,
            [&](const auto& channel)
            {
                using T = decltype(channel.value);
                static_assert(sizeof(T) == 4 || sizeof(T) == 8);
                if (i == initial.size())
                    initial.push_back(PackBits(channel.value));
                const VChannelSlot slot{
                    static_cast<size_t>(reinterpret_cast<const uint8_t*>(&channel) - base),
                    initial[i++], channel.type};
                (sizeof(T) == 4 ? out.narrow : out.wide).push_back(slot);
            });
        return out;
    }();
    return slots;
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

template <class T> T TakeAt(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T> void PutAt(uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}

// Each channel's value and flag byte at at, its unusual rest at asideAt. The
// frame is read as bytes at the slots' offsets: a loop of this kind keeps
// its pointers in registers, where a visitor called for each channel kept
// them in memory.
template <class Channel> void PackChannels(const uint8_t* frame,
                                           const std::vector<VChannelSlot>& slots,
                                           uint8_t*& at, uint8_t*& asideAt)
{
    using Bits = std::conditional_t<sizeof(Channel::value) == 4, uint32_t, uint64_t>;
    uint8_t* out = at;
    uint8_t* aside = asideAt;
    for (const VChannelSlot& slot : slots)
    {
        const uint8_t* const channel = frame + slot.offset;
        const auto value = TakeAt<Bits>(channel + offsetof(Channel, value));
        const uint64_t previous = TakeAt<Bits>(channel + offsetof(Channel, previous));
        const auto repeatCount = TakeAt<uint64_t>(channel + offsetof(Channel, repeatCount));
        const auto type = TakeAt<int32_t>(channel + offsetof(Channel, type));
        uint8_t flags = (TakeAt<bool>(channel + offsetof(Channel, corrupt)) ? PACK_CORRUPT : 0) |
                        (TakeAt<bool>(channel + offsetof(Channel, handCorrupt)) ? PACK_HAND_CORRUPT
                                                                                 : 0);
        uint8_t previousKind = 3;
        if (previous == slot.initial)
            previousKind = PACK_PREVIOUS_INITIAL;
        else if (previous == 0)
            previousKind = PACK_PREVIOUS_ZERO;
        else if (previous == value)
            previousKind = PACK_PREVIOUS_VALUE;
        if (previousKind == 3 || repeatCount > PACK_MAX_REPEAT || type != slot.type)
        {
            flags |= PACK_ASIDE;
            PackPut(aside, previous);
            PackPut(aside, repeatCount);
            PackPut(aside, type);
        }
        else
            flags |= static_cast<uint8_t>((repeatCount << PACK_REPEAT_SHIFT) |
                                          (previousKind << PACK_PREVIOUS_SHIFT));
        PackPut(out, value);
        PackPut(out, flags);
    }
    at = out;
    asideAt = aside;
}

template <class Channel> void UnpackChannels(uint8_t* frame,
                                             const std::vector<VChannelSlot>& slots,
                                             const uint8_t*& at, const uint8_t*& asideAt)
{
    using Bits = std::conditional_t<sizeof(Channel::value) == 4, uint32_t, uint64_t>;
    const uint8_t* in = at;
    const uint8_t* aside = asideAt;
    for (const VChannelSlot& slot : slots)
    {
        uint8_t* const channel = frame + slot.offset;
        const auto value = TakeAt<Bits>(in);
        in += sizeof(Bits);
        const uint8_t flags = *in++;
        Bits previous = 0;
        uint64_t repeatCount = 0;
        int32_t type = slot.type;
        if (flags & PACK_ASIDE)
        {
            uint64_t wide = 0;
            PackTake(aside, wide);
            PackTake(aside, repeatCount);
            PackTake(aside, type);
            previous = static_cast<Bits>(wide);
        }
        else
        {
            repeatCount = (flags >> PACK_REPEAT_SHIFT) & 3u;
            switch ((flags >> PACK_PREVIOUS_SHIFT) & 3u)
            {
            case PACK_PREVIOUS_INITIAL:
                previous = static_cast<Bits>(slot.initial);
                break;
            case PACK_PREVIOUS_ZERO:
                previous = 0;
                break;
            default:
                previous = value;
                break;
            }
        }
        PutAt(channel + offsetof(Channel, value), value);
        PutAt(channel + offsetof(Channel, previous), previous);
        PutAt(channel + offsetof(Channel, repeatCount), repeatCount);
        PutAt(channel + offsetof(Channel, type), type);
        PutAt(channel + offsetof(Channel, corrupt), (flags & PACK_CORRUPT) != 0);
        PutAt(channel + offsetof(Channel, handCorrupt), (flags & PACK_HAND_CORRUPT) != 0);
    }
    at = in;
    asideAt = aside;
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
    alignas(VZeroGroup) uint8_t stackScratch[PACK_SCRATCH_SIZE];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    // A whole number of groups, the last one padded with zeros.
    if (bound + ZERO_GROUP_SIZE > PACK_SCRATCH_SIZE)
    {
        heapScratch.resize(bound + ZERO_GROUP_SIZE);
        scratch = heapScratch.data();
    }
    // The frame is read a field at a time, in no order the processor
    // follows: its lines are all asked for first, so that they come in
    // together rather than one after another.
    for (size_t offset = 0; offset < sizeof(VRtParameter); offset += 64)
        __builtin_prefetch(reinterpret_cast<const uint8_t*>(&frame) + offset);
    uint8_t* at = scratch;
    uint8_t* asideAt = scratch + fixedSize;
    ForEachPackedPlainField(frame, [&](const auto& field) { PackPut(at, field); });
    const VChannelSlots& slots = PackChannelSlots();
    const auto* const base = reinterpret_cast<const uint8_t*>(&frame);
    PackChannels<VNarrowChannel>(base, slots.narrow, at, asideAt);
    PackChannels<VWideChannel>(base, slots.wide, at, asideAt);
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
    const size_t groups = ZeroGroupCount(size);
    std::memset(at, 0, groups * ZERO_GROUP_SIZE - size);

    uint8_t stackBitmap[ZeroGroupCount(PACK_SCRATCH_SIZE)];
    std::vector<uint8_t> heapBitmap;
    uint8_t* bitmap = stackBitmap;
    if (groups > sizeof(stackBitmap))
    {
        heapBitmap.resize(groups);
        bitmap = heapBitmap.data();
    }
    const size_t kept = SqueezeZeros(scratch, groups, bitmap);
    // The bitmap, the kept bytes and the spare bytes ExpandZeros reads.
    uint8_t* const stored =
        static_cast<uint8_t*>(::operator new(groups + kept + ZERO_EXPAND_SLACK));
    bytes.reset(stored);
    std::memcpy(stored, bitmap, groups);
    std::memcpy(stored + groups, scratch, kept);
    std::memset(stored + groups + kept, 0, ZERO_EXPAND_SLACK);
    rawSize = static_cast<uint32_t>(size);
    storedSize = static_cast<uint32_t>(groups + kept);
}

void VRtPackedFrame::Prefetch() const
{
    // Every line the bytes touch, from the one they start in.
    constexpr uintptr_t LINE = 64;
    const auto start = reinterpret_cast<uintptr_t>(bytes.get());
    for (uintptr_t at = start & ~(LINE - 1); at < start + storedSize; at += LINE)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

VRtParameterPtr VRtPackedFrame::Unpack() const
{
    const VRtParameterPtr frame = MakeFrame(UnpackPrototype());
    Fill(*frame);
    return frame;
}

void VRtPackedFrame::UnpackInto(VRtParameter& frame) const
{
    // The fill writes every field but the speed sets and the marks, which it
    // adds to: only those are emptied first (a frame's worth of copying
    // less than starting from the prototype).
    frame.speeds = VSpeeds();
    frame.tempSpeeds = VSpeeds();
    frame.testrunSpeeds = VSpeeds();
    frame.marks.clear();
    Fill(frame);
}

void VRtPackedFrame::Fill(VRtParameter& frame) const
{
    const size_t groups = ZeroGroupCount(rawSize);
    alignas(VZeroGroup) uint8_t stackScratch[PACK_SCRATCH_SIZE];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    if (groups * ZERO_GROUP_SIZE > PACK_SCRATCH_SIZE)
    {
        heapScratch.resize(groups * ZERO_GROUP_SIZE);
        scratch = heapScratch.data();
    }
    ExpandZeros(bytes.get() + groups, bytes.get(), groups, scratch);

    const uint8_t* at = scratch;
    const uint8_t* asideAt = at + PackedFrameSize();
    ForEachPackedPlainField(frame, [&](auto& field) { PackTake(at, field); });
    const VChannelSlots& slots = PackChannelSlots();
    auto* const base = reinterpret_cast<uint8_t*>(&frame);
    UnpackChannels<VNarrowChannel>(base, slots.narrow, at, asideAt);
    UnpackChannels<VWideChannel>(base, slots.wide, at, asideAt);
    at = asideAt;
    UnpackSpeeds(at, frame.speeds);
    UnpackSpeeds(at, frame.tempSpeeds);
    UnpackSpeeds(at, frame.testrunSpeeds);
    VMarkCount marks = 0;
    PackTake(at, marks);
    for (; marks > 0; --marks)
    {
        int32_t kind = 0, value = 0;
        PackTake(at, kind);
        PackTake(at, value);
        frame.marks.emplace_hint(frame.marks.end(), kind, value);
    }
}
