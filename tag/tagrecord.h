#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

namespace tag {

// Copies text left-aligned into exactly `width` characters: a shorter text is filled up
// with spaces, a longer one is cut. A character beyond the 16-bit range (an emoji, two
// UTF-16 units) counts as one and is kept whole; only the file stores '?' for it.
std::u16string AssignFixed(std::size_t width, std::u16string_view text);

// A text of exactly N characters. A fresh one holds N NUL characters, not spaces. Each
// character is a whole code point, so that a character beyond the 16-bit range is one
// position, as the tag counts it, and stays what it is in memory.
template <std::size_t N>
class FixedText {
public:
    static constexpr std::size_t width = N;

    FixedText() = default;
    FixedText& operator=(std::u16string_view text) {
        const std::u16string fixed = AssignFixed(N, text);
        for (std::size_t i = 0, at = 0; i < N; ++i, ++at) {
            const bool pair = at + 1 < fixed.size() && IsHighSurrogate(fixed[at]) &&
                              IsLowSurrogate(fixed[at + 1]);
            chars_[i] = pair ? CodePointOf(fixed[at], fixed[at + 1]) : char32_t{fixed[at]};
            at += pair ? 1 : 0;
        }
        return *this;
    }

    std::u16string str() const {
        std::u16string text;
        text.reserve(N);
        for (const char32_t c : chars_) {
            AppendUtf16(text, c);
        }
        return text;
    }
    char32_t operator[](std::size_t i) const { return chars_[i]; }
    char32_t& operator[](std::size_t i) { return chars_[i]; }
    bool operator==(const FixedText&) const = default;

private:
    std::array<char32_t, N> chars_{};
};

// The ID3v1.1 tag contents. A default-constructed record is the fresh record: every
// character NUL and every byte 0.
//
// A version 1.0 tag, found in many old collections, has no track: its comment fills all
// 30 bytes, through the zero byte and the track. The record holds such a tag byte for byte
// as well; HasTrack tells the two apart.
struct TagRecord {
    FixedText<30> Title;
    FixedText<30> Artist;
    FixedText<30> Album;
    FixedText<4> Year;
    FixedText<28> Comment;
    std::uint8_t ZeroByte = 0;  // 0 marks a v1.1 tag, whose next byte is the track
    FixedText<1> Track;         // the character whose code is the track number
    std::uint8_t Genre = 0;     // index into Genres; above 147 names no genre

    bool operator==(const TagRecord&) const = default;
};

// The byte after the comment is a track only when the zero byte before it is 0, as TagLib
// takes it; otherwise both belong to a version 1.0 comment.
constexpr bool HasTrack(const TagRecord& record) {
    return record.ZeroByte == 0;
}

inline constexpr std::size_t kLongCommentWidth = 30;  // a comment with no track after it

// The comment as the tag holds it: 28 characters, or 30 in a tag without a track.
std::u16string CommentOf(const TagRecord& record);

// Stores text as a comment of 30 characters, filled up with spaces, in a tag without a
// track: the zero byte and the track hold its last two characters.
void AssignLongComment(TagRecord& record, std::u16string_view text);

inline constexpr std::size_t kRecordSize = 125;
inline constexpr std::size_t kTagSize = 128;  // "TAG" and the record
inline constexpr std::string_view kTagId = "TAG";

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// Where each field sits in the 125 bytes behind "TAG".
struct FieldLayout {
    std::string_view name;
    std::size_t offset;
    std::size_t width;
};
inline constexpr std::array<FieldLayout, 8> kRecordLayout = {{
    {"Title", 0, 30},
    {"Artist", 30, 30},
    {"Album", 60, 30},
    {"Year", 90, 4},
    {"Comment", 94, 28},
    {"ZeroByte", 122, 1},
    {"Track", 123, 1},
    {"Genre", 124, 1},
}};

RecordBytes EncodeRecord(const TagRecord& record);
TagRecord DecodeRecord(const RecordBytes& bytes);  // total: any 125 bytes decode

}  // namespace tag
