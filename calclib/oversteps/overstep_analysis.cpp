/*
 * Moves an overstep between memory and two stored forms, a set of keyed entries in a VMultiData
 * tree and a fixed-size binary record. A stored overstep starts as a flat copy of another record,
 * with the amount, penalty, group and type its virtual methods give frozen into fields. Save and
 * Load have to agree on the key texts, ToBinaryRecord and FromBinaryRecord on the offsets and
 * widths. The geographic coordinates, the row number, the correction fields and the hash go only
 * into the tree. When stored records are sorted, row number and hash decide between equal
 * coordinates.
 */
#include "calclib/oversteps/overstep_analysis.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/fnv1a_hash.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/km_score.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "the fixed overstep record is little-endian and copied as it lies");

namespace
{
// Offsets of the fixed record. Texts are UTF-16 units ended by a zero unit
// inside their field.
constexpr size_t kOvrAbsCoord = 0;             // double, rounded
constexpr size_t kOvrStart = 8;                // double, rounded
constexpr size_t kOvrEnd = 16;                 // double, rounded
constexpr size_t kOvrKm = 24;                  // int64; the low 32 bits are read
constexpr size_t kOvrMetre = 32;               // double
constexpr size_t kOvrValue = 40;               // double
constexpr size_t kOvrLength = 48;              // double
constexpr size_t kOvrDegree = 56;              // uint64
// Text fields are measured in bytes: 512 bytes hold 255 UTF-16 units and the closing zero, and the
// next field starts at 64 + 512 = 576.
constexpr size_t kOvrDescription = 64;         // text, 512
constexpr size_t kOvrComment = 576;            // text, 512, comments joined by tabs
constexpr size_t kOvrShortName = 1088;         // text, 64
constexpr size_t kOvrSetSpeeds = 1152;         // 48: packed (v2, v3); v0, v1: 3 + 3 int64
constexpr size_t kOvrRestricted = 1200;        // int64 1 or 0, written only
constexpr size_t kOvrAmount = 1208;            // int64; low 32 bits read
constexpr size_t kOvrPenalty = 1216;           // int64; low 32 bits read
constexpr size_t kOvrCloseToUpper = 1224;      // int64, non-zero
constexpr size_t kOvrExcluded = 1232;          // byte
// The offset is odd because a single byte precedes it, which is one reason why fields are copied
// with memcpy and not read through a typed pointer.
constexpr size_t kOvrInstruction = 1233;       // int16, instruction code
constexpr size_t kOvrEdited = 1235;            // byte
constexpr size_t kOvrGroup = 1236;             // int8
// Bytes 1237 to 1247 before this field belong to no field and stay zero.
constexpr size_t kOvrExclReason = 1248;        // text, 512, only when excluded
constexpr size_t kOvrVersion = 1760;           // int64
constexpr size_t kOvrRestrictionSpeeds = 1768; // 48: packed (v2, v3); v1: categories 4, 7
constexpr size_t kOvrTempSpeeds = 1816;        // 48: packed (v3)
constexpr size_t kOvrType = 1864;              // uint32; 0: from the short name
constexpr size_t kOvrStartDpp = 1868;          // int32
constexpr size_t kOvrDpp = 1872;               // int32
constexpr size_t kOvrEndDpp = 1876;            // int32
constexpr size_t kOvrNorma = 1880;             // double
constexpr size_t kOvrCloseToUnsafe = 1888;     // byte
constexpr size_t kOvrOnSwitch = 1889;          // byte
// Radius and level are narrowed to float here but kept as doubles in the tree, so a value that
// float cannot hold exactly returns from the binary form slightly changed.
constexpr size_t kOvrRadius = 1896;            // float
constexpr size_t kOvrLevel = 1900;             // float
constexpr size_t kOvrPrefix = 1904;            // text, 64
constexpr size_t kOvrSide = 1968;              // int32
// The last field ends at 1972 + 8 = 1980, so the record must have at least that many bytes.
constexpr size_t kOvrTime = 1972;              // double

constexpr size_t kOvrLongText = 512;
constexpr size_t kOvrShortText = 64;
constexpr size_t kOvrSpeedField = 48;

// Callers name T explicitly because it sets the number of bytes written: an int32 kilometre passed
// to PutOvr<int64_t> fills all 8 bytes of its field. The caller must keep offset plus sizeof(T)
// inside the record.
template <class T> void PutOvr(VOverstepBinaryRecord& r, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(r.data() + offset, &value, sizeof(T));
}

// T must have the width used for writing, or bytes of the neighbouring field would be taken in.
template <class T> T GetOvr(const VOverstepBinaryRecord& r, size_t offset)
{
    T value;
    std::memcpy(&value, r.data() + offset, sizeof(T));
    return value;
}

// The text as UTF-16 units, cut at the last whole character that leaves
// room for the zero unit.
void PutOvrText(VOverstepBinaryRecord& r, size_t offset, size_t size, const std::wstring& text)
{
    std::u16string units = ToUtf16(text);
    // One unit is reserved for the zero: a field of 512 bytes has room for 255 units, one of 64
    // bytes for 31.
    const size_t room = size / 2 - 1;
    if (units.size() > room)
    {
        // With room for 31 units and a high surrogate at index 30, its low half would fall
        // outside, so the cut moves back to 30.
        size_t cut = room;
        // Never split a surrogate pair.
        if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut;
        units.resize(cut);
    }
    for (size_t i = 0; i < units.size(); ++i)
        PutOvr<uint16_t>(r, offset + 2 * i, static_cast<uint16_t>(units[i]));
    // A text that fills its room puts the zero into the last unit of the field, at byte 510 of
    // 512. Bytes after the zero are not touched here and rely on the record having been cleared.
    PutOvr<uint16_t>(r, offset + 2 * units.size(), 0);
}

// Up to the zero unit or the end of the field; a lone surrogate is U+FFFD.
std::wstring GetOvrText(const VOverstepBinaryRecord& r, size_t offset, size_t size)
{
    std::u16string units;
    // The field size bounds the loop, so a text without its zero unit ends at the field's edge and
    // does not run into the next field.
    for (size_t i = 0; i < size / 2; ++i)
    {
        const uint16_t unit = GetOvr<uint16_t>(r, offset + 2 * i);
        if (unit == 0)
            break;
        units.push_back(static_cast<char16_t>(unit));
    }
    return Utf16ToWide(units);
}

void PutOvrSpeeds(VOverstepBinaryRecord& r, size_t offset, const VSpeeds& speeds)
{
    uint16_t words[VSpeeds::MAX_PACKED_WORDS] = {};
    // Pack returns the number of words it used, and only those are written. The rest of the field
    // keeps the zeros of the cleared record.
    const size_t n = speeds.Pack(words);
    std::memcpy(r.data() + offset, words, n * sizeof(uint16_t));
}

// Unpack reads at most MAX_PACKED_WORDS words, all inside the field.
VSpeeds GetOvrSpeeds(const VOverstepBinaryRecord& r, size_t offset)
{
    static_assert(VSpeeds::MAX_PACKED_WORDS * sizeof(uint16_t) <= kOvrSpeedField);
    uint16_t words[VSpeeds::MAX_PACKED_WORDS];
    // The word count returned by Pack is not stored, so the largest possible packing is copied and
    // Unpack finds the end itself.
    std::memcpy(words, r.data() + offset, sizeof(words));
    VSpeeds speeds;
    speeds.Unpack(words);
    return speeds;
}

// A 64-bit speed of the oldest versions: negative or wider than 32 bits is
// unset.
int32_t GetOvrOldSpeed(const VOverstepBinaryRecord& r, size_t offset)
{
    const int64_t v = GetOvr<int64_t>(r, offset);
    // 2147483647 is the largest value kept. The range is tested before the cast, since a cast
    // alone would turn 4294967296 into a plausible speed of 0.
    return v < 0 || v > std::numeric_limits<int32_t>::max() ? UNSET_SPEED : static_cast<int32_t>(v);
}

// The parts between tabs; runs of tabs are one separator.
std::vector<std::wstring> SplitOverstepTabs(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t at = 0;
    // Empty parts are skipped, so two tabs between "a" and "b" still give two parts, and an empty
    // text gives an empty list. After the last part, at stands one past the size, which ends the
    // loop.
    while (at < text.size())
    {
        const size_t tab = text.find(L'\t', at);
        const size_t stop = tab == std::wstring::npos ? text.size() : tab;
        if (stop > at)
            parts.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return parts;
}

// Keys of the tree form.
namespace ovrkey
{
// These texts are part of the stored format: changing one makes Load miss the entry in trees saved
// before and fall back to its default. Their spelling also fixes where each entry belongs in Save.
const wchar_t* const ABS_COORD = L"absCoord";
const wchar_t* const START = L"start";
const wchar_t* const END = L"end";
const wchar_t* const KM = L"km";
const wchar_t* const METRE = L"m";
const wchar_t* const VALUE = L"value";
const wchar_t* const LENGTH = L"length";
const wchar_t* const DEGREE = L"degree";
const wchar_t* const GROUP = L"group";
const wchar_t* const TYPE = L"type";
const wchar_t* const SET_SPEEDS = L"spdPrk";
const wchar_t* const RESTRICTION_SPEEDS = L"spdRestriction";
const wchar_t* const TEMP_SPEEDS = L"spdTemp";
const wchar_t* const AMOUNT = L"amount";
const wchar_t* const PENALTY = L"penalty";
const wchar_t* const CLOSE_TO_UPPER = L"closeToUpper";
const wchar_t* const INSTRUCTION = L"instruction";
const wchar_t* const EXCLUDED = L"isExcluded";
const wchar_t* const EXCL_REASON = L"exclReason";
const wchar_t* const EDITED = L"isEdited";
const wchar_t* const DESCRIPTION = L"description";
const wchar_t* const COMMENT = L"comment";
const wchar_t* const PREFIX = L"prefix";
const wchar_t* const DPP = L"dpp";
const wchar_t* const START_DPP = L"start_dpp";
const wchar_t* const END_DPP = L"end_dpp";
const wchar_t* const NORMA = L"norma";
const wchar_t* const CLOSE_TO_UNSAFE = L"close_to_unsafe";
const wchar_t* const ON_SWITCH = L"on_switch";
const wchar_t* const LEVEL = L"bpd_level";
const wchar_t* const RADIUS = L"bpd_radius";
const wchar_t* const SIDE = L"side";
const wchar_t* const TIME = L"time";
const wchar_t* const LATITUDE = L"latitude";
const wchar_t* const LONGITUDE = L"longitude";
const wchar_t* const ALTITUDE = L"altitude";
const wchar_t* const START_LATITUDE = L"start_latitude";
const wchar_t* const START_LONGITUDE = L"start_longitude";
const wchar_t* const START_ALTITUDE = L"start_altitude";
const wchar_t* const END_LATITUDE = L"end_latitude";
const wchar_t* const END_LONGITUDE = L"end_longitude";
const wchar_t* const END_ALTITUDE = L"end_altitude";
const wchar_t* const HASH = L"hash";
const wchar_t* const NUMBER_IN_ROW = L"number_in_row";
const wchar_t* const CORRECTION_KIND = L"correction_kind";
const wchar_t* const CORRECTION_REASON = L"correction_reason";
const wchar_t* const CORRECTION_POINT = L"correction_point";
} // namespace ovrkey
} // namespace

// Save stores this hash, so a different function would no longer agree with the values in trees
// already written.
uint64_t HashOverstepDescription(const std::wstring& description)
{
    return Fnv1aHash(description);
}

// The base copy loses the source's concrete kind, and with it the overridden methods. What those
// methods give is therefore asked of source and kept in fields.
VOverstepAnalysis::VOverstepAnalysis(const VBasicOverstep& source) : VBasicOverstep(source)
{
    amount = static_cast<int32_t>(source.GetAmount());
    penalty = source.GetPenalty();
    group = source.GetGroup();
    type = source.GetType();
    instruction = GetInstructionIndex();
    // The penalty of the single record is dropped under this instruction whatever its kind
    // computed, so the test must come after penalty was taken from the source.
    if (instruction == INSTRUCTION_INDEX_617)
        penalty = 0;
    // The qualified call takes the base class's text. Load and FromBinaryRecord hash the same
    // text, so that a description gives the same number on each path.
    hash = HashOverstepDescription(VBasicOverstep::GetDescription());
}

// Amount, penalty and group are taken through the getters of the other record and not from its
// fields, so an override in a derived record is respected.
VOverstepAnalysis::VOverstepAnalysis(const VOverstepAnalysis& other)
    : VBasicOverstep(other), amount(static_cast<int32_t>(other.GetAmount())),
      instruction(other.instruction), isEdited(other.isEdited), penalty(other.GetPenalty()),
      group(other.GetGroup()), hash(other.hash), number_in_row(other.number_in_row),
      correction_kind(other.correction_kind), correction_reason(other.correction_reason),
      correction_point(other.correction_point)
{
}

void VOverstepAnalysis::Save(VMultiData& tree, uint64_t index, const std::wstring& prefix) const
{
    // Every key of the record starts alike: made once, not for each of them.
    const std::wstring head = MakeRecordKey(prefix, index, std::wstring()) + L'.';
    // The head already ends with a dot, so a call only appends the field name, such as "absCoord".
    auto key = [&](const wchar_t* name) { return head + name; };
    // In the order of the keys, so that each goes on at the end of the tree.
    tree.SetDouble(key(ovrkey::ABS_COORD), GetAbsCoord());
    tree.SetDouble(key(ovrkey::ALTITUDE), altitude);
    tree.SetInt(key(ovrkey::AMOUNT), static_cast<int64_t>(GetAmount()));
    tree.SetDouble(key(ovrkey::LEVEL), bpd_level);
    tree.SetDouble(key(ovrkey::RADIUS), bpd_radius);
    // The order follows the character codes of the key texts: "closeToUpper" precedes
    // "close_to_unsafe" because a capital T sorts before the underscore. A new key has to be
    // inserted at its place by the same rule.
    tree.SetBool(key(ovrkey::CLOSE_TO_UPPER), closeToUpper);
    tree.SetBool(key(ovrkey::CLOSE_TO_UNSAFE), close_to_unsafe);
    tree.SetString(key(ovrkey::COMMENT), GetComment());
    tree.SetInt(key(ovrkey::CORRECTION_KIND), correction_kind);
    tree.SetInt(key(ovrkey::CORRECTION_POINT), correction_point);
    tree.SetInt(key(ovrkey::CORRECTION_REASON), correction_reason);
    tree.SetInt(key(ovrkey::DEGREE), static_cast<int64_t>(GetDegree()));
    tree.SetString(key(ovrkey::DESCRIPTION), GetDescription());
    // The cast to unsigned stores a negative position as a large positive number: -1 becomes
    // 4294967295. Load narrows it to 32 bits again and gets -1 back.
    tree.SetInt(key(ovrkey::DPP), static_cast<uint32_t>(dpp));
    tree.SetDouble(key(ovrkey::END), GetEnd());
    tree.SetDouble(key(ovrkey::END_ALTITUDE), end_altitude);
    tree.SetInt(key(ovrkey::END_DPP), static_cast<uint32_t>(end_dpp));
    tree.SetDouble(key(ovrkey::END_LATITUDE), end_latitude);
    tree.SetDouble(key(ovrkey::END_LONGITUDE), end_longitude);
    // The reason is written only together with the flag, and Load asks for it only when the flag
    // is set.
    if (isExcluded)
        tree.SetString(key(ovrkey::EXCL_REASON), exclReason);
    tree.SetInt(key(ovrkey::GROUP), GetGroup());
    // A hash of 2^63 or more is stored as a negative number, and the opposite cast in Load
    // restores the same bits.
    tree.SetInt(key(ovrkey::HASH), static_cast<int64_t>(hash));
    // The tree holds the instruction's code, not the index used in memory. Load converts it back.
    tree.SetInt(key(ovrkey::INSTRUCTION), InstructionCodeFromIndex(instruction));
    tree.SetBool(key(ovrkey::EDITED), isEdited);
    tree.SetBool(key(ovrkey::EXCLUDED), isExcluded);
    tree.SetInt(key(ovrkey::KM), GetWayCoord().km);
    tree.SetDouble(key(ovrkey::LATITUDE), latitude);
    tree.SetDouble(key(ovrkey::LENGTH), GetLength());
    tree.SetDouble(key(ovrkey::LONGITUDE), longitude);
    tree.SetDouble(key(ovrkey::METRE), GetWayCoord().m);
    tree.SetDouble(key(ovrkey::NORMA), norma);
    tree.SetInt(key(ovrkey::NUMBER_IN_ROW), number_in_row);
    tree.SetBool(key(ovrkey::ON_SWITCH), on_switch);
    tree.SetInt(key(ovrkey::PENALTY), GetPenalty());
    tree.SetString(key(ovrkey::PREFIX), GetPrefixText());
    tree.SetInt(key(ovrkey::SIDE), side);
    tree.SetSpeeds(key(ovrkey::SET_SPEEDS), spdPrk);
    tree.SetSpeeds(key(ovrkey::RESTRICTION_SPEEDS), spdRestriction);
    tree.SetSpeeds(key(ovrkey::TEMP_SPEEDS), spdTemp);
    tree.SetDouble(key(ovrkey::START), GetStart());
    tree.SetDouble(key(ovrkey::START_ALTITUDE), start_altitude);
    tree.SetInt(key(ovrkey::START_DPP), static_cast<uint32_t>(start_dpp));
    tree.SetDouble(key(ovrkey::START_LATITUDE), start_latitude);
    tree.SetDouble(key(ovrkey::START_LONGITUDE), start_longitude);
    tree.SetDouble(key(ovrkey::TIME), time);
    tree.SetInt(key(ovrkey::TYPE), static_cast<int64_t>(GetType()));
    tree.SetDouble(key(ovrkey::VALUE), GetValue());
}

// Meant for a newly made record: a missing number or flag reads as zero or false and a missing
// text as empty, but an exclusion already present is not lifted when the stored flag is false.
void VOverstepAnalysis::Load(const VMultiData& tree, uint64_t index, const std::wstring& prefix)
{
    // Every key of the record starts alike: made once, not for each of them.
    const std::wstring head = MakeRecordKey(prefix, index, std::wstring()) + L'.';
    auto key = [&](const wchar_t* name) { return head + name; };
    // Narrowing to 32 bits is what turns the unsigned form of the dpp positions back into signed
    // values.
    auto int32 = [&](const wchar_t* name)
    { return static_cast<int32_t>(tree.GetInt(key(name), 0)); };
    absCoord = tree.GetDouble(key(ovrkey::ABS_COORD), 0);
    start = tree.GetDouble(key(ovrkey::START), 0);
    end = tree.GetDouble(key(ovrkey::END), 0);
    wayCoord.km = int32(ovrkey::KM);
    // The metre is stored as a double but held as a float, so it is narrowed on the way in.
    wayCoord.m = static_cast<float>(tree.GetDouble(key(ovrkey::METRE), 0));
    value = tree.GetDouble(key(ovrkey::VALUE), 0);
    length = tree.GetDouble(key(ovrkey::LENGTH), 0);
    degree = static_cast<uint64_t>(tree.GetInt(key(ovrkey::DEGREE), 0));
    group = int32(ovrkey::GROUP);
    type = static_cast<uint32_t>(tree.GetInt(key(ovrkey::TYPE), 0));
    spdPrk = tree.GetSpeeds(key(ovrkey::SET_SPEEDS));
    spdRestriction = tree.GetSpeeds(key(ovrkey::RESTRICTION_SPEEDS));
    spdTemp = tree.GetSpeeds(key(ovrkey::TEMP_SPEEDS));
    amount = int32(ovrkey::AMOUNT);
    penalty = int32(ovrkey::PENALTY);
    closeToUpper = tree.GetBool(key(ovrkey::CLOSE_TO_UPPER), false);
    instruction = InstructionIndexFromCode(int32(ovrkey::INSTRUCTION));
    if (tree.GetBool(key(ovrkey::EXCLUDED), false))
        Exclude(tree.GetString(key(ovrkey::EXCL_REASON), std::wstring()));
    isEdited = tree.GetBool(key(ovrkey::EDITED), false);
    description = tree.GetString(key(ovrkey::DESCRIPTION), std::wstring());
    SetCommentText(tree.GetString(key(ovrkey::COMMENT), std::wstring()));
    SetPrefixText(tree.GetString(key(ovrkey::PREFIX), std::wstring()));
    dpp = int32(ovrkey::DPP);
    start_dpp = int32(ovrkey::START_DPP);
    end_dpp = int32(ovrkey::END_DPP);
    norma = tree.GetDouble(key(ovrkey::NORMA), 0);
    close_to_unsafe = tree.GetBool(key(ovrkey::CLOSE_TO_UNSAFE), false);
    on_switch = tree.GetBool(key(ovrkey::ON_SWITCH), false);
    bpd_level = tree.GetDouble(key(ovrkey::LEVEL), 0);
    bpd_radius = tree.GetDouble(key(ovrkey::RADIUS), 0);
    side = int32(ovrkey::SIDE);
    time = tree.GetDouble(key(ovrkey::TIME), 0);
    latitude = tree.GetDouble(key(ovrkey::LATITUDE), 0);
    longitude = tree.GetDouble(key(ovrkey::LONGITUDE), 0);
    altitude = tree.GetDouble(key(ovrkey::ALTITUDE), 0);
    start_latitude = tree.GetDouble(key(ovrkey::START_LATITUDE), 0);
    start_longitude = tree.GetDouble(key(ovrkey::START_LONGITUDE), 0);
    start_altitude = tree.GetDouble(key(ovrkey::START_ALTITUDE), 0);
    end_latitude = tree.GetDouble(key(ovrkey::END_LATITUDE), 0);
    end_longitude = tree.GetDouble(key(ovrkey::END_LONGITUDE), 0);
    end_altitude = tree.GetDouble(key(ovrkey::END_ALTITUDE), 0);
    hash = static_cast<uint64_t>(tree.GetInt(key(ovrkey::HASH), 0));
    // An absent key reads as 0, so 0 stands for "no hash stored" and the hash is made anew. This
    // has to stay after the description has been loaded.
    if (hash == 0)
        hash = HashOverstepDescription(VBasicOverstep::GetDescription());
    number_in_row = int32(ovrkey::NUMBER_IN_ROW);
    correction_kind = int32(ovrkey::CORRECTION_KIND);
    correction_reason = int32(ovrkey::CORRECTION_REASON);
    correction_point = int32(ovrkey::CORRECTION_POINT);
}

void VOverstepAnalysis::ToBinaryRecord(VOverstepBinaryRecord& r) const
{
    // Clearing first matters: the text and speed writers leave the unused tails of their fields
    // alone, and the exclusion reason is not written at all for a record that is not excluded.
    // Without it, bytes of a previous record would remain.
    r.fill(0);
    PutOvr<double>(r, kOvrAbsCoord, GetAbsCoord());
    PutOvr<double>(r, kOvrStart, GetStart());
    PutOvr<double>(r, kOvrEnd, GetEnd());
    PutOvr<int64_t>(r, kOvrKm, GetWayCoord().km);
    PutOvr<double>(r, kOvrMetre, GetWayCoord().m);
    PutOvr<double>(r, kOvrValue, GetValue());
    PutOvr<double>(r, kOvrLength, GetLength());
    PutOvr<uint64_t>(r, kOvrDegree, GetDegree());
    PutOvrText(r, kOvrDescription, kOvrLongText, GetDescription());
    PutOvrText(r, kOvrComment, kOvrLongText, GetComment());
    // Written beside the numeric type, because FromBinaryRecord looks the type up by this name
    // when the number is 0.
    PutOvrText(r, kOvrShortName, kOvrShortText, GetShortName());
    PutOvrSpeeds(r, kOvrSetSpeeds, spdPrk);
    PutOvr<int64_t>(r, kOvrRestricted, HasRestriction() ? 1 : 0);
    PutOvr<int64_t>(r, kOvrAmount, static_cast<int64_t>(GetAmount()));
    PutOvr<int64_t>(r, kOvrPenalty, GetPenalty());
    PutOvr<int64_t>(r, kOvrCloseToUpper, closeToUpper ? 1 : 0);
    PutOvr<uint8_t>(r, kOvrExcluded, isExcluded ? 1 : 0);
    PutOvr<int16_t>(r, kOvrInstruction,
                    static_cast<int16_t>(InstructionCodeFromIndex(instruction)));
    PutOvr<uint8_t>(r, kOvrEdited, isEdited ? 1 : 0);
    // One byte holds -128 to 127, so a group outside that range would not come back as it was.
    PutOvr<int8_t>(r, kOvrGroup, static_cast<int8_t>(GetGroup()));
    if (isExcluded)
        PutOvrText(r, kOvrExclReason, kOvrLongText, exclReason);
    // The version tells the reader how to interpret the speed fields, so a change of their layout
    // needs a new number and a branch in FromBinaryRecord.
    PutOvr<int64_t>(r, kOvrVersion, OVERSTEP_BINARY_VERSION);
    PutOvrSpeeds(r, kOvrRestrictionSpeeds, spdRestriction);
    PutOvrSpeeds(r, kOvrTempSpeeds, spdTemp);
    PutOvr<uint32_t>(r, kOvrType, GetType());
    PutOvr<int32_t>(r, kOvrStartDpp, start_dpp);
    PutOvr<int32_t>(r, kOvrDpp, dpp);
    PutOvr<int32_t>(r, kOvrEndDpp, end_dpp);
    PutOvr<double>(r, kOvrNorma, norma);
    PutOvr<uint8_t>(r, kOvrCloseToUnsafe, close_to_unsafe ? 1 : 0);
    PutOvr<uint8_t>(r, kOvrOnSwitch, on_switch ? 1 : 0);
    PutOvr<float>(r, kOvrRadius, static_cast<float>(bpd_radius));
    PutOvr<float>(r, kOvrLevel, static_cast<float>(bpd_level));
    PutOvrText(r, kOvrPrefix, kOvrShortText, GetPrefixText());
    PutOvr<int32_t>(r, kOvrSide, side);
    PutOvr<double>(r, kOvrTime, time);
}

// Meant for a newly made record, like Load: some fields, such as the temporary speeds and the
// exclusion, are set only under a condition and otherwise keep what they had.
bool VOverstepAnalysis::FromBinaryRecord(const VOverstepBinaryRecord& r)
{
    absCoord = GetOvr<double>(r, kOvrAbsCoord);
    start = GetOvr<double>(r, kOvrStart);
    end = GetOvr<double>(r, kOvrEnd);
    wayCoord.km = static_cast<int32_t>(GetOvr<int64_t>(r, kOvrKm));
    wayCoord.m = static_cast<float>(GetOvr<double>(r, kOvrMetre));
    value = GetOvr<double>(r, kOvrValue);
    length = GetOvr<double>(r, kOvrLength);
    degree = GetOvr<uint64_t>(r, kOvrDegree);
    description = GetOvrText(r, kOvrDescription, kOvrLongText);

    group = GetOvr<int8_t>(r, kOvrGroup);
    type = GetOvr<uint32_t>(r, kOvrType);
    // The short name is consulted only for type 0, so a stored number takes precedence over the
    // name.
    if (type == 0)
        type = GetOverstepTypeByShortName(GetOvrText(r, kOvrShortName, kOvrShortText));

    SetCommentText(GetOvrText(r, kOvrComment, kOvrLongText));
    SetPrefixText(GetOvrText(r, kOvrPrefix, kOvrShortText));

    const int64_t version = GetOvr<int64_t>(r, kOvrVersion);
    // In these versions the 48 bytes are six 64-bit numbers: the set speeds at 0, 8 and 16, the
    // restricted ones at 24, 32 and 40. Reading them as packed words would give meaningless
    // speeds.
    if (version == 0 || version == 1)
    {
        spdPrk = VSpeeds(GetOvrOldSpeed(r, kOvrSetSpeeds), GetOvrOldSpeed(r, kOvrSetSpeeds + 8),
                         GetOvrOldSpeed(r, kOvrSetSpeeds + 16));
        spdRestriction =
            VSpeeds(GetOvrOldSpeed(r, kOvrSetSpeeds + 24), GetOvrOldSpeed(r, kOvrSetSpeeds + 32),
                    GetOvrOldSpeed(r, kOvrSetSpeeds + 40));
        // Version 1 keeps four further numbers where later versions have the packed restriction:
        // set speeds for categories 4 and 7 first, then the restricted ones. Version 0 has none,
        // so that field is not read for it.
        if (version == 1)
        {
            spdPrk.SetSpeed(4, GetOvrOldSpeed(r, kOvrRestrictionSpeeds));
            spdPrk.SetSpeed(7, GetOvrOldSpeed(r, kOvrRestrictionSpeeds + 8));
            spdRestriction.SetSpeed(4, GetOvrOldSpeed(r, kOvrRestrictionSpeeds + 16));
            spdRestriction.SetSpeed(7, GetOvrOldSpeed(r, kOvrRestrictionSpeeds + 24));
        }
    }
    else if (version >= 2)
    {
        spdPrk = GetOvrSpeeds(r, kOvrSetSpeeds);
        spdRestriction = GetOvrSpeeds(r, kOvrRestrictionSpeeds);
        // Version 2 has no temporary speeds, so spdTemp is left as it was.
        if (version >= 3)
            spdTemp = GetOvrSpeeds(r, kOvrTempSpeeds);
    }

    amount = static_cast<int32_t>(GetOvr<int64_t>(r, kOvrAmount));
    penalty = static_cast<int32_t>(GetOvr<int64_t>(r, kOvrPenalty));
    closeToUpper = GetOvr<int64_t>(r, kOvrCloseToUpper) != 0;
    // The reason field is read only when the flag is set, matching the writer, which otherwise
    // leaves it zero.
    if (GetOvr<uint8_t>(r, kOvrExcluded) != 0)
        Exclude(GetOvrText(r, kOvrExclReason, kOvrLongText));
    isEdited = GetOvr<uint8_t>(r, kOvrEdited) != 0;
    instruction = InstructionIndexFromCode(GetOvr<int16_t>(r, kOvrInstruction));

    start_dpp = GetOvr<int32_t>(r, kOvrStartDpp);
    dpp = GetOvr<int32_t>(r, kOvrDpp);
    end_dpp = GetOvr<int32_t>(r, kOvrEndDpp);
    norma = GetOvr<double>(r, kOvrNorma);
    close_to_unsafe = GetOvr<uint8_t>(r, kOvrCloseToUnsafe) != 0;
    on_switch = GetOvr<uint8_t>(r, kOvrOnSwitch) != 0;
    bpd_level = GetOvr<float>(r, kOvrLevel);
    bpd_radius = GetOvr<float>(r, kOvrRadius);
    side = GetOvr<int32_t>(r, kOvrSide);
    time = GetOvr<double>(r, kOvrTime);

    // Neither hash nor row number is part of the binary record. The hash is made again from the
    // description, and the row number starts at 0, so records read this way and sharing a
    // coordinate are ordered by hash alone.
    hash = HashOverstepDescription(VBasicOverstep::GetDescription());
    number_in_row = 0;
    return true;
}

// Replaces the whole list instead of adding to it. A tab inside a single comment would split it in
// two on reading.
void VOverstepAnalysis::SetCommentText(const std::wstring& text)
{
    comments = SplitOverstepTabs(text);
}

void VOverstepAnalysis::SetPrefixText(const std::wstring& text)
{
    prefixes = SplitOverstepTabs(text);
}

// Both pointers must be set, as they are dereferenced without a test. The keys are compared in
// turn: coordinate, row number, hash.
bool CompareStoredOverstepOrder(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
{
    // A NaN coordinate (a damaged file) sorts first, so that the order stays
    // a strict weak ordering and the sort stays inside the list.
    auto coordinate = [](const VBasicOverstepPtr& o)
    {
        const double x = o->GetAbsCoord();
        // Two NaN coordinates both become minus infinity, so they compare as equal and go on to
        // the row number like any other tie.
        return std::isnan(x) ? -std::numeric_limits<double>::infinity() : x;
    };
    const double xa = coordinate(a);
    const double xb = coordinate(b);
    if (xa != xb)
        return xa < xb;
    // A record of another class has neither field and counts as row 0 with hash 0. At the same
    // coordinate it therefore precedes a stored record with row 1.
    const auto* sa = dynamic_cast<const VOverstepAnalysis*>(a.get());
    const auto* sb = dynamic_cast<const VOverstepAnalysis*>(b.get());
    const int32_t na = sa ? sa->number_in_row : 0;
    const int32_t nb = sb ? sb->number_in_row : 0;
    if (na != nb)
        return na < nb;
    // Records equal in all three keys give false in both directions, which a sort requires of
    // equal elements.
    return (sa ? sa->hash : 0) < (sb ? sb->hash : 0);
}
