/*
 * Turns one processed frame into the point a detector works with: a value, its corrupt mark, the
 * frame's position and its time. A getter picks a channel by side and by the source option, checks
 * the channel's switch, and hands the result to MakePoint, which takes the time from GetFrameTime.
 * Switches and sources come from the detection options through a memo kept per thread, while zero
 * lines, passport data and the wear correction come from the situation. The automatic time rule
 * compares candidate times with a replaceable clock, whose latest reading each thread also keeps.
 * The memos need no lock, as no thread sees another's; only the clock pointer and its generation
 * are shared, and both are atomic.
 */
#include "calclib/live/getters.h"

#include "baselib/date_time.h"
#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/fnv1a_hash.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>

namespace
{
// The option keys looked up per frame, each with a slot of its own in the
// memo below, so that a lookup is one indexed load rather than a search.
#define V_OPTION_KEYS(X) \
    X(USE_CURV) \
    X(USE_LEVEL) \
    X(USE_PIT_LEFT) \
    X(USE_PIT_RIGHT) \
    X(USE_RICH_LEFT) \
    X(USE_RICH_RIGHT) \
    X(USE_WIDTH) \
    X(USE_WIDTH_FRONT) \
    X(USE_WIDTH_BACK) \
    X(USE_WIDTH_PPR) \
    X(USE_WEAR_LEFT) \
    X(USE_WEAR_RIGHT) \
    X(USE_WEAR_LEFT_PPR) \
    X(USE_WEAR_RIGHT_PPR) \
    X(USE_WEAR_INT_LEFT_PPR) \
    X(USE_WEAR_INT_RIGHT_PPR) \
    X(USE_CANTING_LEFT_PPR) \
    X(USE_CANTING_RIGHT_PPR) \
    X(USE_NPK_LEFT_PPR) \
    X(USE_NPK_RIGHT_PPR) \
    X(USE_ZAZOR_LEFT) \
    X(USE_ZAZOR_RIGHT) \
    X(USE_ZAZOR_LEFT_PPR) \
    X(USE_ZAZOR_RIGHT_PPR) \
    X(USE_ZAZOR_LEFT_ZV) \
    X(USE_ZAZOR_RIGHT_ZV) \
    X(USE_TEMP_LEFT) \
    X(USE_TEMP_RIGHT) \
    X(USE_PPR_TEMP_LEFT) \
    X(USE_PPR_TEMP_RIGHT) \
    X(USE_ZV_TEMP_LEFT) \
    X(USE_ZV_TEMP_RIGHT) \
    X(WIDTH_SOURCE) \
    X(WEAR_SOURCE) \
    X(ZAZOR_SOURCE) \
    X(TEMPERATURE_SOURCE) \
    X(DATE_TIME_SOURCE) \
    X(DIFF_WIDTH_USE_PPR)

// Expanding the one key list twice, here for the slots and below for the keys, keeps the two in
// step when a key is added.
#define V_SLOT(NAME) NAME##_SLOT,
// The slots count up from 0, so OPTION_SLOTS, standing after the last key, equals the number of
// keys and sizes the memo array.
enum VOptionSlot : size_t
{
    V_OPTION_KEYS(V_SLOT) OPTION_SLOTS
};
#undef V_SLOT

// The hash finds the option in its group, and the slot finds the looked-up result in the thread's
// memo.
struct VOptionKey
{
    uint64_t hash;
    VOptionSlot slot;
};

// Keys and values, hashed once.
#define V_KEY(NAME) constexpr VOptionKey NAME{Fnv1aHash(L## #NAME), NAME##_SLOT};
// The identifier itself is the hashed key text: USE_CURV becomes the hash of L"USE_CURV" with
// USE_CURV_SLOT. Renaming an entry of the list therefore changes which option is looked up.
V_OPTION_KEYS(V_KEY)
#undef V_KEY
#undef V_OPTION_KEYS

constexpr uint64_t STANDARD = Fnv1aHash(L"стандарт");
// Option values are compared by hash, so these texts must stay exactly as the options spell them;
// a text that matches none takes the last branch of each source rule.
constexpr uint64_t FRONT = Fnv1aHash(L"спереди");
constexpr uint64_t BACK = Fnv1aHash(L"сзади");
constexpr uint64_t PPR = Fnv1aHash(L"ППР");
constexpr uint64_t AUTO = Fnv1aHash(L"авто");
constexpr uint64_t PPR_FACE = Fnv1aHash(L"ППР по рабочей грани");
constexpr uint64_t ZIVERTON = Fnv1aHash(L"Зивертон");
constexpr uint64_t SYSTEM_TIME = Fnv1aHash(L"системное время");
constexpr uint64_t COMPUTER_TIME = Fnv1aHash(L"системное время ПЭВМ-1");
constexpr uint64_t GPS_TIME_SOURCE = Fnv1aHash(L"время GPS");

// The automatic time rule considers GPS time only when the frame's gpsStatus equals this value
// exactly.
constexpr uint16_t GPS_VALID = 0xFFFF;

// For the rare calls that need the option itself; the per-frame getters go through Memo instead.
const VDetectOptions& Detect()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// The situation when the current ride has set it, else nullptr.
const VSituation* LoadedSituation()
{
    // A thread's own situation hides the shared one even while it is uninitialised: the answer is
    // then nullptr, with no fall back to the singleton.
    if (const VSituation* own = VThreadSituation::Get())
        return own->IsInitialized() ? own : nullptr;
    const VSituation& situation = VSingleton<VSituation>::Instance();
    return situation.IsInitialized() ? &situation : nullptr;
}

// The channel switches and sources are read for every frame by every
// detector, while the interface thread may change them during a ride. Each
// thread keeps the values it looked up under the stamp of the group read
// before the lookup, and looks up again from the first frame after a change.
struct VOptionMemo
{
    uint64_t valueHash = 0;
    bool yes = false;
    // While this is false, the other two fields are leftovers and must not be read.
    bool used = false;
};

struct VOptionMemos
{
    // The group itself, kept so that a lookup reads its flag and stamp
    // without asking the singleton; the object lives until exit.
    const VDetectOptions* options = nullptr;
    // The starting 0 needs no special case: even if the group's stamp is also 0, every slot still
    // starts unused and gets looked up.
    uint64_t stamp = 0;
    std::array<VOptionMemo, OPTION_SLOTS> items;
};

thread_local VOptionMemos optionMemos;

// The first lookup on a thread, an uninitialised group (which throws) and
// the first lookup of a slot after a change.
__attribute__((noinline)) const VOptionMemo& MemoRefill(const VOptionKey& key)
{
    VOptionMemos& memos = optionMemos;
    if (memos.options == nullptr)
        memos.options = &VSingleton<VDetectOptions>::Instance();
    const VDetectOptions& options = VSingleton<VDetectOptions>::CheckInitialized(
        const_cast<VDetectOptions&>(*memos.options));
    // The stamp is read before the option. If a change falls between the two reads, the value is
    // kept under the older stamp and the next lookup refreshes it; the other order could keep an
    // old value under the new stamp.
    const uint64_t stamp = options.GetStamp();
    if (memos.stamp != stamp)
    {
        memos.stamp = stamp;
        // One stamp covers the whole group, so a change to any option empties every slot. Each
        // slot is then filled again only when its key is next asked for.
        for (VOptionMemo& memo : memos.items)
            memo.used = false;
    }
    VOptionMemo& memo = memos.items[key.slot];
    if (!memo.used)
    {
        const VOptionPtr option = options.GetOption(key.hash);
        // Both readings are kept because a slot may serve a switch, which needs yes, or a source,
        // which needs valueHash.
        memo = {option->GetValueHash(), option->IsYes(), true};
    }
    // The reference points into this thread's memo, where a later refill may overwrite it, so
    // callers should copy the field they need at once, as Yes and ValueHash do.
    return memo;
}

// Every getter call looks options up, most of them several times: the
// common case (same group state, slot filled) stays a few loads.
inline const VOptionMemo& Memo(const VOptionKey& key)
{
    const VOptionMemos& memos = optionMemos;
    const VDetectOptions* options = memos.options;
    // The stamp is compared before the slot is looked at, since a used slot is valid only under
    // the stamp it was filled with. An uninitialised group fails here and goes on to MemoRefill,
    // whose check reports it.
    if (options != nullptr && options->IsInitialized() && memos.stamp == options->GetStamp())
    {
        const VOptionMemo& memo = memos.items[key.slot];
        if (memo.used)
            return memo;
    }
    return MemoRefill(key);
}

bool Yes(const VOptionKey& key)
{
    return Memo(key).yes;
}

uint64_t ValueHash(const VOptionKey& key)
{
    return Memo(key).valueHash;
}

// Every point getter ends here, so the points of one frame share position and time rule whichever
// channel they show. GetFrameTime must not itself build a point, or the two would call each other
// without end.
VPoint MakePoint(const VRtParameter& frame, double value, bool corrupt)
{
    return VPoint(frame.absCoord, value, corrupt, frame.sideway, frame.dpp, frame.pprKadrCode.value,
                  frame.pprFileCode.value, frame.gpsLat.value, frame.gpsLong.value,
                  frame.gpsAlt.value, static_cast<double>(GetFrameTime()(frame)));
}

template <class T> VPoint FromChannel(const VRtParameter& frame, const VRtChannel<T>& channel)
{
    // A corrupt channel still passes on its value; callers have to look at the mark before using
    // it.
    return MakePoint(frame, static_cast<double>(channel.value), channel.handCorrupt);
}

// The common rule of a switched channel.
template <class T>
VPoint Switched(const VRtParameter& frame, const VOptionKey& key, const VRtChannel<T>& channel)
{
    if (Yes(key))
        return FromChannel(frame, channel);
    // A switched-off channel gives a corrupt 0, so its real reading does not reach the detector.
    return MakePoint(frame, 0.0, true);
}

// By side: left channel, right channel; side 0 gives 0 with the given mark.
VPoint Sided(const VRtParameter& frame, int32_t side, const VOptionKey& leftKey,
             const VRtFloatChannel& left, const VOptionKey& rightKey, const VRtFloatChannel& right, bool sideZeroCorrupt = true)
{
    if (side == -1)
        return Switched(frame, leftKey, left);
    if (side == 1)
        return Switched(frame, rightKey, right);
    // Any side other than -1 and 1 lands here, not only 0.
    return MakePoint(frame, 0.0, sideZeroCorrupt);
}

const VRtFloatChannel* WeightOfSide(const VRtParameter& frame, int32_t side)
{
    if (side == -1)
        return &frame.levelWeightLeft;
    if (side == 1)
        return &frame.levelWeightRight;
    // Every other side takes the common weight, so the result is never null.
    return &frame.levelWeight;
}

// Product of the side's weight and the channel: a weight of 0.5 and a value of 8 give 4. The mark
// is that of the channel alone.
VPoint Weighted(const VRtParameter& frame, int32_t side, const VRtFloatChannel& channel)
{
    if (!Yes(USE_LEVEL))
        return MakePoint(frame, 0.0, true);
    const double weight = static_cast<double>(WeightOfSide(frame, side)->value);
    return MakePoint(frame, weight * static_cast<double>(channel.value), channel.handCorrupt);
}

// The curvature channel, else the scaled alignment mean.
VPoint CurvatureRule(const VRtParameter& frame, const VRtFloatChannel& curv,
                     const VRtFloatChannel& left, const VRtFloatChannel& right)
{
    // A corrupt curvature is treated like one switched off: both go on to the alignment channels.
    if (Yes(USE_CURV) && !curv.handCorrupt)
        return MakePoint(frame, static_cast<double>(curv.value), false);
    if (Yes(USE_RICH_LEFT) && Yes(USE_RICH_RIGHT))
    {
        // Both switches must be on, but a corrupt side still enters the mean and marks the result.
        // Values 3 and 5 give a mean of 4, which is then scaled up to curvature units.
        const float mean = (right.value + left.value) * 0.5f;
        return MakePoint(frame, ScaleUp1_4017(static_cast<double>(mean)),
                         left.handCorrupt || right.handCorrupt);
    }
    return MakePoint(frame, 0.0, true);
}

// curv scaled down to alignment units, with its mark.
VPoint CurvScaledDown(const VRtParameter& frame)
{
    VPoint p = GetFrameCurv()(frame);
    p.value = ScaleDown1_4017(p.value);
    return p;
}

// The wear channel pair of a source, with its switches.
struct VWearSource
{
    // The pointers lead into the frame being read, so a source must not outlive the call it was
    // built for.
    VOptionKey leftKey;
    const VRtFloatChannel* left;
    VOptionKey rightKey;
    const VRtFloatChannel* right;
    // When true, side 0 asks GetFrameCurveSide, which turns to the passport if USE_CURV is off;
    // when false, the frame's own curveSide is used whatever the switch says.
    bool curveSideFromGetter;
};

// Finds the rail first, then its switch, then subtracts the situation's correction at this
// coordinate. GetFrameWear and GetFrameWearPpr differ only in the source they pass.
VPoint Wear(const VRtParameter& frame, int32_t side, const VWearSource& source)
{
    const VSituation* situation = LoadedSituation();
    // Without a loaded situation the wear is given uncorrected rather than refused.
    const double correction =
        situation != nullptr ? situation->GetP50Correction(frame.absCoord).first : 0.0;

    int32_t rail = side;
    if (side == 0)
    {
        // The outer rail of the curve.
        const int32_t h = source.curveSideFromGetter ? GetFrameCurveSide()(frame) : frame.curveSide;
        // A curve side of 1 selects the left rail (-1) and -1 the right one. With any other value
        // there is no outer rail, and the answer is a valid 0, not a corrupt one.
        if (h == 1)
            rail = -1;
        else if (h == -1)
            rail = 1;
        else
            return MakePoint(frame, 0.0, false);
    }
    else if (side != -1 && side != 1)
    {
        // Refusing other sides here leaves only -1 and 1 below, where anything but -1 would be
        // read as the right rail.
        return MakePoint(frame, 0.0, true);
    }
    const VOptionKey& key = rail == -1 ? source.leftKey : source.rightKey;
    const VRtFloatChannel& channel = rail == -1 ? *source.left : *source.right;
    if (!Yes(key))
        return MakePoint(frame, 0.0, true);
    // The corrected wear does not go below 0: with a correction of 1.5, a reading of 5 gives 3.5
    // and a reading of 1 gives 0. A NaN reading stays NaN, because std::max returns its first
    // argument when the comparison fails.
    const double value = std::max(static_cast<double>(channel.value) - correction, 0.0);
    return MakePoint(frame, value, channel.handCorrupt);
}

uint32_t SystemClock()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// A static inside a function is set up on first use, so the clock works even when called during
// the initialisation of other statics.
std::atomic<VFrameClock>& Clock()
{
    static std::atomic<VFrameClock> clock{&SystemClock};
    return clock;
}

// Counts the clock replacements, so that a thread drops the reading it
// kept from the clock before.
std::atomic<uint64_t>& ClockGeneration()
{
    static std::atomic<uint64_t> generation{0};
    return generation;
}

// The latest clock reading of this thread. The clock only moves on, so a
// time at or before that reading stays at or before any later one, and the
// "авто" rule can answer it without reading the clock again.
struct VClockMemo
{
    // The reading below counts only while this equals ClockGeneration and read is true.
    uint64_t generation = 0;
    uint32_t now = 0;
    bool read = false;
};

thread_local VClockMemo clockMemo;

// Whether t is at or before the clock's time now. One frame's answer reads
// the clock at most once (fresh is set by that read), as two readings could
// disagree within one answer.
bool NotAfterNow(uint32_t t, bool& fresh)
{
    VClockMemo& memo = clockMemo;
    // The generation is loaded before the clock is read. If the clock is replaced in between, the
    // reading is kept under the older generation and the next call reads anew.
    const uint64_t generation = ClockGeneration().load(std::memory_order_acquire);
    // With a kept reading of 1000, a time of 990 is answered at once, while 1010 needs a new
    // reading, as the clock may have passed it since. Once fresh is set, 1010 is answered from the
    // kept reading too.
    if (memo.read && memo.generation == generation && (t <= memo.now || fresh))
        return t <= memo.now;
    fresh = true;
    memo.now = GetFrameClockNow();
    memo.generation = generation;
    memo.read = true;
    return t <= memo.now;
}
} // namespace

uint32_t GetFrameClockNow()
{
    return Clock().load(std::memory_order_acquire)();
}

// A null clock brings back the system clock. Times are compared with the frames' own, so a
// replacement must count in the same units.
void SetFrameClock(VFrameClock clock)
{
    // The pointer is stored before the generation is raised, so a thread that sees the new
    // generation also sees the new clock. In the other order, a reading of the old clock could be
    // kept as one of the new.
    Clock().store(clock != nullptr ? clock : &SystemClock, std::memory_order_release);
    ClockGeneration().fetch_add(1, std::memory_order_acq_rel);
}

// Adds the time passed since the ride's GPS start to the ride time and drops the fraction: 1000
// plus 25.7 gives 1025. On false, result is left as it was.
bool GetFrameGpsTime(const VRtParameter& frame, double startGpsTime, uint32_t& result)
{
    const double t = static_cast<double>(frame.rideTime) +
                     TimeOfWeekDifference(startGpsTime, frame.gpsTime.value);
    // Also false for a NaN.
    if (!(t >= 0.0 && t < 4294967296.0))
        return false;
    // The range check above must come first: converting a double that does not fit uint32_t is
    // undefined behaviour.
    result = static_cast<uint32_t>(t);
    return true;
}

// --- Level

VPoint GetFrameLevel::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_LEVEL, frame.level);
}

// A level of 12 over a zero line of 10 gives 2. The mark stays that of the level, so with
// USE_LEVEL off the value is the negated zero line, marked corrupt.
VPoint GetFrameLevelFromZeroLine::operator()(const VRtParameter& frame) const
{
    VPoint p = GetFrameLevel()(frame);
    p.value -= CheckedSituation().GetZeroLineLevel(frame.absCoord);
    return p;
}

VPoint GetFrameZeroLineLevel::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, CheckedSituation().GetZeroLineLevel(frame.absCoord), false);
}

// Uses only situation data, no channel, so neither a switch nor a corrupt mark plays a part: a
// zero line of 15 against a passport level of 12 gives 3.
VPoint GetFramePassportLevelDiff::operator()(const VRtParameter& frame) const
{
    const VSituation& situation = CheckedSituation();
    return MakePoint(frame,
                     situation.GetZeroLineLevel(frame.absCoord) -
                         situation.GetPassportLevel(frame.absCoord),
                     false);
}

VPoint GetFrameMidLevel::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_LEVEL, frame.midLevel);
}

VPoint GetFrameLevelVariant::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_LEVEL, frame.anpLevel);
}

VPoint GetFrameAnpLevelHs::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_LEVEL, frame.anpLevelHs);
}

// The weight is read without asking USE_LEVEL, unlike the weighted levels below.
VPoint GetFrameLevelWeight::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, static_cast<double>(WeightOfSide(frame, side)->value), false);
}

VPoint GetFrameLevelZero::operator()(const VRtParameter& frame) const
{
    return Weighted(frame, side, frame.level);
}

VPoint GetFrameMidLevelWeighted::operator()(const VRtParameter& frame) const
{
    return Weighted(frame, side, frame.midLevel);
}

// --- Pits and alignment

VPoint GetFramePit::operator()(const VRtParameter& frame) const
{
    return Sided(frame, side, USE_PIT_LEFT, frame.pitLeft, USE_PIT_RIGHT, frame.pitRight);
}

VPoint GetFrameRich::operator()(const VRtParameter& frame) const
{
    if (side != 0)
        return Sided(frame, side, USE_RICH_LEFT, frame.richLeft, USE_RICH_RIGHT, frame.richRight);
    // At most two values: a plain array, no allocation.
    double values[2];
    // For side 0 only rails that are switched on and not corrupt count: 4 and 6 give 5, but with
    // the left one corrupt the result is 6, still unmarked.
    int count = 0;
    if (Yes(USE_RICH_LEFT) && !frame.richLeft.handCorrupt)
        values[count++] = frame.richLeft.value;
    if (Yes(USE_RICH_RIGHT) && !frame.richRight.handCorrupt)
        values[count++] = frame.richRight.value;
    // Without this exit, the mean below would divide by 0.
    if (count == 0)
        return MakePoint(frame, 0.0, true);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return MakePoint(frame, sum / count, false);
}

VPoint GetFrameRichFromZeroLine::operator()(const VRtParameter& frame) const
{
    VPoint p = GetFrameRich(side)(frame);
    p.value -= CheckedSituation().GetZeroLinePlan(frame.absCoord);
    return p;
}

VPoint GetFrameMidRich::operator()(const VRtParameter& frame) const
{
    return Sided(frame, side, USE_RICH_LEFT, frame.midRichLeft, USE_RICH_RIGHT, frame.midRichRight);
}

VPoint GetFrameRichVariant::operator()(const VRtParameter& frame) const
{
    return Sided(frame, side, USE_RICH_LEFT, frame.anpRichLeft, USE_RICH_RIGHT, frame.anpRichRight);
}

// --- Curvature

VPoint GetFrameCurv::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_CURV, frame.curv);
}

VPoint GetFrameCurvature::operator()(const VRtParameter& frame) const
{
    return CurvatureRule(frame, frame.curv, frame.richLeft, frame.richRight);
}

VPoint GetFrameMidCurvature::operator()(const VRtParameter& frame) const
{
    return CurvatureRule(frame, frame.midCurv, frame.midRichLeft, frame.midRichRight);
}

VPoint GetFrameAnpCurvature::operator()(const VRtParameter& frame) const
{
    return CurvatureRule(frame, frame.anpCurv, frame.anpRichLeft, frame.anpRichRight);
}

VPoint GetFrameAnpCurvatureHs::operator()(const VRtParameter& frame) const
{
    return CurvatureRule(frame, frame.anpCurvHs, frame.anpRichLeftHs, frame.anpRichRightHs);
}

// The counterpart of CurvatureRule in alignment units: here the curvature is scaled down and the
// alignment mean is taken as it is. The two should be changed together.
VPoint GetFramePlanCurvature::operator()(const VRtParameter& frame) const
{
    if (Yes(USE_CURV) && !frame.curv.handCorrupt)
        return MakePoint(frame, ScaleDown1_4017(static_cast<double>(frame.curv.value)), false);
    if (Yes(USE_RICH_LEFT) && Yes(USE_RICH_RIGHT))
    {
        const float mean = (frame.richRight.value + frame.richLeft.value) * 0.5f;
        return MakePoint(frame, static_cast<double>(mean),
                         frame.richLeft.handCorrupt || frame.richRight.handCorrupt);
    }
    return MakePoint(frame, 0.0, true);
}

VPoint GetFramePlanRich::operator()(const VRtParameter& frame) const
{
    // Tries the rail asked for, then the opposite rail, then the scaled curvature. Side 0 skips
    // the second step, because GetFrameRich has already tried both rails.
    VPoint own = GetFrameRich(side)(frame);
    if (!own.corrupt)
        return own;
    if (side != 0)
    {
        VPoint other = GetFrameRich(-side)(frame);
        if (!other.corrupt)
            return other;
    }
    // The last resort keeps its own mark, so the result is corrupt only when the curvature is
    // switched off or corrupt as well.
    return CurvScaledDown(frame);
}

// The measured side is used only while curvature is switched on; otherwise the situation's
// passport answers for this coordinate.
int32_t GetFrameCurveSide::operator()(const VRtParameter& frame) const
{
    if (Yes(USE_CURV))
        return frame.curveSide;
    return CheckedSituation().GetPassportCurveSide(frame.absCoord);
}

VPoint GetFrameKurs::operator()(const VRtParameter& frame) const
{
    return FromChannel(frame, frame.kurs);
}

// --- Width

VPoint GetFrameWidthMain::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_WIDTH, frame.width);
}

VPoint GetFrameWidthFront::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_WIDTH_FRONT, frame.widthFront);
}

VPoint GetFrameWidthBack::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_WIDTH_BACK, frame.widthBack);
}

VPoint GetFrameWidthPpr::operator()(const VRtParameter& frame) const
{
    return Switched(frame, USE_WIDTH_PPR, frame.ppr.pprWidth);
}

VPoint GetFrameWidthAuto::operator()(const VRtParameter& frame) const
{
    const std::pair<VOptionKey, const VRtFloatChannel*> channels[] = {
        {USE_WIDTH, &frame.width},
        {USE_WIDTH_FRONT, &frame.widthFront},
        {USE_WIDTH_BACK, &frame.widthBack},
        {USE_WIDTH_PPR, &frame.ppr.pprWidth}};
    // Needed beside smallest because 0 could be a real reading and cannot stand for "none yet".
    // Usable channels of 1522, 1520 and 1524 give 1520.
    bool found = false;
    double smallest = 0.0;
    for (const auto& [key, channel] : channels)
    {
        if (!Yes(key) || channel->handCorrupt)
            continue;
        const double v = static_cast<double>(channel->value);
        // A NaN never becomes the smallest once a number is there.
        if (!found || v < smallest)
            smallest = v;
        found = true;
    }
    if (!found)
        return MakePoint(frame, 0.0, true);
    return MakePoint(frame, smallest, false);
}

VPoint GetFrameWidth::operator()(const VRtParameter& frame) const
{
    const uint64_t source = ValueHash(WIDTH_SOURCE);
    if (source == STANDARD)
        return GetFrameWidthMain()(frame);
    if (source == PPR)
        return GetFrameWidthPpr()(frame);
    if (source == FRONT)
        return GetFrameWidthFront()(frame);
    if (source == BACK)
        return GetFrameWidthBack()(frame);
    if (source == AUTO)
    {
        // A NaN speed is not above 0.
        if (frame.speed > 0)
            return GetFrameWidthBack()(frame);
        return GetFrameWidthFront()(frame);
    }
    // Any source text not matched above takes the smallest usable width.
    return GetFrameWidthAuto()(frame);
}

VPoint GetFrameDiffWidth::operator()(const VRtParameter& frame) const
{
    // This switch belongs to the calculation options, whereas the memo holds detection options
    // only, so it is looked up in its own group on each call.
    const bool usePpr =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance())
            .GetOption(DIFF_WIDTH_USE_PPR.hash)
            ->IsYes();
    // The PPR channel must stay last: the loop below leaves it out by stopping at index 3.
    const std::pair<VOptionKey, const VRtFloatChannel*> channels[] = {
        {USE_WIDTH, &frame.midWidth},
        {USE_WIDTH_FRONT, &frame.midWidthFront},
        {USE_WIDTH_BACK, &frame.midWidthBack},
        {USE_WIDTH_PPR, &frame.midPprWidth}};
    // At most four values: a plain array, no allocation.
    double values[4];
    int count = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        if (i == 3 && !usePpr)
            break;
        const auto& [key, channel] = channels[i];
        if (Yes(key) && !channel->handCorrupt)
            values[count++] = static_cast<double>(channel->value);
    }
    double value = 0.0;
    if (count > 0)
    {
        // The spread between the widest and the narrowest usable width: 1520, 1523 and 1521 give
        // 3.
        const auto [lo, hi] = std::minmax_element(values, values + count);
        value = *hi - *lo;
    }
    // Fewer than three usable widths mark the result corrupt: two still give their difference and
    // one gives 0, but neither counts as a valid spread.
    return MakePoint(frame, value, count < 3);
}

// --- Wear, canting, inclination, gaps, temperature

VPoint GetFrameWear::operator()(const VRtParameter& frame) const
{
    const uint64_t source = ValueHash(WEAR_SOURCE);
    if (source == PPR)
        return Wear(frame, side,
                    {USE_WEAR_LEFT_PPR, &frame.ppr.pprWearLeft, USE_WEAR_RIGHT_PPR,
                     &frame.ppr.pprWearRight, true});
    if (source == PPR_FACE)
        return Wear(frame, side,
                    {USE_WEAR_INT_LEFT_PPR, &frame.ppr.pprWearIntLeft, USE_WEAR_INT_RIGHT_PPR,
                     &frame.ppr.pprWearIntRight, true});
    // A source that is neither of the two PPR ones, known or not, reads the standard wear
    // channels.
    return Wear(frame, side,
                {USE_WEAR_LEFT, &frame.wearLeft, USE_WEAR_RIGHT, &frame.wearRight, false});
}

VPoint GetFrameWearPpr::operator()(const VRtParameter& frame) const
{
    return Wear(frame, side,
                {USE_WEAR_LEFT_PPR, &frame.ppr.pprWearLeft, USE_WEAR_RIGHT_PPR,
                 &frame.ppr.pprWearRight, true});
}

VPoint GetFrameCanting::operator()(const VRtParameter& frame) const
{
    // The final false makes side 0 a valid 0 instead of a corrupt one; GetFrameNpk does the same.
    return Sided(frame, side, USE_CANTING_LEFT_PPR, frame.ppr.pprPodLeft, USE_CANTING_RIGHT_PPR,
                 frame.ppr.pprPodRight, false);
}

VPoint GetFrameNpk::operator()(const VRtParameter& frame) const
{
    return Sided(frame, side, USE_NPK_LEFT_PPR, frame.ppr.pprNakLeft, USE_NPK_RIGHT_PPR,
                 frame.ppr.pprNakRight, false);
}

VPoint GetFrameZazor::operator()(const VRtParameter& frame) const
{
    const uint64_t source = ValueHash(ZAZOR_SOURCE);
    // Stays null for a side other than -1 and 1 and for an unknown source, which is how both reach
    // the "not available" answer below.
    const VRtFloatChannel* channel = nullptr;
    // This empty key has slot 0, which belongs to USE_CURV, so it must not be looked up. The test
    // for a null channel stands before Yes(key) below for that reason.
    VOptionKey key{};
    if (side == -1 || side == 1)
    {
        const bool left = side == -1;
        if (source == STANDARD)
        {
            key = left ? USE_ZAZOR_LEFT : USE_ZAZOR_RIGHT;
            channel = left ? &frame.zazorLeft : &frame.zazorRight;
        }
        else if (source == PPR)
        {
            key = left ? USE_ZAZOR_LEFT_PPR : USE_ZAZOR_RIGHT_PPR;
            channel = left ? &frame.ppr.pprZazorLeft : &frame.ppr.pprZazorRight;
        }
        else if (source == ZIVERTON)
        {
            key = left ? USE_ZAZOR_LEFT_ZV : USE_ZAZOR_RIGHT_ZV;
            channel = left ? &frame.zvZazorLeft : &frame.zvZazorRight;
        }
    }
    // A gap that is not available is -1: 0 would be a closed gap.
    if (channel == nullptr || !Yes(key))
        return MakePoint(frame, -1.0, true);
    return FromChannel(frame, *channel);
}

VPoint GetFrameTemperature::operator()(const VRtParameter& frame) const
{
    const uint64_t source = ValueHash(TEMPERATURE_SOURCE);
    if (source == STANDARD)
        return Sided(frame, side, USE_TEMP_LEFT, frame.tempLeft, USE_TEMP_RIGHT, frame.tempRight);
    if (source == PPR)
        return Sided(frame, side, USE_PPR_TEMP_LEFT, frame.ppr.pprTempLeft, USE_PPR_TEMP_RIGHT,
                     frame.ppr.pprTempRight);
    if (source == ZIVERTON)
        return Sided(frame, side, USE_ZV_TEMP_LEFT, frame.zvTempLeft, USE_ZV_TEMP_RIGHT,
                     frame.zvTempRight);
    // Unlike wear, an unknown temperature source has no standard fallback and gives a corrupt 0.
    return MakePoint(frame, 0.0, true);
}

// --- Profile, geometry, accelerations

VPoint GetFrameProfileDiff::operator()(const VRtParameter& frame) const
{
    // Ten times the deviation from the mean profile: 1.25 against 1.0 gives 2.5. Either channel
    // being corrupt marks the result.
    const double value =
        (static_cast<double>(frame.profile.value) - static_cast<double>(frame.midProfile.value)) *
        10.0;
    return MakePoint(frame, value, frame.profile.handCorrupt || frame.midProfile.handCorrupt);
}

VPoint GetFrameGeometryCorrupt::operator()(const VRtParameter& frame) const
{
    // The km rater asks this of every frame: the switched channels give
    // their flags as GetFramePit, GetFrameRich and GetFrameLevel would,
    // without building a point each.
    const auto off = [&](const VOptionKey& key, const VRtFloatChannel& channel)
    { return !Yes(key) || channel.handCorrupt; };
    // One unusable channel is enough. The width goes through GetFrameWidth so that only the chosen
    // source is judged, not every width channel.
    const bool corrupt = off(USE_PIT_LEFT, frame.pitLeft) || off(USE_PIT_RIGHT, frame.pitRight) ||
                         GetFrameWidth()(frame).corrupt || off(USE_RICH_LEFT, frame.richLeft) ||
                         off(USE_RICH_RIGHT, frame.richRight) || off(USE_LEVEL, frame.level);
    // The value is a placeholder; only the mark carries the answer.
    return MakePoint(frame, 0.0, corrupt);
}

// The four acceleration getters ask no switch and give an unmarked point whatever mark the channel
// has.
VPoint GetFrameAccelerationA::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, static_cast<double>(frame.accelHorizontal.value), false);
}

VPoint GetFrameAccelerationB::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, static_cast<double>(frame.accelVertical.value), false);
}

VPoint GetFrameAccelerationC::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, static_cast<double>(frame.accelHorizontalExtra.value), false);
}

VPoint GetFrameAccelerationD::operator()(const VRtParameter& frame) const
{
    return MakePoint(frame, static_cast<double>(frame.accelVerticalExtra.value), false);
}

// --- Time and texts

uint32_t GetFrameTime::operator()(const VRtParameter& frame) const
{
    // An unknown source, like every candidate refused below, ends in the ride time, so there is
    // always an answer.
    const uint64_t source = ValueHash(DATE_TIME_SOURCE);
    if (source == COMPUTER_TIME)
        return frame.ortex5Time;
    if (source == SYSTEM_TIME)
        return frame.localTime;
    uint32_t gps = 0;
    if (source == GPS_TIME_SOURCE)
    {
        const VSituation* situation = LoadedSituation();
        if (situation != nullptr && GetFrameGpsTime(frame, situation->GetStartClock(), gps))
            return gps;
        // Reached without a loaded situation, whose start clock the GPS time is counted from, or
        // when the computed time does not fit 32 bits.
        return frame.rideTime;
    }
    if (source == AUTO)
    {
        // The clock is read only for a time at or after the ride time, the
        // one case where it decides, and only when the thread's latest
        // reading does not settle it.
        bool fresh = false;
        // With a ride time of 1000 and the clock at 2000, a time of 1500 is accepted, 900 is
        // refused as before the ride and 2500 as lying ahead of the clock.
        auto notLater = [&](uint32_t t) { return t >= frame.rideTime && NotAfterNow(t, fresh); };
        if (notLater(frame.ortex5Time))
            return frame.ortex5Time;
        // Order of preference: ortex5Time, GPS time, localTime, ride time. GPS time is not held
        // against the clock, only against the range in GetFrameGpsTime.
        if (frame.gpsStatus == GPS_VALID)
        {
            const VSituation* situation = LoadedSituation();
            if (situation != nullptr && GetFrameGpsTime(frame, situation->GetStartClock(), gps))
                return gps;
        }
        if (notLater(frame.localTime))
            return frame.localTime;
    }
    return frame.rideTime;
}

std::wstring GetWidthSourceText::operator()(double speed) const
{
    // The option itself is needed here, because the memo keeps a hash of the value and not its
    // text.
    const VOptionPtr option = Detect().GetOption(WIDTH_SOURCE.hash);
    // The test of speed must match the one in GetFrameWidth, so that the text names the channel
    // really read; a speed of 0 or NaN gives the front one in both.
    if (option->Is(AUTO))
        return std::wstring(L"авто (") + (speed > 0 ? L"сзади" : L"спереди") + L")";
    return option->GetValue();
}
