#include "calclib/calc/plan_elements.h"

bool VPlanElemList::Build(VDataSet&, bool, int32_t, bool)
{
    // Not computed here yet; a list already in memory is what is asked for.
    return loaded;
}
bool VSlopeList::Load(VDataSet&)
{
    return false;
}
bool VLineList::Load(VDataSet&)
{
    return false;
}
bool VPlan::Load(VDataSet&)
{
    return false;
}
bool VIdealPlan::LoadWhole(VDataSet&)
{
    return false;
}
