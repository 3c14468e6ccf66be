#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The platform's own file calls, wrapped so that every error becomes a tag::Failure
// (75 when the file cannot be written, otherwise the platform's description) and every
// handle is closed on every path.
namespace tag {

// Which file a name or handle leads to at one moment: the device and inode here, the
// volume serial number and file index on Windows.
struct FileNumbers {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileNumbers&) const = default;
};

class File {
public:
    enum class Mode { Read, ReadWrite };

    // Never creates a file, never blocks on something that is not a regular file (a FIFO, a
    // terminal) and never makes a terminal the controlling one. Opening for writing leaves
    // the access time alone.
    File(const std::u16string& path, Mode mode);
    ~File();  // closes quietly if Close() was not called
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The length at the moment the file was opened.
    std::int64_t length() const noexcept { return length_; }
    // Whether the path named a regular file (not a folder, FIFO or device) when opened.
    bool regular() const noexcept { return regular_; }
    // The opened file's numbers as it was opened, whatever its name leads to by now.
    FileNumbers id() const noexcept { return id_; }
    // Its numbers now, asked of the handle: a file system may change them (overlayfs when
    // it copies the file up for writing) while the handle is open.
    FileNumbers Numbers() const;
    // Whether the name was a symbolic link, and then the full path of the file it led to, as
    // the opened handle knows it (empty when the system cannot tell).
    bool throughLink() const noexcept { return throughLink_; }
    const std::u16string& linkTarget() const noexcept { return linkTarget_; }

    // Exactly n bytes at offset; a negative offset or a short read raises.
    void ReadAt(std::int64_t offset, void* buffer, std::size_t n);
    // Exactly n bytes at offset, in one write; a short write raises.
    void WriteAt(std::int64_t offset, const void* buffer, std::size_t n);
    void Truncate(std::int64_t length);
    // Waits until what was written is on the device; a failure there is the write's.
    void Sync();
    // Closes and reports a failed close (data that did not reach the disk).
    void Close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::int64_t length_ = 0;
    bool regular_ = true;
    FileNumbers id_;
    bool throughLink_ = false;
    std::u16string linkTarget_;
};

// The file that was loaded; copies of it are the same identity.
//
// Here its numbers alone would not say it for long: FAT and exFAT make up an inode number each
// time a file's inode is loaded (so the same file comes back with another one once the system
// dropped it from memory), overlayfs gives a file another birth time and, on some mounts,
// another number when it first copies it up for writing, and a deleted file's number goes to
// the next new one. So this keeps the file itself open for reading for as long as a copy of
// it lives: a file held open keeps its number, and no other file can have it meanwhile. Its
// numbers are read once, as it is loaded, so that a save, which has the numbers of the file
// it opens from that open, asks the system nothing more; only when they differ (the file was
// copied up since) is the held file asked for its numbers as they are now, and those are
// kept for the next time.
//
// On Windows a file held open could not be replaced by another program, and its deletion
// would wait for the editor; there the volume serial number and file index are kept instead,
// which stay a file's own while it exists (NTFS adds a sequence number, so an index does not
// come back for the next new file). FAT's file index is the place of the file's directory
// entry, which a rename moves: after this program's own rename the numbers are taken again.
//
// Another file moved into place under the same name differs; the same file written to,
// copied up or renamed does not.
class FileId {
public:
    explicit FileId(std::shared_ptr<const File> file);
    // Whether `file`, just opened, is the loaded file; by its numbers as it was opened.
    bool Is(const File& file) const;
    // Whether the name leads to the loaded file now, links followed; raises when nothing is
    // there.
    bool IsAt(const std::u16string& path) const;
    // The loaded file was just renamed to `path` by this program.
    void Renamed(const std::u16string& path) const;

private:
#ifdef _WIN32
    std::shared_ptr<FileNumbers> numbers_;
#else
    // Its numbers now, asked of the held file, and kept as the ones to compare with first.
    FileNumbers NumbersNow() const;

    std::shared_ptr<const File> file_;
    // The numbers the held file had last time this copy asked: at the load, or since. Each
    // copy keeps its own, which at worst asks the file once more.
    mutable FileNumbers known_;
#endif
};

// What the name leads to now, links followed; raises when nothing is there.
FileNumbers IdentifyPath(const std::u16string& path);

// True when a regular file (hidden and system ones included) exists; never raises.
bool IsRegularFile(const std::u16string& path) noexcept;

// Renames without ever replacing another file: an existing target raises
// kFileAlreadyExists, and so does a second hard link of the file. A target that names the
// file itself (the same name, or another spelling of it on a case-insensitive file system)
// is renamed through a temporary name. A failure leaves the file under its old name alone.
// A link is renamed as a link. Once renamed, the folder is flushed so that the new name
// survives a crash; a failed flush does not undo the rename and raises nothing.
void RenameNoReplace(const std::u16string& from, const std::u16string& to);

}  // namespace tag
