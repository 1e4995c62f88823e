/*
 * Prints the console table, then keeps items_per_second by benchmark name; runs without that
 * counter add no entry.
 */
#include "bench/rate_reporter.h"

#include <map>
#include <string>
#include <vector>

void VRateReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
    {
        auto it = run.counters.find("items_per_second");
        if (it != run.counters.end())
            rates[run.benchmark_name()] = it->second.value;
    }
}
