// The order of the loading steps. Each list loader puts its step here, in
// its place by number.
#include "calclib/aprinfo_load.h"

const std::vector<VAprinfoLoadStep>& GetListLoadSteps()
{
    static const std::vector<VAprinfoLoadStep> steps = {
        {1, LoadModeStep},
        {2, LoadKmListStep},
    };
    return steps;
}

const std::vector<VAprinfoLoadStep>& GetAdminLoadSteps()
{
    static const std::vector<VAprinfoLoadStep> steps = {};
    return steps;
}
