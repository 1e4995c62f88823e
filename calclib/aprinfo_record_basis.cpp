#include "calclib/aprinfo_record_basis.h"

#include <cmath>

double RoundToMinutes(double x)
{
    double up = std::ceil(60.0 * x) / 60.0;
    double down = std::floor(60.0 * x) / 60.0;
    return std::fabs(down - x) > std::fabs(up - x) ? up : down;
}
