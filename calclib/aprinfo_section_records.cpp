/*
 * Turns the section records of the way into texts, classifies and interpolates zero lines, and
 * gives the records their binary form. In that form every class starts with its direct base, so
 * the signature and coordinates come first and the most derived fields last. Write and Read must
 * name the fields in the same order and GetSize must count the same bytes; changing one alone
 * breaks the match with stored data. A chain of calls ends at the first failure, which leaves a
 * record partly filled after a failed Read.
 */
#include "calclib/aprinfo_section_records.h"

#include "calclib/aprinfo_record_io.h"

#include <cmath>

// Code 3 has its own text for "not specified"; any code outside 1 to 3 gives an empty string, so a
// caller can tell the two apart.
std::wstring VAprinfoChamJointRecord::GetKindText() const
{
    switch (value)
    {
    case 1:
        return L"Уравн.стык";
    case 2:
        return L"Уравн.прибор";
    case 3:
        return L"Не указано";
    default:
        return std::wstring();
    }
}

// Codes outside 1 to 4 give an empty string rather than an error.
std::wstring GetTestrunMachineText(int32_t machine)
{
    switch (machine)
    {
    case 1:
        return L"ВПО";
    case 2:
        return L"ВПО или ВПР";
    case 3:
        return L"ВПО + ВПР";
    case 4:
        return L"ВПО + ВПР + ДСП";
    default:
        return std::wstring();
    }
}

// The hyphen is added even when a part is empty; distType "ПЧ" with code "12" gives "ПЧ-12".
std::wstring VAprinfoDistRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

std::wstring VAprinfoDivisionRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

// Joins the codes from the largest unit to the smallest. With separator "/", pchCode "12" and
// pdbCode "3" alone, the result is "ПЧ-12///ПДБ-3"; with pdbCode alone it is "ПДБ-3", since no
// separator is put before the first text.
std::wstring VAprinfoDivisionRecord::GetAdminSectionText(const std::wstring& separator) const
{
    // The separators after the distance and the section depend only on what
    // was written before them, so a missing section leaves "ПЧ-12//ПД-1".
    std::wstring r;
    if (!pchCode.empty())
        r += distType + L"-" + pchCode;
    if (!r.empty())
        r += separator;
    if (!pchuCode.empty())
        r += L"ПЧУ-" + pchuCode;
    if (!r.empty())
        r += separator;
    if (!pdCode.empty())
        r += L"ПД-" + pdCode;
    // Unlike the two separators above, this one also waits for the code after it, so an empty
    // pdbCode adds nothing: pchCode "12" alone gives "ПЧ-12//".
    if (!r.empty() && !pdbCode.empty())
        r += separator;
    if (!pdbCode.empty())
        r += L"ПДБ-" + pdbCode;
    return r;
}

// Only the four codes count; a record that has names but no codes is still empty.
bool VAprinfoDivisionRecord::IsEmpty() const
{
    return pchCode.empty() && pchuCode.empty() && pdCode.empty() && pdbCode.empty();
}

// Sets zlType from how close the two end values are to zero; it must be called again after either
// value changes, because nothing here does so by itself.
void VAprinfoZLRecord::UpdateType(bool narrow)
{
    const double t = narrow ? 5.0 : 10.0;
    // The comparison is strict, so a value equal to the threshold is not near zero.
    const bool baseNear = std::fabs(value_base) < t;
    const bool endNear = std::fabs(value_end) < t;
    // With the threshold 10, values 3 and 4 give type 1, 3 and 40 type 2, 40 and 40 type 3, and 40
    // and 60 type 4. The order matters: equal values of 8 are type 1 here, but type 3 when narrow
    // lowers the threshold to 5.
    if (baseNear && endNear)
        zlType = 1;
    else if (baseNear || endNear)
        zlType = 2;
    else if (std::fabs(value_base - value_end) < 0.1 && value_base * value_end > 0)
        zlType = 3;
    else
        zlType = 4;
}

// Gives the change of the line between one end and x, not the value at x; for that, add the result
// to value_base when fromBase is true, or subtract it from value_end otherwise. On a section from
// 100 to 200 with values 0 and 50, x = 130 gives 15 from the base and 35 to the end. The section
// must not have zero length, and x is not limited to it, so a point outside is extrapolated.
double VAprinfoZLRecord::GetDelta(double x, bool fromBase) const
{
    const double d = value_end - value_base;
    const double w = end - base;
    return fromBase ? d * (x - base) / w : d * (end - x) / w;
}

using namespace aprio;

uint64_t VAprinfoIndexRecord::GetSize() const
{
    // With the signature and two coordinates this comes to 4 + 16 + 4 = 24 bytes.
    return VAprinfoBasicRecord::GetSize() + 4;
}

bool VAprinfoIndexRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, value);
}

bool VAprinfoIndexRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, value);
}

uint64_t VAprinfoIndexDescrRecord::GetSize() const
{
    return VAprinfoIndexRecord::GetSize() + TextSize(descr);
}

// The index goes before its description because the base class writes it.
bool VAprinfoIndexDescrRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoIndexRecord::Write(block, offset) && PutText(block, offset, descr);
}

bool VAprinfoIndexDescrRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoIndexRecord::Read(block, offset) && GetText(block, offset, descr);
}

// Builds on the index-with-description record, so head follows a text of variable length and has
// no fixed place in the block.
uint64_t VAprinfoRailRecord::GetSize() const
{
    return VAprinfoIndexDescrRecord::GetSize() + 4;
}

bool VAprinfoRailRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoIndexDescrRecord::Write(block, offset) && Put(block, offset, head);
}

bool VAprinfoRailRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoIndexDescrRecord::Read(block, offset) && Get(block, offset, head);
}

uint64_t VAprinfoObjectDescrRecord::GetSize() const
{
    // The text comes after the presence flag, so it starts 21 bytes into the record.
    return VAprinfoObjectRecord::GetSize() + TextSize(descr);
}

bool VAprinfoObjectDescrRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, descr);
}

bool VAprinfoObjectDescrRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, descr);
}

uint64_t VAprinfoSpeedRecord::GetSize() const
{
    // The 44 bytes are the room for the speed set, the same figure as TAGGED_SPEEDS_SIZE: 8 bytes
    // of head and 36 of words.
    return VAprinfoBasicRecord::GetSize() + 44;
}

bool VAprinfoSpeedRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && PutSpeeds(block, offset, spd);
}

bool VAprinfoSpeedRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && GetSpeeds(block, offset, spd);
}

uint64_t VAprinfoTempSpeedRecord::GetSize() const
{
    // The 4 is for reason_id, which is stored before the two texts.
    return VAprinfoSpeedRecord::GetSize() + 4 + TextSize(reason_full) + TextSize(reason_short);
}

bool VAprinfoTempSpeedRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoSpeedRecord::Write(block, offset) && Put(block, offset, reason_id) &&
           PutText(block, offset, reason_full) && PutText(block, offset, reason_short);
}

bool VAprinfoTempSpeedRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoSpeedRecord::Read(block, offset) && Get(block, offset, reason_id) &&
           GetText(block, offset, reason_full) && GetText(block, offset, reason_short);
}

uint64_t VAprinfoDistRecord::GetSize() const
{
    // The 8 covers nodCode and roadCode, which stand between the texts in the block and not side
    // by side.
    return VAprinfoBasicRecord::GetSize() + 8 + TextSize(pchCode) + TextSize(pchName) +
           TextSize(nodName) + TextSize(roadName);
}

bool VAprinfoDistRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && PutText(block, offset, pchCode) &&
           PutText(block, offset, pchName) && Put(block, offset, nodCode) &&
           PutText(block, offset, nodName) && Put(block, offset, roadCode) &&
           PutText(block, offset, roadName);
}

bool VAprinfoDistRecord::Read(VDataBlock& block, uint64_t& offset)
{
    // distType, which GetPchNum needs, is not part of this form, so Read leaves it as it was.
    return VAprinfoBasicRecord::Read(block, offset) && GetText(block, offset, pchCode) &&
           GetText(block, offset, pchName) && Get(block, offset, nodCode) &&
           GetText(block, offset, nodName) && Get(block, offset, roadCode) &&
           GetText(block, offset, roadName);
}

uint64_t VAprinfoDivisionRecord::GetSize() const
{
    // The nine texts are the whole addition to the object record; distType is not among them and
    // has to be set apart from Read.
    return VAprinfoObjectRecord::GetSize() + TextSize(pchCode) + TextSize(pchName) +
           TextSize(pchFio) + TextSize(pchuCode) + TextSize(pchuFio) + TextSize(pdCode) +
           TextSize(pdFio) + TextSize(pdbCode) + TextSize(pdbFio);
}

bool VAprinfoDivisionRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, pchCode) &&
           PutText(block, offset, pchName) && PutText(block, offset, pchFio) &&
           PutText(block, offset, pchuCode) && PutText(block, offset, pchuFio) &&
           PutText(block, offset, pdCode) && PutText(block, offset, pdFio) &&
           PutText(block, offset, pdbCode) && PutText(block, offset, pdbFio);
}

bool VAprinfoDivisionRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, pchCode) &&
           GetText(block, offset, pchName) && GetText(block, offset, pchFio) &&
           GetText(block, offset, pchuCode) && GetText(block, offset, pchuFio) &&
           GetText(block, offset, pdCode) && GetText(block, offset, pdFio) &&
           GetText(block, offset, pdbCode) && GetText(block, offset, pdbFio);
}

uint64_t VAprinfoPntRecord::GetSize() const
{
    // The 12 covers axis and code, stored after both names.
    return VAprinfoObjectRecord::GetSize() + 12 + TextSize(name) + TextSize(nameReverse);
}

bool VAprinfoPntRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, name) &&
           PutText(block, offset, nameReverse) && Put(block, offset, axis) &&
           Put(block, offset, code);
}

bool VAprinfoPntRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, name) &&
           GetText(block, offset, nameReverse) && Get(block, offset, axis) &&
           Get(block, offset, code);
}

uint64_t VAprinfoCheckSectionRecord::GetSize() const
{
    // The 16 covers four values, stored as the width pair and then the level pair.
    return VAprinfoObjectRecord::GetSize() + 16;
}

bool VAprinfoCheckSectionRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, mo_width) &&
           Put(block, offset, sko_width) && Put(block, offset, mo_level) &&
           Put(block, offset, sko_level);
}

bool VAprinfoCheckSectionRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, mo_width) &&
           Get(block, offset, sko_width) && Get(block, offset, mo_level) &&
           Get(block, offset, sko_level);
}

uint64_t VAprinfoControlAreaRecord::GetSize() const
{
    // The 8 covers mo and sko together.
    return VAprinfoObjectRecord::GetSize() + 8;
}

bool VAprinfoControlAreaRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, mo) &&
           Put(block, offset, sko);
}

bool VAprinfoControlAreaRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, mo) &&
           Get(block, offset, sko);
}

uint64_t VAprinfoRepairRecord::GetSize() const
{
    // This 44 is made up of the two dates and type_id, not of a speed set as in
    // VAprinfoSpeedRecord.
    return VAprinfoObjectRecord::GetSize() + 44 + TextSize(type_descr);
}

bool VAprinfoRepairRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutTime(block, offset, start_date) &&
           PutTime(block, offset, end_date) && Put(block, offset, type_id) &&
           PutText(block, offset, type_descr);
}

bool VAprinfoRepairRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetTime(block, offset, start_date) &&
           GetTime(block, offset, end_date) && Get(block, offset, type_id) &&
           GetText(block, offset, type_descr);
}

uint64_t VAprinfoTestrunRecord::GetSize() const
{
    // Of the 88 bytes, 44 belong to the speed set, as in VAprinfoSpeedRecord, and the other 44 to
    // machine and the two dates.
    return VAprinfoObjectRecord::GetSize() + 88;
}

bool VAprinfoTestrunRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, machine) &&
           PutTime(block, offset, date_start) && PutTime(block, offset, date_end) &&
           PutSpeeds(block, offset, spd);
}

bool VAprinfoTestrunRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, machine) &&
           GetTime(block, offset, date_start) && GetTime(block, offset, date_end) &&
           GetSpeeds(block, offset, spd);
}

uint64_t VAprinfoWobRecord::GetSize() const
{
    // The size depends on the labels held at the moment, so it must be asked for again after the
    // list changes.
    return VAprinfoObjectRecord::GetSize() + TextSize(num) + ListSize(labels);
}

bool VAprinfoWobRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, num) &&
           PutList(block, offset, labels);
}

bool VAprinfoWobRecord::Read(VDataBlock& block, uint64_t& offset)
{
    // A label that cannot be read fails the whole record, since the list is part of the same
    // chain.
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, num) &&
           GetList(block, offset, labels);
}

uint64_t VAprinfoZLRecord::GetSize() const
{
    // The 20 covers zlType and the two end values.
    return VAprinfoBasicRecord::GetSize() + 20;
}

bool VAprinfoZLRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    // The type is stored as it stands, so call UpdateType before writing if the values have
    // changed.
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, zlType) &&
           Put(block, offset, value_base) && Put(block, offset, value_end);
}

bool VAprinfoZLRecord::Read(VDataBlock& block, uint64_t& offset)
{
    // The type comes from the block and is not worked out again from the values, so it reflects
    // the threshold used before storing.
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, zlType) &&
           Get(block, offset, value_base) && Get(block, offset, value_end);
}

uint64_t VAprinfoWidthRecord::GetSize() const
{
    // The 24 covers six values: the type, the radius, and a begin and end value each for width and
    // wear.
    return VAprinfoBasicRecord::GetSize() + 24;
}

bool VAprinfoWidthRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, zlType) &&
           Put(block, offset, Radius) && Put(block, offset, width_begin) &&
           Put(block, offset, width_end) && Put(block, offset, wear_begin) &&
           Put(block, offset, wear_end);
}

bool VAprinfoWidthRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, zlType) &&
           Get(block, offset, Radius) && Get(block, offset, width_begin) &&
           Get(block, offset, width_end) && Get(block, offset, wear_begin) &&
           Get(block, offset, wear_end);
}

uint64_t VAprinfoTrafficRecord::GetSize() const
{
    // The 8 bytes are the single traffic value.
    return VAprinfoBasicRecord::GetSize() + 8;
}

bool VAprinfoTrafficRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, traffic);
}

bool VAprinfoTrafficRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, traffic);
}

uint64_t VAprinfoLineClassRecord::GetSize() const
{
    // The 8 covers the two numeric values; each is stored directly before its own text, and the
    // line specification has a second, short text after that.
    return VAprinfoBasicRecord::GetSize() + 8 + TextSize(descr_line_class) +
           TextSize(descr_line_spec) + TextSize(descr_line_spec_short);
}

bool VAprinfoLineClassRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, value_line_class) &&
           PutText(block, offset, descr_line_class) && Put(block, offset, value_line_spec) &&
           PutText(block, offset, descr_line_spec) && PutText(block, offset, descr_line_spec_short);
}

bool VAprinfoLineClassRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, value_line_class) &&
           GetText(block, offset, descr_line_class) && Get(block, offset, value_line_spec) &&
           GetText(block, offset, descr_line_spec) && GetText(block, offset, descr_line_spec_short);
}
