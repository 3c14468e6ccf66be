/*
 * Lets the fault tests judge a run: a snapshot of the folder from before the operation and one
 * from after are compared by name, contents and inode. The expected message follows from the errno
 * alone, and random input is drawn from the caller's generator, so a fixed seed repeats the same
 * data. Comparisons add to one shared set of figures, printed after the last test.
 */
#include "folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "text.h"

namespace faults {

Snapshot TakeSnapshot(const fs::path& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        // lstat does not follow a symbolic link, so a link shows as an entry with its own inode,
        // not as the file it points to.
        lstat(entry.path().c_str(), &info);
        snapshot[entry.path().filename().string()] = {
            info.st_ino, S_ISREG(info.st_mode) ? ReadBytes(entry.path()) : Bytes("<not a file>")};
    }
    return snapshot;
}

std::string Difference(const Snapshot& expected, const Snapshot& actual) {
    std::ostringstream out;
    for (const auto& [name, entry] : expected) {
        ++Counted().filesCompared;
        const auto found = actual.find(name);
        if (found == actual.end()) {
            out << name << " is gone; ";
        } else if (found->second.bytes != entry.bytes) {
            // Contents are checked before the inode, so a replaced file with other bytes is
            // reported once, as differing.
            out << name << " differs (" << entry.bytes.size() << " bytes expected, "
                << found->second.bytes.size() << " found); ";
        } else if (found->second.inode != entry.inode) {
            out << name << " was replaced by another file of the same bytes; ";
        }
    }
    for (const auto& [name, entry] : actual) {
        if (!expected.count(name)) {
            out << name << " appeared (" << entry.bytes.size() << " bytes); ";
        }
    }
    return out.str();
}

bool IsWriteProtection(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

Message ExpectedMessage(int error) {
    if (IsWriteProtection(error)) {
        return {"Datei ist schreibgeschützt.", "MP3-TAG speichern", tag::MessageIcon::Warning};
    }
    return {std::strerror(error), "MP3-TAG speichern", tag::MessageIcon::Error};
}

Bytes RandomBytes(std::mt19937& random, std::size_t length) {
    // The distribution draws int because the standard does not allow character types for it.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(length, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(random));
    }
    return bytes;
}

tag::TagRecord RandomRecord(std::mt19937& random) {
    tag::RecordBytes bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    // The byte at offset 122 is random too, so about 255 of 256 records hold a version 1.0 comment
    // and no track.
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return tag::DecodeRecord(bytes);
}

Figures& Counted() {
    static Figures figures;
    return figures;
}

// Call it before the tests run. GoogleTest takes ownership of the environment, so nothing here
// deletes it.
void ReportFiguresAtEnd(const std::string& what) {
    class Report : public ::testing::Environment {
    public:
        explicit Report(std::string what) : what_(std::move(what)) {}
        void TearDown() override {
            const Figures& f = Counted();
            std::printf("%s: %ld cases, %ld faults injected, %ld files compared\n", what_.c_str(),
                        f.cases, f.faultsInjected, f.filesCompared);
        }

    private:
        std::string what_;
    };
    ::testing::AddGlobalTestEnvironment(new Report(what));
}

}  // namespace faults
