// Console reporter that also keeps each run's milliseconds per iteration
// (real time) and its counters, so a benchmark program can print ratios of
// runs measured in the same process after the run; and, over repetitions,
// each benchmark's least CPU and least real milliseconds per iteration: the
// machine is shared, and the least disturbed repetition tells the cost of
// the code.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class VMsPerRunReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // "<function>[/<args>]" and "<function>[/<args>]:<counter>".
    std::map<std::string, double> ms;
    // "<function>[/<args>]": the least over the repetitions.
    std::map<std::string, double> leastCpu;
    std::map<std::string, double> leastReal;
};

// Runs the program's benchmarks into `reporter`, each side's repetitions in
// random interleaved order (unless the command line says otherwise: a later
// flag wins), so that a change of the machine's speed during the run falls
// on both sides of a comparison alike.
inline void RunInterleaved(int argc, char** argv, VMsPerRunReporter& reporter)
{
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
