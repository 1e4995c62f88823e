/*
 * Builds both stored forms of a record level by level: a class lets its base class handle the
 * inherited fields, then adds its own, and a failure at one level stops the levels above it. In
 * the binary form the offset is passed by reference through the whole chain, so each level starts
 * where the previous one stopped. GetSize, Write and Read of a class must therefore agree on field
 * order and widths. The keyed form finds values by name, so there the order carries no meaning.
 */
#include "calclib/aprinfo/record_basis.h"

#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

#include <cmath>

double RoundToMinutes(double x)
{
    // For x = 0.51, 60x is 30.6, so the candidates are 31/60 (0.5167) and 30/60 (0.5); the upper
    // one is nearer and wins.
    double up = std::ceil(60.0 * x) / 60.0;
    double down = std::floor(60.0 * x) / 60.0;
    // A NaN makes the comparison false and comes back as NaN through down.
    return std::fabs(down - x) > std::fabs(up - x) ? up : down;
}

uint64_t VAprinfoObjectBasis::GetSize() const
{
    return 4;
}

bool VAprinfoObjectBasis::Write(VDataBlock& block, uint64_t& offset) const
{
    // The call is virtual, so a derived record reaching this through its base classes still writes
    // its own signature.
    return aprio::Put<uint32_t>(block, offset, GetSignature());
}

bool VAprinfoObjectBasis::Read(VDataBlock& block, uint64_t& offset)
{
    // Cleared first because Get leaves its target alone on failure; otherwise a reused record
    // would keep an old signature that still passes CheckSignature.
    signature = 0;
    if (!aprio::Get(block, offset, signature))
        return false;
    // Tested against the most derived class: a VAprinfoObjectRecord read through here must carry
    // 0xABECBD02, not its base's 0xABECBD01.
    if (!CheckSignature())
        return aprio::Fail(block, STATUS_BAD_RECORD);
    return true;
}

uint64_t VAprinfoBasicRecord::GetSize() const
{
    return VAprinfoObjectBasis::GetSize() + 16;
}

bool VAprinfoBasicRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    // Nothing is rolled back when a later field fails; fields already written stay in the block.
    return VAprinfoObjectBasis::Write(block, offset) && aprio::Put(block, offset, base) &&
           aprio::Put(block, offset, end);
}

bool VAprinfoBasicRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectBasis::Read(block, offset) && aprio::Get(block, offset, base) &&
           aprio::Get(block, offset, end);
}

uint64_t VAprinfoBasicLabel::GetSize() const
{
    return VAprinfoObjectBasis::GetSize() + 8;
}

bool VAprinfoBasicLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectBasis::Write(block, offset) && aprio::Put(block, offset, coord);
}

bool VAprinfoBasicLabel::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoObjectBasis::Read(block, offset) && aprio::Get(block, offset, coord);
}

uint64_t VAprinfoObjectRecord::GetSize() const
{
    return VAprinfoBasicRecord::GetSize() + 1;
}

bool VAprinfoObjectRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicRecord::Write(block, offset) && aprio::PutFlag(block, offset, isThere);
}

bool VAprinfoObjectRecord::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicRecord::Read(block, offset) && aprio::GetFlag(block, offset, isThere);
}

bool VAprinfoObjectBasis::WriteKeys(VMultiData&, const std::wstring&, uint64_t) const
{
    return false;
}

bool VAprinfoObjectBasis::ReadKeys(const VMultiData&, const std::wstring&, uint64_t)
{
    return false;
}

bool VAprinfoBasicRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                    uint64_t index) const
{
    // The root is not called here, since its answer of false would end the chain.
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"base", base);
    w.Double(L"end", end);
    return true;
}

bool VAprinfoBasicRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                   uint64_t index)
{
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"base", base);
    r.Double(L"end", end);
    return true;
}

bool VAprinfoBasicLabel::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                   uint64_t index) const
{
    aprkeys::Writer w(data, prefix, index);
    w.Double(L"coord", coord);
    return true;
}

bool VAprinfoBasicLabel::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                  uint64_t index)
{
    const aprkeys::Reader r(data, prefix, index);
    r.Double(L"coord", coord);
    return true;
}

bool VAprinfoObjectRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                     uint64_t index) const
{
    if (!VAprinfoBasicRecord::WriteKeys(data, prefix, index))
        return false;
    // Uses the same prefix and index as the base class, so a derived field must not reuse the
    // names base or end.
    aprkeys::Writer w(data, prefix, index);
    w.Bool(L"isThere", isThere);
    return true;
}

bool VAprinfoObjectRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                    uint64_t index)
{
    if (!VAprinfoBasicRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Bool(L"isThere", isThere);
    return true;
}
