/*
 * Gives the section records their texts, their zero-line arithmetic and two stored forms, one
 * binary and one keyed. In both forms a record first runs the method of its base class and then
 * adds its own fields, so data lies from the most basic class outwards. The binary methods share
 * one running offset, which makes the order of fields part of the format: Write and Read must name
 * them in the same order, and GetSize must count the same fields. The keyed methods find fields by
 * name under a common prefix and index, so their order is free but the key texts must agree
 * between WriteKeys and ReadKeys. A failure in the base part stops the derived part in either
 * form.
 */
#include "calclib/aprinfo/section_records.h"

#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

#include <cmath>

// Works on the code inherited from the index record. A freshly made record has value 0 and so
// gives an empty text, which is different from code 3, whose text says that the kind is not
// specified.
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

// A free function, so that a machine code can be turned into text without a record;
// VAprinfoTestrunRecord::GetMachineText passes its own machine here. The initial code 0 falls to
// the default branch and gives an empty text.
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

// Joins the parts without checking them: an empty pchCode leaves the type and the dash, "ПЧ-".
std::wstring VAprinfoDistRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

// Same form as in the distance record, but distType starts empty here, so it has to be filled
// before the text begins with a type. GetAdminSectionText builds the same part itself because it
// must drop it when pchCode is empty.
std::wstring VAprinfoDivisionRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

// Builds the text from left to right in r, whose emptiness tells whether a separator is due. With
// distType "ПЧ" and codes 12, 3, 1 and 2 it gives "ПЧ-12/ПЧУ-3/ПД-1/ПДБ-2" for the separator "/".
// With pchCode alone it gives "ПЧ-12//", and with pdbCode alone "ПДБ-2".
std::wstring VAprinfoDivisionRecord::GetAdminSectionText(const std::wstring& separator) const
{
    // The separators after the distance and the section depend only on what
    // was written before them, so a missing section leaves "ПЧ-12//ПД-1".
    std::wstring r;
    // The type is written together with the code or not at all; a filled distType with an empty
    // pchCode adds nothing.
    if (!pchCode.empty())
        r += distType + L"-" + pchCode;
    if (!r.empty())
        r += separator;
    if (!pchuCode.empty())
        r += L"ПЧУ-" + pchuCode;
    // Tests the whole text so far, not pchuCode. After "ПЧ-12/" and a missing section r is still
    // filled, so a second separator follows and keeps the place of the section visible.
    if (!r.empty())
        r += separator;
    if (!pdCode.empty())
        r += L"ПД-" + pdCode;
    // Unlike the two separators above, this one also needs the part that follows it, so a missing
    // brigade adds no separator of its own after "ПД-1".
    if (!r.empty() && !pdbCode.empty())
        r += separator;
    if (!pdbCode.empty())
        r += L"ПДБ-" + pdbCode;
    return r;
}

// Looks at the four codes that GetAdminSectionText prints, so a true result means that its text is
// empty too. Names, heads and distType don't count: a record with just pchName filled is still
// empty.
bool VAprinfoDivisionRecord::IsEmpty() const
{
    return pchCode.empty() && pchuCode.empty() && pdCode.empty() && pdbCode.empty();
}

// Derives zlType from value_base and value_end, which must be set before the call. Neither Read
// nor ReadKeys calls it; they take the stored kind as it is. After changing either value the
// caller has to run it again to bring the kind in line.
void VAprinfoZLRecord::UpdateType(bool narrow)
{
    // The limit decides the kind for middling values: 7 and 8 give kind 1 with the wide limit of
    // 10, but kind 4 with the narrow limit of 5.
    const double t = narrow ? 5.0 : 10.0;
    // The sign is ignored and the comparison is strict, so -4.9 is near zero for the narrow limit
    // and 5.0 is not.
    const bool baseNear = std::fabs(value_base) < t;
    const bool endNear = std::fabs(value_end) < t;
    // The tests run from the strongest to the weakest. With the narrow limit, 3 and -4 give 1, 3
    // and 40 give 2, 40 and 40.05 give 3, 40 and 60 give 4. Nearness goes first, so two equal
    // values of 2 are kind 1 and not a constant offset.
    if (baseNear && endNear)
        zlType = 1;
    else if (baseNear || endNear)
        zlType = 2;
    else if (std::fabs(value_base - value_end) < 0.1 && value_base * value_end > 0)
        zlType = 3;
    else
        zlType = 4;
}

// Linear interpolation along the section. For base 1000, end 1100 and values 10 and 30, x = 1025
// gives 20 * 25 / 100 = 5 from base and 20 * 75 / 100 = 15 to the end. The value at x is therefore
// value_base plus the first or value_end minus the second, 15 either way. An x outside the section
// is not clamped and continues the same line.
double VAprinfoZLRecord::GetDelta(double x, bool fromBase) const
{
    const double d = value_end - value_base;
    // The length is the divisor below, so base and end must differ before the call.
    const double w = end - base;
    return fromBase ? d * (x - base) / w : d * (end - x) / w;
}

using namespace aprio;

// The 4 bytes are the int32_t value. Derived records build on this sum, so a change here shifts
// the size of the described and rail sections as well.
uint64_t VAprinfoIndexRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 4;
}

// The base part goes first and moves offset to where value belongs. The class name before Write is
// needed: it picks the base version directly, where a plain call would come back to this method.
// && stops at the first failure, so nothing is put after a failed part.
bool VAprinfoIndexRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, value);
}

// Mirrors Write. When it returns false the record may be half filled, since fields read before the
// failure are not restored; the caller shouldn't use its contents then.
bool VAprinfoIndexRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, value);
}

// The text makes the size depend on the contents, so it has to be asked for again after descr
// changes.
uint64_t VAprinfoIndexDescrRecord::GetSize() const
{
    return VAprinfoIndexRecord::GetSize() + TextSize(descr);
}

bool VAprinfoIndexDescrRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoIndexRecord::Write(block, offset) && PutText(block, offset, descr);
}

// The code must be taken before the text, because descr begins where value ends.
bool VAprinfoIndexDescrRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoIndexRecord::Read(block, offset) && GetText(block, offset, descr);
}

// The 4 bytes are head; value and descr are already counted by the two classes below.
uint64_t VAprinfoRailRecord::GetSize() const
{
    return VAprinfoIndexDescrRecord::GetSize() + 4;
}

// head comes after the text of the base class, so it has no fixed distance from the start of the
// record and is reached through the running offset alone.
bool VAprinfoRailRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoIndexDescrRecord::Write(block, offset) && Put(block, offset, head);
}

bool VAprinfoRailRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoIndexDescrRecord::Read(block, offset) && Get(block, offset, head);
}

// Counts a text on top of the object record, not of the index record: there is no value field in
// this chain, although both kinds of described section call their text descr.
uint64_t VAprinfoObjectDescrRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + TextSize(descr);
}

bool VAprinfoObjectDescrRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, descr);
}

// Starts from the object record's fields, so its bytes can't be read as those of
// VAprinfoIndexDescrRecord, which has a code before the text.
bool VAprinfoObjectDescrRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, descr);
}

// The 44 bytes are the share of PutSpeeds; the test run record counts the same amount for its own
// speeds. If the stored form of VSpeeds changes, both sums must follow.
uint64_t VAprinfoSpeedRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 44;
}

bool VAprinfoSpeedRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && PutSpeeds(block, offset, spd);
}

// The speeds are read as one block by GetSpeeds, the counterpart of PutSpeeds in Write.
bool VAprinfoSpeedRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && GetSpeeds(block, offset, spd);
}

// Speeds are counted by the base class; the 4 bytes are reason_id. The two times add nothing, in
// step with Write.
uint64_t VAprinfoTempSpeedRecord::GetSize() const
{
    return VAprinfoSpeedRecord::GetSize() + 4 + TextSize(reason_full) + TextSize(reason_short);
}

bool VAprinfoTempSpeedRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoSpeedRecord::Write(block, offset) && Put(block, offset, reason_id) &&
           PutText(block, offset, reason_full) && PutText(block, offset, reason_short);
}

// Leaves time_start and time_end untouched, so an object that is used again keeps the period it
// had before. The keyed form is the one that restores them.
bool VAprinfoTempSpeedRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoSpeedRecord::Read(block, offset) && Get(block, offset, reason_id) &&
           GetText(block, offset, reason_full) && GetText(block, offset, reason_short);
}

// The 8 bytes are the two int32_t codes, nodCode and roadCode; the rest is the four texts.
uint64_t VAprinfoDistRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 8 + TextSize(pchCode) + TextSize(pchName) +
           TextSize(nodName) + TextSize(roadName);
}

// Each code is followed by its name, which is neither the order of the members nor that of the
// keys below. Putting nodCode directly after pchCode, as in the class, would make older data read
// wrongly: the bytes of pchName would be taken for a number.
bool VAprinfoDistRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && PutText(block, offset, pchCode) &&
           PutText(block, offset, pchName) && Put(block, offset, nodCode) &&
           PutText(block, offset, nodName) && Put(block, offset, roadCode) &&
           PutText(block, offset, roadName);
}

// distType and forsatVer keep the values they had. In a new record distType is "ПЧ", so GetPchNum
// works after a read with pchCode 12 and gives "ПЧ-12".
bool VAprinfoDistRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && GetText(block, offset, pchCode) &&
           GetText(block, offset, pchName) && Get(block, offset, nodCode) &&
           GetText(block, offset, nodName) && Get(block, offset, roadCode) &&
           GetText(block, offset, roadName);
}

// Nine texts and no fixed part of its own: codes are kept as text here, unlike nodCode and
// roadCode of a distance.
uint64_t VAprinfoDivisionRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + TextSize(pchCode) + TextSize(pchName) +
           TextSize(pchFio) + TextSize(pchuCode) + TextSize(pchuFio) + TextSize(pdCode) +
           TextSize(pdFio) + TextSize(pdbCode) + TextSize(pdbFio);
}

// Goes down the hierarchy, with the head's name straight after each code, apart from the distance,
// which has its name in between. All nine fields are texts, so a swapped pair would still read
// without an error and merely end up in the wrong members.
bool VAprinfoDivisionRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, pchCode) &&
           PutText(block, offset, pchName) && PutText(block, offset, pchFio) &&
           PutText(block, offset, pchuCode) && PutText(block, offset, pchuFio) &&
           PutText(block, offset, pdCode) && PutText(block, offset, pdFio) &&
           PutText(block, offset, pdbCode) && PutText(block, offset, pdbFio);
}

// Doesn't set distType, which GetPchNum and GetAdminSectionText put before the distance code; it
// stays as it was before the call.
bool VAprinfoDivisionRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, pchCode) &&
           GetText(block, offset, pchName) && GetText(block, offset, pchFio) &&
           GetText(block, offset, pchuCode) && GetText(block, offset, pchuFio) &&
           GetText(block, offset, pdCode) && GetText(block, offset, pdFio) &&
           GetText(block, offset, pdbCode) && GetText(block, offset, pdbFio);
}

// The 12 bytes are 8 for the double axis and 4 for the int32_t code.
uint64_t VAprinfoPntRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 12 + TextSize(name) + TextSize(nameReverse);
}

// Both names go before the numbers, so axis and code lie at a place that depends on the length of
// the names.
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

// Four floats of 4 bytes. Put and Get work on the members themselves, so making one a double would
// change the stored form and this sum.
uint64_t VAprinfoCheckSectionRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 16;
}

bool VAprinfoCheckSectionRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, mo_width) &&
           Put(block, offset, sko_width) && Put(block, offset, mo_level) &&
           Put(block, offset, sko_level);
}

// Width comes before level, and mo before sko in each pair. The four fields have the same type and
// size, so an exchange would go unnoticed when reading.
bool VAprinfoCheckSectionRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, mo_width) &&
           Get(block, offset, sko_width) && Get(block, offset, mo_level) &&
           Get(block, offset, sko_level);
}

// The 8 bytes are the two floats mo and sko.
uint64_t VAprinfoControlAreaRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 8;
}

bool VAprinfoControlAreaRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, mo) &&
           Put(block, offset, sko);
}

// Takes mo before sko, as Write puts them; with equal types nothing but this order tells them
// apart.
bool VAprinfoControlAreaRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, mo) &&
           Get(block, offset, sko);
}

// Of the 44 bytes 4 are type_id and 40 are the two times, 20 each. The description is counted
// separately because its length varies.
uint64_t VAprinfoRepairRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 44 + TextSize(type_descr);
}

bool VAprinfoRepairRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutTime(block, offset, start_date) &&
           PutTime(block, offset, end_date) && Put(block, offset, type_id) &&
           PutText(block, offset, type_descr);
}

// The dates are read through GetTime, not Get, to match the form PutTime gave them; type_id
// follows the second date.
bool VAprinfoRepairRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetTime(block, offset, start_date) &&
           GetTime(block, offset, end_date) && Get(block, offset, type_id) &&
           GetText(block, offset, type_descr);
}

// The sum is 4 for machine, 40 for the two times and 44 for the speeds. The last two agree with
// the repair record and the speed record, which use the same helpers.
uint64_t VAprinfoTestrunRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 88;
}

bool VAprinfoTestrunRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, machine) &&
           PutTime(block, offset, date_start) && PutTime(block, offset, date_end) &&
           PutSpeeds(block, offset, spd);
}

// The machine code is taken as stored, without a range check; an unknown one shows up later as an
// empty text in GetMachineText.
bool VAprinfoTestrunRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && Get(block, offset, machine) &&
           GetTime(block, offset, date_start) && GetTime(block, offset, date_end) &&
           GetSpeeds(block, offset, spd);
}

// ListSize has to cover the whole of what PutList writes, so the size grows with the labels as
// well as with the text num.
uint64_t VAprinfoWobRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + TextSize(num) + ListSize(labels);
}

bool VAprinfoWobRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && PutText(block, offset, num) &&
           PutList(block, offset, labels);
}

// The labels come last. If GetList fails, num already holds the new text while the result is
// false.
bool VAprinfoWobRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectRecord::Read(block, offset) && GetText(block, offset, num) &&
           GetList(block, offset, labels);
}

// One int32_t and two doubles, 4 + 8 + 8.
uint64_t VAprinfoZLRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 20;
}

bool VAprinfoZLRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, zlType) &&
           Put(block, offset, value_base) && Put(block, offset, value_end);
}

// Restores zlType as it was written rather than working it out from the two values. The limit used
// by UpdateType is not stored, so the kind could not be derived again from the record alone.
bool VAprinfoZLRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, zlType) &&
           Get(block, offset, value_base) && Get(block, offset, value_end);
}

// Six fields of 4 bytes: zlType and five floats. The values at the ends are floats here, while the
// zero-line record keeps doubles.
uint64_t VAprinfoWidthRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 24;
}

bool VAprinfoWidthRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && Put(block, offset, zlType) &&
           Put(block, offset, Radius) && Put(block, offset, width_begin) &&
           Put(block, offset, width_end) && Put(block, offset, wear_begin) &&
           Put(block, offset, wear_end);
}

// The five floats are told apart by position alone, so a new field must enter Write, Read and
// GetSize together.
bool VAprinfoWidthRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && Get(block, offset, zlType) &&
           Get(block, offset, Radius) && Get(block, offset, width_begin) &&
           Get(block, offset, width_end) && Get(block, offset, wear_begin) &&
           Get(block, offset, wear_end);
}

// The 8 bytes are one double.
uint64_t VAprinfoTrafficRecord::GetSize() const
{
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

// The 8 bytes are the two int32_t codes for class and specialisation; the three texts are added by
// length.
uint64_t VAprinfoLineClassRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 8 + TextSize(descr_line_class) +
           TextSize(descr_line_spec) + TextSize(descr_line_spec_short);
}

// Here the class code and its text come before the specialisation code and its two texts. The
// keyed form puts both codes first, which is harmless there but would break reading here.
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

// The base class writes under the same prefix and index, so a derived record must not give a key a
// name already used further down the chain. The result tells about the base part; the outcome of
// the Writer call is not looked at.
bool VAprinfoIndexRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"value", value);
    return true;
}

// If the base part fails, value keeps what it had. After that the method returns true whatever
// Int32 does, so true is no proof that the key "value" was there.
bool VAprinfoIndexRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"value", value);
    return true;
}

// The keyed form is the place where value_original is kept. The binary methods are inherited from
// the index record and store value alone.
bool VAprinfoSpalaRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    if (!VAprinfoIndexRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"value_original", value_original);
    return true;
}

// Both codes are read back as stored; neither is computed from the other.
bool VAprinfoSpalaRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    if (!VAprinfoIndexRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"value_original", value_original);
    return true;
}

// Adds to the keys of the index record, so one record ends up with "value" and "descr" under the
// same index.
bool VAprinfoIndexDescrRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                         uint64_t index) const
{
    if (!VAprinfoIndexRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"descr", descr);
    return true;
}

bool VAprinfoIndexDescrRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                        uint64_t index)
{
    if (!VAprinfoIndexRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"descr", descr);
    return true;
}

// The third step of a chain: basic fields, then "value", "descr" and "head". A false result at any
// step below passes straight through.
bool VAprinfoRailRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                   uint64_t index) const
{
    if (!VAprinfoIndexDescrRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"head", head);
    return true;
}

bool VAprinfoRailRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                  uint64_t index)
{
    if (!VAprinfoIndexDescrRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"head", head);
    return true;
}

// Uses the same key "descr" as the described index section. They don't clash within a record,
// because the two classes have separate chains.
bool VAprinfoObjectDescrRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                          uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"descr", descr);
    return true;
}

bool VAprinfoObjectDescrRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                         uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"descr", descr);
    return true;
}

bool VAprinfoSpeedRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Speeds(L"spd", spd);
    return true;
}

// One name covers the whole speed set; Speeds must get the same "spd" here as in WriteKeys.
bool VAprinfoSpeedRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Speeds(L"spd", spd);
    return true;
}

// Unlike the binary form this one carries the period too, so a restriction that has to keep its
// start and end must go through the keys.
bool VAprinfoTempSpeedRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                        uint64_t index) const
{
    if (!VAprinfoSpeedRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"reason_id", reason_id);
    w.Text(L"reason_full", reason_full);
    w.Text(L"reason_short", reason_short);
    w.Time(L"time_start", time_start);
    w.Time(L"time_end", time_end);
    return true;
}

bool VAprinfoTempSpeedRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                       uint64_t index)
{
    if (!VAprinfoSpeedRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"reason_id", reason_id);
    r.Text(L"reason_full", reason_full);
    r.Text(L"reason_short", reason_short);
    r.Time(L"time_start", time_start);
    r.Time(L"time_end", time_end);
    return true;
}

// Holds all eight fields of the class, including distType and forsatVer. The order differs from
// the binary form, which does no harm since each field has its own name.
bool VAprinfoDistRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                   uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"pchCode", pchCode);
    w.Int(L"nodCode", nodCode);
    w.Int(L"roadCode", roadCode);
    w.Text(L"pchName", pchName);
    w.Text(L"nodName", nodName);
    w.Text(L"roadName", roadName);
    w.Text(L"distType", distType);
    w.Text(L"forsatVer", forsatVer);
    return true;
}

bool VAprinfoDistRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                  uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"pchCode", pchCode);
    r.Int32(L"nodCode", nodCode);
    r.Int32(L"roadCode", roadCode);
    r.Text(L"pchName", pchName);
    r.Text(L"nodName", nodName);
    r.Text(L"roadName", roadName);
    // The text given besides the key equals the initial value of distType in the class.
    r.Text(L"distType", distType, L"ПЧ");
    r.Text(L"forsatVer", forsatVer);
    return true;
}

// Carries distType besides the nine texts of the binary form, so the start of GetAdminSectionText
// survives this way of storing.
bool VAprinfoDivisionRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                       uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"pchCode", pchCode);
    w.Text(L"pchName", pchName);
    w.Text(L"pchFio", pchFio);
    w.Text(L"distType", distType);
    w.Text(L"pchuCode", pchuCode);
    w.Text(L"pchuFio", pchuFio);
    w.Text(L"pdCode", pdCode);
    w.Text(L"pdFio", pdFio);
    w.Text(L"pdbCode", pdbCode);
    w.Text(L"pdbFio", pdbFio);
    return true;
}

bool VAprinfoDivisionRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                      uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"pchCode", pchCode);
    r.Text(L"pchName", pchName);
    r.Text(L"pchFio", pchFio);
    // The class starts distType empty, yet the same "ПЧ" is passed here as for a distance.
    r.Text(L"distType", distType, L"ПЧ");
    r.Text(L"pchuCode", pchuCode);
    r.Text(L"pchuFio", pchuFio);
    r.Text(L"pdCode", pdCode);
    r.Text(L"pdFio", pdFio);
    r.Text(L"pdbCode", pdbCode);
    r.Text(L"pdbFio", pdbFio);
    return true;
}

// The number axis goes through Double in both directions, matching its type in the class.
bool VAprinfoPntRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"name", name);
    w.Text(L"nameReverse", nameReverse);
    w.Double(L"axis", axis);
    w.Int(L"code", code);
    return true;
}

bool VAprinfoPntRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"name", name);
    r.Text(L"nameReverse", nameReverse);
    r.Double(L"axis", axis);
    r.Int32(L"code", code);
    return true;
}

// The floats are widened to double for writing, which loses nothing, and ReadKeys takes them back
// through Float into members of the narrower type.
bool VAprinfoCheckSectionRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                           uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"mo_width", mo_width);
    w.Double(L"sko_width", sko_width);
    w.Double(L"mo_level", mo_level);
    w.Double(L"sko_level", sko_level);
    return true;
}

bool VAprinfoCheckSectionRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                          uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Float(L"mo_width", mo_width);
    r.Float(L"sko_width", sko_width);
    r.Float(L"mo_level", mo_level);
    r.Float(L"sko_level", sko_level);
    return true;
}

bool VAprinfoControlAreaRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                          uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"mo", mo);
    w.Double(L"sko", sko);
    return true;
}

// Needs Float where WriteKeys uses Double, because mo and sko are floats in the class.
bool VAprinfoControlAreaRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                         uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Float(L"mo", mo);
    r.Float(L"sko", sko);
    return true;
}

// The dates are named start_date and end_date, while a test run uses date_start and date_end. The
// key texts belong to the stored form and can't be made uniform without losing touch with existing
// data.
bool VAprinfoRepairRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                     uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Time(L"start_date", start_date);
    w.Time(L"end_date", end_date);
    w.Int(L"type_id", type_id);
    w.Text(L"type_descr", type_descr);
    return true;
}

bool VAprinfoRepairRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                    uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Time(L"start_date", start_date);
    r.Time(L"end_date", end_date);
    r.Int32(L"type_id", type_id);
    r.Text(L"type_descr", type_descr);
    return true;
}

bool VAprinfoTestrunRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                      uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"machine", machine);
    w.Time(L"date_start", date_start);
    w.Time(L"date_end", date_end);
    w.Speeds(L"spd", spd);
    return true;
}

// machine and spd are independent keys, so unlike the binary form nothing here depends on what was
// read before.
bool VAprinfoTestrunRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                     uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"machine", machine);
    r.Time(L"date_start", date_start);
    r.Time(L"date_end", date_end);
    r.Speeds(L"spd", spd);
    return true;
}

bool VAprinfoWobRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                  uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Text(L"num", num);
    w.List(L"labels", labels);
    return true;
}

// The one ReadKeys here that checks a field of its own: a list of labels that can't be read makes
// the whole record fail.
bool VAprinfoWobRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Text(L"num", num);
    // num has already been assigned at this point, so a false result leaves a record with the new
    // number and labels that can't be relied on.
    if (!r.List(L"labels", labels))
        return false;
    return true;
}

bool VAprinfoZLRecord::WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"zlType", zlType);
    w.Double(L"value_base", value_base);
    w.Double(L"value_end", value_end);
    return true;
}

// zlType is read like any other field, so it can differ from what UpdateType would give for the
// values if they were edited in the keyed data.
bool VAprinfoZLRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"zlType", zlType);
    r.Double(L"value_base", value_base);
    r.Double(L"value_end", value_end);
    return true;
}

// Radius is written with its sign, and its key has a capital letter like the member; the reader
// has to spell it the same way.
bool VAprinfoWidthRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"zlType", zlType);
    w.Double(L"Radius", Radius);
    w.Double(L"width_begin", width_begin);
    w.Double(L"width_end", width_end);
    w.Double(L"wear_begin", wear_begin);
    w.Double(L"wear_end", wear_end);
    return true;
}

bool VAprinfoWidthRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"zlType", zlType);
    r.Float(L"Radius", Radius);
    r.Float(L"width_begin", width_begin);
    r.Float(L"width_end", width_end);
    r.Float(L"wear_begin", wear_begin);
    r.Float(L"wear_end", wear_end);
    return true;
}

// Keeps traffic as a double throughout, with no narrowing on the way back.
bool VAprinfoTrafficRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                      uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"traffic", traffic);
    return true;
}

bool VAprinfoTrafficRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                     uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"traffic", traffic);
    return true;
}

bool VAprinfoLineClassRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                        uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"value_line_class", value_line_class);
    w.Int(L"value_line_spec", value_line_spec);
    w.Text(L"descr_line_class", descr_line_class);
    w.Text(L"descr_line_spec", descr_line_spec);
    w.Text(L"descr_line_spec_short", descr_line_spec_short);
    return true;
}

// Codes and texts are read separately and not compared, so a code with a text of another class is
// accepted as it stands.
bool VAprinfoLineClassRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                       uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"value_line_class", value_line_class);
    r.Int32(L"value_line_spec", value_line_spec);
    r.Text(L"descr_line_class", descr_line_class);
    r.Text(L"descr_line_spec", descr_line_spec);
    r.Text(L"descr_line_spec_short", descr_line_spec_short);
    return true;
}
