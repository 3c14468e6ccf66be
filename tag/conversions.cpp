/*
 * Reads numbers out of UTF-16 text, rounds and range-checks them, and formats them again.
 * ReadNumber picks the radix or the decimal reader from the first two characters, and both report
 * how many characters they used. NumericValue ignores that length and so accepts trailing text,
 * while the text form of FormatTwoDigits demands that the number cover the whole trimmed input.
 * The decimal path rebuilds the accepted characters as a narrow string for std::from_chars, which
 * does not depend on the locale. The functions share no mutable state.
 */
#include "conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "failure.h"
#include "text.h"

namespace tag {
namespace {

const char kOverflowText[] = "Überlauf";
const char kInvalidArgumentText[] = "Ungültiges Argument";

bool IsDigit(char16_t c, int radix) {
    if (radix == 8) {
        return c >= u'0' && c <= u'7';
    }
    if (radix == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
        return true;
    }
    // Radix 16 gets here too, for its digits 0-9.
    return c >= u'0' && c <= u'9';
}

// Expects a character that IsDigit accepted. The ranges are tested from the highest code down: 'F'
// lies below 'a', so it falls to the second test and gives 15.
int DigitValue(char16_t c) {
    if (c >= u'a') {
        return c - u'a' + 10;
    }
    if (c >= u'A') {
        return c - u'A' + 10;
    }
    return c - u'0';
}

struct Number {
    double value = 0;
    std::size_t length = 0;  // characters read; 0 when nothing reads as a number
};

// "&H1F", "&o17": the integer of the digits that follow.
Number ReadRadix(std::u16string_view text, int radix) {
    Number n;
    std::size_t i = 2;
    while (i < text.size() && IsDigit(text[i], radix)) {
        // Summed in a double, so a very long run of digits loses precision or becomes infinite
        // instead of wrapping. "&H1F" gives 1 * 16 + 15 = 31.
        n.value = n.value * radix + DigitValue(text[i]);
        ++i;
    }
    // A bare prefix such as "&H" keeps length 0 and so counts as no number.
    if (i > 2) {
        n.length = i;
    }
    return n;
}

// "digits [. digits]" from `i` on, as from_chars reads it.
struct Mantissa {
    std::string digits;       // empty when no digit was there
    // "123.4" gives 3 and "0.05" gives -1; ReadDecimal needs it only to tell overflow from
    // underflow.
    long long magnitude = 0;  // decimal exponent of the first significant digit, plus one
    std::size_t end = 0;      // where it ends in the text
};

Mantissa ReadMantissa(std::u16string_view text, std::size_t i) {
    Mantissa m;
    bool significant = false;
    for (; i < text.size() && IsDigit(text[i], 10); ++i) {
        m.digits += static_cast<char>(text[i]);
        significant = significant || text[i] != u'0';
        m.magnitude += significant ? 1 : 0;
    }
    if (i < text.size() && text[i] == u'.') {
        std::size_t j = i + 1;
        std::string fraction;
        for (; j < text.size() && IsDigit(text[j], 10); ++j) {
            fraction += static_cast<char>(text[j]);
            // Only zeros between the point and the first significant digit lower the magnitude;
            // later digits leave it alone.
            if (!significant) {
                significant = text[j] != u'0';
                m.magnitude -= significant ? 0 : 1;
            }
        }
        // A point with no digit on either side is no part of a number.
        if (!m.digits.empty() || !fraction.empty()) {
            m.digits += '.' + fraction;
            i = j;
        }
    }
    m.end = i;
    return m;
}

// "(E|D) [+-] digits" at `i`: the exponent and where it ends; 0 and `i` when no digit follows.
std::pair<long long, std::size_t> ReadExponent(std::u16string_view text, std::size_t i) {
    if (i >= text.size() ||
        (text[i] != u'E' && text[i] != u'e' && text[i] != u'D' && text[i] != u'd')) {
        return {0, i};
    }
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
        negative = text[j] == u'-';
        ++j;
    }
    const std::size_t first = j;
    long long exponent = 0;
    for (; j < text.size() && IsDigit(text[j], 10); ++j) {
        // Far past the double range either way; keep the number bounded.
        exponent = std::min<long long>(exponent * 10 + (text[j] - u'0'), 1'000'000);
    }
    // In "5E+" the letter and sign stay outside the number, which then ends after the 5.
    if (j == first) {
        return {0, i};
    }
    return {negative ? -exponent : exponent, j};
}

// [+-] digits [. digits] [(E|D) [+-] digits], with at least one digit in the mantissa.
Number ReadDecimal(std::u16string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const Mantissa mantissa = ReadMantissa(text, i);
    if (mantissa.digits.empty()) {
        return {};
    }
    const auto [exponent, end] = ReadExponent(text, mantissa.end);
    // The exponent letter is always written as 'e', since from_chars does not know 'D'. The sign
    // is left out and applied at the end, because from_chars refuses a leading '+'.
    const std::string number = mantissa.digits + 'e' + std::to_string(exponent);
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports too large and too small alike and leaves value untouched. The sum
    // decides: "1E400" gives 1 + 400 > 0, so infinity; "1E-400" gives 1 - 400, so 0.
    if (result.ec == std::errc::result_out_of_range) {
        value = mantissa.magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return {negative ? -value : value, end};
}

Number ReadNumber(std::u16string_view text) {
    if (text.size() >= 2 && text[0] == u'&') {
        if (text[1] == u'H' || text[1] == u'h') {
            return ReadRadix(text, 16);
        }
        if (text[1] == u'O' || text[1] == u'o') {
            return ReadRadix(text, 8);
        }
    }
    return ReadDecimal(text);
}

// floor goes towards minus infinity, so rest is in [0, 1) for finite input, negatives included:
// 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. For an infinity rest is NaN, both comparisons fail and
// the last line returns the infinity unchanged.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5) {
        return floor + 1;
    }
    if (rest < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace

std::u16string TrimRight(std::u16string_view text) {
    const std::size_t end = text.find_last_not_of(u' ');
    return std::u16string(text.substr(0, end == std::u16string_view::npos ? 0 : end + 1));
}

double NumericValue(std::u16string_view text) {
    std::u16string packed;
    packed.reserve(text.size());
    for (const char16_t c : text) {
        // Blanks inside the number go as well, so "1 2" reads as 12.
        if (c != u' ' && c != u'\t' && c != u'\n') {
            packed += c;
        }
    }
    return ReadNumber(packed).value;
}

std::int32_t RoundToLong(double value) {
    const double rounded = RoundHalfEven(value);
    // Written as a negation so that NaN, which fails both comparisons, is refused too. The rounded
    // value is tested: 2147483647.4 passes, 2147483647.5 does not.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw Failure(kOverflow, kOverflowText);
    }
    return static_cast<std::int32_t>(rounded);
}

std::u16string CharFromCode(std::int64_t code) {
    if (code < 0 || code > 255) {
        throw Failure(kInvalidArgument, kInvalidArgumentText);
    }
    return std::u16string(1, DecodeCp1252(static_cast<std::uint8_t>(code)));
}

std::uint8_t CodeOfChar(std::u16string_view text) {
    if (text.empty()) {
        throw Failure(kInvalidArgument, kInvalidArgumentText);
    }
    return EncodeCp1252(text.front());
}

std::uint8_t ToByte(std::int64_t value) {
    if (value < 0 || value > 255) {
        throw Failure(kOverflow, kOverflowText);
    }
    return static_cast<std::uint8_t>(value);
}

std::u16string FormatTwoDigits(std::int64_t value) {
    // Work on the magnitude as unsigned so that the lowest value has one too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 2) {
        digits.insert(0, 1, '0');
    }
    // The sign goes in after the padding, so it does not count as one of the two digits.
    if (value < 0) {
        digits.insert(0, 1, '-');
    }
    return FromUtf8(digits);
}

std::u16string FormatTwoDigits(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        return std::u16string(text);
    }
    // Only the outer spaces are dropped. In "1 2" reading stops after one of three characters, so
    // the text comes back unchanged, unlike in NumericValue.
    const std::u16string_view number = text.substr(first, text.find_last_not_of(u' ') + 1 - first);
    const Number read = ReadNumber(number);
    const double rounded = RoundHalfEven(read.value);
    // Only whole numbers that an int64 holds exactly enough to print.
    constexpr double kLimit = 9.0e18;
    // The limit lies below the int64 maximum of about 9.22e18, which keeps the cast below defined;
    // an infinity from "1E400" fails it and the text is returned as it came.
    if (read.length == 0 || read.length != number.size() || !(std::fabs(rounded) < kLimit)) {
        return std::u16string(text);
    }
    return FormatTwoDigits(static_cast<std::int64_t>(rounded));
}

}  // namespace tag
