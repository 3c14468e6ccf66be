/*
 * Makes files and tag bytes for the tests, records the messages and failures the code under test
 * raises, and on POSIX runs code in a child process. Paths go through tag's UTF-8 and UTF-16
 * conversions, so that a test can hand them straight to the code it checks. Helpers that read or
 * write files throw when they fail, while the process helpers return the reason as text.
 * BecomeUnprivileged changes the whole process for good, so it belongs in the body given to
 * InChild.
 */
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "failure.h"
#include "text.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <sstream>
#endif

namespace support {

namespace {

// An immutable or append-only file left by a failed test would keep the folder.
void ClearAttributes([[maybe_unused]] const fs::path& path) {
#ifdef __linux__
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    // A file system without such flags fails the ioctl, and the file is then left as it is.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
#endif
}

}  // namespace

Bytes Field(const std::string& text, std::size_t width, char fill) {
    // The width counts bytes: "abc" at width 5 gets two fill bytes, and a longer UTF-8 text may be
    // cut inside a character.
    Bytes field = text.substr(0, width);
    field.resize(width, fill);
    return field;
}

TempFolder::TempFolder() {
    std::random_device random;
    do {
        // create_directory returns false when the name is already taken, and the loop then draws
        // another; any other error throws.
        path_ = fs::temp_directory_path() /
                ("tolvaren-" + std::to_string(random()) + std::to_string(random()));
    } while (!fs::create_directory(path_));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The entries go first, with their attributes and permissions loosened, then the folder
    // itself. Errors are ignored because a destructor must not throw.
    Clear();
    ClearAttributes(path_);
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::operator/(const std::string& name) const {
    // Going through UTF-16 keeps the name from being read in the platform's narrow encoding.
    return path_ / fs::path(tag::FromUtf8(name));
}

std::u16string TempFolder::At(const std::string& name) const {
    return Native(*this / name);
}

std::u16string TempFolder::Write(const std::string& name, const Bytes& bytes) const {
    WriteBytes(*this / name, bytes);
    return At(name);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(tag::ToUtf8(entry.path().filename().u16string()));
    }
    // A directory is listed in no particular order, so sorting is what lets tests compare the
    // whole list.
    std::sort(names.begin(), names.end());
    return names;
}

void TempFolder::Clear() const {
    std::error_code ignored;
    // The folder comes before its entries: while it is immutable or append-only its mode cannot
    // change, and without write permission nothing in it can be removed.
    ClearAttributes(path_);
    fs::permissions(path_, fs::perms::owner_all, ignored);
    for (const auto& entry : fs::directory_iterator(path_, ignored)) {
        ClearAttributes(entry.path());
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(entry.path(), ignored);
    }
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream buffer iterators skip no white space, so every byte arrives unchanged.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Read(const std::u16string& path) {
    return ReadBytes(fs::path(path));
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors that the destructor would swallow; a failed open shows up
    // here too.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::u16string Native(const fs::path& path) {
    return path.u16string();
}

Bytes Audio(std::size_t n) {
    Bytes bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // The values run from 0xF0 to 0xF6 and start again at index 7, so 'T' (0x54) cannot occur.
        bytes[i] = static_cast<char>(0xF0 + i % 7);
    }
    return bytes;
}

Bytes Tag::bytes() const {
    // The sizes add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes.
    Bytes out = "TAG";
    out += Field(title, 30, fill);
    out += Field(artist, 30, fill);
    out += Field(album, 30, fill);
    out += Field(year, 4, fill);
    out += Field(comment, 28, fill);
    out += zero;
    out += static_cast<char>(track);
    out += static_cast<char>(genre);
    return out;
}

Bytes RecordOf(const tag::TagRecord& record) {
    const tag::RecordBytes encoded = tag::EncodeRecord(record);
    return Bytes(encoded.begin(), encoded.end());
}

bool HasTag(const Bytes& contents) {
    // The size is tested first because the unsigned subtraction would wrap for shorter contents.
    return contents.size() >= tag::kTagSize &&
           contents.compare(contents.size() - tag::kTagSize, 3, "TAG") == 0;
}

Bytes WithTag(const Bytes& contents, const tag::TagRecord& record) {
    if (HasTag(contents)) {
        // Only the record is cut off, so the "TAG" already there stays and is not added again.
        return contents.substr(0, contents.size() - tag::kRecordSize) + RecordOf(record);
    }
    return contents + "TAG" + RecordOf(record);
}

std::string Describe(const std::vector<Message>& messages) {
    std::string out;
    for (const Message& m : messages) {
        out += (m.icon == tag::MessageIcon::Warning ? "warning|" : "error|") + m.title + "|" +
               m.text + "\n";
    }
    return out;
}

void MessageRecorder::Install() {
    // The function keeps a pointer to this recorder, which is why the destructor has to take it
    // out again.
    tag::SetMessageFunction(
        [this](const std::string& text, const std::string& title, tag::MessageIcon icon) {
            messages.push_back({text, title, icon});
        });
}

MessageRecorder::~MessageRecorder() {
    // This installs an empty function, not the one that was set before the recorder.
    tag::SetMessageFunction({});
}

int FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tag::Failure& failure) {
        return failure.description().empty() ? -1 : failure.number();
    }
    return 0;
}

#ifndef _WIN32

std::string InChild(const std::function<std::string()>& body) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "pipe failed";
    }
    // Output still buffered at the fork would otherwise exist in both processes and could be
    // printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& error) {
            out = std::string("exception: ") + error.what();
        }
        // A pipe may take less than it was offered, so the rest is written in further rounds.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(ends[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // _exit skips the parent's exit handlers and static destructors, of which the child holds
        // a copy.
        _exit(0);
    }
    // While the parent held its own write end open, read would never report the end.
    close(ends[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    // The pipe is emptied before waitpid, since a child with more output than the pipe holds would
    // block and never exit.
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out += "child ended abnormally (status " + std::to_string(status) + ")";
    }
    return out;
}

std::string BecomeUnprivileged() {
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    // The group goes first: after setuid the process no longer has the right to change it.
    if (setgid(gid) != 0 || setuid(uid) != 0) {
        return std::string("could not become nobody: ") + std::strerror(errno);
    }
    return "";
}

int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(folder)) {
        // This leaves out "." and "..".
        count += entry->d_name[0] != '.';
    }
    closedir(folder);
    return count - 1;  // the one opendir holds
}

#endif

#ifdef __linux__

std::string PrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        return "";
    }
    // Only EINVAL, which mount gives when "/" is no mount point, leads on to the one-by-one way.
    if (errno != EINVAL) {
        return std::string("mounts not made private: ") + std::strerror(errno);
    }
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // ID, parent ID, device, root, mount point, ...; a space in a path is written \040.
        std::istringstream fields(line);
        std::string skip, written;
        fields >> skip >> skip >> skip >> skip >> written;
        std::string point;
        for (std::size_t i = 0; i < written.size(); ++i) {
            // For "/a\040b" the digits 040 are read as octal 32, a space, giving "/a b"; i then
            // skips the three digits.
            if (written[i] == '\\' && i + 3 < written.size()) {
                point += static_cast<char>(std::stoi(written.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += written[i];
            }
        }
        if (mount(nullptr, point.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) {
            return "mount " + point + " not made private: " + std::strerror(errno);
        }
    }
    return "";
}

#endif

}  // namespace support
