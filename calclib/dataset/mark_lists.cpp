#include "calclib/dataset/mark_lists.h"

bool VLineMarkList::LoadFromFile(VDataSet&, int32_t, const VAbsCoordData&, const VAprinfo&)
{
    return false;
}
bool VLineMarkList::SaveToFile(VDataSet&, int32_t, const VAbsCoordData&)
{
    return false;
}
bool VProfileMarkList::LoadFromFile(VDataSet&, int32_t, const VAbsCoordData&, const VAprinfo&)
{
    return false;
}
bool VProfileMarkList::SaveToFile(VDataSet&, int32_t, const VAbsCoordData&)
{
    return false;
}
bool VControlAreaList::LoadFromFile(VDataSet&, int32_t, uint64_t)
{
    return false;
}
bool VControlAreaList::SaveToFile(VDataSet&, int32_t)
{
    return false;
}
bool VZvRailgapList::LoadFromFile(VDataSet&)
{
    return false;
}
bool VZvRailgapList::SaveToFile(VDataSet&)
{
    return false;
}
