#include "desktopcheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace toolkit {

#ifdef Q_OS_WIN

void WatchDesktopStart() {}
void DesktopStarted() {}

#else

namespace {

// A message of the start, kept until the start has worked.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

QtMessageHandler previous = nullptr;
// The platform plugin may report from a thread of its own while it connects.
std::mutex heldLock;
std::vector<HeldMessage> held;

// What decided which display the toolkit tried to open.
QString VariablesLookedAt() {
    QStringList set;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            set << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
    }
    if (set.isEmpty()) {
        return QStringLiteral(" (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt)");
    }
    return QStringLiteral(" (") + set.join(QStringLiteral(", ")) + u')';
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(heldLock);
        held.push_back({type, context.file ? context.file : "", context.line,
                        context.function ? context.function : "",
                        context.category ? context.category : "", text});
        return;
    }
    const QByteArray line =
        (QStringLiteral("Tolvaren braucht eine grafische Oberfläche, es ließ sich aber keine "
                        "öffnen") +
         VariablesLookedAt() + QStringLiteral(".\n"))
            .toUtf8();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    // Qt would abort once this returns; the half-built application has nothing to clean up.
    std::_Exit(1);
}

}  // namespace

void WatchDesktopStart() {
    previous = qInstallMessageHandler(HoldOrEnd);
}

void DesktopStarted() {
    qInstallMessageHandler(previous);
    const std::lock_guard<std::mutex> lock(heldLock);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.c_str(), message.line,
                                         message.function.c_str(), message.category.c_str());
        if (previous) {
            previous(message.type, context, message.text);
        }
    }
    held.clear();
}

#endif

}  // namespace toolkit
