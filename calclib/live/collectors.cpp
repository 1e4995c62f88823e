#include "calclib/live/collectors.h"

#include "baselib/log.h"

VOverstepAggregator::~VOverstepAggregator()
{
    try
    {
        LogUnprocessedData("VOverstepAggregator", !output.empty());
    }
    catch (...)
    {
        // A log that cannot be written loses the line; destruction goes on.
    }
}
