/*
 * Each Fill copies the a-priori records of a coordinate range into the provider, and the getters
 * then serve positions and sizes by index from that copy. Later changes to the source show only
 * after another Fill.
 */
#include "grlib/aprinfo_providers.h"

#include "calclib/aprinfo/aprinfo.h"

namespace
{
template <class T, class List> std::vector<T> AprinfoRecordsOf(const List& list)
{
    return std::vector<T>(list.begin(), list.end());
}
} // namespace

const VAprinfoIndexRecord& VAprinfoSectionData::At(uint64_t index) const
{
    // Has to come before the subscript, since a vector's operator[] does no range check.
    CheckProviderIndex(className, index, records.size());
    return records[index];
}

double VAprinfoSectionData::GetX(uint64_t index) const
{
    return At(index).base;
}

double VAprinfoSectionData::GetY(uint64_t index) const
{
    // Called only for its index check; y is 0 for every record.
    At(index);
    return 0.0;
}

double VAprinfoSectionData::GetSizeX(uint64_t index) const
{
    const VAprinfoIndexRecord& r = At(index);
    // A record from 1200 to 1350 gives 150.
    return r.end - r.base;
}

double VAprinfoSectionData::GetMinX() const
{
    // Nothing here sorts, so first and last are the extremes only if the list came ordered by
    // base.
    return records.empty() ? 0.0 : records.front().base;
}

double VAprinfoSectionData::GetMaxX() const
{
    // Measured by starts, as GetX is: records 100-150 and 300-420 give 300.
    return records.empty() ? 0.0 : records.back().base;
}

void VAprinfoBridgeData::Fill(const VAprinfo& aprinfo, double from, double to, bool wide)
{
    records = AprinfoRecordsOf<VAprinfoIndexRecord>(aprinfo.GetBridges(from, to, wide));
}

void VAprinfoTunnelData::Fill(const VAprinfo& aprinfo, double from, double to, bool wide)
{
    records = AprinfoRecordsOf<VAprinfoIndexRecord>(aprinfo.GetTunnels(from, to, wide));
}

void VAprinfoChamferedJointData::Fill(const VAprinfo& aprinfo, double from, double to)
{
    records = AprinfoRecordsOf<VAprinfoIndexRecord>(aprinfo.GetChamJoints(from, to));
}

void VAprinfoCrossingData::Fill(const VAprinfo& aprinfo, double from, double to)
{
    // Assignment drops the previous range's crossings.
    crossings = AprinfoRecordsOf<VAprinfoCrossing>(aprinfo.GetCrossings(from, to));
}

double VAprinfoCrossingData::GetX(uint64_t index) const
{
    CheckProviderIndex("VAprinfoCrossingData", index, crossings.size());
    return crossings[index].coord;
}

double VAprinfoCrossingData::GetY(uint64_t index) const
{
    CheckProviderIndex("VAprinfoCrossingData", index, crossings.size());
    return 0.0;
}

double VAprinfoCrossingData::GetMinX() const
{
    return crossings.empty() ? 0.0 : crossings.front().coord;
}

double VAprinfoCrossingData::GetMaxX() const
{
    return crossings.empty() ? 0.0 : crossings.back().coord;
}
