#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fileio.h"
#include "tagrecord.h"

// The tag module: the state both windows share, the path functions and the two
// operations that touch an MP3 file.
namespace modUlvask {

// Full path of the chosen file.
extern std::u16string CurrentFile;
// The genre names, filled by the editor from tag::GenreText each time it loads.
extern std::vector<std::u16string> Genres;

// Paths split at '/' here, and at '\' and '/' on Windows.
std::u16string GetExtension(const std::u16string& path);  // lower case, after the last '.'
std::u16string GetFileTitle(const std::u16string& path, bool keepExtension);
std::u16string GetFolder(const std::u16string& path);  // up to and including the last separator
bool FileExists(const std::u16string& path);           // never raises

// The last 128 bytes of a file, where its tag is or would be.
using TagBytes = std::array<std::uint8_t, tag::kTagSize>;

// Whether the last bytes of a file make an ID3v1 tag: "TAG" 128 bytes from the end, unless
// those three letters are part of the "APETAGEX" of an APEv2 tag's header or footer that
// starts 131 bytes from the end. `ending` holds the file's last bytes, at least 128 of them;
// with fewer than 131 there is no room for that.
bool EndsInTag(const std::uint8_t* ending, std::size_t size);

// Fills record from the file's tag and returns which file it read. A file with another
// extension than "mp3" is not read (nothing is returned). An untagged MP3 file gets its
// default tag, written to the file and left in record with the name's own letters, also
// those the file holds as '?'. A folder, FIFO or device, and a link to anything but a
// regular MP3 file, is not read: it raises. Raises tag::Failure and handles none. Given
// `left`, it receives the file's last 128 bytes as the load leaves them: the tag it read,
// the default tag it wrote, or, when that write failed, what was there.
std::optional<tag::FileId> ReadTag(const std::u16string& path, tag::TagRecord& record,
                                   TagBytes* left = nullptr);

// What a save did.
enum class Saved {
    Written,
    NotWritten,  // nothing to write into, or a failure, which a message told
    Kept,        // the tag was changed meanwhile and the user chose to keep it
};

// Stores record as the file's tag, in place or appended, and flushes it to the device.
// Does nothing when no file exists, nor for a folder, FIFO or device, nor through a link
// to anything but a regular MP3 file. Given the file that was loaded, it writes only into
// that one: when the path leads nowhere or to another file by now, nothing is written and
// a message says so. Given the last 128 bytes the load left (`loadedBytes`), it overwrites
// them only as they were: when another program changed them meanwhile, it asks first, and
// writes nothing unless the answer is yes. Reports its own failures through tag::ShowMessage
// and raises nothing.
Saved WriteTag(const std::u16string& path, const tag::TagRecord& record,
               const std::optional<tag::FileId>& loaded = std::nullopt,
               const TagBytes* loadedBytes = nullptr);

// Gives a file that was not read (its name is no MP3 name) a tag, appended as WriteTag
// appends one. A tag the file already has was never shown, so it is not overwritten: a
// message says so and nothing is written.
Saved AddTag(const std::u16string& path, const tag::TagRecord& record);

// Renames the file to newName in its own folder and returns the new path. A name holding a
// path separator, an existing file of that name, or, given the file that was loaded, a
// path that leads to another file by now, raises tag::Failure. A link is renamed as a link.
std::u16string RenameInFolder(const std::u16string& path, const std::u16string& newName,
                              const std::optional<tag::FileId>& loaded = std::nullopt);

// The comment a default tag carries.
inline constexpr char16_t kDefaultComment[] = u"TAG created by Brevonika";

}  // namespace modUlvask
