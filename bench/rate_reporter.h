// Console reporter that also keeps each benchmark's items per second, so a
// benchmark program can print the ratio of two of them after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class VRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    std::map<std::string, double> rates;
};
