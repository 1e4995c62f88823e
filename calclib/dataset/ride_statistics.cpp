#include "calclib/dataset/ride_statistics.h"

bool VRideStatistics::Load(VDataSet&)
{
    return false;
}
