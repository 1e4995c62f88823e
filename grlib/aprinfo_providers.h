// The a-priori objects along the track drawn on the km strips of the live
// tapes: bridges, tunnels, chamfered joints and level crossings in a window
// of absolute coordinates. Fill replaces the whole content; the records keep
// the order of the a-priori lists, ascending by coordinate.
#pragma once

#include "calclib/aprinfo/labels.h"
#include "calclib/aprinfo/section_records.h"
#include "grlib/data_provider.h"

#include <cstdint>
#include <string>
#include <vector>

class VAprinfo;

// Sections of the a-priori information: X is the begin of a record, the X
// extent its length. The base of the bridge, tunnel and joint providers.
class VAprinfoSectionData : public VXOrderedDataProvider
{
public:
    void Clear() { records.clear(); }

    uint64_t GetCount() const override { return records.size(); }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t index) const override;
    double GetSizeX(uint64_t index) const override;
    // GetX of the first (last) record; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    explicit VAprinfoSectionData(const char* className) : className(className) {}
    const VAprinfoIndexRecord& At(uint64_t index) const;

    std::vector<VAprinfoIndexRecord> records;

private:
    const char* className;
};

class VAprinfoBridgeData : public VAprinfoSectionData
{
public:
    VAprinfoBridgeData() : VAprinfoSectionData("VAprinfoBridgeData") {}
    // The bridges overlapping (from, to): of value 1, or 1 and 2 when wide.
    void Fill(const VAprinfo& aprinfo, double from, double to, bool wide);
};

class VAprinfoTunnelData : public VAprinfoSectionData
{
public:
    VAprinfoTunnelData() : VAprinfoSectionData("VAprinfoTunnelData") {}
    // The tunnels overlapping (from, to): of value 1, or 1 and 2 when wide.
    void Fill(const VAprinfo& aprinfo, double from, double to, bool wide);
};

class VAprinfoChamferedJointData : public VAprinfoSectionData
{
public:
    VAprinfoChamferedJointData() : VAprinfoSectionData("VAprinfoChamferedJointData") {}
    // The joints with butt straps (value not 0) overlapping (from, to).
    void Fill(const VAprinfo& aprinfo, double from, double to);
    // "ур.п" for any index.
    std::wstring GetLabel(uint64_t) const override { return L"ур.п"; }
};

// Level crossings as marks of 10 m.
class VAprinfoCrossingData : public VXOrderedDataProvider
{
public:
    // The crossings at from <= coordinate <= to.
    void Fill(const VAprinfo& aprinfo, double from, double to);
    void Clear() { crossings.clear(); }

    uint64_t GetCount() const override { return crossings.size(); }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t index) const override;
    // 10.0 for any index.
    double GetSizeX(uint64_t) const override { return 10.0; }
    // GetX of the first (last) crossing; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    std::vector<VAprinfoCrossing> crossings;
};
