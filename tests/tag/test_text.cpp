/*
 * Checks the two text conversions: single bytes to and from Windows-1252, and UTF-8 to and from
 * UTF-16. Neither direction reports an error; what cannot be converted becomes "?" in the first
 * and U+FFFD in the second.
 */
#include <gtest/gtest.h>

#include "text.h"

namespace {

TEST(Cp1252, EveryByteDecodesToOneCharacterAndEncodesBack) {
    // The counter is an int, as an eight-bit one would wrap to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t ch = tag::DecodeCp1252(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(tag::EncodeCp1252(ch), byte) << "byte " << byte;
    }
}

TEST(Cp1252, MapsTheWindowsCharacters) {
    struct Case {
        std::uint8_t byte;
        char16_t ch;
    };
    const Case cases[] = {
        {0x41, u'A'},
        {0x80, u'€'},
        {0x8A, u'Š'},
        {0x96, u'–'},
        {0x9F, u'Ÿ'},
        {0xE4, u'ä'},
        {0xDF, u'ß'},
        {0xFF, u'ÿ'},
        {0x00, u'\0'},
        // Unassigned in the page: kept as the control of the same value.
        {0x81, 0x0081},
        {0x8D, 0x008D},
        {0x8F, 0x008F},
        {0x90, 0x0090},
        {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tag::DecodeCp1252(c.byte), c.ch) << "byte " << int(c.byte);
        EXPECT_EQ(tag::EncodeCp1252(c.ch), c.byte) << "byte " << int(c.byte);
    }
}

TEST(Cp1252, CharactersOutsideThePageBecomeQuestionMarks) {
    // U+0080 and U+009F have no code although the bytes 0x80 and 0x9F exist, since those stand for
    // € and Ÿ. 0xD83C is half of a surrogate pair.
    for (const char16_t ch :
         {u'Ā', u'Ω', u'♪', char16_t{0x0080}, char16_t{0x009F}, char16_t{0xD83C}}) {
        EXPECT_EQ(tag::EncodeCp1252(ch), '?') << int(ch);
    }
}

TEST(Utf, RoundTripsAndReplacesMalformedInput) {
    const std::u16string text = u"Größe – €5 ♪ 🎵";
    EXPECT_EQ(tag::FromUtf8(tag::ToUtf8(text)), text);
    EXPECT_EQ(tag::ToUtf8(u"ä"), "\xC3\xA4");
    // The literal is split because a b right after \xFF would be read as another hex digit.
    EXPECT_EQ(tag::FromUtf8("a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(tag::FromUtf8("\xC3"), u"\uFFFD");                        // cut short
    EXPECT_EQ(tag::FromUtf8("\xC0\xAF"), u"\uFFFD");                    // overlong '/'
    EXPECT_EQ(tag::ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
