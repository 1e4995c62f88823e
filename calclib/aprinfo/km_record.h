// Kilometres and pickets of the a-priori track information, and the
// conversion between absolute coordinates and way coordinates within one km.
//
// A km record covers the absolute range [base, end]; start_m is the metre of
// the km at which the record begins and len the km's length, signed by the
// direction of metre counting (positive when the metres grow with the
// absolute coordinate).
//
// The binary form of a km holds neither its pickets nor, in records of the
// older signature, start_m (read as 0); that of a picket has no start.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/aprinfo/record_basis.h"

#include <vector>

class VAprinfoKmRecord;

// Descriptor of one picket. rangeTag, wayStart and wayEnd have the layout of
// a VWaySection.
struct VPkInfo
{
    int32_t recordTag = 0; // 52 when made from a picket
    int32_t km = 0;
    int32_t pk = 0;
    float len = 0.0f;
    int32_t rangeTag = 20;
    VWayCoord wayStart;
    VWayCoord wayEnd;
    double absStart = 0.0;
    double absEnd = 0.0;
};

// A picket: a 100-metre part of a km; len carries the sign of the km's len,
// start is its first metre within the km.
class VAprinfoPkRecord : public VAprinfoBasicRecord
{
public:
    int32_t km = 0;
    int32_t pk = 0;
    float len = 0.0f;
    float start = 0.0f;

    V_APRINFO_SIGNATURE(0xABECBD18)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoPkRecord&) const = default;
    VPkInfo GetPkInfo(const VAprinfoKmRecord& kmRecord) const;
};

class VAprinfoKmRecord : public VAprinfoBasicRecord
{
public:
    // The signature of records stored before start_m existed.
    static constexpr uint32_t OLD_SIGNATURE = 0xABECBD07;
    // The longest km a way can have: kms longer than 1000 m come from posts
    // moved by a few hundred metres, so 5 km leaves a wide margin. A km
    // longer than this, or starting farther in, is broken: it gets no
    // pickets, and the a-priori readers refuse it. At 100 m a picket a
    // plausible km has at most 51 pickets.
    static constexpr double MAX_KM_LENGTH = 5000.0;
    // The most pickets a km can have: those FillPickets makes of a km of
    // MAX_KM_LENGTH, a picket a 100 m and a piece at each end.
    static constexpr size_t MAX_KM_PICKETS = size_t(MAX_KM_LENGTH / 100) + 1;
    // The most kms a way can have: the longest way the track database tool
    // makes (lavesta-trackdb --km) has that many, and no railway way comes
    // near it.
    static constexpr int32_t MAX_WAY_KMS = 100000;

    int32_t km = 0;
    float len = 0.0f;
    float start_m = 0.0f;
    std::vector<VAprinfoPkRecord> pk;

    V_APRINFO_SIGNATURE(0xABECBD19)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoKmRecord&) const = default;
    bool CheckSignature() const override
    {
        return signature == SIGNATURE || signature == OLD_SIGNATURE;
    }

    // A km whose length and start are numbers within MAX_KM_LENGTH.
    bool IsPlausible() const;
    // Rebuilds the pickets from km, len, start_m and base. Picket c spans the
    // metres ((c-1)*100+1, c*100+1], so metre 0 of a km belongs to none; a
    // first or last picket of 50 m or less joins its neighbour.
    void FillPickets();
    // Ten pickets of exactly 100 m (a filled standard km has 99 m in its
    // last one and is therefore not regular).
    bool IsRegular() const;
    // A km the a-priori report leaves out: exactly 1000 m (or -1000 m against
    // the pickets), starting at metre 0, with ten pickets of exactly 100 m
    // (-100 m) numbered 1 to 10 (10 down to 1) in list order.
    bool IsStandard() const;

    // The way coordinate of x, clamped to the record's ends.
    VWayCoord GetRealCoord(double x) const;
    // The absolute coordinate of metre m; clamped to the record unless
    // noClamp, which extends the record's linear relation beyond its ends.
    double GetAbsCoord(float m, bool noClamp) const;
    // Descriptors of the pickets in list order, without those of length 0.
    std::vector<VPkInfo> GetPkInfos() const;
};
