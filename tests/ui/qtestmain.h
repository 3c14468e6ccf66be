#pragma once

// QTEST_MAIN with skips reported as such (skips.h): QtTest exits 0 when a case was skipped,
// so its cases skip with SKIP_CASE, which counts them, and TOLVAREN_QTEST_MAIN exits with
// support::kSkippedExit when a case was skipped and none failed. QtTest itself prints each
// one as "SKIP   : Class::case() reason".

#include <QApplication>
#include <QTest>

#include "skips.h"

namespace fixture {
inline int skippedCases = 0;
}  // namespace fixture

#define SKIP_CASE(reason)        \
    do {                         \
        ++fixture::skippedCases; \
        QSKIP(reason);           \
    } while (false)

// QTEST_APPLESS_MAIN the same way, for a test that makes its own applications.
#define TOLVAREN_QTEST_APPLESS_MAIN(TestObject)                    \
    int main(int argc, char* argv[]) {                             \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        const int failed = QTest::qExec(&tc, argc, argv);          \
        return support::ExitCodeOf(failed, fixture::skippedCases); \
    }

#define TOLVAREN_QTEST_MAIN(TestObject)                            \
    int main(int argc, char* argv[]) {                             \
        QApplication app(argc, argv);                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        const int failed = QTest::qExec(&tc, argc, argv);          \
        return support::ExitCodeOf(failed, fixture::skippedCases); \
    }
