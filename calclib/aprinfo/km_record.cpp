/*
 * Converts between absolute coordinates and metres of a km, splits a km into pickets, and moves
 * both record types to and from a binary block and a keyed store. The sign of len decides at which
 * end of the record the metres begin. FillPickets derives the pickets from km, base, len and
 * start_m, so these must be set first. Reading by keys calls it; the binary read does not and
 * leaves pk as it was.
 */
#include "calclib/aprinfo/km_record.h"

#include "baselib/log.h"
#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

#include <algorithm>
#include <cmath>

// The km record must be the one this picket belongs to, as it supplies the metres. In a km over
// 5000 to 6000 with len -1000 and start_m 0, picket 10 covers 5000 to 5099, so wayStart is metre
// 1000 and wayEnd 901.
VPkInfo VAprinfoPkRecord::GetPkInfo(const VAprinfoKmRecord& kmRecord) const
{
    VPkInfo info;
    info.recordTag = 52;
    info.km = km;
    info.pk = pk;
    info.len = len;
    info.rangeTag = 20;
    info.wayStart = kmRecord.GetRealCoord(base);
    info.wayEnd = kmRecord.GetRealCoord(end);
    info.absStart = base;
    info.absEnd = end;
    return info;
}

void VAprinfoKmRecord::FillPickets()
{
    std::vector<VAprinfoPkRecord> result;
    const double a = start_m;
    const double length = std::fabs(double(len));
    const double f = a + length;
    const double sign = len > 0 ? 1.0 : -1.0;

    // A start or length that is not a number or longer than any km would
    // make the loop below run for ever or fill memory; such a record gets no
    // pickets.
    const bool sane = std::isfinite(a) && std::isfinite(length) && length <= MAX_KM_LENGTH &&
                      std::fabs(a) <= MAX_KM_LENGTH;
    if (sane)
    {
        // Picket c spans (e, d] with e = (c-1)*100 + 1 and d = e + 100;
        // begin at the first picket that ends beyond a.
        int c = a >= 1.0 ? int(std::floor((a - 1.0) / 100.0)) + 1 : 1;
        // With start_m 0 and len 1000, f is 1000: picket 1 takes metres 1 to 101 and picket 10
        // takes 901 to 1000, only 99 m. Picket 11 would begin at 1001, which ends the loop.
        for (;; ++c)
        {
            const double e = (c - 1) * 100.0 + 1.0;
            const double d = e + 100.0;
            if (a >= d)
                continue;
            if (e >= f)
                break;
            VAprinfoPkRecord p;
            p.km = km;
            p.pk = c;
            p.len = float(sign * (std::min(f, d) - std::max(a, e)));
            p.start = float(std::max(a, e));
            result.push_back(p);
        }
    }

    // A short piece at either end joins its neighbour.
    if (result.size() > 1 && std::fabs(result.front().len) <= 50.0f)
    {
        // Both lengths have the same sign, so adding works in either direction. With start_m 260
        // and len 100 the pieces are 41 m and 59 m, and picket 4 remains with 100 m.
        result[1].len += result.front().len;
        result.erase(result.begin());
    }
    if (result.size() > 1 && std::fabs(result.back().len) <= 50.0f)
    {
        result[result.size() - 2].len += result.back().len;
        result.pop_back();
    }

    // The pickets were made by growing metre. With a negative len the highest metre lies at base,
    // so the order is turned before coordinates are given out.
    if (!(len > 0))
        std::reverse(result.begin(), result.end());

    // Pickets are laid end to end from base, so merging and reversing must be finished by now.
    double running = base;
    for (VAprinfoPkRecord& p : result)
    {
        p.base = running;
        p.end = p.base + std::fabs(double(p.len));
        running = p.end;
    }
    pk = std::move(result);
}

// Uses the same limits as the test in FillPickets; change both together, or a km accepted here
// could be denied its pickets.
bool VAprinfoKmRecord::IsPlausible() const
{
    const double length = std::fabs(double(len));
    const double first = start_m;
    return std::isfinite(length) && length <= MAX_KM_LENGTH && std::isfinite(first) &&
           std::fabs(first) <= MAX_KM_LENGTH;
}

bool VAprinfoKmRecord::IsRegular() const
{
    return IsStandard();
}

bool VAprinfoKmRecord::IsStandard() const
{
    if ((len != 1000.0f && len != -1000.0f) || start_m != 0.0f || pk.size() != 10)
        return false;
    for (size_t i = 0; i < pk.size(); ++i)
    {
        const bool ok = len > 0 ? (pk[i].pk == int32_t(i + 1) && pk[i].len == 100.0f)
                                : (pk[i].pk == int32_t(10 - i) && pk[i].len == -100.0f);
        if (!ok)
            return false;
    }
    return true;
}

// For base 5000, end 6000, start_m 0 and len -1000, x 5200 gives metre 800. Beyond the ends the
// metre comes from len instead, which joins up with the inner values only while end - base equals
// the size of len.
VWayCoord VAprinfoKmRecord::GetRealCoord(double x) const
{
    VWayCoord r;
    r.km = km;
    if (x < base)
        r.m = len > 0 ? start_m : start_m + std::fabs(len);
    else if (x > end)
        r.m = len > 0 ? start_m + len : start_m;
    else if (len < 0)
        r.m = float((end - x) + double(start_m));
    else
        r.m = float((x - base) + double(start_m));
    return r;
}

// Undoes GetRealCoord inside the record: in the same km, metre 800 gives 6000 - 800 = 5200. With a
// negative len a metre below start_m clamps to end, because the metres begin there.
double VAprinfoKmRecord::GetAbsCoord(float m, bool noClamp) const
{
    if (!noClamp)
    {
        if (m < start_m)
            return len < 0 ? end : base;
        const float top = start_m + std::fabs(len);
        if (m > top)
            return len < 0 ? base : end;
    }
    const double d = double(float(m - start_m));
    return len < 0 ? end - d : base + d;
}

// A km of length 0 starting at metre 250 gets one picket of length 0; such a picket is dropped
// here.
std::vector<VPkInfo> VAprinfoKmRecord::GetPkInfos() const
{
    std::vector<VPkInfo> infos;
    for (const VAprinfoPkRecord& p : pk)
        if (p.len != 0.0f) // a NaN length stays in
            infos.push_back(p.GetPkInfo(*this));
    return infos;
}

uint64_t VAprinfoPkRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 12;
}

bool VAprinfoPkRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && aprio::Put(block, offset, km) &&
           aprio::Put(block, offset, pk) && aprio::Put(block, offset, len);
}

bool VAprinfoPkRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && aprio::Get(block, offset, km) &&
           aprio::Get(block, offset, pk) && aprio::Get(block, offset, len);
}

uint64_t VAprinfoKmRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 12;
}

bool VAprinfoKmRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && aprio::Put(block, offset, km) &&
           aprio::Put(block, offset, len) && aprio::Put(block, offset, start_m);
}

bool VAprinfoKmRecord::Read(VDataBlock& block, uint64_t& offset)
{
    if (!VAprinfoBasicRecord::Read(block, offset) || !aprio::Get(block, offset, km) ||
        !aprio::Get(block, offset, len))
        return false;
    if (signature != SIGNATURE)
    {
        // An older record stops after len; reading on would take start_m from the bytes that
        // follow.
        start_m = 0.0f;
        return true;
    }
    return aprio::Get(block, offset, start_m);
}

bool VAprinfoPkRecord::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"km", km);
    w.Int(L"pk", pk);
    w.Double(L"len", len);
    return true;
}

bool VAprinfoPkRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"km", km);
    r.Int32(L"pk", pk);
    r.Float(L"len", len);
    return true;
}

bool VAprinfoKmRecord::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"km", km);
    w.Double(L"len", len);
    w.Double(L"start_m", start_m);
    w.List(L"pk", pk);
    return true;
}

bool VAprinfoKmRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"km", km);
    r.Float(L"len", len);
    r.Float(L"start_m", start_m);
    // The pickets follow from the km itself, whatever the stored ones held:
    // a stored count that no writer could have made loses none of them.
    const bool listed = r.List(L"pk", pk);
    if (!listed)
        VLogMessage(2) << L"Число пикетов километра " << km
                       << L" превышает число ключей записи; пикеты построены заново";
    // Needs km, len and start_m already read, and runs even when the list failed, so a false
    // result can still come with rebuilt pickets.
    FillPickets();
    return listed;
}
