#pragma once

// MP3 files made from a few bytes in a temporary folder, their bytes read back, and the
// core's messages caught instead of shown, for the widget tests.

#include <string>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "messages.h"

namespace fixture {

// Bytes that stand in for audio frames: never 'T', so they can never read as a tag.
inline QByteArray Audio(int size = 400) {
    return QByteArray(size, '\xff');
}

inline QByteArray Field(const QByteArray& text, int width, char fill) {
    QByteArray field = text.left(width);
    field.append(width - field.size(), fill);
    return field;
}

// One tag's 128 bytes: "TAG", the fields at their fixed offsets, each text filled up with
// `fill`, the zero byte, the track and the genre.
struct Tag {
    QByteArray title, artist, album, year, comment;
    unsigned char track = 0;
    unsigned char genre = 0;
    char fill = ' ';

    QByteArray bytes() const {
        QByteArray out("TAG");
        out += Field(title, 30, fill);
        out += Field(artist, 30, fill);
        out += Field(album, 30, fill);
        out += Field(year, 4, fill);
        out += Field(comment, 28, fill);
        out += '\0';
        out += static_cast<char>(track);
        out += static_cast<char>(genre);
        return out;
    }
};

inline QString Write(const QDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}
inline QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    return Write(QDir(dir.path()), name, bytes);
}

inline QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
class Messages {
public:
    Messages() { Install(); }
    // Again after anything else installed a message function (toolkit::SetUp does).
    void Install() {
        tag::SetMessageFunction(
            [this](const std::string& text, const std::string&, tag::MessageIcon) {
                texts_ << QString::fromStdString(text);
            });
    }
    ~Messages() { tag::SetMessageFunction(nullptr); }
    const QStringList& texts() const { return texts_; }

private:
    QStringList texts_;
};

}  // namespace fixture
