// Console reporter that also keeps each run's milliseconds per iteration
// (real time) and its counters, so a benchmark program can print ratios of
// runs measured in the same process after the run; and, over repetitions,
// each benchmark's least CPU milliseconds per iteration: the machine is
// shared, and the least disturbed repetition tells the cost of the code.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class VMsPerRunReporter : public benchmark::ConsoleReporter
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
                ms[name] = run.real_accumulated_time * 1e3 / double(run.iterations);
                const double cpu = run.cpu_accumulated_time * 1e3 / double(run.iterations);
                auto [least, added] = leastCpu.emplace(name, cpu);
                if (!added)
                    least->second = std::min(least->second, cpu);
                for (const auto& [counter, value] : run.counters)
                    ms[name + ":" + counter] = value.value;
            }
    }

    // "<function>[/<args>]" and "<function>[/<args>]:<counter>".
    std::map<std::string, double> ms;
    // "<function>[/<args>]": the least over the repetitions.
    std::map<std::string, double> leastCpu;
};
