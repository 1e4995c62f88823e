/*
 * Stores, compares, caps, packs and prints speeds by train category, where -1 means unset. Entries
 * are written through operator[], which inserts, or SetSpeed, which can also remove, and both keep
 * the presence mask and the slots in step. Restrict turns a cap into a reduction of the maximum
 * and hands it to ReduceMax, while Min and GetReduction fill a fresh set through SetSpeed. Pack
 * and Unpack rely on the same category order and bit table, and that table differs from the
 * in-memory mask. The text methods take most of their labels from the same table.
 */
#include "calclib/aprinfo/speeds.h"

#include "baselib/way_texts.h"

#include <algorithm>

namespace
{

// The row index in CATEGORIES is the category code, so a row moved to another place would give its
// name, bit and labels to a different code.
struct CategoryInfo
{
    const wchar_t* name;
    // Bit in the packed mask. It is not 1 << code throughout: code 10 has bit 13, and codes 11, 12
    // and 13 have bits 10, 11 and 12.
    uint32_t bit;
    const wchar_t* shortLabel; // high-speed categories: before the speed
    const wchar_t* longLabel;  // high-speed and restricted freight: "/...("
};

// Note the Latin letters in "/cр." and "/Cтриж(" and the spelling of
// "эскпресс": these texts are compared byte for byte by their readers.
const CategoryInfo CATEGORIES[TRAIN_CATEGORY_COUNT] = {
    {L"пасс", 1u << 0, L"", L""},
    {L"груз", 1u << 1, L"", L""},
    {L"прж", 1u << 2, L"", L""},
    {L"ср взв", 1u << 3, L"", L"/Средн.("},
    {L"сапсан", 1u << 4, L"сапс", L"/Сапсан("},
    {L"стриж", 1u << 5, L"стр", L"/Cтриж("},
    {L"ласточка", 1u << 6, L"лст", L"/Ласточка("},
    {L"аллегро", 1u << 7, L"алгр", L"/Аллегро("},
    {L"аллегро с нк", 1u << 8, L"алгр(нк)", L"/Аллегро с наклоном кузова("},
    {L"н.эксп.", 1u << 9, L"н.э.", L"/Невский эскпресс("},
    {L"тальго", 1u << 13, L"тлг", L"/Тальго("},
    {L"груз. до 120", 1u << 10, L"", L"/Груз. до 120("},
    {L"груз. до 140", 1u << 11, L"", L"/Груз. до 140("},
    {L"эксперимент", 1u << 12, L"эксп.", L"/Эксперимент("},
};

// The high-speed categories in the order the texts show them.
const VTrainCategory TEXT_HIGH_SPEED_ORDER[] = {4, 5, 6, 7, 8, 9, 10, 13};

// GetSpeed returns a reference, so an absent category needs an object that outlives the call; a
// temporary would dangle.
const VSpeedValue UNSET_VALUE{};

// Must hold before a code indexes CATEGORIES or the slots, or serves as a shift count for the
// mask.
bool IsDefined(VTrainCategory c)
{
    return c < TRAIN_CATEGORY_COUNT;
}

} // namespace

// The member functions walk the categories by code rather than through these
// sets, so that they work during static initialisation of other files too.
const VTrainCategorySet CompareCategories = MakeTrainCategorySet(false);
// Includes the restricted freight codes 11 and 12, which HighSpeedCategories leaves out.
const VTrainCategorySet ExtraCategories = MakeTrainCategorySet(true);

bool VSpeedValue::SpeedHigherThan(const VSpeedValue& other) const
{
    return IsSpeedHigher(value, other.value);
}

std::wstring TrainCategoryToString(VTrainCategory category)
{
    return IsDefined(category) ? CATEGORIES[category].name : L"";
}

// Serves Pack and Unpack; VSpeeds::mask uses 1 << code instead. A code above 13 gives 0 and so
// matches no bit.
uint32_t TrainCategoryBit(VTrainCategory category)
{
    return IsDefined(category) ? CATEGORIES[category].bit : 0;
}

std::wstring SpeedToString(int32_t speed)
{
    return speed == UNSET_SPEED ? std::wstring(L"-") : std::to_wstring(speed);
}

bool IsSpeedSet(int32_t speed)
{
    return speed != UNSET_SPEED;
}

bool SpeedNotEqual(int32_t a, int32_t b)
{
    return a != b;
}

bool SpeedLess(int32_t a, int32_t b)
{
    // Testing a first makes two unset speeds compare as not less, which keeps the order strict:
    // (-1, -1) and (-1, 80) are false, (80, -1) is true.
    if (a == UNSET_SPEED)
        return false;
    if (b == UNSET_SPEED)
        return true;
    return a < b;
}

// Treats unset as the lowest value, the reverse of SpeedLess, so swapping the arguments does not
// turn one into the other: IsSpeedHigher(80, -1) is true, but SpeedLess(-1, 80) is false.
bool IsSpeedHigher(int32_t a, int32_t b)
{
    if (a == UNSET_SPEED)
        return false;
    if (b == UNSET_SPEED)
        return true;
    return a > b;
}

int32_t MaxSpeed(int32_t a, int32_t b)
{
    if (a == UNSET_SPEED)
        return b;
    if (b == UNSET_SPEED || b < a)
        return a;
    return b;
}

VTrainCategorySet MakeTrainCategorySet(bool highSpeedOnly)
{
    VTrainCategorySet set;
    for (VTrainCategory c = highSpeedOnly ? 4 : 0; c < TRAIN_CATEGORY_COUNT; ++c)
        set.push_back(c);
    return set;
}

// Refers to a vector built during this file's static initialisation, so initialisers in other
// files must not depend on it.
const VTrainCategorySet& GetAllTrainCategories()
{
    return CompareCategories;
}

// ---------------------------------------------------------------------------

VSpeeds::VSpeeds(int speed)
{
    // Uses operator[] because SetSpeed would ignore -1 on an absent category. VSpeeds(-1)
    // therefore holds fourteen present but unset entries.
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        (*this)[c] = speed;
}

// An argument of -1 leaves its category absent, since SetSpeed inserts nothing for it.
VSpeeds::VSpeeds(int passenger, int freight)
{
    SetSpeed(0, passenger);
    SetSpeed(1, freight);
}

VSpeeds::VSpeeds(int passenger, int freight, int empty) : VSpeeds(passenger, freight)
{
    SetSpeed(2, empty);
}

VSpeeds::VSpeeds(int passenger, int freight, int empty, int highSpeed)
    : VSpeeds(passenger, freight, empty)
{
    if (passenger != UNSET_SPEED)
    {
        // A passenger speed of 130 gives 120 for code 11 and 130 for code 12.
        SetSpeed(11, std::min(passenger, 120));
        SetSpeed(12, std::min(passenger, 140));
    }
    if (highSpeed != UNSET_SPEED)
        for (VTrainCategory c : TEXT_HIGH_SPEED_ORDER)
            if (!Contains(c))
                SetSpeed(c, highSpeed);
}

// Needs other.extra to be non-null, which the copy constructor tests first. The map is cloned, so
// the two sets own separate entries.
void VSpeeds::CopyExtra(const VSpeeds& other)
{
    extra = std::make_unique<std::map<VTrainCategory, VSpeedValue>>(*other.extra);
}

VSpeeds& VSpeeds::operator=(const VSpeeds& other)
{
    if (this != &other)
    {
        std::copy(std::begin(other.slots), std::end(other.slots), slots);
        mask = other.mask;
        // The map is cloned or dropped to match the source; without the reset, codes above 13 held
        // before the assignment would survive it.
        if (other.extra)
            extra = std::make_unique<std::map<VTrainCategory, VSpeedValue>>(*other.extra);
        else
            extra.reset();
    }
    return *this;
}

void VSpeeds::Clear()
{
    mask = 0;
    std::fill(std::begin(slots), std::end(slots), VSpeedValue());
    extra.reset();
}

// GetSpeed comes here once its slot test has failed, so a defined category is known to be absent
// and only codes above 13 need a lookup.
const VSpeedValue& VSpeeds::GetSpeedSlow(VTrainCategory category) const
{
    if (IsDefined(category))
        return UNSET_VALUE;
    if (extra)
    {
        auto it = extra->find(category);
        if (it != extra->end())
            return it->second;
    }
    return UNSET_VALUE;
}

bool VSpeeds::Contains(VTrainCategory category) const
{
    if (IsDefined(category))
        return (mask & (1u << category)) != 0;
    return extra && extra->count(category) != 0;
}

// Counts entries, not speeds: a category present with -1 makes the set non-empty.
bool VSpeeds::IsEmpty() const
{
    return mask == 0 && (!extra || extra->empty());
}

bool VSpeeds::HasSpeed(VTrainCategory category) const
{
    return IsSpeedSet(GetSpeed(category));
}

bool VSpeeds::HasMainSpeed() const
{
    return HasSpeed(0) || HasSpeed(1);
}

// The walk covers 4..13, so a speed for code 11 or 12 alone gives true. The text methods therefore
// test each category again before printing it.
bool VSpeeds::HasHighSpeedCategory() const
{
    for (VTrainCategory c = 4; c < TRAIN_CATEGORY_COUNT; ++c)
        if (HasSpeed(c))
            return true;
    return false;
}

bool VSpeeds::HasRestrictedFreight() const
{
    return HasSpeed(11) || HasSpeed(12);
}

int32_t VSpeeds::GetMaxSpeed() const
{
    // The flag lets the first entry replace the initial unset value, which SpeedLess ranks above
    // every set speed. Entries 120 and 80 give 120; 120 and a present -1 give -1.
    bool first = true;
    int32_t best = UNSET_SPEED;
    ForEach(
        [&](VTrainCategory, const VSpeedValue& v)
        {
            if (first || SpeedLess(best, v))
                best = v;
            first = false;
        });
    return best;
}

int32_t VSpeeds::GetMinSpeed() const
{
    int32_t best = UNSET_SPEED;
    ForEach(
        [&](VTrainCategory, const VSpeedValue& v)
        {
            if (IsSpeedSet(v) && (best == UNSET_SPEED || v < best))
                best = v;
        });
    return best;
}

int32_t VSpeeds::GetMaxMainSpeed() const
{
    return MaxSpeed(GetSpeed(0), GetSpeed(1));
}

// The two branches treat unset differently. With passenger 120 and freight present but unset, true
// gives -1 and false gives 120, because MaxSpeed lets the set speed win.
int32_t VSpeeds::GetMax(bool all) const
{
    return all ? GetMaxSpeed() : GetMaxMainSpeed();
}

// A set speed counts as lower than an absent or unset one in other, so 80 against "-" gives true
// and "-" against 80 does not.
bool VSpeeds::HasLowerSpeed(const VSpeeds& other) const
{
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        int32_t mine = GetSpeed(c);
        if (IsSpeedSet(mine) && SpeedLess(mine, other.GetSpeed(c)))
            return true;
    }
    return false;
}

// Presence counts apart from value: VSpeeds() and VSpeeds(-1) differ, although GetSpeed returns -1
// for both.
bool VSpeeds::operator!=(const VSpeeds& other) const
{
    // The mask holds the presence of every compared category.
    if (mask != other.mask)
        return true;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        if ((mask & (1u << c)) != 0 && slots[c].value != other.slots[c].value)
            return true;
    return false;
}

// Even a read through this operator inserts an absent category and so changes IsEmpty and
// equality; GetSpeed reads without that effect.
VSpeedValue& VSpeeds::operator[](VTrainCategory category)
{
    if (IsDefined(category))
    {
        if (!(mask & (1u << category)))
        {
            mask |= uint16_t(1u << category);
            slots[category] = VSpeedValue();
        }
        return slots[category];
    }
    if (!extra)
        extra = std::make_unique<std::map<VTrainCategory, VSpeedValue>>();
    return (*extra)[category];
}

void VSpeeds::SetSpeed(VTrainCategory category, int32_t speed)
{
    if (speed != UNSET_SPEED)
    {
        (*this)[category] = speed;
        return;
    }
    // A category present with -1 also returns here, so it stays present.
    if (!HasSpeed(category))
        return;
    if (IsDefined(category))
    {
        mask &= uint16_t(~(1u << category));
        slots[category] = VSpeedValue();
    }
    else
    {
        // HasSpeed was true for a code above 13, so the map exists.
        extra->erase(category);
    }
}

// Lowers the ceiling, not each speed: 120/80 with delta 25 gives a limit of 95 and becomes 95/80.
// Codes above 13 are cut as well.
void VSpeeds::ReduceMax(int32_t delta)
{
    int32_t m = GetMaxSpeed();
    // A single present but unset entry makes the maximum unset, and then nothing is cut.
    if (m == UNSET_SPEED)
        return;
    int32_t limit = m - delta;
    if (limit <= 0)
        limit = 0;
    auto cut = [limit](VSpeedValue& v)
    {
        if (IsSpeedSet(v) && v > limit)
            v = limit;
    };
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        if (mask & (1u << c))
            cut(slots[c]);
    if (extra)
        for (auto& entry : *extra)
            cut(entry.second);
}

void VSpeeds::ReduceCategory(VTrainCategory category, int32_t delta)
{
    if (!HasSpeed(category))
        return;
    VSpeedValue& v = (*this)[category];
    int32_t reduced = v - delta;
    v = reduced > 0 ? reduced : 0;
    // The empty-freight speed never exceeds the freight speed.
    if (category == 1 && HasSpeed(2))
    {
        // With freight and empty both at 80, a delta of 20 brings freight to 60, and empty follows
        // to 60.
        int32_t freight = GetSpeed(1);
        int32_t empty = GetSpeed(2);
        (*this)[2] = SpeedLess(freight, empty) ? freight : empty;
    }
}

// Returns false when the set is left as it was. A limit of 60 on 80/50 becomes ReduceMax(20),
// which gives 60/50.
bool VSpeeds::Restrict(int32_t limit)
{
    int32_t m = GetMaxSpeed();
    if (m == UNSET_SPEED)
        return false;
    if (IsSpeedSet(limit) && limit >= m)
        return false;
    ReduceMax(m - limit);
    return true;
}

bool VSpeeds::RestrictCategory(VTrainCategory category, int32_t limit)
{
    int32_t s = GetSpeed(category);
    if (s == UNSET_SPEED)
        return false;
    if (IsSpeedSet(limit) && limit >= s)
        return false;
    (*this)[category] = SpeedLess(limit, s) ? limit : s;
    return true;
}

VSpeeds VSpeeds::Min(const VSpeeds& a, const VSpeeds& b)
{
    VSpeeds result;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        int32_t x = a.GetSpeed(c);
        int32_t y = b.GetSpeed(c);
        // Absent and unset read alike here: 100 and -1 give 100, and two unset speeds leave the
        // category absent from the result.
        result.SetSpeed(c, SpeedLess(y, x) ? y : x);
    }
    return result;
}

VSpeeds VSpeeds::Min(const VSpeeds& a, const VSpeeds& b, const VSpeeds& c)
{
    return Min(a, Min(b, c));
}

// Equal speeds are left out: 120/80 against 100/80 gives passenger 100 and no freight entry.
VSpeeds VSpeeds::GetReduction(const VSpeeds& a, const VSpeeds& b)
{
    VSpeeds result;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        int32_t x = a.GetSpeed(c);
        int32_t y = b.GetSpeed(c);
        if (IsSpeedSet(x) && (y == UNSET_SPEED || y < x))
            result.SetSpeed(c, y);
    }
    return result;
}

// Present but unset categories are skipped. VSpeeds(120, 80) packs to the words 3, 0, 120, 80 and
// returns 4.
size_t VSpeeds::Pack(uint16_t* buffer) const
{
    uint32_t bits = 0;
    size_t n = 2;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        if (!HasSpeed(c))
            continue;
        bits |= TrainCategoryBit(c);
        // Only the low 16 bits are kept and Unpack reads them as signed, so a speed must lie in
        // 0..32767 to survive the round trip.
        buffer[n++] = uint16_t(uint32_t(slots[c].value) & 0xFFFFu);
    }
    buffer[0] = uint16_t(bits & 0xFFFFu);
    buffer[1] = uint16_t(bits >> 16);
    return n;
}

size_t VSpeeds::Unpack(const uint16_t* buffer)
{
    Clear();
    // Only the low word of the mask carries categories.
    uint32_t bits = buffer[0];
    size_t n = 2;
    // Must walk the categories in the order Pack used, because the speed words carry no code of
    // their own.
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
    {
        if (!(bits & TrainCategoryBit(c)))
            continue;
        int16_t speed = int16_t(buffer[n++]);
        SetSpeed(c, speed < 0 ? UNSET_SPEED : speed);
    }
    return n;
}

namespace
{

std::wstring sp(const VSpeeds& s, VTrainCategory c)
{
    return SpeedToString(s.GetSpeed(c));
}

void AppendHighSpeedShort(const VSpeeds& s, std::wstring& out)
{
    if (!s.HasHighSpeedCategory())
        return;
    for (VTrainCategory c : TEXT_HIGH_SPEED_ORDER)
        if (s.HasSpeed(c))
            out += CATEGORIES[c].shortLabel + sp(s, c) + L"/";
}

} // namespace

// Code 3 takes the place of the empty-freight speed when both are set. VSpeeds(140, 80, 80, -1)
// gives "/гр120(120)/гр140(140)140/80/80".
std::wstring VSpeeds::ToString() const
{
    std::wstring out;
    AppendHighSpeedShort(*this, out);
    if (HasRestrictedFreight())
    {
        if (HasSpeed(11))
            out += L"/гр120(" + sp(*this, 11) + L")";
        if (HasSpeed(12))
            out += L"/гр140(" + sp(*this, 12) + L")";
    }
    out += sp(*this, 0) + L"/" + sp(*this, 1);
    if (HasSpeed(3))
        out += L"/cр." + sp(*this, 3);
    else if (HasSpeed(2))
        out += L"/" + sp(*this, 2);
    return out;
}

// Restricted freight stands between passenger and freight, code 12 before 11, with "-" for a
// missing one: VSpeeds(140, 80, 80, -1) gives "140/140/120/80".
std::wstring VSpeeds::ToShortString() const
{
    std::wstring out;
    AppendHighSpeedShort(*this, out);
    out += sp(*this, 0) + L"/";
    if (HasRestrictedFreight())
        out += sp(*this, 12) + L"/" + sp(*this, 11) + L"/" + sp(*this, 1);
    else
        out += sp(*this, 1);
    return out;
}

// Puts the main speeds first and the labelled ones after them: VSpeeds(140, 80, 80, -1) gives
// "140/80/80/Груз. до 120(120)/Груз. до 140(140)".
std::wstring VSpeeds::ToLongString() const
{
    std::wstring out = sp(*this, 0) + L"/" + sp(*this, 1);
    if (HasSpeed(3))
        out += CATEGORIES[3].longLabel + sp(*this, 3) + L")";
    else if (HasSpeed(2))
        out += L"/" + sp(*this, 2);
    if (HasHighSpeedCategory())
        for (VTrainCategory c : TEXT_HIGH_SPEED_ORDER)
            if (HasSpeed(c))
                out += CATEGORIES[c].longLabel + sp(*this, c) + L")";
    if (HasRestrictedFreight())
        for (VTrainCategory c : {VTrainCategory(11), VTrainCategory(12)})
            if (HasSpeed(c))
                out += CATEGORIES[c].longLabel + sp(*this, c) + L")";
    return out;
}

// ---------------------------------------------------------------------------

VCoordRange VCoordRange::Intersect(const VCoordRange& other) const
{
    return VCoordRange(std::max(begin, other.begin), std::min(end, other.end));
}

double ApplyDirectionSign(double value, int d1, int d2)
{
    if ((d1 == 1 && d2 == -1) || (d1 == -1 && d2 == 1))
        return -value;
    return value;
}

std::wostream& operator<<(std::wostream& os, const VWayCoord& coord)
{
    return os << WayCoordToString(coord);
}
