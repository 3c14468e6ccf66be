#pragma once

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

// Fills record from the file's tag and returns which file it read. A file with another
// extension than "mp3" is not read (nothing is returned). An untagged MP3 file gets its
// default tag, written to the file and left in record with the name's own letters, also
// those the file holds as '?'. A folder, FIFO or device, and a link to anything but a
// regular MP3 file, is not read: it raises. Raises tag::Failure and handles none.
std::optional<tag::FileId> ReadTag(const std::u16string& path, tag::TagRecord& record);

// Stores record as the file's tag, in place or appended, and flushes it to the device.
// Does nothing when no file exists, nor for a folder, FIFO or device, nor through a link
// to anything but a regular MP3 file. Given the file that was loaded, it writes only into
// that one: when the path leads nowhere or to another file by now, nothing is written and
// a message says so. Reports its own failures through tag::ShowMessage and raises nothing.
void WriteTag(const std::u16string& path, const tag::TagRecord& record,
              const std::optional<tag::FileId>& loaded = std::nullopt);

// Gives a file that was not read (its name is no MP3 name) a tag, appended as WriteTag
// appends one. A tag the file already has was never shown, so it is not overwritten: a
// message says so and nothing is written.
void AddTag(const std::u16string& path, const tag::TagRecord& record);

// Renames the file to newName in its own folder and returns the new path. A name holding a
// path separator, an existing file of that name, or, given the file that was loaded, a
// path that leads to another file by now, raises tag::Failure. A link is renamed as a link.
std::u16string RenameInFolder(const std::u16string& path, const std::u16string& newName,
                              const std::optional<tag::FileId>& loaded = std::nullopt);

// The comment a default tag carries.
inline constexpr char16_t kDefaultComment[] = u"TAG created by Brevonika";

}  // namespace modUlvask
