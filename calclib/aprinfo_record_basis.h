// The roots of the a-priori track records.
//
// Every kind of track object is a plain value record: a section of the way
// between two absolute coordinates (base, end: metres along the way), a point
// label at one coordinate, or an element of a curve. Records are copied,
// moved and assigned member by member and held by value in their lists.
//
// Each class has a constant 32-bit class signature (sections 0xABECBDnn,
// labels 0xABECFCnn, curve elements 0xABECE7nn). The record also keeps the
// signature it was last read with from storage: 0 after construction and
// copied with the record, so CheckSignature fails on a record that was never
// read.
#pragma once

#include <cstdint>

// Declares the class's signature constant and answers it.
#define V_APRINFO_SIGNATURE(value)                                                                 \
    static constexpr uint32_t SIGNATURE = (value);                                                 \
    uint32_t GetSignature() const override                                                         \
    {                                                                                              \
        return SIGNATURE;                                                                          \
    }

class VAprinfoObjectBasis
{
public:
    // Signature as last read from storage; 0 until then.
    uint32_t signature = 0;

    VAprinfoObjectBasis() = default;
    VAprinfoObjectBasis(const VAprinfoObjectBasis&) = default;
    VAprinfoObjectBasis(VAprinfoObjectBasis&&) = default;
    VAprinfoObjectBasis& operator=(const VAprinfoObjectBasis&) = default;
    VAprinfoObjectBasis& operator=(VAprinfoObjectBasis&&) = default;
    virtual ~VAprinfoObjectBasis() = default;

    virtual uint32_t GetSignature() const = 0;
    // True when the stored signature is one this class accepts.
    virtual bool CheckSignature() const { return signature == GetSignature(); }
};

// A section [base, end) of the way.
class VAprinfoBasicRecord : public VAprinfoObjectBasis
{
public:
    double base = 0.0;
    double end = 0.0;

    V_APRINFO_SIGNATURE(0xABECBD01)
    // Whether the object is present on the section.
    virtual bool IsThere() const { return true; }

    // By base, then by end: the order of every list of sections.
    bool operator<(const VAprinfoBasicRecord& other) const
    {
        return base < other.base || (base == other.base && end < other.end);
    }
};

// A point label at coord.
class VAprinfoBasicLabel : public VAprinfoObjectBasis
{
public:
    double coord = 0.0;

    V_APRINFO_SIGNATURE(0xABECFC01)
    virtual bool IsThere() const { return true; }
};

// A section with a presence flag.
class VAprinfoObjectRecord : public VAprinfoBasicRecord
{
public:
    bool isThere = false;

    V_APRINFO_SIGNATURE(0xABECBD02)
    bool IsThere() const override { return isThere; }
};

// x rounded to the nearest multiple of 1/60; a tie goes down.
double RoundToMinutes(double x);
