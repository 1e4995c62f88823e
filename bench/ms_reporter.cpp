/*
 * Prints the usual console table, then files each successful measured repetition under its
 * function and argument name, so repetitions meet in one entry; aggregate rows such as mean and
 * median are skipped.
 */
#include "bench/ms_reporter.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

void VMsPerRunReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
        if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
        {
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            ms[name] = run.real_accumulated_time * 1e3 / double(run.iterations);
            const double cpu = run.cpu_accumulated_time * 1e3 / double(run.iterations);
            auto [least, added] = leastCpu.emplace(name, cpu);
            if (!added)
                least->second = std::min(least->second, cpu);
            // The assignment to ms above overwrites the earlier repetition: after 5, 4 and 6 ms,
            // ms holds 6 and leastReal 4.
            auto [leastR, addedR] = leastReal.emplace(name, ms[name]);
            if (!addedR)
                leastR->second = std::min(leastR->second, ms[name]);
            for (const auto& [counter, value] : run.counters)
                ms[name + ":" + counter] = value.value;
        }
}
