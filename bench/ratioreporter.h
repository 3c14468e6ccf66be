#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// One printed figure: one benchmark's time over another's from the same run, and the most
// it may be (none when 0).
struct Ratio {
    std::string figure;
    std::string numerator;
    std::string denominator;
    double goal;
};

// Google Benchmark's console output of each benchmark's aggregates, and the figures at the
// end: the median of the ratios of repetitions paired by their number, with their spread.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colours: the output is kept in a log.
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(OO_None), ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatios() const;

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, std::vector<double>> seconds_;  // by benchmark name, by repetition
    int repetitions_ = 0;
};
