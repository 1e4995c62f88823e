#include "calclib/calc/derived_parameters.h"

bool VDerivedParameter::Load(VDataSet&)
{
    // Not computed here yet; values already in memory are what is asked for.
    return loaded;
}
