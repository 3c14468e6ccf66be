#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "messages.h"
#include "tagrecord.h"

// What the fault and property tests share: a scratch folder, byte-exact snapshots of it,
// a recorder for the messages the user would see, and the figures the run reports.
namespace faults {

namespace fs = std::filesystem;
using Bytes = std::string;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Empties the folder for the next case.
    void Clear() const;

private:
    fs::path path_;
};

Bytes ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const Bytes& bytes);
std::u16string Native(const fs::path& path);  // the core's form of a path

// Every entry of a folder by name, with its inode (so that a file replaced by another of
// the same bytes still shows) and the bytes of each regular file.
struct Entry {
    std::uint64_t inode = 0;
    Bytes bytes;
};
using Snapshot = std::map<std::string, Entry>;
Snapshot TakeSnapshot(const fs::path& folder);

// Compares two snapshots entry by entry; counts every file compared. Returns "" when equal,
// otherwise what differs.
std::string Difference(const Snapshot& expected, const Snapshot& actual);

// The file as it must be after storing record as its tag: the last 125 bytes replaced when
// it has a tag, "TAG" and the record appended when it has none.
Bytes WithTag(const Bytes& contents, const tag::TagRecord& record);
bool HasTag(const Bytes& contents);

struct Message {
    std::string text;
    std::string title;
    tag::MessageIcon icon;
    bool operator==(const Message&) const = default;
};
std::string Describe(const std::vector<Message>& messages);

// What WriteTag must show for a failure with this errno.
Message ExpectedMessage(int error);
bool IsWriteProtection(int error);  // the errors that mean "cannot be written": 75

// Installs itself as the message function for its lifetime.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<Message> messages;
};

int OpenDescriptors();

// A random file of the given length; with tag, its last 128 bytes start with "TAG".
Bytes RandomBytes(std::mt19937& random, std::size_t length);
tag::TagRecord RandomRecord(std::mt19937& random);

// The figures a run reports at its end.
struct Figures {
    long faultsInjected = 0;
    long filesCompared = 0;
    long cases = 0;
};
Figures& Counted();
// Registers a GoogleTest environment that prints the figures when the run ends.
void ReportFiguresAtEnd(const std::string& what);

}  // namespace faults
