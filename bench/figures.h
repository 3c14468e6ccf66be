#pragma once

// How the benchmarks print a figure: the median of ratios taken round by round (each round
// one measurement of each side, close together in time, so that a loaded machine or a busy
// disk moves both alike), with the middle half of those ratios as its spread, and the two
// sides' own medians beside it. One line a figure, its columns two spaces apart at least, so
// that scripts/bench.sh can read them back into its table.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace figures {

// The value below which a share q (0..1) of the values lie, interpolated between the two
// nearest.
inline double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

inline double Median(const std::vector<double>& values) {
    return Quantile(values, 0.5);
}

// The heading of a table of figures; NUMERATOR and DENOMINATOR name the two sides.
inline void PrintHeading(const char* numerator, const char* denominator) {
    std::printf("\n%-34s  %7s  %-13s  %-6s  %-6s  %12s  %12s\n", "figure", "ratio", "middle half",
                "goal", "", numerator, denominator);
}

// One figure from the two sides' measurements, paired by round: ours[i] and base[i] were
// taken in the same round. A goal of 0 or less is none. `scale` and `unit` show the sides'
// medians (seconds as milliseconds: 1e3, "ms").
inline void PrintFigure(const char* figure, const std::vector<double>& ours,
                        const std::vector<double>& base, double goal, double scale,
                        const char* unit) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < base.size(); ++i) {
        if (base[i] > 0) {
            ratios.push_back(ours[i] / base[i]);
        }
    }
    if (ratios.empty()) {
        std::printf("%-34s  %7s\n", figure, "n/a");
        return;
    }
    const double ratio = Median(ratios);
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.3f–%.3f", Quantile(ratios, 0.25),
                  Quantile(ratios, 0.75));
    char goalText[16] = "-";
    if (goal > 0) {
        std::snprintf(goalText, sizeof goalText, "<=%.2f", goal);
    }
    const char* verdict = goal <= 0 ? "-" : ratio <= goal ? "met" : "MISSED";
    char ourText[32], baseText[32];
    std::snprintf(ourText, sizeof ourText, "%.2f %s", Median(ours) * scale, unit);
    std::snprintf(baseText, sizeof baseText, "%.2f %s", Median(base) * scale, unit);
    std::printf("%-34s  %7.3f  %-13s  %-6s  %-6s  %12s  %12s\n", figure, ratio, spread, goalText,
                verdict, ourText, baseText);
}

// A time in seconds, with the unit that suits it: scale and unit for PrintFigure.
struct Unit {
    double scale;
    const char* name;
};
inline Unit UnitFor(double seconds) {
    if (seconds >= 1) {
        return {1, "s"};
    }
    if (seconds >= 1e-3) {
        return {1e3, "ms"};
    }
    return {1e6, "µs"};
}

}  // namespace figures
