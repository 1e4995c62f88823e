/*
 * Turns one raw binary frame into a VRtImportedParameter record. DecodeRtFrame checks the size and
 * copies the bytes, and the record's constructor picks DecodeFull or DecodeReduced by the PPR_ONLY
 * value. Both copy the header first, because later steps use its speed and distance and overwrite
 * the fields it zeroes, then decode the channels and the block that depends on the frame version,
 * and end with Finish. Channel readings pass through DecodeRanged, which clamps them and combines
 * the range check with the frame's corrupt bits; some later additions are stored without a check.
 * The coordinate offsets come from options cached in objects that all decoding threads share.
 */
#include "calclib/live/frame_decoder.h"

#include "calclib/options/calc_options.h"
#include "calclib/options/rt_debug_values.h"

#include "baselib/log.h"
#include "baselib/singleton.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

namespace
{
using namespace rtframe;

// Bits of the frame's corrupt mask.
constexpr uint32_t BIT_WIDTH = 0x2;
constexpr uint32_t BIT_LEVEL = 0x4;
constexpr uint32_t BIT_GRADIENT = 0x20;
constexpr uint32_t BIT_PIT_LEFT = 0x40;
constexpr uint32_t BIT_PIT_RIGHT = 0x80;
constexpr uint32_t BIT_WIDTH_BACK = 0x100;
constexpr uint32_t BIT_RICH_LEFT = 0x400;
constexpr uint32_t BIT_RICH_RIGHT = 0x800;
constexpr uint32_t BIT_CURV = 0x1000;
constexpr uint32_t BIT_KURS = 0x2000;
constexpr uint32_t BIT_WIDTH_FRONT = 0x4000;
constexpr uint32_t BIT_PPR = 0x8000;
constexpr uint32_t BIT_WEAR = 0x10000;
constexpr uint32_t BIT_WEAR_LEFT = 0x20000;
constexpr uint32_t BIT_WEAR_RIGHT = 0x40000;
constexpr uint32_t BIT_ZAZOR_LEFT = 0x100000;
constexpr uint32_t BIT_ZAZOR_RIGHT = 0x200000;
constexpr uint32_t BIT_MAG_ZAZOR_LEFT = 0x40000000;
constexpr uint32_t BIT_MAG_ZAZOR_RIGHT = 0x80000000;
// Every bit above: the reduced decoding marks all those channels.
constexpr uint32_t REDUCED_CORRUPT_BITS = 0xC0377FE6;
// Flags 6 and 9 to 14 of the frame packing.
constexpr uint16_t REDUCED_BUTTON_BITS = 0x9F40;
// For channels that have no corrupt bit: they are judged by their range alone.
constexpr uint32_t NO_BIT = 0;

// Bits of the PPR corrupt word.
constexpr uint32_t PPR_BIT_WIDTH = 0x1;
constexpr uint32_t PPR_BIT_NAK_LEFT = 0x2;
constexpr uint32_t PPR_BIT_WEAR_VERT_LEFT = 0x4;
constexpr uint32_t PPR_BIT_WEAR_VERT_RIGHT = 0x8;
constexpr uint32_t PPR_BIT_NAK_RIGHT = 0x10;
constexpr uint32_t PPR_BIT_POD_LEFT = 0x20;
constexpr uint32_t PPR_BIT_POD_RIGHT = 0x40;
constexpr uint32_t PPR_BIT_WEAR_LEFT = 0x80;
constexpr uint32_t PPR_BIT_WEAR_RIGHT = 0x100;
constexpr uint32_t PPR_BIT_WEAR_INT_LEFT = 0x200;
constexpr uint32_t PPR_BIT_WEAR_INT_RIGHT = 0x400;
constexpr uint32_t PPR_BIT_WEAR_EXT_LEFT = 0x800;
constexpr uint32_t PPR_BIT_WEAR_EXT_RIGHT = 0x1000;

bool BitSet(uint32_t mask, uint32_t bit)
{
    // Without the test for 0, NO_BIT would match every mask and mark its channels corrupt in each
    // frame.
    return bit != 0 && (mask & bit) == bit;
}

// The nak and pod angles come in radians and are kept times 100; the
// product is formed in double and narrowed, beyond float's range to an
// infinity, which the range check then clamps.
float Times100(float x)
{
    // An angle of 0.25 becomes 25, so the limits of 50 used later stand for half a radian. NaN
    // passes both tests below unchanged and is replaced by the fallback in the range check.
    const double d = static_cast<double>(x) * 100.0;
    if (d > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The values of the PPR block that the frame carries.
struct VPprValues
{
    float width, nakLeft, nakRight, podLeft, podRight, wearLeft, wearRight;
    float intLeft, intRight, extLeft, extRight;
};

// The initialiser fills VPprValues by position, so its order must follow the order of the members;
// swapping two entries would still compile, as all are floats.
VPprValues ReadPpr(const VRtRawFrame& f)
{
    return {f.Get<float, PPR_WIDTH>(),
            Times100(f.Get<float, PPR_NAK_LEFT>()),
            Times100(f.Get<float, PPR_NAK_RIGHT>()),
            Times100(f.Get<float, PPR_POD_LEFT>()),
            Times100(f.Get<float, PPR_POD_RIGHT>()),
            f.Get<float, PPR_WEAR_LEFT>(),
            f.Get<float, PPR_WEAR_RIGHT>(),
            f.Get<float, PPR_WEAR_INT_LEFT>(),
            f.Get<float, PPR_WEAR_INT_RIGHT>(),
            f.Get<float, PPR_WEAR_EXT_LEFT>(),
            f.Get<float, PPR_WEAR_EXT_RIGHT>()};
}

// Mask and bits of each PPR channel: bit 0x8000 of the frame's mask for
// every channel before version 7, the PPR word's own bits from version 7.
struct VPprBits
{
    // The word the bits below are tested against: the frame's 32-bit mask or the widened 16-bit
    // PPR word. Keeping it next to the bits stops the two layouts from being mixed.
    uint32_t mask;
    uint32_t width, nakLeft, nakRight, podLeft, podRight, wearLeft, wearRight;
    uint32_t intLeft, intRight, extLeft, extRight;
};

// One flag covers the whole block here: when 0x8000 is set, every PPR channel decoded with these
// bits is corrupt.
VPprBits CommonPprBits(uint32_t mask)
{
    return {mask,    BIT_PPR, BIT_PPR, BIT_PPR, BIT_PPR, BIT_PPR,
            BIT_PPR, BIT_PPR, BIT_PPR, BIT_PPR, BIT_PPR, BIT_PPR};
}

// The entries follow the members of VPprBits, not the numeric order of the bits: the right nak bit
// 0x10 comes straight after the left one 0x2.
VPprBits OwnPprBits(uint16_t corrPPR)
{
    return {corrPPR,
            PPR_BIT_WIDTH,
            PPR_BIT_NAK_LEFT,
            PPR_BIT_NAK_RIGHT,
            PPR_BIT_POD_LEFT,
            PPR_BIT_POD_RIGHT,
            PPR_BIT_WEAR_LEFT,
            PPR_BIT_WEAR_RIGHT,
            PPR_BIT_WEAR_INT_LEFT,
            PPR_BIT_WEAR_INT_RIGHT,
            PPR_BIT_WEAR_EXT_LEFT,
            PPR_BIT_WEAR_EXT_RIGHT};
}

// The nak and pod readings arrive here already multiplied by 100 in ReadPpr, so their limits and
// the fallback 5 are in that scale too.
void DecodePprBase(VRtPprBlock& ppr, const VPprValues& v, const VPprBits& b)
{
    DecodeWidthChannel(ppr.pprWidth, v.width, 1450, 1505, 1520, 1555, 1580, b.mask, b.width);
    DecodeChannel(ppr.pprNakLeft, v.nakLeft, -50, 50, 5, b.mask, b.nakLeft);
    DecodeChannel(ppr.pprNakRight, v.nakRight, -50, 50, 5, b.mask, b.nakRight);
    DecodeChannel(ppr.pprPodLeft, v.podLeft, -50, 50, 5, b.mask, b.podLeft);
    DecodeChannel(ppr.pprPodRight, v.podRight, -50, 50, 5, b.mask, b.podRight);
    DecodeChannel(ppr.pprWearLeft, v.wearLeft, -10, 200, 0, b.mask, b.wearLeft);
    DecodeChannel(ppr.pprWearRight, v.wearRight, -10, 200, 0, b.mask, b.wearRight);
}

// Called only from version 4 on; for older frames these four channels are left untouched.
void DecodePprSideWear(VRtPprBlock& ppr, const VPprValues& v, const VPprBits& b)
{
    DecodeChannel(ppr.pprWearIntLeft, v.intLeft, -10, 200, 0, b.mask, b.intLeft);
    DecodeChannel(ppr.pprWearIntRight, v.intRight, -10, 200, 0, b.mask, b.intRight);
    DecodeChannel(ppr.pprWearExtLeft, v.extLeft, -10, 200, 0, b.mask, b.extLeft);
    DecodeChannel(ppr.pprWearExtRight, v.extRight, -10, 200, 0, b.mask, b.extRight);
}

// Versions up to 3.
void DecodePprChannels(VRtPprBlock& ppr, const VPprValues& v, uint32_t mask)
{
    DecodePprBase(ppr, v, CommonPprBits(mask));
}

// Versions 4 to 6.
void DecodePprChannelsV4(VRtPprBlock& ppr, const VPprValues& v, uint32_t mask)
{
    DecodePprBase(ppr, v, CommonPprBits(mask));
    DecodePprSideWear(ppr, v, CommonPprBits(mask));
}

// Version 7 and above.
void DecodePprChannelsV7(VRtPprBlock& ppr, const VPprValues& v, uint16_t corrPPR)
{
    DecodePprBase(ppr, v, OwnPprBits(corrPPR));
    DecodePprSideWear(ppr, v, OwnPprBits(corrPPR));
}

// Versions 5 and 6 have no corrupt bit for this wear, so only the limits and the nominal band from
// -5 to 30 can mark it.
void DecodeVerticalWear(VRtFloatChannel& left, VRtFloatChannel& right, const VRtRawFrame& f)
{
    DecodeWidthChannel(left, f.Get<float, WEAR_VERT_LEFT>(), -100, -5, 0, 30, 100, 0, NO_BIT);
    DecodeWidthChannel(right, f.Get<float, WEAR_VERT_RIGHT>(), -100, -5, 0, 30, 100, 0, NO_BIT);
}

// The same limits as in DecodeVerticalWear, with the PPR word's two vertical wear bits as a
// further reason to mark a reading corrupt.
void DecodeVerticalWearV7(VRtFloatChannel& left, VRtFloatChannel& right, const VRtRawFrame& f,
                          uint16_t corrPPR)
{
    DecodeWidthChannel(left, f.Get<float, WEAR_VERT_LEFT>(), -100, -5, 0, 30, 100, corrPPR,
                       PPR_BIT_WEAR_VERT_LEFT);
    DecodeWidthChannel(right, f.Get<float, WEAR_VERT_RIGHT>(), -100, -5, 0, 30, 100, corrPPR,
                       PPR_BIT_WEAR_VERT_RIGHT);
}

// wayPassed / wayStep truncated toward zero; 0 when the step is 0 or the
// quotient is no number or beyond 32 bits.
int32_t StepCount(double wayPassed, float wayStep)
{
    if (wayStep == 0)
        return 0;
    // A distance of 1.0 with a step of 0.3 gives 3, and -1.0 gives -3. The range test below is
    // written in the negated form so that NaN fails it as well; converting NaN or a quotient
    // beyond 32 bits to an integer would be undefined.
    const double q = std::trunc(wayPassed / wayStep);
    if (!(q >= std::numeric_limits<int32_t>::min() && q <= std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(q);
}

// A gap above 0 is rounded to whole millimetres after its channel update.
void RoundGap(VRtFloatChannel& channel)
{
    // 12.4 becomes 12 and 12.5 becomes 13. The fallback -1 and other values not above 0 stay as
    // they are. Only the value is rewritten, so the corrupt decision made on the unrounded reading
    // stands.
    if (channel.value > 0)
        channel.value = std::floor(channel.value + 0.5f);
}

// One coordinate-offset option, parsed again only when its text changes.
class VCoordOffsetOption
{
public:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    explicit VCoordOffsetOption(const wchar_t* name) : name(name) {}

    // Looks up the option on each call but parses it, and logs a bad text, only once for each
    // change of the text. A text that is no number counts as 0 until it changes.
    double Get()
    {
        const VOptionPtr option = VSingleton<VCalcOptions>::Instance().GetOption(name);
        const std::wstring& current = option->GetValue();
        std::lock_guard<std::mutex> guard(lock);
        // The parsed flag covers the first call: an empty option equals the initial text and would
        // otherwise never be parsed or reported.
        if (!parsed || current != text)
        {
            text = current;
            parsed = true;
            const std::optional<double> number = ParseCoordOffset(text);
            if (!number)
                VLogMessage(1) << L"Значение параметра " << name << L" \"" << text
                               << L"\" не является числом; смещение принято равным 0";
            value = number.value_or(0.0);
        }
        return value;
    }

private:
    const wchar_t* name;
    // Guards text, parsed and value; taken by the decoding threads (the
    // receiver, replay, tests) at every frame that needs the offset.
    std::mutex lock;
    std::wstring text;
    bool parsed = false;
    double value = 0;
};

// Applies the offset that belongs to the direction of travel. With a raw coordinate of 1000 and
// both options at 25, a speed of 10 gives 1025 and a speed of -10 gives 975; standing still counts
// as positive. The two static options are built once and shared by every thread that decodes,
// which is why they carry a lock.
uint32_t SysCoord(const VRtRawFrame& f, float speed)
{
    static VCoordOffsetOption positive(L"ZV_COORD_OFFSET_POSITIVE_SPEED");
    static VCoordOffsetOption negative(L"ZV_COORD_OFFSET_NEGATIVE_SPEED");
    const uint32_t raw = f.Get<uint32_t, ZV_SYS_COORD>();
    // A speed that is no number counts as negative.
    return speed >= 0 ? AddCoordOffset(raw, positive.Get()) : AddCoordOffset(raw, -negative.Get());
}

uint32_t Now()
{
    // Going through 64 bits makes the narrowing plain modulo 2^32, which is defined for any clock
    // value.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

void DecodeShortIrregularities(VRtImportedParameter& p, const VRtRawFrame& f)
{
    // Set with false stores the reading as valid, with no range check or corrupt bit, so a NaN in
    // the frame is not replaced here.
    p.shnLeft02.Set(f.Get<float, SHNL02>(), false);
    p.shnRight02.Set(f.Get<float, SHNR02>(), false);
    p.shnLeft07.Set(f.Get<float, SHNL07>(), false);
    p.shnRight07.Set(f.Get<float, SHNR07>(), false);
    p.shnLeft15.Set(f.Get<float, SHNL15>(), false);
    p.shnRight15.Set(f.Get<float, SHNR15>(), false);
}

// Stored as they come, without a channel update.
void StorePprIntegers(VRtImportedParameter& p, const VRtRawFrame& f)
{
    p.pprDPP.value = f.Get<int32_t, PPR_DPP>();
    p.pprFileCode.value = f.Get<int32_t, FILE_CODE>();
    p.pprKadrCode.value = f.Get<int32_t, KADR_CODE>();
}

// The frame's mask plays no part: a GPS reading is corrupt only when it is NaN, stored as 0, or
// beyond its limits, stored as the limit. The GPS status is read by the callers.
void DecodeGnss(VRtImportedParameter& p, const VRtRawFrame& f)
{
    DecodeDoubleChannel(p.gpsTime, f.Get<double, GPS_TIME>(), -1, 1e9, 0, 0, NO_BIT);
    DecodeDoubleChannel(p.gpsLat, f.Get<double, GPS_LAT>(), -100, 100, 0, 0, NO_BIT);
    DecodeDoubleChannel(p.gpsLong, f.Get<double, GPS_LONG>(), -100, 100, 0, 0, NO_BIT);
    DecodeDoubleChannel(p.gpsAlt, f.Get<double, GPS_ALT>(), -1000, 10000, 0, 0, NO_BIT);
}

// Has to run before the rest of the decoding. The zeroes are what a frame keeps when its version
// carries no ride time or system coordinate, and a later call would wipe the values already
// decoded.
void CopyHeader(VRtImportedParameter& p, const VRtRawFrame& f)
{
    p.wayPassed = f.Get<double, WAY_PASSED>();
    p.rawAbsCoord = f.Get<double, ABS_COORD>();
    p.speed = f.Get<float, SPEED>();
    p.dpp = f.Get<int32_t, DPP>();
    p.stepCount = 0;
    p.zvSysCoord = 0;
    p.rideTime = 0;
    p.frameNumber = 0;
}

uint32_t Mask(const VRtRawFrame& f)
{
    // The second word supplies the upper half, so 0x0010 in it is BIT_ZAZOR_LEFT, 0x100000. The
    // cast comes before the shift because a 16-bit value would be promoted to a signed int and
    // could be shifted into its sign bit.
    return (static_cast<uint32_t>(f.Get<uint16_t, CORRUPT2>()) << 16) | f.Get<uint16_t, CORRUPT>();
}

uint16_t Buttons(const VRtRawFrame& f)
{
    // The second byte is the upper one: 0x01 there with 0x40 in the first gives 0x0140.
    return static_cast<uint16_t>(f.Get<uint8_t, BUTTONS2>() * 256u + f.Get<uint8_t, BUTTONS>());
}

uint32_t RideTime(const VRtRawFrame& f)
{
    return (static_cast<uint32_t>(f.Get<uint16_t, TIME_HIGH>()) << 16) |
           f.Get<uint16_t, TIME_LOW>();
}

// The PPR block, ride time, vertical wear, PPR integers and short
// irregularities by the frame's version; the same in full and reduced
// decoding. Version 3 and older carry none of it beyond the PPR channels,
// flagged by the frame's own mask.
void DecodeVersionedBlock(VRtImportedParameter& p, const VRtRawFrame& f, uint16_t versionWord,
                          uint32_t mask)
{
    // The top bit of the version word is a separate flag, stored in hadrware below: 0x8007 is
    // version 7 with the flag set. All the choices here use the lower 15 bits.
    const uint32_t v = versionWord & 0x7FFFu;
    if (v <= 3)
    {
        DecodePprChannels(p.ppr, ReadPpr(f), mask);
        return;
    }
    // From here on the frame is version 4 or newer. Version 4 adds the ride time, the flag and the
    // side wear, version 5 the vertical wear and the PPR integers, version 6 the short
    // irregularities, and version 7 separate corrupt bits for the PPR channels.
    p.rideTime = RideTime(f);
    p.hadrware = (versionWord & 0x8000u) != 0;
    const uint16_t corrPPR = f.Get<uint16_t, CORR_PPR>();
    if (v <= 6)
        DecodePprChannelsV4(p.ppr, ReadPpr(f), mask);
    else
        DecodePprChannelsV7(p.ppr, ReadPpr(f), corrPPR);
    // The newer version is tested first, since a version 7 frame would also satisfy the test for 5
    // and lose its own corrupt bits.
    if (v >= 7)
        DecodeVerticalWearV7(p.pprWearVertLeft, p.pprWearVertRight, f, corrPPR);
    else if (v >= 5)
        DecodeVerticalWear(p.pprWearVertLeft, p.pprWearVertRight, f);
    if (v >= 5)
        StorePprIntegers(p, f);
    if (v >= 6)
        DecodeShortIrregularities(p, f);
}

void Finish(VRtImportedParameter& p, const VRtRawFrame& f)
{
    p.ortex5Time = f.Get<uint32_t, ORTEX5_TIME>();
    p.localTime = Now();
    p.valid = true;
    p.sideway = false;
}
} // namespace

namespace
{
// NaN takes the fallback and values beyond the limits the limit, both
// corrupt; a value within them is corrupt as the caller decided.
template <class Channel, class T>
void DecodeRanged(Channel& channel, T x, T min, T max, T fallback, bool corrupt)
{
    // NaN must be tested first: it fails both comparisons below and would be stored as an ordinary
    // reading. The limits themselves are allowed, so with limits of 500 either way, 500 keeps the
    // caller's decision while 620 is stored as 500 and marked corrupt.
    if (std::isnan(x))
        channel.Set(fallback, true);
    else if (x < min)
        channel.Set(min, true);
    else if (x > max)
        channel.Set(max, true);
    else
        channel.Set(x, corrupt);
}
} // namespace

void DecodeChannel(VRtFloatChannel& channel, float x, float min, float max, float fallback,
                   uint32_t mask, uint32_t bit)
{
    DecodeRanged(channel, x, min, max, fallback, BitSet(mask, bit));
}

// For the gauge limits 1450, 1505, 1555 and 1580, a reading of 1530 is kept as valid, 1500 is kept
// but corrupt, 1600 is stored as 1580 and corrupt, and NaN gives the fallback 1520.
void DecodeWidthChannel(VRtFloatChannel& channel, float x, float min, float lowNominal,
                        float fallback, float highNominal, float max, uint32_t mask, uint32_t bit)
{
    // Outside the nominal band the reading is kept but marked corrupt.
    DecodeRanged(channel, x, min, max, fallback,
                 x > highNominal || x < lowNominal || BitSet(mask, bit));
}

void DecodeDoubleChannel(VRtDoubleChannel& channel, double x, double min, double max,
                         double fallback, uint32_t mask, uint32_t bit)
{
    DecodeRanged(channel, x, min, max, fallback, BitSet(mask, bit));
}

// Reads a decimal number with either a point or a comma, whatever the locale: " 12,5 " gives 12.5.
// Empty text, other characters, trailing remains and numbers beyond the range of double give no
// value.
std::optional<double> ParseCoordOffset(const std::wstring& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == L' ' || text[begin] == L'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t'))
        --end;
    std::string narrow;
    for (size_t i = begin; i < end; ++i)
    {
        const wchar_t c = text[i];
        // This also keeps out words such as "inf" and "nan", which from_chars would accept.
        if (!((c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'.' || c == L',' ||
              c == L'e' || c == L'E'))
            return std::nullopt;
        narrow += c == L',' ? '.' : static_cast<char>(c);
    }
    // from_chars does not take a leading plus, so one is removed; a second one is refused below.
    if (!narrow.empty() && narrow[0] == '+')
        narrow.erase(0, 1);
    if (narrow.empty() || narrow[0] == '+')
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // The end pointer has to reach the end of the text: for "1.2.3" parsing stops after 1.2
    // without an error.
    if (ec != std::errc() || ptr != narrow.data() + narrow.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

uint32_t AddCoordOffset(uint32_t raw, double offset)
{
    // Truncated, then reduced modulo 2^32 in floating point: exact for any
    // finite value, where a conversion of a negative or large double to an
    // unsigned type would be undefined.
    constexpr double TWO32 = 4294967296.0;
    // Raw 10 with offset -25.7 gives -15.7, cut to -15; adding 2^32 below makes it 4294967281, the
    // same wrap as in unsigned arithmetic.
    double r = std::fmod(std::trunc(static_cast<double>(raw) + offset), TWO32);
    if (r < 0)
        r += TWO32;
    return static_cast<uint32_t>(r);
}

VRtFrameStatus DecodeRtFrame(const void* data, size_t size,
                             std::optional<VRtImportedParameter>& record)
{
    // Clearing the record first means that a frame of the wrong size leaves it empty, not holding
    // the previous frame.
    record.reset();
    if (data == nullptr || size != VRtRawFrame::SIZE)
        return VRtFrameStatus::WRONG_SIZE;
    VRtRawFrame frame;
    // The bytes are copied because the caller's buffer need not be aligned and may be reused after
    // the call.
    std::memcpy(frame.bytes.data(), data, VRtRawFrame::SIZE);
    record.emplace(frame);
    return VRtFrameStatus::DECODED;
}

VRtImportedParameter::VRtImportedParameter(const VRtRawFrame& frame)
{
    // Read once, at the first frame decoded in the process: a later change of PPR_ONLY has no
    // effect until a restart.
    static const bool pprOnly = PPR_ONLY::Instance().value > 0;
    if (pprOnly)
        DecodeReduced(frame);
    else
        DecodeFull(frame);
}

void VRtImportedParameter::DecodeFull(const VRtRawFrame& f)
{
    CopyHeader(*this, f);
    // The mask is stored and read back as m before any channel is decoded, since the calls below
    // test their bits in it.
    corrupt = Mask(f);
    buttons = Buttons(f);
    const uint32_t m = corrupt;

    DecodeChannel(pitLeft, f.Get<float, PIT_LEFT>(), -500, 500, 0, m, BIT_PIT_LEFT);
    DecodeChannel(pitRight, f.Get<float, PIT_RIGHT>(), -500, 500, 0, m, BIT_PIT_RIGHT);
    DecodeChannel(richLeft, f.Get<float, RICH_LEFT>(), -500, 500, 0, m, BIT_RICH_LEFT);
    DecodeChannel(richRight, f.Get<float, RICH_RIGHT>(), -500, 500, 0, m, BIT_RICH_RIGHT);
    DecodeWidthChannel(width, f.Get<float, WIDTH>(), 1450, 1505, 1520, 1555, 1580, m, BIT_WIDTH);
    DecodeWidthChannel(widthFront, f.Get<float, WIDTH_FRONT>(), 1450, 1505, 1520, 1555, 1580, m,
                       BIT_WIDTH_FRONT);
    DecodeWidthChannel(widthBack, f.Get<float, WIDTH_BACK>(), 1450, 1505, 1520, 1555, 1580, m,
                       BIT_WIDTH_BACK);
    DecodeWidthChannel(wear, f.Get<float, WEAR>(), -100, -5, 0, 200, 250, m, BIT_WEAR);
    DecodeWidthChannel(wearLeft, f.Get<float, WEAR_LEFT>(), -100, -5, 0, 200, 250, m,
                       BIT_WEAR_LEFT);
    DecodeWidthChannel(wearRight, f.Get<float, WEAR_RIGHT>(), -100, -5, 0, 200, 250, m,
                       BIT_WEAR_RIGHT);
    DecodeChannel(tempLeft, f.Get<float, TEMP_LEFT>(), -100, 100, 0, m, NO_BIT);
    DecodeChannel(tempRight, f.Get<float, TEMP_RIGHT>(), -100, 100, 0, m, NO_BIT);
    DecodeChannel(level, f.Get<float, LEVEL>(), -500, 500, 0, m, BIT_LEVEL);
    DecodeChannel(gradient, f.Get<float, GRAD>(), -500, 500, 0, m, BIT_GRADIENT);
    DecodeChannel(uskVert, f.Get<float, USK_VERT>(), -500, 500, 0, m, NO_BIT);
    DecodeChannel(usrHor, f.Get<float, USK_HOR>(), -500, 500, 0, m, NO_BIT);
    DecodeChannel(uskLinear, f.Get<float, USK_LINEAR>(), -500, 500, 0, m, NO_BIT);
    DecodeChannel(gyroLat, f.Get<float, GYRO_LAT>(), -100, 100, 0, m, NO_BIT);
    DecodeChannel(gyroLong, f.Get<float, GYRO_LONG>(), -100, 100, 0, m, NO_BIT);
    DecodeChannel(curv, f.Get<float, CURV>(), -500, 500, 0, m, BIT_CURV);
    DecodeChannel(kurs, f.Get<float, KURS>(), -15000, 15000, 0, m, BIT_KURS);
    DecodeChannel(kren, f.Get<float, KREN>(), -100, 100, 0, m, NO_BIT);
    DecodeChannel(tangage, f.Get<float, TANGAGE>(), -100, 100, 0, m, NO_BIT);
    DecodeGnss(*this, f);
    // The gap channels fall back to -1 instead of 0, so a NaN reading cannot pass for a closed gap
    // and RoundGap leaves it alone.
    DecodeChannel(zazorLeft, f.Get<float, ZAZOR_LEFT>(), -10, 500, -1, m, BIT_ZAZOR_LEFT);
    DecodeChannel(zazorRight, f.Get<float, ZAZOR_RIGHT>(), -10, 500, -1, m, BIT_ZAZOR_RIGHT);
    DecodeChannel(magZazorLeft, f.Get<float, MAG_ZAZOR_LEFT>(), -10, 500, -1, m,
                  BIT_MAG_ZAZOR_LEFT);
    DecodeChannel(magZazorRight, f.Get<float, MAG_ZAZOR_RIGHT>(), -10, 500, -1, m,
                  BIT_MAG_ZAZOR_RIGHT);
    gpsStatus = f.Get<uint16_t, GPS_STAT>();

    RoundGap(zazorLeft);
    RoundGap(zazorRight);
    RoundGap(magZazorLeft);
    RoundGap(magZazorRight);

    stepCount = StepCount(wayPassed, f.Get<float, WAY_STEP>());
    const uint16_t versionWord = f.Get<uint16_t, VERSION>();
    // Kept without the top flag bit, so that the comparisons below see the plain number.
    version = versionWord & 0x7FFFu;

    DecodeVersionedBlock(*this, f, versionWord, m);
    if (version > 3)
    {
        if (version >= 8)
        {
            railLenLeft.Set(f.Get<float, RAIL_LEN_LEFT>(), false);
            railLenRight.Set(f.Get<float, RAIL_LEN_RIGHT>(), false);
        }
        else
        {
            // Versions 4 to 7 carry no rail length; -1 takes its place and is stored as not
            // corrupt, so a reader has to check for it.
            railLenLeft.Set(-1, false);
            railLenRight.Set(-1, false);
        }
        if (version >= 9)
        {
            uskBuksXLeft.Set(f.Get<float, ACC_X_LEFT>(), false);
            uskBuksYLeft.Set(f.Get<float, ACC_Y_LEFT>(), false);
            uskBuksZLeft.Set(f.Get<float, ACC_Z_LEFT>(), false);
            uskBuksXRight.Set(f.Get<float, ACC_X_RIGHT>(), false);
            uskBuksYRight.Set(f.Get<float, ACC_Y_RIGHT>(), false);
            uskBuksZRight.Set(f.Get<float, ACC_Z_RIGHT>(), false);
            // Uses the speed that CopyHeader stored, whose sign picks the offset.
            zvSysCoord = SysCoord(f, speed);
        }
        rkvLeft.Set(f.Get<float, RKV_LEFT>(), false);
        rkvRight.Set(f.Get<float, RKV_RIGHT>(), false);
        // Both bk readings are stored with the opposite sign: 3.5 in the frame becomes -3.5.
        bkLeft.Set(-f.Get<float, BK_LEFT>(), false);
        bkRight.Set(-f.Get<float, BK_RIGHT>(), false);
    }
    rfid = f.Get<uint32_t, RFID>();
    Finish(*this, f);
}

// Decodes only the header, the GPS channels and the versioned block. Pits, level, width and the
// other main channels are not read; their bits are set in the record's mask instead.
void VRtImportedParameter::DecodeReduced(const VRtRawFrame& f)
{
    CopyHeader(*this, f);
    // BIT_PPR is not among the forced bits, so up to version 6 the PPR channels are still judged
    // by what the frame itself says. The versioned block tests no other bit of this mask.
    corrupt = Mask(f) | REDUCED_CORRUPT_BITS;
    // Button flags outside the constant are cleared: 0x0141 is stored as 0x0140.
    buttons = Buttons(f) & REDUCED_BUTTON_BITS;
    stepCount = StepCount(wayPassed, f.Get<float, WAY_STEP>());
    DecodeGnss(*this, f);
    gpsStatus = f.Get<uint16_t, GPS_STAT>();

    const uint16_t versionWord = f.Get<uint16_t, VERSION>();
    DecodeVersionedBlock(*this, f, versionWord, corrupt);
    // The version is used for the choices, not stored; the reduced frame
    // takes the system coordinate from version 7 on.
    if ((versionWord & 0x7FFFu) >= 7)
        zvSysCoord = SysCoord(f, speed);
    Finish(*this, f);
}
