/*
 * Holds one process-wide settings object, built with its defaults on first use and replaced whole.
 */
#include "dblib/ib_settings.h"

namespace
{
VIBSettings& Current()
{
    static VIBSettings settings;
    return settings;
}
} // namespace

const VIBSettings& GetIBSettings()
{
    return Current();
}

void SetIBSettings(const VIBSettings& settings)
{
    Current() = settings;
}
