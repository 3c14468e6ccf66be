/*
 * Pins down how texts become numbers, numbers become bytes and characters, and back, including
 * which failure each bad input raises. Most cases stand in tables of input and expected result, so
 * a new case is usually one more row. FailureOf gives 0 when nothing was raised, so a call that
 * wrongly succeeds fails its comparison too. The functions are also checked as a chain, from a
 * title's leading number to a track character.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "conversions.h"
#include "failure.h"
#include "support.h"

namespace {

using tag::Failure;

using support::FailureOf;

TEST(TrimRight, RemovesOnlyTrailingSpaces) {
    EXPECT_EQ(tag::TrimRight(u"abc  "), u"abc");
    EXPECT_EQ(tag::TrimRight(u"  abc"), u"  abc");
    EXPECT_EQ(tag::TrimRight(u"   "), u"");
    EXPECT_EQ(tag::TrimRight(u""), u"");
    EXPECT_EQ(tag::TrimRight(u"abc\t"), u"abc\t");
    // The length 7 is given because the literal would otherwise end at its first NUL. The spaces
    // stand before the NULs, so they are not trailing and must stay.
    const std::u16string withNul(u"abc  \0\0", 7);
    EXPECT_EQ(tag::TrimRight(withNul), withNul);
}

struct NumericCase {
    std::u16string text;
    double value;
};

class NumericValueTest : public testing::TestWithParam<NumericCase> {};

TEST_P(NumericValueTest, ReadsTheLeadingNumber) {
    const NumericCase& c = GetParam();
    // The comparison allows a few units in the last place, since values such as 0.15 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(tag::NumericValue(c.text), c.value);
}

// Reading stops at the first character that does not fit, and what was read so far counts: "3e+"
// gives 3 because the exponent has no digits, "1,5" gives 1, and "&o8" gives 0 because 8 is no
// octal digit. Too small a number, as in "1e-400", becomes 0 without a failure.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericValueTest,
    testing::Values(NumericCase{u"05 - Song", 5}, NumericCase{u"12abc", 12}, NumericCase{u"abc", 0},
                    NumericCase{u"", 0}, NumericCase{u"2009 - Live", 2009},
                    NumericCase{u"3.7", 3.7},
                    // White space inside the number is removed first; CR is not white space.
                    NumericCase{u"1 2 3", 123}, NumericCase{u" \t\n42", 42},
                    NumericCase{u"4\r2", 4}, NumericCase{u"1 . 5", 1.5},
                    // Signs, fractions, exponents (E or D, any case).
                    NumericCase{u"-7", -7}, NumericCase{u"+8x", 8}, NumericCase{u".5", 0.5},
                    NumericCase{u"5.", 5}, NumericCase{u"-.25", -0.25}, NumericCase{u"1e3", 1000},
                    NumericCase{u"1.5E-1", 0.15}, NumericCase{u"2D2", 200}, NumericCase{u"3e", 3},
                    NumericCase{u"3e+", 3}, NumericCase{u"1,5", 1}, NumericCase{u"-", 0},
                    NumericCase{u".", 0}, NumericCase{u"1..2", 1},
                    // Radix prefixes.
                    NumericCase{u"&H1F", 31}, NumericCase{u"&hff rest", 255},
                    NumericCase{u"&O17", 15}, NumericCase{u"&o8", 0}, NumericCase{u"&H", 0},
                    NumericCase{u"&X1", 0}, NumericCase{u"1e-400", 0}));

TEST(NumericValue, ExponentBeyondTheRangeGivesInfinity) {
    EXPECT_EQ(tag::NumericValue(u"1e400"), std::numeric_limits<double>::infinity());
    // The exponent itself is too large for a 64-bit integer, so it must not wrap while being read.
    EXPECT_EQ(tag::NumericValue(u"-9e99999999999999999999"),
              -std::numeric_limits<double>::infinity());
    // A zero stays zero whatever its exponent.
    EXPECT_EQ(tag::NumericValue(u"0e99999"), 0);
    // Reading does not fail on a number that is too large; the failure comes only with the
    // rounding.
    EXPECT_EQ(FailureOf([] { tag::RoundToLong(tag::NumericValue(u"1e400")); }), tag::kOverflow);
}

// The rows at the limits are rounded before the range counts: 2147483647.4 goes down and fits, and
// -2147483648.5 goes to its even neighbour -2147483648, which fits as well. The lowest value is
// written as -2147483647 - 1 because 2147483648 is no 32-bit int before the minus applies.
TEST(RoundToLong, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {2.4, 2},
        {2.6, 3},
        {-0.4, 0},
        {2147483647.4, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.5, -2147483647 - 1},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(tag::RoundToLong(value), expected) << value;
    }
}

TEST(RoundToLong, OutsideThirtyTwoBitsIsOverflow) {
    // 2147483647.5 lies halfway and would go to the even 2147483648, one too many. NaN compares
    // false with every limit, so a range test has to be worded to catch it.
    for (const double value :
         {2147483647.5, -2147483649.0, 1e300, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(FailureOf([&] { tag::RoundToLong(value); }), tag::kOverflow) << value;
    }
}

TEST(CharFromCode, CodesOutsideTheByteAreInvalid) {
    EXPECT_EQ(tag::CharFromCode(7), std::u16string(1, char16_t{7}));
    // Codes are read as in Windows-1252, where 0x80 is the euro sign and not U+0080.
    EXPECT_EQ(tag::CharFromCode(0x80), u"€");
    EXPECT_EQ(tag::CharFromCode(255), u"ÿ");
    EXPECT_EQ(FailureOf([] { tag::CharFromCode(256); }), tag::kInvalidArgument);
    EXPECT_EQ(FailureOf([] { tag::CharFromCode(-1); }), tag::kInvalidArgument);
}

TEST(CharFromCode, TrackFromATitle) {
    const auto track = [](const std::u16string& text) {
        return tag::CharFromCode(tag::RoundToLong(tag::NumericValue(text)));
    };
    // The result is the character with code 7, not the digit "7".
    EXPECT_EQ(track(u"07 Intro"), std::u16string(1, char16_t{7}));
    // 2009 fits 32 bits and fails only as a character code, while 99999999999 already fails in
    // RoundToLong, hence the different failures.
    EXPECT_EQ(FailureOf([&] { track(u"2009 Live"); }), tag::kInvalidArgument);
    EXPECT_EQ(FailureOf([&] { track(u"99999999999 Live"); }), tag::kOverflow);
}

TEST(CodeOfChar, FirstCharacterOrInvalid) {
    EXPECT_EQ(tag::CodeOfChar(u"A"), 65);
    EXPECT_EQ(tag::CodeOfChar(u"€uro"), 0x80);
    // A NUL is a character with code 0, unlike an empty text, which has no first character and
    // fails.
    EXPECT_EQ(tag::CodeOfChar(std::u16string(1, u'\0')), 0);
    // A character without a code in the byte range gives a question mark instead of a failure.
    EXPECT_EQ(tag::CodeOfChar(u"♪"), '?');
    EXPECT_EQ(FailureOf([] { tag::CodeOfChar(u""); }), tag::kInvalidArgument);
}

TEST(ToByte, OnlyZeroTo255) {
    EXPECT_EQ(tag::ToByte(147), 147);
    EXPECT_EQ(tag::ToByte(0), 0);
    EXPECT_EQ(tag::ToByte(255), 255);
    // Out of range is an overflow here, but an invalid argument in CharFromCode.
    EXPECT_EQ(FailureOf([] { tag::ToByte(-1); }), tag::kOverflow);
    EXPECT_EQ(FailureOf([] { tag::ToByte(256); }), tag::kOverflow);
}

TEST(FormatTwoDigits, Numbers) {
    const std::pair<std::int64_t, std::u16string> cases[] = {
        {5, u"05"},
        {0, u"00"},
        {12, u"12"},
        {255, u"255"},
        {-5, u"-05"},
        {-123, u"-123"},
        {std::numeric_limits<std::int64_t>::min(), u"-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(tag::FormatTwoDigits(value), expected) << value;
    }
}

// The whole text must be a number, unlike in NumericValue, which reads "12abc" as 12. Halves go to
// the even neighbour, so "2.5" gives "02" and "3.5" gives "04". "1e400" is out of range and comes
// back unchanged, not as a failure.
TEST(FormatTwoDigits, TextsThatReadAsNumbersAreFormatted) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"7", u"07"},
        {u"07", u"07"},
        {u"123", u"123"},
        {u" 7 ", u"07"},
        {u"2.5", u"02"},
        {u"3.5", u"04"},
        {u"-1", u"-01"},
        {u"1e1", u"10"},
        {u"&H1F", u"31"},
        // Not a number as a whole: unchanged.
        {u"abc", u"abc"},
        {u"", u""},
        {u"  ", u"  "},
        {u"12abc", u"12abc"},
        {u"1 2", u"1 2"},
        {u"1,5", u"1,5"},
        {u"1e400", u"1e400"},
        {u"-", u"-"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(tag::FormatTwoDigits(std::u16string_view(text)), expected);
    }
}

}  // namespace
