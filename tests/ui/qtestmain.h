#pragma once

// QTEST_MAIN with skips reported as such (skips.h): QtTest exits 0 when a case was skipped,
// so its cases skip with SKIP_CASE, which counts them, and TOLVAREN_QTEST_MAIN exits with
// support::kSkippedExit when a case was skipped and none failed. QtTest itself prints each
// one as "SKIP   : Class::case() reason". It also takes "--shard=K/N" and "--except=F:G"
// (QtTestArguments).

#include <cstdio>

#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QStringList>
#include <QTest>

#include "skips.h"

namespace fixture {
inline int skippedCases = 0;

// The arguments for QtTest. With "--shard=K/N" among them, the test functions in places K,
// K + N, K + 2N ... of the class (from 1) are named, so that a long suite runs as N tests side
// by side. With "--except=F:G", every test function but F and G is named, so that cases run as
// a test of their own (one that needs root, say) are left out of the rest; a name that is no
// test function is an error. Without either the arguments stay as they are. Empty for a shard
// with no function, or on an error.
inline QStringList QtTestArguments(const QObject& test, int argc, char* argv[]) {
    QStringList arguments;
    int shard = 0;
    int shards = 0;
    QList<QByteArray> except;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--shard=")) {
            const QList<QByteArray> parts = argument.mid(8).split('/');
            shard = parts.value(0).toInt();
            shards = parts.value(1).toInt();
        } else if (argument.startsWith("--except=")) {
            except = argument.mid(9).split(':');
        } else {
            arguments << QString::fromLocal8Bit(argument);
        }
    }
    if (shards <= 0 && except.isEmpty()) {
        return arguments;
    }
    const QMetaObject* meta = test.metaObject();
    const QList<QByteArray> fixtures{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    int place = 0;
    int named = 0;
    QList<QByteArray> excepted;
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        const QByteArray name = method.name();
        // QtTest's own rule: a test function is a private slot.
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            name.endsWith("_data") || fixtures.contains(name)) {
            continue;
        }
        const bool inShard = shards <= 0 || place++ % shards == shard - 1;
        if (except.contains(name)) {
            excepted << name;
        } else if (inShard) {
            arguments << QString::fromLatin1(name);
            ++named;
        }
    }
    for (const QByteArray& name : except) {
        if (!excepted.contains(name)) {
            std::fprintf(stderr, "--except: no test function %s\n", name.constData());
            return QStringList();
        }
    }
    if (named == 0) {
        std::fprintf(stderr, "no test function to run\n");
        return QStringList();
    }
    return arguments;
}

// Runs the test object with the arguments above; no function to run fails.
inline int RunTests(QObject& test, int argc, char* argv[]) {
    const QStringList arguments = QtTestArguments(test, argc, argv);
    if (arguments.isEmpty()) {
        return 1;
    }
    // The count is read once the cases have run: in one expression with qExec the order of
    // the two would be the compiler's choice.
    const int status = QTest::qExec(&test, arguments);
    return support::ExitCodeOf(status, skippedCases);
}
}  // namespace fixture

#define SKIP_CASE(reason)        \
    do {                         \
        ++fixture::skippedCases; \
        QSKIP(reason);           \
    } while (false)

// QTEST_APPLESS_MAIN the same way, for a test that makes its own applications.
#define TOLVAREN_QTEST_APPLESS_MAIN(TestObject)   \
    int main(int argc, char* argv[]) {            \
        TestObject tc;                            \
        QTEST_SET_MAIN_SOURCE_PATH                \
        return fixture::RunTests(tc, argc, argv); \
    }

#define TOLVAREN_QTEST_MAIN(TestObject)           \
    int main(int argc, char* argv[]) {            \
        QApplication app(argc, argv);             \
        app.setAttribute(Qt::AA_Use96Dpi, true);  \
        TestObject tc;                            \
        QTEST_SET_MAIN_SOURCE_PATH                \
        return fixture::RunTests(tc, argc, argv); \
    }
