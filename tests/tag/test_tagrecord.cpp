/*
 * Pins down how a tag record's text fields are filled and how the record turns into bytes and
 * back. Assignment pads or cuts text by characters, EncodeRecord maps each character to one code
 * page byte, and DecodeRecord reverses that from the bytes alone. Bytes 122 and 123 get the
 * closest look, because they hold either a zero and a track number or the last two characters of a
 * 30-character comment. The genre list is checked at the end, apart from the records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "genres.h"
#include "tagrecord.h"

namespace {

TEST(AssignFixed, PadsWithSpacesOrCuts) {
    EXPECT_EQ(tag::AssignFixed(4, u"2009"), u"2009");
    EXPECT_EQ(tag::AssignFixed(4, u"09"), u"09  ");
    EXPECT_EQ(tag::AssignFixed(4, u""), u"    ");
    const std::u16string forty(40, u'x');
    EXPECT_EQ(tag::AssignFixed(28, forty), std::u16string(28, u'x'));
}

TEST(AssignFixed, ACharacterBeyondSixteenBitsIsOneCharacter) {
    // U+1F600 is two UTF-16 units, one character, kept whole in memory.
    EXPECT_EQ(tag::AssignFixed(4, u"a\U0001F600bcd"), u"a\U0001F600bc");
    // Two characters stand in four UTF-16 units, yet one space is still added: the width of 3
    // counts characters, not units.
    EXPECT_EQ(tag::AssignFixed(3, u"\U0001F600\U0001F600"), u"\U0001F600\U0001F600 ");
    EXPECT_EQ(tag::AssignFixed(2, u"\U0001F600\U0001F600\U0001F600"), u"\U0001F600\U0001F600");
    // Half a pair is a character of its own.
    EXPECT_EQ(tag::AssignFixed(3, u"\xD83Dx"), u"\xD83Dx ");
    // Only the file holds one '?' for each: the code page has none.
    tag::TagRecord record;
    record.Title = u"\U0001F3B5 Song";
    record.Artist = std::u16string(30, u'a') + u"\U0001F600";  // cut after 30
    // 3 + 28 = 31 characters, so one 'b' is cut; the 30 that stay take 33 UTF-16 units.
    record.Album = u"\U0001F600\U0001F600\U0001F600" + std::u16string(28, u'b');
    // The escape ends before the x, which is no hex digit, so this is a lone high surrogate and a
    // letter.
    record.Comment = u"\xD83Dx";
    EXPECT_EQ(record.Title.str(), u"\U0001F3B5 Song" + std::u16string(24, u' '));
    EXPECT_EQ(record.Album.str(), u"\U0001F600\U0001F600\U0001F600" + std::u16string(27, u'b'));
    const tag::RecordBytes bytes = tag::EncodeRecord(record);
    const std::string stored(bytes.begin(), bytes.end());
    EXPECT_EQ(stored.substr(0, 30), "? Song" + std::string(24, ' '));
    // No '?' here: the character beyond 16 bits was the 31st and was cut on assignment, before
    // encoding.
    EXPECT_EQ(stored.substr(30, 30), std::string(30, 'a'));
    EXPECT_EQ(stored.substr(60, 30), "???" + std::string(27, 'b'));
    EXPECT_EQ(stored.substr(94, 3), "?x ");
    // Read back, the file gives the '?' it holds.
    EXPECT_EQ(tag::DecodeRecord(bytes).Title.str(), u"? Song" + std::u16string(24, u' '));
}

// Padding with spaces comes from assigning. A field never assigned keeps its NULs, which encode as
// zero bytes.
TEST(TagRecord, FreshRecordIsAllNulAndEncodesToZeroBytes) {
    const tag::TagRecord fresh;
    EXPECT_EQ(fresh.Title.str(), std::u16string(30, u'\0'));
    EXPECT_EQ(fresh.Track.str(), std::u16string(1, u'\0'));
    const tag::RecordBytes bytes = tag::EncodeRecord(fresh);
    EXPECT_EQ(bytes, tag::RecordBytes{});
}

TEST(TagRecord, FieldsSitAtTheirOffsets) {
    tag::TagRecord record;
    record.Title = u"T";
    record.Artist = u"A";
    record.Album = u"L";
    record.Year = u"2009";
    record.Comment = u"C";
    record.ZeroByte = 0x11;
    // The track is a number kept as a character code: 7 is stored as byte 7, not as the digit '7'
    // (0x37).
    record.Track = std::u16string(1, char16_t{7});
    record.Genre = 17;
    const tag::RecordBytes bytes = tag::EncodeRecord(record);

    EXPECT_EQ(bytes[0], 'T');
    EXPECT_EQ(bytes[1], ' ');
    EXPECT_EQ(bytes[29], ' ');
    EXPECT_EQ(bytes[30], 'A');
    EXPECT_EQ(bytes[60], 'L');
    EXPECT_EQ(std::string(bytes.begin() + 90, bytes.begin() + 94), "2009");
    EXPECT_EQ(bytes[94], 'C');
    EXPECT_EQ(bytes[121], ' ');
    EXPECT_EQ(bytes[122], 0x11);
    EXPECT_EQ(bytes[123], 7);
    EXPECT_EQ(bytes[124], 17);
}

TEST(TagRecord, AnyBytesDecodeAndEncodeBackUnchanged) {
    tag::RecordBytes bytes;
    // Over the 125 bytes up to the genre, the two starts give the values 0 to 124 and 128 to 252.
    // The second run includes bytes that Windows-1252 leaves unassigned, such as 0x81, and these
    // must survive the round trip too.
    for (int start : {0, 128}) {
        std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(start));
        EXPECT_EQ(tag::EncodeRecord(tag::DecodeRecord(bytes)), bytes);
    }
    bytes.fill(0xFF);
    const tag::TagRecord record = tag::DecodeRecord(bytes);
    EXPECT_EQ(record.Track[0], char16_t{0xFF});
    EXPECT_EQ(record.Genre, 0xFF);
    EXPECT_EQ(record.Title[0], u'ÿ');
}

TEST(TagRecord, TextOutsideThePageIsStoredAsQuestionMarks) {
    tag::TagRecord record;
    // Ā must become '?', not the similar letter A that a best-fit conversion would choose; ä is in
    // the page as 0xE4.
    record.Title = u"Ā♪ä";
    const tag::RecordBytes bytes = tag::EncodeRecord(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "??\xE4 ");
}

// Bytes 94 to 123 of a record: a comment, then what follows it.
tag::TagRecord WithCommentBytes(const std::string& thirty) {
    tag::RecordBytes bytes{};
    // Thirty bytes end at 123, so the genre at 124 stays zero; a longer string would run into it.
    std::copy(thirty.begin(), thirty.end(), bytes.begin() + 94);
    return tag::DecodeRecord(bytes);
}

// Byte 122 decides. If it is zero, byte 123 is a track, even track 0, and the comment has 28
// characters; otherwise the comment runs on through both bytes to 30.
TEST(TagRecord, OnlyAZeroByteZeroMakesTheNextByteATrack) {
    struct Case {
        const char* what;
        // A std::string, since a plain C string would end at the NUL some cases contain.
        std::string bytes;  // the 30 bytes from the comment's start
        bool hasTrack;
        std::u16string comment;
    };
    const Case cases[] = {
        {"version 1.1, track 7", std::string("Nice") + std::string(24, ' ') + '\0' + '\x07', true,
         u"Nice" + std::u16string(24, u' ')},
        {"version 1.1, track 0", std::string(30, '\0'), true, std::u16string(28, u'\0')},
        {"version 1.0, 30 characters", "Gekauft auf dem Flohmarkt 19!!", false,
         u"Gekauft auf dem Flohmarkt 19!!"},
        {"version 1.0, filled up with spaces", "Nice" + std::string(26, ' '), false,
         u"Nice" + std::u16string(26, u' ')},
        {"version 1.0, Windows-1252 at the end", std::string(28, 'x') + "\xE4\x80", false,
         std::u16string(28, u'x') + u"ä€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tag::TagRecord record = WithCommentBytes(c.bytes);
        EXPECT_EQ(tag::HasTrack(record), c.hasTrack);
        EXPECT_EQ(tag::CommentOf(record), c.comment);
    }
}

// AssignLongComment spreads 30 characters over Comment, ZeroByte and Track, so the record must
// afterwards report no track.
TEST(TagRecord, ALongCommentFillsAllThirtyBytes) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string bytes;  // 94 to 123 once stored
    };
    const Case cases[] = {
        {"short, filled up with spaces", u"Neu", "Neu" + std::string(27, ' ')},
        {"30 characters", u"Gekauft auf dem Flohmarkt 19!!", "Gekauft auf dem Flohmarkt 19!!"},
        {"longer, cut", u"0123456789012345678901234567890123", "012345678901234567890123456789"},
        {"Windows-1252 in the last two", std::u16string(28, u'x') + u"ä€",
         std::string(28, 'x') + "\xE4\x80"},
        // A NUL there would turn the last character into a track.
        {"NUL as the 29th character", std::u16string(28, u'x') + u'\0' + u'y',
         std::string(28, 'x') + " y"},
        {"beyond 16 bits, one character each",
         u"\U0001F600" + std::u16string(28, u'x') + u"\U0001F600",
         "?" + std::string(28, 'x') + "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tag::TagRecord record;
        // Set first, to show that a comment written up to byte 123 does not spill into the genre
        // right behind it.
        record.Genre = 17;
        tag::AssignLongComment(record, c.text);
        const tag::RecordBytes bytes = tag::EncodeRecord(record);
        EXPECT_EQ(std::string(bytes.begin() + 94, bytes.begin() + 124), c.bytes);
        EXPECT_EQ(bytes[124], 17);
        // In the NUL case, a zero kept at byte 122 would make 'y' (0x79) read as track 121; the
        // space stored instead prevents that.
        EXPECT_FALSE(tag::HasTrack(record));
    }
}

TEST(Genres, SplitIntoTheNamedList) {
    const std::vector<std::u16string> genres = tag::SplitGenres(tag::GenreText);
    // ASSERT, not EXPECT: the indexing below would read past the end of a shorter list.
    ASSERT_EQ(genres.size(), tag::kGenreCount);
    EXPECT_EQ(genres[0], u"Blues");
    EXPECT_EQ(genres[17], u"Rock");
    EXPECT_EQ(genres[67], u"Phychedelic");
    EXPECT_EQ(genres[133], u"Afro-Punk");
    EXPECT_EQ(genres[147], u"Synth Pop");
    // An empty piece keeps its place, so "b" stays at index 2; dropping it would shift the number
    // of each later name.
    EXPECT_EQ(tag::SplitGenres(u"a||b"), (std::vector<std::u16string>{u"a", u"", u"b"}));
}

}  // namespace
