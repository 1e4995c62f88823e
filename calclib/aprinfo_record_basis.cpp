/*
 * Holds the shared start of every stored record: the signature, then the coordinates, then the
 * presence flag for object records. Derived classes call these methods first and append their own
 * fields. The signature is checked before anything else is read, so a record of a wrong kind stops
 * the chain at once.
 */
#include "calclib/aprinfo_record_basis.h"

#include "calclib/aprinfo_record_io.h"

#include <cmath>

// For 0.51 the candidates are 31/60 and 30/60; the upper one is nearer, so the result is about
// 0.5167.
double RoundToMinutes(double x)
{
    double up = std::ceil(60.0 * x) / 60.0;
    double down = std::floor(60.0 * x) / 60.0;
    return std::fabs(down - x) > std::fabs(up - x) ? up : down;
}

uint64_t VAprinfoObjectBasis::GetSize() const
{
    return 4;
}

bool VAprinfoObjectBasis::Write(VDataBlock& block, uint64_t& offset) const
{
    // GetSignature is virtual, so the signature written is that of the object's own class.
    return aprio::Put<uint32_t>(block, offset, GetSignature());
}

bool VAprinfoObjectBasis::Read(VDataBlock& block, uint64_t& offset)
{
    // Cleared so that a signature from an earlier read cannot pass for this one.
    signature = 0;
    if (!aprio::Get(block, offset, signature))
        return false;
    // Virtual as well: a class may accept more than one signature, as VAprinfoSwitchRecord does.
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
    // One byte for the flag, which makes 4 + 16 + 1 = 21 bytes before any derived field.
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
