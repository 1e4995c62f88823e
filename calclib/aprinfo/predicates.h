// Record predicates for VAprinfoParameter::GetItems, as the container's
// range queries use them.
#pragma once

#include "calclib/aprinfo/km_record.h"
#include "calclib/aprinfo/section_records.h"

// Every record.
struct VAnyRecord
{
    template <class T> bool operator()(const T&) const { return true; }
};

// A coded section whose code is not 0 (joints with butt straps).
struct VNonZeroValue
{
    bool operator()(const VAprinfoIndexRecord& r) const { return r.value != 0; }
};

// A coded section whose object is present (code 1).
struct VValueOne
{
    bool operator()(const VAprinfoIndexRecord& r) const { return r.value == 1; }
};

// Code 1 or 2 (bridges, both kinds).
struct VValueOneOrTwo
{
    bool operator()(const VAprinfoIndexRecord& r) const { return r.value == 1 || r.value == 2; }
};

// A km of positive length.
struct VPositiveKmLength
{
    bool operator()(const VAprinfoKmRecord& r) const { return r.len > 0; }
};

// A speed record with a passenger or a freight speed.
struct VHasMainSpeed
{
    bool operator()(const VAprinfoSpeedRecord& r) const { return r.spd.HasMainSpeed(); }
};
