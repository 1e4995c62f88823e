// Console reporter that keeps the smallest CPU time per iteration of each
// benchmark over its repetitions: the machine is shared, and the least
// disturbed repetition is the one that tells the cost of the code.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class VLeastCpuReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
            {
                const std::string name = run.run_name.function_name +
                                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                const double ms = run.cpu_accumulated_time * 1e3 / double(run.iterations);
                auto [it, added] = least.emplace(name, ms);
                if (!added)
                    it->second = std::min(it->second, ms);
            }
    }

    // Milliseconds by "<function>[/<args>]".
    std::map<std::string, double> least;
};
