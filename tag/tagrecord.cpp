#include "tagrecord.h"

#include "text.h"

namespace tag {

namespace {

constexpr bool FieldsFollowEachOther() {
    std::size_t offset = 0;
    for (const FieldLayout& field : kRecordLayout) {
        if (field.offset != offset) {
            return false;
        }
        offset += field.width;
    }
    return offset == kRecordSize;
}
static_assert(FieldsFollowEachOther());
static_assert(decltype(TagRecord::Title)::width == kRecordLayout[0].width);
static_assert(decltype(TagRecord::Artist)::width == kRecordLayout[1].width);
static_assert(decltype(TagRecord::Album)::width == kRecordLayout[2].width);
static_assert(decltype(TagRecord::Year)::width == kRecordLayout[3].width);
static_assert(decltype(TagRecord::Comment)::width == kRecordLayout[4].width);
static_assert(decltype(TagRecord::Track)::width == kRecordLayout[6].width);

// Visits the fields in record order with their layout entry, so that encoding and
// decoding walk the one table.
template <typename Record, typename Visitor>
void ForEachField(Record& r, Visitor&& visit) {
    visit(r.Title, kRecordLayout[0]);
    visit(r.Artist, kRecordLayout[1]);
    visit(r.Album, kRecordLayout[2]);
    visit(r.Year, kRecordLayout[3]);
    visit(r.Comment, kRecordLayout[4]);
    visit(r.ZeroByte, kRecordLayout[5]);
    visit(r.Track, kRecordLayout[6]);
    visit(r.Genre, kRecordLayout[7]);
}

// One byte for one character; the code page has none for a character beyond 16 bits.
std::uint8_t EncodeChar(char32_t ch) {
    // ASCII, nearly every character of a tag, is the same in both forms and needs no call.
    if (ch < 0x80) {
        return static_cast<std::uint8_t>(ch);
    }
    return ch > 0xFFFF ? std::uint8_t{'?'} : EncodeCp1252(static_cast<char16_t>(ch));
}

template <std::size_t N>
void Encode(const FixedText<N>& text, std::uint8_t* out) {
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = EncodeChar(text[i]);
    }
}
void Encode(std::uint8_t byte, std::uint8_t* out) {
    *out = byte;
}

template <std::size_t N>
void Decode(const std::uint8_t* in, FixedText<N>& text) {
    for (std::size_t i = 0; i < N; ++i) {
        text[i] = in[i] < 0x80 ? in[i] : DecodeCp1252(in[i]);
    }
}
void Decode(const std::uint8_t* in, std::uint8_t& byte) {
    byte = *in;
}

}  // namespace

std::u16string AssignFixed(std::size_t width, std::u16string_view text) {
    std::u16string fixed;
    fixed.reserve(width);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < width; ++i) {
        const bool pair =
            IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        // A character beyond the 16-bit range (an emoji) is one character, as the file holds
        // one byte for it; the name and the box keep it whole.
        fixed += text[i];
        if (pair) {
            fixed += text[++i];
        }
        ++characters;
    }
    fixed.append(width - characters, u' ');
    return fixed;
}

std::u16string CommentOf(const TagRecord& record) {
    std::u16string comment = record.Comment.str();
    if (!HasTrack(record)) {
        comment += DecodeCp1252(record.ZeroByte);
        comment += record.Track.str();
    }
    return comment;
}

void AssignLongComment(TagRecord& record, std::u16string_view text) {
    FixedText<kLongCommentWidth> fixed;
    fixed = text;
    const std::u16string whole = fixed.str();
    // The first 28 characters, however many UTF-16 units they take.
    std::size_t units = 0;
    for (std::size_t i = 0; i < decltype(TagRecord::Comment)::width; ++i) {
        units += fixed[i] > 0xFFFF ? std::size_t{2} : std::size_t{1};
    }
    record.Comment = std::u16string_view(whole).substr(0, units);
    const std::uint8_t zero = EncodeChar(fixed[kLongCommentWidth - 2]);
    // A NUL there would make the last character a track; a space keeps the tag as it is.
    record.ZeroByte = zero == 0 ? std::uint8_t{' '} : zero;
    record.Track[0] = fixed[kLongCommentWidth - 1];
}

RecordBytes EncodeRecord(const TagRecord& record) {
    RecordBytes bytes{};
    ForEachField(record, [&](const auto& field, const FieldLayout& at) {
        Encode(field, bytes.data() + at.offset);
    });
    return bytes;
}

TagRecord DecodeRecord(const RecordBytes& bytes) {
    TagRecord record;
    ForEachField(record, [&](auto& field, const FieldLayout& at) {
        Decode(bytes.data() + at.offset, field);
    });
    return record;
}

}  // namespace tag
