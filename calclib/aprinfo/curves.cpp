/*
 * Checks and measures the labels of track curves, and stores labels, elements and curves in two
 * forms: a binary block and a key tree. In both forms a curve handles its base class first, so a
 * plan curve's id and labels come ahead of its end points, angle and radius elements. The size,
 * write and read methods of a type describe one layout and have to change together, and each pair
 * of key methods shares its key names in the same way. A failure in a base class or a list passes
 * up through the bool result.
 */
#include "calclib/aprinfo/curves.h"

#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

#include <cmath>

// The even count is tested before the order, and only the first problem is reported. An empty list
// passes both tests.
std::wstring VAprinfoBaseCurve::CheckLabels() const
{
    if (label.size() % 2 != 0)
        return L"Нечетное число меток на кривой";
    // Equal neighbours are allowed, so the diagram may jump at one point: coordinates 100, 200,
    // 200, 300 pass, while 100, 300, 200, 400 fail at the third label.
    for (size_t i = 1; i < label.size(); ++i)
        if (label[i].coord < label[i - 1].coord)
            return L"Неверный порядок меток на кривой";
    return std::wstring();
}

// A stored angle of either sign is returned as it is; zero falls through to the labels. With fewer
// than two labels the sum stays 0, and so does the result.
double VAprinfoPlanCurve::GetAngle() const
{
    if (std::fabs(angle) > 0)
        return angle;
    // Area under the curvature diagram by trapezoids; a curvature of 1
    // corresponds to a radius of 50000 m.
    double sum = 0.0;
    // The labels have to be in coordinate order here: a step backwards would enter the sum with
    // the opposite sign. CheckLabels is not called from this method.
    for (size_t i = 1; i < label.size(); ++i)
        sum += (double(label[i - 1].value) + double(label[i].value)) * 0.5 *
               (label[i].coord - label[i - 1].coord);
    // The division gives radians and the last factor, 180 / pi, degrees. Labels 0, 50, 50, 0 at 0,
    // 100, 300, 400 m give 2500 + 10000 + 2500 = 15000, which is 0.3 rad or about 17.19 degrees.
    return sum / 50000.0 * 57.29577951308232;
}

void VAprinfoPlanCurve::Clear()
{
    base = 0.0;
    end = 0.0;
    isThere = false;
    label.clear();
    orientation = 0;
    latStart = latEnd = longStart = longEnd = 0.0;
    // With the angle at zero GetAngle turns to the labels, which are already gone, so a cleared
    // curve answers 0.
    angle = 0.0;
    // The same id that the constructor sets, not the 0 of the base curve.
    id = -1;
    radius.clear();
}

void VAprinfoLevelCurve::Clear()
{
    base = 0.0;
    end = 0.0;
    isThere = false;
    label.clear();
    radius.clear();
}

using namespace aprio;

uint64_t VAprinfoCrvLabel::GetSize() const
{
    // The 4 bytes are the single-precision value that Write puts after the basic label.
    return VAprinfoBasicLabel::GetSize() + 4;
}

bool VAprinfoCrvLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && Put(block, offset, value);
}

// The fields come back in the order in which Write put them. The && chain stops at the first
// failure, so the value is not touched when the basic label cannot be read.
bool VAprinfoCrvLabel::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && Get(block, offset, value);
}

uint64_t VAprinfoProfLabel::GetSize() const
{
    return VAprinfoBasicLabel::GetSize() + 4;
}

bool VAprinfoProfLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && Put(block, offset, value);
}

bool VAprinfoProfLabel::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && Get(block, offset, value);
}

uint64_t VAprinfoPlanRadius::GetSize() const
{
    // Seven doubles of 8 bytes each, radius to longEnd. A field added to Write and Read has to be
    // counted here too.
    return VAprinfoObjectBasis::GetSize() + 56;
}

bool VAprinfoPlanRadius::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectBasis::Write(block, offset) && Put(block, offset, radius) &&
           Put(block, offset, width) && Put(block, offset, wear) && Put(block, offset, latStart) &&
           Put(block, offset, latEnd) && Put(block, offset, longStart) &&
           Put(block, offset, longEnd);
}

// A failure part of the way leaves the fields before it already replaced and those after it as
// they were, so a record is usable only when the result is true.
bool VAprinfoPlanRadius::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectBasis::Read(block, offset) && Get(block, offset, radius) &&
           Get(block, offset, width) && Get(block, offset, wear) && Get(block, offset, latStart) &&
           Get(block, offset, latEnd) && Get(block, offset, longStart) &&
           Get(block, offset, longEnd);
}

uint64_t VAprinfoLevelRadius::GetSize() const
{
    return VAprinfoObjectBasis::GetSize() + 8;
}

bool VAprinfoLevelRadius::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectBasis::Write(block, offset) && Put(block, offset, level);
}

bool VAprinfoLevelRadius::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectBasis::Read(block, offset) && Get(block, offset, level);
}

uint64_t VAprinfoBaseCurve::GetSize() const
{
    // 8 bytes for the 64-bit id, then whatever the label list takes.
    return VAprinfoObjectRecord::GetSize() + 8 + ListSize(label);
}

bool VAprinfoBaseCurve::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, id) &&
           PutList(block, offset, label);
}

bool VAprinfoBaseCurve::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, id) &&
           GetList(block, offset, label);
}

uint64_t VAprinfoPlanCurve::GetSize() const
{
    // 4 bytes for the 32-bit orientation and 5 * 8 for the four end coordinates and the angle: 44
    // bytes between the base curve and the radius list.
    return VAprinfoBaseCurve::GetSize() + 4 + 5 * 8 + ListSize(radius);
}

bool VAprinfoPlanCurve::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBaseCurve::Write(block, offset) && Put(block, offset, orientation) &&
           Put(block, offset, latStart) && Put(block, offset, latEnd) &&
           Put(block, offset, longStart) && Put(block, offset, longEnd) &&
           Put(block, offset, angle) && PutList(block, offset, radius);
}

bool VAprinfoPlanCurve::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBaseCurve::Read(block, offset) && Get(block, offset, orientation) &&
           Get(block, offset, latStart) && Get(block, offset, latEnd) &&
           Get(block, offset, longStart) && Get(block, offset, longEnd) &&
           Get(block, offset, angle) && GetList(block, offset, radius);
}

uint64_t VAprinfoLevelCurve::GetSize() const
{
    return VAprinfoBaseCurve::GetSize() + ListSize(radius);
}

bool VAprinfoLevelCurve::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBaseCurve::Write(block, offset) && PutList(block, offset, radius);
}

bool VAprinfoLevelCurve::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBaseCurve::Read(block, offset) && GetList(block, offset, radius);
}

// The value goes under the same prefix and index as the basic label's keys, so its key name must
// not repeat one used by the base class.
bool VAprinfoCrvLabel::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    // A float widens to double without loss, so the reader can narrow it back to the same number.
    w.Double(L"value", value);
    return true;
}

bool VAprinfoCrvLabel::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Float(L"value", value);
    return true;
}

bool VAprinfoProfLabel::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoBasicLabel::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"value", value);
    return true;
}

bool VAprinfoProfLabel::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicLabel::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Float(L"value", value);
    return true;
}

// Unlike the binary form, this one does not call the base class: the method writes just these
// seven values.
bool VAprinfoPlanRadius::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                   uint64_t index) const
{
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"radius", radius);
    w.Double(L"width", width);
    w.Double(L"wear", wear);
    w.Double(L"latStart", latStart);
    w.Double(L"latEnd", latEnd);
    w.Double(L"longStart", longStart);
    w.Double(L"longEnd", longEnd);
    return true;
}

bool VAprinfoPlanRadius::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                  uint64_t index)
{
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"radius", radius);
    r.Double(L"width", width);
    r.Double(L"wear", wear);
    r.Double(L"latStart", latStart);
    r.Double(L"latEnd", latEnd);
    r.Double(L"longStart", longStart);
    r.Double(L"longEnd", longEnd);
    return true;
}

bool VAprinfoLevelRadius::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"level", level);
    return true;
}

bool VAprinfoLevelRadius::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"level", level);
    return true;
}

bool VAprinfoBaseCurve::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"id", id);
    w.List(L"label", label);
    return true;
}

// Only the base record and the label list can make the read fail; the id has no influence on the
// result.
bool VAprinfoBaseCurve::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int64(L"id", id);
    if (!r.List(L"label", label))
        return false;
    return true;
}

bool VAprinfoPlanCurve::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoBaseCurve::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"orientation", orientation);
    w.Double(L"latStart", latStart);
    w.Double(L"latEnd", latEnd);
    w.Double(L"longStart", longStart);
    w.Double(L"longEnd", longEnd);
    w.Double(L"angle", angle);
    w.List(L"radius", radius);
    return true;
}

// The base curve has to be read first with the same prefix and index, as its id and labels lie
// beside the plan curve's own keys.
bool VAprinfoPlanCurve::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBaseCurve::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"orientation", orientation);
    r.Double(L"latStart", latStart);
    r.Double(L"latEnd", latEnd);
    r.Double(L"longStart", longStart);
    r.Double(L"longEnd", longEnd);
    r.Double(L"angle", angle);
    // A list that cannot be read fails the whole curve, although the scalar fields above have
    // already been set by then.
    if (!r.List(L"radius", radius))
        return false;
    return true;
}

bool VAprinfoLevelCurve::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                   uint64_t index) const
{
    if (!VAprinfoBaseCurve::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.List(L"radius", radius);
    return true;
}

// The radius key holds level elements here and plan elements in a plan curve, so a tree has to be
// read by the type that wrote it.
bool VAprinfoLevelCurve::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                  uint64_t index)
{
    if (!VAprinfoBaseCurve::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    if (!r.List(L"radius", radius))
        return false;
    return true;
}
