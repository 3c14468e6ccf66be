#include "modulvask.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

#include "conversions.h"
#include "failure.h"
#include "fileio.h"
#include "messages.h"
#include "text.h"

namespace modUlvask {

std::u16string CurrentFile;
std::vector<std::u16string> Genres;

namespace {

const char kSaveTitle[] = "MP3-TAG speichern";
const char kWriteProtected[] = "Datei ist schreibgeschützt.";
const char kReplaced[] =
    "Die Datei wurde inzwischen verschoben, gelöscht oder ersetzt. Das Tag wurde nicht "
    "gespeichert.";
const char kUnshown[] =
    "Die Datei ist keine MP3-Datei und hat schon ein Tag, das nicht angezeigt wurde. Es wurde "
    "nicht überschrieben.";
const char kTooShort[] = "Die Datei ist zu kurz für ein MP3-Tag: sie hat weniger als 128 Byte.";
const char kChangedMeanwhile[] =
    "Das Tag dieser Datei wurde inzwischen von einem anderen Programm geändert. Soll es durch "
    "die Angaben in diesem Fenster ersetzt werden?";

// An APEv2 header or footer begins with these 8 bytes.
constexpr std::string_view kApeId = "APETAGEX";
// How far before the tag's place "APETAGEX" begins when its "TAG" lies there.
constexpr std::size_t kApeLead = 3;

bool IsSeparator(char16_t c) {
#ifdef _WIN32
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

std::size_t LastSeparator(const std::u16string& path) {
    const auto it = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    return it == path.rend() ? std::u16string::npos
                             : static_cast<std::size_t>(path.rend() - it) - 1;
}

// Lower case for the letters a file extension holds in practice: ASCII and Latin-1.
char16_t ToLower(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 0x20;
    }
    return c;
}

bool HasTagId(const std::uint8_t* bytes) {
    return std::equal(tag::kTagId.begin(), tag::kTagId.end(), bytes);
}

// A file's last bytes, as many as it takes to tell whether they make a tag: 131, or 128 when
// the file is shorter. A file shorter than a tag can hold none, and can be given none without
// writing over its start: it raises, saying so.
struct Ending {
    std::array<std::uint8_t, kApeLead + tag::kTagSize> bytes{};
    std::size_t size = 0;

    TagBytes last128() const {
        TagBytes last;
        std::copy_n(bytes.data() + size - tag::kTagSize, tag::kTagSize, last.begin());
        return last;
    }
    bool tagged() const { return EndsInTag(bytes.data(), size); }
};

Ending ReadEnding(tag::File& file) {
    const std::int64_t length = file.length();
    if (length < static_cast<std::int64_t>(tag::kTagSize)) {
        throw tag::Failure(tag::kBadRecordNumber, kTooShort);
    }
    Ending ending;
    ending.size = length < static_cast<std::int64_t>(ending.bytes.size()) ? tag::kTagSize
                                                                          : ending.bytes.size();
    file.ReadAt(length - static_cast<std::int64_t>(ending.size), ending.bytes.data(), ending.size);
    return ending;
}

// The 128 bytes a tag takes in the file: "TAG" and the record.
TagBytes TagBytesOf(const tag::TagRecord& record) {
    const tag::RecordBytes recordBytes = tag::EncodeRecord(record);
    TagBytes bytes;
    std::copy(tag::kTagId.begin(), tag::kTagId.end(), bytes.begin());
    std::copy(recordBytes.begin(), recordBytes.end(), bytes.begin() + tag::kTagId.size());
    return bytes;
}

std::u16string CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return tag::FromUtf8(std::to_string(local.tm_year + 1900));
}

void FillDefaultTag(const std::u16string& path, tag::TagRecord& record) {
    record.Year = CurrentYear();
    record.Title = GetFileTitle(path, false);
    // The track comes from a number the name starts with: "05 - Song" is track 5.
    record.Track = tag::CharFromCode(tag::RoundToLong(tag::NumericValue(record.Title.str())));
    record.Comment = kDefaultComment;
    // The title keeps the name's own letters: the file holds '?' for those the code page
    // lacks, as it does for anything typed, but the window shows the name, and Umbenennen
    // right after opening keeps it.
}

// A regular file; through a link, only a regular MP3 file, so that a link cannot carry a
// tag into a shell profile or a device.
bool MayTouch(const tag::File& file) {
    return file.regular() && (!file.throughLink() || GetExtension(file.linkTarget()) == u"mp3");
}

template <typename Step>
void Quietly(Step&& step) {
    try {
        step();
    } catch (const tag::Failure&) {
    }
}

// Writes, flushes and closes. When any of that fails, `undo` takes back what reached the
// file as far as it can, through the same handle or, once that is closed, through a fresh
// one on the same file, and the failure passes on.
template <typename Write, typename Undo>
void Commit(tag::File& file, const std::u16string& path, Write&& write, Undo&& undo) {
    try {
        write(file);
        file.Sync();
    } catch (const tag::Failure&) {
        Quietly([&] {
            undo(file);
            file.Sync();
        });
        throw;
    }
    try {
        file.Close();
    } catch (const tag::Failure&) {
        Quietly([&] {
            tag::File again(path, tag::File::Mode::ReadWrite);
            if (again.id() == file.id()) {
                undo(again);
                again.Sync();
            }
            again.Close();
        });
        throw;
    }
}

// Nothing when no file exists at the path. Opens first and looks for the file only when the
// open fails: a separate look beforehand would cost every save a second walk of the path.
std::optional<tag::File> OpenExisting(const std::u16string& path) {
    try {
        return std::optional<tag::File>(std::in_place, path, tag::File::Mode::ReadWrite);
    } catch (const tag::Failure&) {
        if (!FileExists(path)) {
            return std::nullopt;
        }
        throw;
    }
}

void ReportReplaced() {
    tag::ShowMessage(kReplaced, kSaveTitle, tag::MessageIcon::Error);
}

void Report(const tag::Failure& failure) {
    if (failure.number() == tag::kPathFileAccess) {
        tag::ShowMessage(kWriteProtected, kSaveTitle, tag::MessageIcon::Warning);
    } else if (!failure.description().empty()) {
        tag::ShowMessage(failure.description(), kSaveTitle, tag::MessageIcon::Error);
    }
}

}  // namespace

std::u16string GetExtension(const std::u16string& path) {
    const std::size_t dot = path.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? path : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), ToLower);
    return extension;
}

std::u16string GetFileTitle(const std::u16string& path, bool keepExtension) {
    const std::size_t separator = LastSeparator(path);
    std::u16string name = separator == std::u16string::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind(u'.');
    if (!keepExtension && dot != std::u16string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

std::u16string GetFolder(const std::u16string& path) {
    const std::size_t separator = LastSeparator(path);
    return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator + 1);
}

bool FileExists(const std::u16string& path) {
    return !path.empty() && tag::IsRegularFile(path);
}

bool EndsInTag(const std::uint8_t* ending, std::size_t size) {
    const std::uint8_t* tagAt = ending + size - tag::kTagSize;
    if (!HasTagId(tagAt)) {
        return false;
    }
    return size < kApeLead + tag::kTagSize ||
           !std::equal(kApeId.begin(), kApeId.end(), tagAt - kApeLead);
}

std::optional<tag::FileId> ReadTag(const std::u16string& path, tag::TagRecord& record,
                                   TagBytes* left) {
    if (GetExtension(path) != u"mp3") {
        return std::nullopt;
    }
    // Kept open while the record is shown: it is how a save later knows the file again.
    auto file = std::make_shared<tag::File>(path, tag::File::Mode::Read);
    if (!MayTouch(*file)) {
        throw tag::Failure(tag::kBadFileName, "Keine MP3-Datei");
    }
    const Ending ending = ReadEnding(*file);
    // Not const: it is moved out at the end, not copied (a copy counts its holders up and
    // down again, atomically).
    tag::FileId loaded(std::move(file));
    TagBytes last = ending.last128();
    if (ending.tagged()) {
        tag::RecordBytes recordBytes;
        std::copy(last.begin() + tag::kTagId.size(), last.end(), recordBytes.begin());
        record = tag::DecodeRecord(recordBytes);
    } else {
        FillDefaultTag(path, record);
        // Into the file as it was just read: what another program wrote since is not replaced
        // without asking.
        if (WriteTag(path, record, loaded, &last) == Saved::Written) {
            last = TagBytesOf(record);
        }
    }
    if (left) {
        *left = last;
    }
    return loaded;
}

namespace {

enum class OldTag { Overwrite, Keep };

Saved StoreTag(const std::u16string& path, const tag::TagRecord& record,
               const std::optional<tag::FileId>& loaded, OldTag oldTag,
               const TagBytes* loadedBytes) {
    try {
        std::optional<tag::File> opened = OpenExisting(path);
        // Same path, another file: the loaded one was moved, deleted or replaced meanwhile.
        if (loaded && (!opened || !loaded->Is(*opened))) {
            ReportReplaced();
            return Saved::NotWritten;
        }
        if (!opened || !MayTouch(*opened)) {
            return Saved::NotWritten;
        }
        tag::File& file = *opened;
        const std::int64_t length = file.length();
        // The whole old tag, in the same one read: it is what a failed overwrite puts back.
        const Ending ending = ReadEnding(file);
        const TagBytes bytes = ending.last128();
        if (loadedBytes && bytes != *loadedBytes) {
            // Not held open while the user decides: once the answer is yes, the file is
            // looked at afresh, and asked about again if it changed once more meanwhile.
            opened.reset();
            if (!tag::Ask(kChangedMeanwhile, kSaveTitle)) {
                return Saved::Kept;
            }
            return StoreTag(path, record, loaded, oldTag, &bytes);
        }
        const TagBytes tagBytes = TagBytesOf(record);
        if (ending.tagged() && oldTag == OldTag::Keep) {
            tag::ShowMessage(kUnshown, kSaveTitle, tag::MessageIcon::Warning);
            return Saved::NotWritten;
        }
        if (ending.tagged()) {
            const std::int64_t at = length - static_cast<std::int64_t>(tag::kRecordSize);
            // Never leave half a new record over half the old one.
            Commit(
                file, path,
                [&](tag::File& f) {
                    f.WriteAt(at, tagBytes.data() + tag::kTagId.size(), tag::kRecordSize);
                },
                [&](tag::File& f) {
                    f.WriteAt(at, bytes.data() + tag::kTagId.size(), tag::kRecordSize);
                });
        } else {
            // Never leave a stray "TAG" or half a record behind.
            Commit(
                file, path,
                [&](tag::File& f) { f.WriteAt(length, tagBytes.data(), tagBytes.size()); },
                [&](tag::File& f) { f.Truncate(length); });
        }
        return Saved::Written;
    } catch (const tag::Failure& failure) {
        Report(failure);
    } catch (const std::exception& error) {
        Report(tag::Failure(tag::kDeviceIo, error.what()));
    }
    return Saved::NotWritten;
}

}  // namespace

Saved WriteTag(const std::u16string& path, const tag::TagRecord& record,
               const std::optional<tag::FileId>& loaded, const TagBytes* loadedBytes) {
    return StoreTag(path, record, loaded, OldTag::Overwrite, loadedBytes);
}

Saved AddTag(const std::u16string& path, const tag::TagRecord& record) {
    return StoreTag(path, record, std::nullopt, OldTag::Keep, nullptr);
}

std::u16string RenameInFolder(const std::u16string& path, const std::u16string& newName,
                              const std::optional<tag::FileId>& loaded) {
    const bool hasSeparator = std::any_of(newName.begin(), newName.end(), IsSeparator);
    if (newName.empty() || newName == u"." || newName == u".." || hasSeparator) {
        throw tag::Failure(tag::kBadFileName, "Ungültiger Dateiname");
    }
    if (loaded && !loaded->IsAt(path)) {
        throw tag::Failure(tag::kFileNotFound, "Die Datei wurde inzwischen ersetzt");
    }
    const std::u16string target = GetFolder(path) + newName;
    tag::RenameNoReplace(path, target);
    if (loaded) {
        loaded->Renamed(target);
    }
    return target;
}

}  // namespace modUlvask
