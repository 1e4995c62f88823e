/*
 * Gives the point labels their binary form in block data. Each class first lets VAprinfoBasicLabel
 * handle the signature and coordinate, then adds its own fields. GetSize, Write and Read of a
 * class describe the same layout, so a field added to one must be added to the others, at the same
 * place in Write and Read.
 */
#include "calclib/aprinfo_labels.h"

#include "calclib/aprinfo_record_io.h"

using namespace aprio;

uint64_t VAprinfoWobLabel::GetSize() const
{
    // The 16 bytes cover the three temperatures and startShift together.
    return VAprinfoBasicLabel::GetSize() + 16;
}

bool VAprinfoWobLabel::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && Put(block, offset, fixTemp) &&
           Put(block, offset, minTemp) && Put(block, offset, maxTemp) &&
           Put(block, offset, startShift);
}

bool VAprinfoWobLabel::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && Get(block, offset, fixTemp) &&
           Get(block, offset, minTemp) && Get(block, offset, maxTemp) &&
           Get(block, offset, startShift);
}

uint64_t VAprinfoCrossing::GetSize() const
{
    // The name has a variable size, so TextSize measures it; 12 covers side and len.
    return VAprinfoBasicLabel::GetSize() + TextSize(name) + 12;
}

bool VAprinfoCrossing::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoBasicLabel::Write(block, offset) && PutText(block, offset, name) &&
           Put(block, offset, side) && Put(block, offset, len);
}

// The chain stops at the first failure, and fields read before it already hold their new values,
// so a label whose Read failed should not be used.
bool VAprinfoCrossing::Read(VDataBlock& block, uint64_t& offset)
{
    return VAprinfoBasicLabel::Read(block, offset) && GetText(block, offset, name) &&
           Get(block, offset, side) && Get(block, offset, len);
}

uint64_t VAprinfoRFID::GetSize() const
{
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
