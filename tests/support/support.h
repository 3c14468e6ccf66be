#pragma once

// What the tests share, in standard C++: a scratch folder and its files, the bytes of a tag
// made from a few fields, the messages the user would see, a failure caught, and on POSIX a
// child process and an unprivileged user. The widget tests add a thin Qt layer (fixture.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "messages.h"
#include "tagrecord.h"

namespace support {

namespace fs = std::filesystem;
using Bytes = std::string;  // a file's bytes

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    // A name in the folder (UTF-8), as a path and in the core's form.
    fs::path operator/(const std::string& name) const;
    std::u16string At(const std::string& name) const;
    // Writes a file in the folder and returns its path in the core's form.
    std::u16string Write(const std::string& name, const Bytes& bytes) const;
    std::vector<std::string> Names() const;  // sorted
    void Clear() const;                      // empties the folder for the next case

private:
    fs::path path_;
};

Bytes ReadBytes(const fs::path& path);
Bytes Read(const std::u16string& path);  // a path in the core's form
void WriteBytes(const fs::path& path, const Bytes& bytes);
std::u16string Native(const fs::path& path);  // the core's form of a path

// n bytes that stand in for audio: a pattern with no "T", so never a tag.
Bytes Audio(std::size_t n);

// A fixed-width field: text cut to `width`, or filled up with `fill`.
Bytes Field(const std::string& text, std::size_t width, char fill);

// One tag's 128 bytes: "TAG", the fields at their fixed offsets, each text filled up with
// `fill`, the zero byte, the track and the genre.
struct Tag {
    std::string title = {}, artist = {}, album = {}, year = {}, comment = {};
    std::uint8_t track = 0;
    std::uint8_t genre = 0;
    char fill = ' ';
    char zero = '\0';

    Bytes bytes() const;
};

// The 125 bytes a record is stored as.
Bytes RecordOf(const tag::TagRecord& record);
bool HasTag(const Bytes& contents);
// The file as it must be after storing record as its tag: the last 125 bytes replaced when
// it has a tag, "TAG" and the record appended when it has none.
Bytes WithTag(const Bytes& contents, const tag::TagRecord& record);

struct Message {
    std::string text;
    std::string title;
    tag::MessageIcon icon;
    bool operator==(const Message&) const = default;
};
// "warning|title|text" or "error|title|text", a line each.
std::string Describe(const std::vector<Message>& messages);

// Catches the core's messages for its lifetime instead of showing them.
class MessageRecorder {
public:
    MessageRecorder() { Install(); }
    ~MessageRecorder();
    // Again after anything else installed a message function (toolkit::SetUp does).
    void Install();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    std::vector<Message> messages;
};

// The number of the failure `call` raised; 0 when it raised none, -1 when the failure had
// no description (every failure must have words for the user).
int FailureOf(const std::function<void()>& call);

#ifndef _WIN32
// Runs `body` in a child process and returns what it returned, or why it could not; a
// child that ended abnormally says so at the end.
std::string InChild(const std::function<std::string()>& body);
// Becomes the unprivileged user nobody (in a child: there is no way back); "" or why not.
std::string BecomeUnprivileged();
// The descriptors this process has open.
int OpenDescriptors();
#endif
#ifdef __linux__
// Gives this process (a child, or the one thread that changes it) a mount namespace of its
// own whose mounts propagate nowhere, so that what a test mounts stays in it. In a chroot "/"
// is no mount point: then every mount point the process sees is made private one by one.
// Returns why that was refused, or nothing.
std::string PrivateMountNamespace();
#endif

}  // namespace support
