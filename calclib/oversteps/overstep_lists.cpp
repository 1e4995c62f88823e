#include "calclib/oversteps/overstep_lists.h"

void VOverstepList::Unload()
{
    records.clear();
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

bool VOverstepList::Load(VDataSet&)
{
    return false;
}
bool VOverstepList::LoadFromFile(VDataSet&, int32_t, uint64_t)
{
    return false;
}
bool VOverstepList::SaveToFile(VDataSet&, int32_t)
{
    return false;
}
