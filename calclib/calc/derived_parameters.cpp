#include "calclib/calc/derived_parameters.h"

bool VDerivedParameter::Load(VDataSet&)
{
    // Not computed here yet; values already in memory are what is asked for.
    return loaded;
}
bool VAnpModel::Load(VDataSet&, uint16_t)
{
    return false;
}

bool VAnpReal::Load(VDataSet&, uint16_t)
{
    return false;
}

bool VPsiReal::Load(VDataSet&, uint16_t)
{
    return false;
}
