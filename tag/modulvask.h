#pragma once

#include <string>
#include <vector>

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

// Fills record from the file's tag. A file with another extension than "mp3" is not read.
// An untagged MP3 file gets its default tag, written to the file and left in record.
// Raises tag::Failure and handles none.
void ReadTag(const std::u16string& path, tag::TagRecord& record);

// Stores record as the file's tag, in place or appended. Does nothing when no file exists.
// Reports its own failures through tag::ShowMessage and raises nothing.
void WriteTag(const std::u16string& path, const tag::TagRecord& record);

// Renames the file to newName in its own folder and returns the new path. A name holding a
// path separator, or an existing file of that name, raises tag::Failure.
std::u16string RenameInFolder(const std::u16string& path, const std::u16string& newName);

// The comment a default tag carries.
inline constexpr char16_t kDefaultComment[] = u"TAG created by Brevonika";

}  // namespace modUlvask
