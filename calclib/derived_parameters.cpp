/*
 * Both Load functions return false at once and ignore the data set.
 */
#include "calclib/derived_parameters.h"

bool VDerivedParameter::Load(VDataSet&)
{
    return false;
}
bool VAnpModel::Load(VDataSet&)
{
    return false;
}
