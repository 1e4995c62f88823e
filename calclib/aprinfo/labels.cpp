/*
 * Stores and restores four kinds of point label, each in a binary form and in a keyed form. Every
 * method lets the VAprinfoBasicLabel part go first and then handles the fields of its own class.
 * In the binary form the fields carry no names, so GetSize, Write and Read of a class must agree
 * on fields, order and widths. In the keyed form the key names tie WriteKeys to ReadKeys. A new
 * field therefore has to be added in all five methods.
 */
#include "calclib/aprinfo/labels.h"

#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

using namespace aprio;

uint64_t VAprinfoWobLabel::GetSize() const
{
    // Four 32-bit integers of 4 bytes each make the 16.
    return VAprinfoBasicLabel::GetSize() + 16;
}

bool VAprinfoWobLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    // The chain stops at the first failure, so no later field is written once one has not fitted.
    return VAprinfoBasicLabel::Write(block, offset) && Put(block, offset, fixTemp) &&
           Put(block, offset, minTemp) && Put(block, offset, maxTemp) &&
           Put(block, offset, startShift);
}

bool VAprinfoWobLabel::Read(VDataBlock& block, uint64_t& offset)
{
    // Follows the order of Write exactly; four fields of equal width would otherwise change places
    // without any error. After a failure, fields read earlier may already hold new values.
    return VAprinfoBasicLabel::Read(block, offset) && Get(block, offset, fixTemp) &&
           Get(block, offset, minTemp) && Get(block, offset, maxTemp) &&
           Get(block, offset, startShift);
}

uint64_t VAprinfoCrossing::GetSize() const
{
    // The 12 bytes are side with 4 and len, a double, with 8. The name varies in length, so two
    // crossings can differ in size.
    return VAprinfoBasicLabel::GetSize() + TextSize(name) + 12;
}

bool VAprinfoCrossing::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && PutText(block, offset, name) &&
           Put(block, offset, side) && Put(block, offset, len);
}

bool VAprinfoCrossing::Read(VDataBlock& block, uint64_t& offset)
{
    // The name has to be read before side and len, since its length decides where they begin.
    return VAprinfoBasicLabel::Read(block, offset) && GetText(block, offset, name) &&
           Get(block, offset, side) && Get(block, offset, len);
}

uint64_t VAprinfoRFID::GetSize() const
{
    // The name is the only field beyond the base part.
    return VAprinfoBasicLabel::GetSize() + TextSize(name);
}

bool VAprinfoRFID::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && PutText(block, offset, name);
}

bool VAprinfoRFID::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && GetText(block, offset, name);
}

uint64_t VAprinfoGNSSLabel::GetSize() const
{
    // Three doubles of 8 bytes each.
    return VAprinfoBasicLabel::GetSize() + 24;
}

bool VAprinfoGNSSLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && Put(block, offset, latitude) &&
           Put(block, offset, longitude) && Put(block, offset, altitude);
}

bool VAprinfoGNSSLabel::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && Get(block, offset, latitude) &&
           Get(block, offset, longitude) && Get(block, offset, altitude);
}

bool VAprinfoWobLabel::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    // If the base part fails, none of the label's own keys are written.
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"fixTemp", fixTemp);
    w.Int(L"minTemp", minTemp);
    w.Int(L"maxTemp", maxTemp);
    w.Int(L"startShift", startShift);
    return true;
}

bool VAprinfoWobLabel::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    // The reader gets the same prefix and index as the writer did; together with the key name they
    // pick out this label's values.
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"fixTemp", fixTemp);
    r.Int32(L"minTemp", minTemp);
    r.Int32(L"maxTemp", maxTemp);
    r.Int32(L"startShift", startShift);
    return true;
}

bool VAprinfoCrossing::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"name", name);
    w.Int(L"side", side);
    w.Double(L"len", len);
    return true;
}

bool VAprinfoCrossing::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    // Only the base part decides the result; the reads of name, side and len below do not affect
    // it.
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"name", name);
    r.Int32(L"side", side);
    r.Double(L"len", len);
    return true;
}

bool VAprinfoRFID::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"name", name);
    return true;
}

bool VAprinfoRFID::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"name", name);
    return true;
}

bool VAprinfoGNSSLabel::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    // The three values go out as doubles, the type they have in the label, with no narrowing to
    // float.
    w.Double(L"latitude", latitude);
    w.Double(L"longitude", longitude);
    w.Double(L"altitude", altitude);
    return true;
}

bool VAprinfoGNSSLabel::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"latitude", latitude);
    r.Double(L"longitude", longitude);
    r.Double(L"altitude", altitude);
    return true;
}

// Passes the work on to RoundToMinutes. By the rule in the header, 55.51 degrees is 3330.6 minutes
// and becomes 3331/60, while an exact half goes down to the lower minute.
double VAprinfoGNSSLabel::NearestMinute(double degrees)
{
    return RoundToMinutes(degrees);
}
