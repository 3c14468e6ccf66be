/*
 * Collects median times while results are reported, then prints quotients of them against their
 * goals. ReportRuns fills medianSeconds_ and passes the runs on to the console output; PrintRatios
 * only reads that map, so it has to come after the benchmarks have run.
 */
#include "ratioreporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
            !run.error_occurred) {
            // The adjusted time is in the run's own unit: 250 ms becomes 250 / 1000 = 0.25 s, so
            // benchmarks with different units can be divided.
            medianSeconds_[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios(std::ostream& out) const {
    char line[200];
    std::snprintf(line, sizeof line, "\n%-34s %7s %7s  %-6s %11s %11s\n", "figure", "ratio", "goal",
                  "", "numerator", "denominator");
    out << line;
    for (const Ratio& ratio : ratios_) {
        const auto top = medianSeconds_.find(ratio.numerator);
        const auto bottom = medianSeconds_.find(ratio.denominator);
        if (top == medianSeconds_.end() || bottom == medianSeconds_.end()) {
            std::snprintf(line, sizeof line, "%-34s %7s\n", ratio.figure.c_str(), "n/a");
            out << line;
            continue;
        }
        const double value = top->second / bottom->second;
        // The goal is cut to four characters, 0.5 giving "<=0.50", but the unrounded value is
        // compared: 0.5004 prints as 0.500 and still misses 0.5.
        std::snprintf(
            line, sizeof line, "%-34s %7.3f %7s  %-6s %11s %11s\n", ratio.figure.c_str(), value,
            ratio.goal > 0 ? ("<=" + std::to_string(ratio.goal).substr(0, 4)).c_str() : "-",
            ratio.goal <= 0       ? ""
            : value <= ratio.goal ? "met"
                                  : "MISSED",
            FormatSeconds(top->second).c_str(), FormatSeconds(bottom->second).c_str());
        out << line;
    }
    out << '\n';
}

std::string FormatSeconds(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    }
    return text;
}
