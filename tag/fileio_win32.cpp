#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "failure.h"
#include "fileio.h"
#include "text.h"

namespace tag {
namespace {

// A file open in another program (a sharing or lock violation) is not write-protected:
// it keeps the system's own reason, which says so, instead of the write-protection message.
int FailureNumber(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return kPathFileAccess;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return kFileNotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return kFileAlreadyExists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
            return kBadFileName;
        case ERROR_HANDLE_EOF:
            return kInputPastEnd;
        case ERROR_NEGATIVE_SEEK:
            return kBadRecordNumber;
        default:
            return kDeviceIo;
    }
}

// The system's text for the error, in the user's language.
std::string Describe(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), size);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
        text.pop_back();
    }
    // Never an empty description: that would hide the failure from the user.
    return text.empty() ? "Windows-Fehler " + std::to_string(error) : ToUtf8(text);
}

[[noreturn]] void Raise(DWORD error, int number) {
    throw Failure(number, Describe(error));
}
[[noreturn]] void Raise(DWORD error) {
    Raise(error, FailureNumber(error));
}

// A NUL would silently cut the name the system sees; such a name names no file. Names past
// MAX_PATH need the extended form, which the system takes literally, so it gets the full,
// normalised path with '\' only.
std::wstring NativePath(const std::u16string& path) {
    if (path.find(u'\0') != std::u16string::npos) {
        Raise(ERROR_INVALID_NAME, kBadFileName);
    }
    std::wstring native(path.begin(), path.end());
    if (native.size() < MAX_PATH || native.starts_with(L"\\\\?\\")) {
        return native;
    }
    std::wstring full(GetFullPathNameW(native.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD size =
        GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0 || size >= full.size()) {
        Raise(GetLastError());
    }
    full.resize(size);
    return full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens for nothing but the file's identity and attributes; a folder opens too.
HANDLE OpenForInfo(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The identity of the name itself (a link is not followed); false with the error set.
bool Identify(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle = OpenForInfo(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL known = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return known != 0;
}

// NTFS file indexes carry a sequence number, so a deleted file's index does not come back for
// the next new file. The creation time is not compared: Wine gives a file's last change there.
FileNumbers NumbersOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return NumbersOf(a) == NumbersOf(b);
}

// The full path of the opened file as the file system stores it, in its own letter case;
// empty when unknown.
std::wstring FinalPath(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED);
    if (size >= name.size()) {
        name.resize(size);
        size = GetFinalPathNameByHandleW(handle, name.data(), size, FILE_NAME_NORMALIZED);
    }
    name.resize(size < name.size() ? size : 0);
    return name;
}

// The name itself as stored (a link is not followed).
std::wstring StoredName(const std::wstring& path) {
    const HANDLE handle = OpenForInfo(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring name = FinalPath(handle);
    CloseHandle(handle);
    return name;
}

// Two spellings of one name, or two names (hard links) of one file? A file with one link
// has one name; with more, only the stored names tell.
bool SameName(const std::wstring& a, const std::wstring& b,
              const BY_HANDLE_FILE_INFORMATION& info) {
    if (info.nNumberOfLinks <= 1) {
        return true;
    }
    const std::wstring stored = StoredName(a);
    return !stored.empty() && stored == StoredName(b);
}

// The last part of a path, after its last '\' or '/'.
std::wstring NameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// A name beside `path` for the moment between the two steps of a rename to another spelling
// of its name. It ends in the file's own extension, so that a program ended between the
// steps leaves the song under a name that is still an MP3 name.
std::wstring AsideName(const std::wstring& path, int attempt) {
    const std::size_t nameStart = path.size() - NameOf(path).size();
    std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot <= nameStart) {
        dot = path.size();
    }
    return path.substr(0, dot) + L".tolvaren-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(attempt) + path.substr(dot);
}

// Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS. The
// move returns only once it is on the disk, so that the new name survives a crash.
DWORD MoveExclusive(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                         : GetLastError();
}

// The reparse tag of an opened name, or 0 when it is no reparse point.
DWORD ReparseTag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) ||
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return 0;
    }
    return info.ReparseTag;
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD Chunk(std::size_t n) {
    return static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
}

}  // namespace

File::File(const std::u16string& path, Mode mode) {
    const std::wstring native = NativePath(path);
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Other programs may go on reading and writing the file, as they may on other systems.
    // The name itself first; only a link is then followed, and where it leads is read from
    // the opened handle, so a link swapped meanwhile cannot pass for another file.
    const auto open = [&](DWORD flags) {
        return CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    };
    HANDLE handle = open(FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle != INVALID_HANDLE_VALUE) {
        if (const DWORD tag = ReparseTag(handle)) {
            CloseHandle(handle);
            handle = open(0);
            throughLink_ = IsReparseTagNameSurrogate(tag) && handle != INVALID_HANDLE_VALUE;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        Raise(GetLastError());
    }
    handle_ = handle;
    // A device (NUL, COM1) or a pipe opens too; it is no file and has no length.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        regular_ = false;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandle(handle, &info) || !GetFileSizeEx(handle, &size)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        handle_ = nullptr;
        Raise(error);
    }
    regular_ = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    id_ = NumbersOf(info);
    length_ = size.QuadPart;
    if (throughLink_) {
        const std::wstring target = FinalPath(handle);
        linkTarget_.assign(target.begin(), target.end());
    }
}

File::~File() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

void File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
    if (offset < 0) {
        Raise(ERROR_NEGATIVE_SEEK, kBadRecordNumber);
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        if (!ReadFile(handle_, out, Chunk(n), &got, &at)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) {
                Raise(error);
            }
            got = 0;
        }
        if (got == 0) {
            throw Failure(kInputPastEnd, "Lesen hinter dem Dateiende");
        }
        out += got;
        offset += got;
        n -= got;
    }
}

void File::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
    if (offset < 0) {
        Raise(ERROR_NEGATIVE_SEEK, kBadRecordNumber);
    }
    // One write; a short one is continued, so that its reason (a full disk) comes from the
    // next.
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (n > 0) {
        OVERLAPPED at = At(offset);
        DWORD put = 0;
        if (!WriteFile(handle_, in, Chunk(n), &put, &at)) {
            Raise(GetLastError());
        }
        if (put == 0) {
            Raise(ERROR_WRITE_FAULT);
        }
        in += put;
        offset += put;
        n -= put;
    }
}

void File::Truncate(std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
        Raise(GetLastError());
    }
}

void File::Sync() {
    // A device that fails at write-back reports it here, or never.
    if (!FlushFileBuffers(handle_)) {
        Raise(GetLastError());
    }
}

void File::Close() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    if (!CloseHandle(handle)) {
        Raise(GetLastError());
    }
}

FileNumbers File::Numbers() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) {
        Raise(GetLastError());
    }
    return NumbersOf(info);
}

FileNumbers IdentifyPath(const std::u16string& path) {
    const HANDLE handle = OpenForInfo(NativePath(path), 0);
    if (handle == INVALID_HANDLE_VALUE) {
        Raise(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!known) {
        Raise(error);
    }
    return NumbersOf(info);
}

// The numbers as each handle was opened: a file's own while it exists, and read by its open.
FileId::FileId(std::shared_ptr<const File> file)
    : numbers_(std::make_shared<FileNumbers>(file->id())) {}

bool FileId::Is(const File& file) const {
    return file.id() == *numbers_;
}

bool FileId::IsAt(const std::u16string& path) const {
    return IdentifyPath(path) == *numbers_;
}

void FileId::Renamed(const std::u16string& path) const {
    *numbers_ = IdentifyPath(path);
}

bool IsRegularFile(const std::u16string& path) noexcept {
    try {
        if (path.find(u'\0') != std::u16string::npos) {
            return false;
        }
        // Hidden and system files count; a link counts by what it points to, and a device
        // name such as NUL or COM1 is no file.
        const HANDLE handle = OpenForInfo(NativePath(path), 0);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        BY_HANDLE_FILE_INFORMATION info;
        const bool isFile = GetFileType(handle) == FILE_TYPE_DISK &&
                            GetFileInformationByHandle(handle, &info) &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        CloseHandle(handle);
        return isFile;
    } catch (...) {
        return false;
    }
}

void RenameNoReplace(const std::u16string& from, const std::u16string& to) {
    const std::wstring source = NativePath(from);
    const std::wstring target = NativePath(to);
    BY_HANDLE_FILE_INFORMATION fromInfo;
    if (!Identify(source, fromInfo)) {
        Raise(GetLastError());
    }
    if (source == target) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION toInfo;
    if (!Identify(target, toInfo) || !SameFile(fromInfo, toInfo)) {
        if (const DWORD error = MoveExclusive(source, target)) {
            Raise(error);
        }
        return;
    }
    if (!SameName(source, target, fromInfo)) {
        Raise(ERROR_ALREADY_EXISTS);
    }
    // `to` is this very name under another spelling (another letter case, '/' for '\').
    // Windows changes the letter case of a name in one step; only where the name stays as
    // it was is the file moved aside, then to its new name.
    if (MoveExclusive(source, target) == ERROR_SUCCESS &&
        NameOf(StoredName(target)) == NameOf(target)) {
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring aside = AsideName(source, attempt);
        const DWORD error = MoveExclusive(source, aside);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            continue;
        }
        if (error != ERROR_SUCCESS) {
            Raise(error);
        }
        if (const DWORD second = MoveExclusive(aside, target)) {
            MoveExclusive(aside, source);
            Raise(second);
        }
        return;
    }
    Raise(ERROR_ALREADY_EXISTS);
}

}  // namespace tag
