#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// One printed figure: the median time of one benchmark over the median of another from the
// same run, and the most it may be.
struct Ratio {
    std::string figure;
    std::string numerator;
    std::string denominator;
    double goal;
};

// Google Benchmark's usual console output, plus the figures as ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatios(std::ostream& out) const;

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> medianSeconds_;  // by benchmark name
};

// "1.23 µs": a time in the unit that suits it.
std::string FormatSeconds(double seconds);
