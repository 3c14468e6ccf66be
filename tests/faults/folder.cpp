#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "text.h"

namespace faults {

namespace {

// An immutable or append-only file left by a failed test would keep the folder.
void ClearAttributes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvaren-faults-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    Clear();
    ClearAttributes(path_);
    fs::remove_all(path_, ignored);
}

void TempFolder::Clear() const {
    std::error_code ignored;
    ClearAttributes(path_);
    fs::permissions(path_, fs::perms::owner_all, ignored);
    for (const auto& entry : fs::directory_iterator(path_, ignored)) {
        ClearAttributes(entry.path());
        fs::remove_all(entry.path(), ignored);
    }
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::u16string Native(const fs::path& path) {
    return tag::FromUtf8(path.string());
}

Snapshot TakeSnapshot(const fs::path& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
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

bool HasTag(const Bytes& contents) {
    return contents.size() >= tag::kTagSize &&
           contents.compare(contents.size() - tag::kTagSize, 3, "TAG") == 0;
}

Bytes WithTag(const Bytes& contents, const tag::TagRecord& record) {
    const tag::RecordBytes encoded = tag::EncodeRecord(record);
    const Bytes recordBytes(encoded.begin(), encoded.end());
    if (HasTag(contents)) {
        return contents.substr(0, contents.size() - tag::kRecordSize) + recordBytes;
    }
    return contents + "TAG" + recordBytes;
}

std::string Describe(const std::vector<Message>& messages) {
    std::string out = std::to_string(messages.size()) + " message(s)";
    for (const Message& m : messages) {
        out += " [" + m.title + ": " + m.text +
               (m.icon == tag::MessageIcon::Warning ? " (warning)]" : " (error)]");
    }
    return out;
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

MessageRecorder::MessageRecorder() {
    tag::SetMessageFunction(
        [this](const std::string& text, const std::string& title, tag::MessageIcon icon) {
            messages.push_back({text, title, icon});
        });
}

MessageRecorder::~MessageRecorder() {
    tag::SetMessageFunction({});
}

int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(folder)) {
        count += entry->d_name[0] != '.';
    }
    closedir(folder);
    return count - 1;  // the one opendir holds
}

Bytes RandomBytes(std::mt19937& random, std::size_t length) {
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
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return tag::DecodeRecord(bytes);
}

Figures& Counted() {
    static Figures figures;
    return figures;
}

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
