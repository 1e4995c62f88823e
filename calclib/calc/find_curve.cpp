#include "calclib/calc/find_curve.h"

#include <mutex>

namespace
{
// Guards the factory: registration and every MakeFindCurve, any thread.
std::mutex factoryMutex;
VFindCurveFactory& Factory()
{
    static VFindCurveFactory factory;
    return factory;
}
} // namespace

void RegisterFindCurve(VFindCurveFactory factory)
{
    std::lock_guard lock(factoryMutex);
    Factory() = std::move(factory);
}

std::unique_ptr<VFindCurveProcessor> MakeFindCurve(double parameter)
{
    VFindCurveFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = Factory();
    }
    return factory ? factory(parameter) : nullptr;
}
