#pragma once

// The tests' common support (support.h) in the Qt types the widget tests work with: tag
// and audio bytes as QByteArray, files in a QTemporaryDir, the core's messages as texts.

#include <string>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRect>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "messages.h"
#include "support.h"

namespace fixture {

inline QByteArray Q(const support::Bytes& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline support::fs::path PathOf(const QString& path) {
    return support::fs::path(path.toStdU16String());
}

inline QByteArray Audio(int size = 400) {
    return Q(support::Audio(static_cast<std::size_t>(size)));
}

inline QByteArray Field(const char* text, int width, char fill) {
    return Q(support::Field(text, static_cast<std::size_t>(width), fill));
}

// support::Tag, its bytes as QByteArray.
struct Tag : support::Tag {
    QByteArray bytes() const { return Q(support::Tag::bytes()); }
};

// A version 1.0 tag: its comment of 30 characters runs through the zero byte and the track.
// No album, the year 1999, the genre 17 ("Rock").
inline Tag Version10(const char* title, const char* artist, const std::string& comment,
                     char fill = ' ') {
    const std::string thirty = (comment + std::string(30, fill)).substr(0, 30);
    Tag tag{title, artist, "", "1999", thirty.substr(0, 28)};
    tag.zero = thirty[28];
    tag.track = static_cast<unsigned char>(thirty[29]);
    tag.genre = 17;
    tag.fill = fill;
    return tag;
}

// An APEv2 tag of 131 bytes as other taggers append one: a header, one item ("Title" and a
// value of 53 characters) and a footer. Its header's "APETAGEX" starts 131 bytes from the end
// of a file that ends in it, so the "TAG" in it lies exactly where an ID3v1 tag would begin.
inline QByteArray ApeTag() {
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const QByteArray value =
        QByteArray("Nur das APE-Tag kennt diesen Titel").leftJustified(53, '.');
    const QByteArray item =
        le32(static_cast<quint32>(value.size())) + le32(0) + QByteArray("Title", 6) + value;
    const quint32 size = static_cast<quint32>(item.size()) + 32;  // items and footer
    const auto frame = [&](quint32 flags) {
        return QByteArray("APETAGEX") + le32(2000) + le32(size) + le32(1) + le32(flags) +
               QByteArray(8, '\0');
    };
    constexpr quint32 kHasHeader = 1u << 31;
    constexpr quint32 kIsHeader = 1u << 29;
    return frame(kHasHeader | kIsHeader) + item + frame(kHasHeader);
}

// Writes a file and returns its path; the empty path when that fails.
inline QString Write(const QDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    try {
        support::WriteBytes(PathOf(path), bytes.toStdString());
    } catch (const std::exception&) {
        return QString();
    }
    return path;
}
inline QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    return Write(QDir(dir.path()), name, bytes);
}

// A file's bytes; none when it cannot be read.
inline QByteArray Read(const QString& path) {
    try {
        return Q(support::ReadBytes(PathOf(path)));
    } catch (const std::exception&) {
        return QByteArray();
    }
}

inline QStringList Names(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Backdates a file so that a write, even within the same second, shows in its time.
inline bool Backdate(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addDays(-30),
                            QFileDevice::FileModificationTime);
}

inline QDateTime Modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

// Collects the core's messages, so that no message box waits for a click.
class Messages : public support::MessageRecorder {
public:
    // How many have been recorded so far.
    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(messages.size()); }
    // Forgets, as the guard ends, what was recorded after the first `kept`: what one test is
    // told stays out of the next tests' way, however it ends.
    auto ForgetAllBut(std::ptrdiff_t kept) {
        return qScopeGuard(
            [this, kept] { messages.erase(messages.begin() + kept, messages.end()); });
    }
    QStringList texts() const {
        QStringList texts;
        for (const support::Message& message : messages) {
            texts << QString::fromStdString(message.text);
        }
        return texts;
    }
};

// Answers the core's questions in the order a test gives, Nein when it gives none, and keeps
// each as "title|text", so that no question box waits for a click.
class Questions {
public:
    ~Questions() { tag::SetQuestionFunction({}); }
    // Again after anything else installed a question function (toolkit::SetUp does).
    void Install() {
        tag::SetQuestionFunction([this](const std::string& text, const std::string& title) {
            asked << QString::fromStdString(title + "|" + text);
            return !answers.isEmpty() && answers.takeFirst();
        });
    }
    QStringList asked;
    QList<bool> answers;
};

// Whether a control stands where the layout puts it. On Windows a caption that Tahoma draws
// too wide for its place may have widened on the side away from its alignment; the edge it
// is aligned to, its line and its height stay.
inline bool PlacedAt(const QWidget* widget, const QRect& place) {
#ifdef Q_OS_WIN
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QRect is = label->geometry();
        const bool right = label->alignment().testFlag(Qt::AlignRight);
        return is.top() == place.top() && is.height() == place.height() &&
               is.width() >= place.width() &&
               (right ? is.right() == place.right() : is.left() == place.left());
    }
#endif
    return widget->geometry() == place;
}

// The name of a control of the same window whose place a widget overlaps; empty if none.
inline QString Overlapped(const QWidget* widget) {
    for (const QWidget* other :
         widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != widget && other->geometry().intersects(widget->geometry())) {
            return other->objectName();
        }
    }
    return {};
}

}  // namespace fixture
