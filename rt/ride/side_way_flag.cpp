/*
 * Keeps one process-wide atomic flag behind a function, created on first call.
 */
#include "rt/ride/side_way_flag.h"

std::atomic<bool>& SideWayFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
