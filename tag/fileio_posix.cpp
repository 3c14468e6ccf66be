#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "failure.h"
#include "fileio.h"
#include "text.h"

namespace tag {
namespace {

int FailureNumber(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return kPathFileAccess;
        case ENOENT:
        case ENOTDIR:
            return kFileNotFound;
        case EEXIST:
            return kFileAlreadyExists;
        case EINVAL:
        case ENAMETOOLONG:
            return kBadFileName;
        default:
            return kDeviceIo;
    }
}

// The platform's description, in the user's language where the system has it.
[[noreturn]] void Raise(int error, int number) {
    throw Failure(number, std::generic_category().message(error));
}
[[noreturn]] void Raise(int error) {
    Raise(error, FailureNumber(error));
}

// A NUL would silently cut the name the system sees; such a name names no file. U+0000 is
// the one character whose UTF-8 holds a zero byte, so the converted name is searched, which
// the C library does many bytes at a time.
std::string NativePath(const std::u16string& path) {
    std::string native = ToUtf8(path);
    if (native.find('\0') != std::string::npos) {
        Raise(EINVAL, kBadFileName);
    }
    return native;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Fails with EEXIST rather than replace `to`.
int RenameExclusive(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
#endif
    // A file system without the flag: a hard link cannot replace either.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0) {
            return 0;
        }
        // Never leave the file under both names.
        const int error = errno;
        unlink(to.c_str());
        return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) {
        return errno;
    }
    // Neither works here (FAT, some network shares): look first, then rename.
    struct stat target;
    if (lstat(to.c_str(), &target) == 0) {
        return EEXIST;
    }
    // Only a name known to be free may be renamed onto: rename would replace a file.
    if (errno != ENOENT) {
        return errno;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int OpenRetrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
        // O_NOATIME is refused on another owner's file.
        if (fd < 0 && errno == EPERM && (flags & O_NOATIME)) {
            flags &= ~O_NOATIME;
            fd = ::open(path.c_str(), flags);
        }
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The path the descriptor's file has now, from the descriptor itself.
std::u16string PathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(n));
    return FromUtf8(target);
}

constexpr unsigned kStatxWanted = STATX_TYPE | STATX_INO | STATX_SIZE;

FileNumbers NumbersOf(const struct statx& info) {
    return {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
}

// A name beside `path` for the moment between the two steps of a rename to another spelling
// of its name (FAT, exFAT and other case-insensitive folders do nothing when asked for a
// rename onto the same file). It ends in the file's own extension, so that a program killed
// between the steps (log-out, a pulled stick) leaves the song under a name that is still an
// MP3 name, which the open dialog shows and the editor reads.
std::string AsideName(const std::string& path, int attempt) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        dot = path.size();
    }
    return path.substr(0, dot) + ".tolvaren-" + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + path.substr(dot);
}

// Flushes the folder that holds `path`, so that a rename in it survives a crash.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

}  // namespace

File::File(const std::u16string& path, Mode mode) {
    const std::string native = NativePath(path);
    // Without blocking: a FIFO would wait for a writer, a device for its line. The read
    // before a write only finds the tag: an access-time update would cost the write a
    // second inode update.
    const int flags =
        O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (mode == Mode::Read ? O_RDONLY : O_RDWR | O_NOATIME);
    // The name itself first; only a link is then followed, and where it leads is read from
    // the opened descriptor, so a link swapped meanwhile cannot pass for another file.
    fd_ = OpenRetrying(native, flags | O_NOFOLLOW);
    if (fd_ < 0 && errno == ELOOP) {
        fd_ = OpenRetrying(native, flags);
        throughLink_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        Raise(errno);
    }
    struct statx info;
    if (statx(fd_, "", AT_EMPTY_PATH, kStatxWanted, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        Raise(error);
    }
    length_ = static_cast<std::int64_t>(info.stx_size);
    regular_ = S_ISREG(info.stx_mode);
    id_ = NumbersOf(info);
    if (throughLink_) {
        linkTarget_ = PathOf(fd_);
    }
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
    if (offset < 0) {
        Raise(EINVAL, kBadRecordNumber);
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(fd_, out, n, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Raise(errno);
        }
        if (got == 0) {
            throw Failure(kInputPastEnd, "Lesen hinter dem Dateiende");
        }
        out += got;
        offset += got;
        n -= static_cast<std::size_t>(got);
    }
}

void File::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
    if (offset < 0) {
        Raise(EINVAL, kBadRecordNumber);
    }
    // One write; a short one is continued, so that its reason (a full disk, a size limit)
    // comes from the next.
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (n > 0) {
        const ssize_t put = pwrite(fd_, in, n, offset);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            Raise(put < 0 ? errno : EIO);
        }
        in += put;
        offset += put;
        n -= static_cast<std::size_t>(put);
    }
}

void File::Truncate(std::int64_t length) {
    while (ftruncate(fd_, length) != 0) {
        if (errno != EINTR) {
            Raise(errno);
        }
    }
}

void File::Sync() {
    // A device that fails at write-back reports it here, or never.
    while (fdatasync(fd_) != 0) {
        if (errno != EINTR) {
            Raise(errno);
        }
    }
}

void File::Close() {
    const int fd = fd_;
    fd_ = -1;
    // After close the descriptor is gone even on EINTR; retrying could close another.
    if (::close(fd) != 0 && errno != EINTR) {
        Raise(errno);
    }
}

FileNumbers File::Numbers() const {
    struct statx info;
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_INO, &info) != 0) {
        Raise(errno);
    }
    return NumbersOf(info);
}

FileNumbers IdentifyPath(const std::u16string& path) {
    struct statx info;
    if (statx(AT_FDCWD, NativePath(path).c_str(), 0, STATX_INO, &info) != 0) {
        Raise(errno);
    }
    return NumbersOf(info);
}

FileId::FileId(std::shared_ptr<const File> file) : file_(std::move(file)), known_(file_->id()) {}

FileNumbers FileId::NumbersNow() const {
    known_ = file_->Numbers();
    return known_;
}

// Numbers the held file has had are its own for as long as it is held; other numbers are
// asked of it once more before they count as another file's.
bool FileId::Is(const File& file) const {
    return file.id() == known_ || file.id() == NumbersNow();
}

bool FileId::IsAt(const std::u16string& path) const {
    const FileNumbers there = IdentifyPath(path);
    return there == known_ || there == NumbersNow();
}

// The file held open keeps its numbers through a rename.
void FileId::Renamed(const std::u16string&) const {}

bool IsRegularFile(const std::u16string& path) noexcept {
    if (path.find(u'\0') != std::u16string::npos) {
        return false;
    }
    struct stat info;
    return stat(ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RenameNoReplace(const std::u16string& from, const std::u16string& to) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    struct stat fromInfo;
    if (lstat(source.c_str(), &fromInfo) != 0) {
        Raise(errno);
    }
    if (source == target) {
        return;
    }
    struct stat toInfo;
    const bool targetTaken = lstat(target.c_str(), &toInfo) == 0;
    // Unless the name is known to be free, it may be this very file under another spelling.
    if (!targetTaken && errno != ENOENT) {
        Raise(errno);
    }
    if (!targetTaken || !SameFile(fromInfo, toInfo)) {
        if (const int error = RenameExclusive(source, target)) {
            Raise(error);
        }
        SyncFolderOf(target);
        return;
    }
    // `to` is this very file. A second hard link of it is a name that is taken; otherwise
    // it is another spelling of this name: move the file aside, then to its new name.
    if (fromInfo.st_nlink > 1) {
        Raise(EEXIST);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = AsideName(source, attempt);
        const int error = RenameExclusive(source, aside);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            Raise(error);
        }
        if (const int second = RenameExclusive(aside, target)) {
            RenameExclusive(aside, source);
            Raise(second);
        }
        SyncFolderOf(target);
        return;
    }
    Raise(EEXIST);
}

}  // namespace tag
