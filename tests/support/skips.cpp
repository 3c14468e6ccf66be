/*
 * Adds a listener beside GoogleTest's own, so the usual output stays, and once the run has ended
 * turns its status and the count of skipped cases into the exit code.
 */
#include "skips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace support {
namespace {

class SkipPrinter : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult& result = *info.result();
        if (!result.Skipped()) {
            return;
        }
        // With several skipped parts the last message wins.
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped()) {
                reason = part.message();
            }
        }
        // Line breaks become spaces, so that each skipped case stays on one line.
        for (char& c : reason) {
            c = c == '\n' ? ' ' : c;
        }
        std::printf("SKIP   : %s.%s: %s\n", info.test_suite_name(), info.name(),
                    reason.empty() ? "(no reason given)" : reason.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int RunAllTests() {
    ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    // The listener list takes ownership and deletes the printer.
    tests.listeners().Append(new SkipPrinter);
    const int status = RUN_ALL_TESTS();
    return ExitCodeOf(status, tests.skipped_test_count());
}

}  // namespace support
