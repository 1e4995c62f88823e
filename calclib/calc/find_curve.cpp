/*
 * Splits a curvature series into curves by running two threshold searches over the same points,
 * one for each sign, and queuing the runs they finish. An adapter reduces each queued run to its
 * ends, length and mean. MakeFindCurve hands out that adapter unless a factory is registered; the
 * factory slot is process-wide and guarded by one mutex.
 */
#include "calclib/calc/find_curve.h"

#include "baselib/search_records.h"

#include <cmath>
#include <limits>
#include <mutex>

bool VCurveCondition::Check(double value, double) const
{
    const bool aboveLow = lowIncluded ? value >= low : value > low;
    const bool belowHigh = highIncluded ? value <= high : value < high;
    return aboveLow && belowHigh;
}

// Both outer ends are excluded, so an infinite curvature meets neither condition. With threshold
// 10, -10.5 meets the negative one, 10.5 the positive one and 3 neither.
VFindCurve::VFindCurve(double threshold)
    : negativeCondition(-std::numeric_limits<double>::max(), false, -threshold, false),
      positiveCondition(threshold, false, std::numeric_limits<double>::max(), false)
{
}

void VFindCurve::Put(const VPoint& point)
{
    negative.Put(point, negativeCondition);
    positive.Put(point, positiveCondition);
    Drain(negative);
    Drain(positive);
}

void VFindCurve::Drain(VFindExcess& search)
{
    while (search.Ready())
    {
        // This refers to the search's front entry, so the run must be used before Pop.
        const VExcess& run = *search.Front();
        output.push_back(VProtoCurve{run.GetPoints(), run.GetPaired()});
        search.Pop();
    }
}

namespace
{
// The curve search seen as ends, length and mean.
class VFoundCurveSearch : public VFindCurveProcessor
{
public:
    explicit VFoundCurveSearch(double threshold) : search(threshold) {}

    void Put(const VPoint& point) override
    {
        search.Put(point);
        while (search.Ready())
        {
            const VProtoCurve& curve = search.Front();
            VFoundCurve found;
            found.first = curve.points.front().coordinate;
            found.last = curve.points.back().coordinate;
            // Coordinates may fall along the input: 500 to 380 still gives 120.
            found.length = std::fabs(found.last - found.first);
            found.mean = VExcess(curve.points, curve.tail).GetMeanValue();
            output.push_back(found);
            search.Pop();
        }
    }
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VFoundCurve& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }

private:
    VFindCurve search;
    std::deque<VFoundCurve> output;
};

// Guards the factory: registration and every MakeFindCurve, any thread.
std::mutex findCurveFactoryMutex;
VFindCurveFactory& FindCurveFactory()
{
    static VFindCurveFactory factory;
    return factory;
}
} // namespace

void RegisterFindCurve(VFindCurveFactory factory)
{
    std::lock_guard lock(findCurveFactoryMutex);
    FindCurveFactory() = std::move(factory);
}

std::unique_ptr<VFindCurveProcessor> MakeFindCurve(double parameter)
{
    // Copied under the lock but called after its release, so that a factory which itself calls
    // MakeFindCurve does not deadlock on the mutex.
    VFindCurveFactory factory;
    {
        std::lock_guard lock(findCurveFactoryMutex);
        factory = FindCurveFactory();
    }
    if (factory)
        return factory(parameter);
    return std::make_unique<VFoundCurveSearch>(parameter);
}
