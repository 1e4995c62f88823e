// Kms, pickets and way coordinates of the a-priori container.
//
// Beyond the loaded kms the queries make up regular 1000 m kms that continue
// the list's numbering. Their number and range follow from the distance in
// whole kms, so a point a thousand kms beyond the section costs no more than
// one next to it.
#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

constexpr double MADE_UP_KM_LENGTH = 1000.0;
// Distances beyond this many kms have no km number to answer with.
constexpr double MAX_KM_STEPS = 4294967296.0;

// A made-up km numbered km over [base, base + 1000): metres from base when
// d * km >= 0, else from the end.
VAprinfoKmRecord MadeUpKm(int32_t km, double base, int32_t d)
{
    VAprinfoKmRecord r;
    r.base = base;
    r.end = base + MADE_UP_KM_LENGTH;
    r.km = km;
    r.start_m = 0.0f;
    r.len = int64_t(d) * km >= 0 ? 1000.0f : -1000.0f;
    return r;
}

// The way coordinate of x in the made-up km numbered km over [base, base +
// 1000), as that record converts it.
VWayCoord MadeUpRealCoord(double x, int32_t km, double base, int32_t d)
{
    const bool rising = int64_t(d) * km >= 0;
    const double m = rising ? x - base : (base + MADE_UP_KM_LENGTH) - x;
    return VWayCoord(km, float(m));
}

// The number n steps of d away from km, wrapped to 32 bits as the stored
// number would be.
int32_t StepKm(int32_t km, int32_t d, int64_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t(km) + int64_t(d) * n));
}

} // namespace

int32_t VAprinfo::GetKmDirection() const
{
    if (kmList.Empty())
        return 0;
    const VAprinfoKmRecord& first = *kmList.begin();
    const VAprinfoKmRecord& last = *(kmList.end() - 1);
    if (last.km > first.km)
        return 1;
    if (last.km < first.km)
        return -1;
    if (first.km >= 0)
        return first.len > 0 ? 1 : -1;
    return first.len < 0 ? 1 : -1;
}

VAprinfoKmRecord VAprinfo::GetKm(int32_t km) const
{
    const size_t index = FindKmIndex(km);
    if (index != BAD_INDEX)
        return kmList.GetItem(index);

    if (kmList.Empty())
    {
        // The product in single precision, as the stored forms compute it.
        const double base = double(float(km) * 1000.0f);
        VAprinfoKmRecord r = MadeUpKm(km, base, 1);
        r.len = 1000.0f;
        return r;
    }

    const int32_t d = GetKmDirection();
    const VAprinfoKmRecord& first = *kmList.begin();
    const VAprinfoKmRecord& last = *(kmList.end() - 1);
    const int64_t beyondLast = (int64_t(km) - last.km) * d;
    const int64_t beforeFirst = (int64_t(first.km) - km) * d;
    if (beyondLast > 0)
        return MadeUpKm(km, last.end + double(beyondLast - 1) * MADE_UP_KM_LENGTH, d);
    if (beforeFirst > 0)
        return MadeUpKm(km, first.base - double(beforeFirst) * MADE_UP_KM_LENGTH, d);

    // A number inside the list's range that the list lacks: the km follows
    // the nearest record numbered before it.
    const VAprinfoKmRecord* before = &first;
    for (const VAprinfoKmRecord& r : kmList)
    {
        const int64_t ahead = (int64_t(km) - r.km) * d;
        if (ahead > 0 && ahead < (int64_t(km) - before->km) * d)
            before = &r;
    }
    const int64_t steps = (int64_t(km) - before->km) * d;
    return MadeUpKm(km, before->end + double(steps - 1) * MADE_UP_KM_LENGTH, d);
}

void VAprinfo::RefuseImplausibleKms()
{
    if (std::all_of(kmList.begin(), kmList.end(),
                    [](const VAprinfoKmRecord& r) { return r.IsPlausible(); }))
        return;
    std::vector<VAprinfoKmRecord> kept;
    for (VAprinfoKmRecord& r : kmList)
    {
        if (r.IsPlausible())
            kept.push_back(std::move(r));
        else
            VLogMessage(1) << L"Километр " << r.km << L" отклонен: длина " << r.len
                           << L" м, начало " << r.start_m << L" м";
    }
    const bool wasDefault = kmList.isDefault;
    kmList.Clear();
    for (VAprinfoKmRecord& r : kept)
        kmList.Add(std::move(r));
    kmList.isDefault = wasDefault;
}

bool VAprinfo::RefuseUnorderedKms()
{
    const size_t count = kmList.GetCount();
    if (count < 2)
        return true;
    const auto record = kmList.begin();
    const int64_t d = GetKmDirection();
    for (size_t i = 1; i < count; ++i)
    {
        const int64_t step = int64_t(record[i].km) - record[i - 1].km;
        // A list whose first and last numbers agree must hold that number
        // throughout: its direction comes from the sign of the lengths.
        const bool turns = (int64_t(record[0].km) == record[count - 1].km) ? step != 0
                                                                             : d * step < 0;
        if (!turns)
            continue;
        const std::wstring text = L"Номера километров не упорядочены (км " +
                                  std::to_wstring(record[i].km) + L" после км " +
                                  std::to_wstring(record[i - 1].km) + L")";
        Clear();
        message = text;
        VLogMessage(1) << text;
        return false;
    }
    return true;
}

std::wstring TooManyKmsText(uint64_t kms)
{
    return L"Число километров " + std::to_wstring(kms) + L" больше возможного на пути (" +
           std::to_wstring(VAprinfoKmRecord::MAX_WAY_KMS) + L")";
}

bool VAprinfo::RefuseRepeatedKms()
{
    std::wstring text;
    if (kmList.GetCount() > size_t(VAprinfoKmRecord::MAX_WAY_KMS))
        text = TooManyKmsText(kmList.GetCount());
    else
    {
        std::unordered_set<int32_t> numbers;
        numbers.reserve(kmList.GetCount());
        for (const VAprinfoKmRecord& r : kmList)
            if (!numbers.insert(r.km).second)
            {
                text = L"Номер километра " + std::to_wstring(r.km) + L" повторяется";
                break;
            }
    }
    if (text.empty())
        return true;
    Clear();
    message = text;
    VLogMessage(1) << text;
    return false;
}

float VAprinfo::GetKmLength(int32_t km) const
{
    if (IsKmInside(km))
        return kmList.GetItem(FindKmIndex(km)).len;
    return float(GetKmDirection() * 1000);
}

bool VAprinfo::IsKmInside(int32_t km) const
{
    const int64_t d = GetKmDirection();
    if (d == 0)
        return false;
    const int64_t first = kmList.begin()->km;
    const int64_t last = (kmList.end() - 1)->km;
    return d * km >= d * first && d * last >= d * km;
}

bool VAprinfo::IsFirstKm(int32_t km) const
{
    return !kmList.Empty() && FindKmIndex(km) == 0;
}

bool VAprinfo::IsLastKm(int32_t km) const
{
    return !kmList.Empty() && FindKmIndex(km) == kmList.GetCount() - 1;
}

VWayCoord VAprinfo::GetRealCoord(double x) const
{
    if (std::isnan(x))
        return VWayCoord();

    if (kmList.Empty())
    {
        const double whole = std::trunc(x / 1000.0);
        if (!(std::fabs(whole) < 9.0e18))
            return VWayCoord();
        // The number is stored in 16 bits.
        const auto km = static_cast<int16_t>(static_cast<int64_t>(whole));
        return VWayCoord(km, float(x - double(km) * 1000.0));
    }

    // On the ordered list no record covers a point before the first base or
    // from the last end on; beyond the list the search is skipped.
    const VAprinfoKmRecord& first = *kmList.begin();
    const VAprinfoKmRecord& last = *(kmList.end() - 1);
    if (first.base <= x && x < last.end)
    {
        const size_t index = kmList.FindItem(x);
        if (index != BAD_INDEX)
            return kmList.GetItem(index).GetRealCoord(x);
    }

    const int32_t d = GetKmDirection();
    if (x >= absCoordEnd)
    {
        // Whole made-up kms between the section's end and x.
        double steps = std::floor((x - absCoordEnd) / MADE_UP_KM_LENGTH);
        if (!(steps < MAX_KM_STEPS))
            return VWayCoord();
        double base = absCoordEnd + steps * MADE_UP_KM_LENGTH;
        if (x < base)
            base = absCoordEnd + --steps * MADE_UP_KM_LENGTH;
        else if (x >= base + MADE_UP_KM_LENGTH)
            base = absCoordEnd + ++steps * MADE_UP_KM_LENGTH;
        const int32_t km = StepKm(last.km, d, int64_t(steps) + 1);
        return MadeUpRealCoord(x, km, base, d);
    }
    if (x < absCoordBase)
    {
        double steps = std::ceil((absCoordBase - x) / MADE_UP_KM_LENGTH);
        if (!(steps < MAX_KM_STEPS))
            return VWayCoord();
        double base = absCoordBase - steps * MADE_UP_KM_LENGTH;
        if (x < base)
            base = absCoordBase - ++steps * MADE_UP_KM_LENGTH;
        else if (x >= base + MADE_UP_KM_LENGTH)
            base = absCoordBase - --steps * MADE_UP_KM_LENGTH;
        const int32_t km = StepKm(first.km, -d, int64_t(steps));
        return MadeUpRealCoord(x, km, base, d);
    }

    // Inside the section where no record covers x: the record before the
    // gap (the first record when the gap opens the section), which clamps x
    // to its end.
    auto after = std::upper_bound(kmList.begin(), kmList.end(), x,
                                  [](double v, const VAprinfoKmRecord& r) { return v < r.base; });
    if (after != kmList.begin())
        --after;
    return after->GetRealCoord(x);
}

VWaySection VAprinfo::GetRealCoordRange(const VCoordRange& range) const
{
    return VWaySection(GetRealCoord(range.begin), GetRealCoord(range.end));
}

double VAprinfo::GetAbsCoord(const VWayCoord& coord, bool noClamp) const
{
    const size_t index = FindKmIndex(coord.km);
    if (index != BAD_INDEX)
        return kmList.GetItem(index).GetAbsCoord(coord.m, noClamp);
    return GetKm(coord.km).GetAbsCoord(coord.m, noClamp);
}

VAprinfoParameter<VAprinfoKmRecord> VAprinfo::GetKms(double a, double b, bool clip) const
{
    return kmList.GetItems(
        a, b, [](const VAprinfoKmRecord& r) { return r.len > 0; }, clip);
}

VAprinfoParameter<VAprinfoKmRecord> VAprinfo::GetSectionKms() const
{
    return GetKms(absCoordBase, absCoordEnd, false);
}

std::vector<VPkInfo> VAprinfo::GetKmPickets(int32_t km) const
{
    const size_t index = FindKmIndex(km);
    if (index == BAD_INDEX)
        return {}; // a made-up km has no pickets
    return kmList.GetItem(index).GetPkInfos();
}

std::vector<VPkInfo> VAprinfo::GetKmRecords(double a, double b, bool clip) const
{
    std::vector<VPkInfo> result;
    if (!(a <= b) || kmList.Empty())
        return result;

    const int32_t from = GetRealCoord(a).km;
    const int32_t to = GetRealCoord(b).km;
    // Made-up kms carry no pickets, so only the numbers that the list holds
    // can contribute: visit those between from and to, in the order of the
    // walk from one to the other (the km direction on a list numbered one
    // way).
    const int32_t low = std::min(from, to);
    const int32_t high = std::max(from, to);
    std::vector<int32_t> numbers;
    for (const VAprinfoKmRecord& r : kmList)
        if (low <= r.km && r.km <= high)
            numbers.push_back(r.km);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (to < from)
        std::reverse(numbers.begin(), numbers.end());
    for (int32_t k : numbers)
    {
        const size_t index = FindKmIndex(k);
        if (index == BAD_INDEX)
            continue; // only on a list not numbered one way
        const VAprinfoKmRecord& km = kmList.GetItem(index);
        for (const VAprinfoPkRecord& p : km.pk)
            if (p.len != 0.0f && p.base < b && p.end > a)
                result.push_back(p.GetPkInfo(km));
    }

    if (clip && !result.empty())
    {
        VPkInfo& first = result.front();
        if (a > GetAbsCoord(first.wayStart, false))
        {
            first.absStart = a;
            first.wayStart = GetRealCoord(a);
        }
        VPkInfo& final = result.back();
        if (b < GetAbsCoord(final.wayEnd, false))
        {
            final.absEnd = b;
            final.wayEnd = GetRealCoord(b);
        }
    }
    return result;
}

VPkInfo VAprinfo::GetPk(double x) const
{
    if (std::isnan(x))
        return VPkInfo();
    const size_t index = FindKmIndex(GetRealCoord(x).km);
    if (index == BAD_INDEX)
        return VPkInfo(); // a made-up km has no pickets
    const VAprinfoKmRecord& km = kmList.GetItem(index);
    for (const VAprinfoPkRecord& p : km.pk)
        if (p.base <= x && x < p.end)
            return p.GetPkInfo(km);
    return VPkInfo();
}

std::wstring VAprinfo::GetSectionDescription() const
{
    std::wostringstream text;
    text << GetRealCoord(absCoordBase) << L" - " << GetRealCoord(absCoordEnd);
    return text.str();
}
