/*
 * Computes the percentage of corrupt points in one picket and writes the debug line for it; the
 * detector template calls both functions from its Flush.
 */
#include "calclib/detection/pk_corrupt_detector.h"

#include "baselib/geometry.h"
#include "baselib/log.h"

#include <boost/format.hpp>

double PkCorruptShare(const std::deque<VPoint>& points)
{
    if (points.empty())
        return 0;
    size_t corrupt = 0;
    for (const VPoint& p : points)
        if (p.corrupt)
            ++corrupt;
    // Multiplying by 100 gives percent: 3 corrupt points out of 12 return 25.
    return static_cast<double>(corrupt) * 100 / static_cast<double>(points.size());
}

void LogPkCorrupt(double first, double last, uint32_t typeCode, double share,
                  const VSituation& situation)
{
    const double middle = (first + last) / 2;
    VLogMessage line(4);
    line << (boost::wformat(L"Сбои: км %1% пк %2% %3% %4%") % situation.GetRealCoord(middle).km %
             situation.GetPk(middle).pk % typeCode % static_cast<int64_t>(Round(share)))
                .str();
}
