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
//
// Binary form: GetSize, Write and Read put a record into the data of a block
// at a running offset and take it back, led by the class signature (Write
// always writes GetSignature, never the stored one). Each class writes the
// form of its base class and then its own fields. Read answers false on a
// wrong signature (after its 4 bytes), a wrong tag or count, or data that end
// inside a field, leaving a status in the block; it is meant for a freshly
// constructed record, and fields the form has no place for keep their values.
//
// Keyed form: WriteKeys and ReadKeys store the record's values in a key tree
// under a prefix and the record's index (aprinfo_record_keys.h) and read them
// back; the base class's keys come first. The keyed form holds no signature:
// reading leaves the stored one. Absent keys read as 0, false or the empty
// text, and a record always reads to completion; ReadKeys answers false only
// for a sub-list count that the tree cannot hold.
#pragma once

#include <cstdint>
#include <string>

class VDataBlock;
class VMultiData;

// Declares the class's signature constant and answers it.
#define V_APRINFO_SIGNATURE(value)                                                                 \
    static constexpr uint32_t SIGNATURE = (value);                                                 \
    uint32_t GetSignature() const override                                                         \
    {                                                                                              \
        return SIGNATURE;                                                                          \
    }

// Declares a class's own binary form.
#define V_APRINFO_BINARY_FORM                                                                      \
    uint64_t GetSize() const override;                                                             \
    bool Write(VDataBlock& block, uint64_t& offset) const override;                                \
    bool Read(VDataBlock& block, uint64_t& offset) override;

// Declares a class's own keyed form.
#define V_APRINFO_KEYED_FORM                                                                       \
    bool WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const override;   \
    bool ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index) override;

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

    // Bytes that Write produces for the record as it is now.
    virtual uint64_t GetSize() const;
    virtual bool Write(VDataBlock& block, uint64_t& offset) const;
    virtual bool Read(VDataBlock& block, uint64_t& offset);
    // The root has no keys: both touch nothing and answer false.
    virtual bool WriteKeys(VMultiData& data, const std::wstring& prefix, uint64_t index) const;
    virtual bool ReadKeys(const VMultiData& data, const std::wstring& prefix, uint64_t index);

    bool operator==(const VAprinfoObjectBasis&) const = default;
};

// A section [base, end) of the way.
class VAprinfoBasicRecord : public VAprinfoObjectBasis
{
public:
    double base = 0.0;
    double end = 0.0;

    V_APRINFO_SIGNATURE(0xABECBD01)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoBasicRecord&) const = default;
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
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoBasicLabel&) const = default;
    virtual bool IsThere() const { return true; }
};

// A section with a presence flag.
class VAprinfoObjectRecord : public VAprinfoBasicRecord
{
public:
    bool isThere = false;

    V_APRINFO_SIGNATURE(0xABECBD02)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoObjectRecord&) const = default;
    bool IsThere() const override { return isThere; }
};

// x rounded to the nearest multiple of 1/60; a tie goes down.
double RoundToMinutes(double x);
