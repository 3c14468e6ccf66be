/*
 * Moves ID3v1 fields between an MPEG file and a PeerTag through TagLib. Both functions open the
 * file anew, so no state carries over between calls.
 */
#include "peertaglib.h"

#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

bool PeerRead(const char* path, PeerTag& tag) {
    TagLib::MPEG::File file(path, false);
    if (!file.isValid() || !file.hasID3v1Tag()) {
        return false;
    }
    const TagLib::ID3v1::Tag* id3 = file.ID3v1Tag();
    tag.title = id3->title().toWString();
    tag.artist = id3->artist().toWString();
    tag.album = id3->album().toWString();
    tag.comment = id3->comment().toWString();
    tag.genre = id3->genre().toWString();
    tag.year = id3->year();
    tag.track = id3->track();
    return true;
}

bool PeerWrite(const char* path, const PeerTag& tag) {
    TagLib::MPEG::File file(path, false);
    if (!file.isValid()) {
        return false;
    }
    // Passing true creates the tag when the file has none, so id3 is not null.
    TagLib::ID3v1::Tag* id3 = file.ID3v1Tag(true);
    id3->setTitle(tag.title);
    id3->setArtist(tag.artist);
    id3->setAlbum(tag.album);
    id3->setComment(tag.comment);
    id3->setGenre(tag.genre);
    id3->setYear(tag.year);
    id3->setTrack(tag.track);
    // DoNotDuplicate keeps TagLib from filling empty ID3v1 fields from an ID3v2 tag.
    return file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}
