/*
 * Keeps the time of every successful repetition in seconds as the runs are reported, and passes
 * only the aggregates and unrepeated runs on to the console. PrintRatios, called after the runs,
 * pairs those times by repetition number.
 */
#include "ratioreporter.h"

#include <cstdio>

#include "figures.h"

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
        // The repetitions' aggregates; a run that is not repeated is its own.
        if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) {
            shown.push_back(run);
        }
        // Aggregates have no repetition number (-1), so they could not index the times.
        if (run.run_type != Run::RT_Aggregate && !run.error_occurred) {
            std::vector<double>& times = seconds_[run.run_name.function_name];
            const auto at = static_cast<std::size_t>(run.repetition_index);
            // A failed repetition before a later one leaves 0 in its slot, so the later ones still
            // pair by number.
            times.resize(std::max(times.size(), at + 1), 0.0);
            // From the run's own unit to seconds: 5 ms / 1e3 = 0.005.
            times[at] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            repetitions_ = std::max(repetitions_, static_cast<int>(times.size()));
        }
    }
    if (!shown.empty()) {
        ConsoleReporter::ReportRuns(shown);
    }
}

void RatioReporter::PrintRatios() const {
    std::printf(
        "\n%d repetitions of each, ratios of repetitions with the same number; "
        "medians:\n",
        repetitions_);
    figures::PrintHeading("numerator", "denominator");
    for (const Ratio& ratio : ratios_) {
        const auto top = seconds_.find(ratio.numerator);
        const auto bottom = seconds_.find(ratio.denominator);
        if (top == seconds_.end() || bottom == seconds_.end()) {
            std::printf("%-34s  %7s\n", ratio.figure.c_str(), "n/a");
            continue;
        }
        // The denominator's median sets the unit for both sides: 0.5 s against 2 s prints as 0.50
        // s and 2.00 s.
        const figures::Unit unit = figures::UnitFor(figures::Median(bottom->second));
        figures::PrintFigure(ratio.figure.c_str(), top->second, bottom->second, ratio.goal,
                             unit.scale, unit.name);
    }
    std::printf("\n");
    std::fflush(stdout);
}
