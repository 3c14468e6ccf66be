#pragma once

#include <string>

// TagLib, the general tag library, as the peer the tag operations are compared with: its
// MPEG file opened without audio properties, with only its ID3v1 tag, read and saved.
struct PeerTag {
    std::wstring title, artist, album, comment, genre;
    unsigned year = 0, track = 0;
};

// Every field of the file's ID3v1 tag; false when the file has none.
bool PeerRead(const char* path, PeerTag& tag);
// Sets every field and saves the ID3v1 tag alone, leaving any other tag as it is.
bool PeerWrite(const char* path, const PeerTag& tag);
