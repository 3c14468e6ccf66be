// The conversions never crash and never hit undefined behaviour; the only failures they
// raise are 5 and 6.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "check.h"
#include "conversions.h"
#include "failure.h"
#include "text.h"

namespace {

// An empty range is false, so a lone minus does not pass as a number.
bool IsDigits(const std::u16string& text, std::size_t from) {
    if (from >= text.size()) {
        return false;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

// "0#": an optional minus and at least two digits.
void CheckTwoDigits(const std::u16string& formatted) {
    // "-05" leaves two digits after the minus and passes; "-5" leaves one and fails.
    const std::size_t from = !formatted.empty() && formatted[0] == u'-' ? 1 : 0;
    FUZZ_CHECK(IsDigits(formatted, from));
    FUZZ_CHECK(formatted.size() - from >= 2);
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The number at the start of the text, read a second way: the grammar scanned on its own
// and the decimal value left to strtod (the process runs in the C locale).
double Reference(const std::u16string& text) {
    // Blanks are dropped everywhere, not just at the ends, so "1 2" reads as 12.
    std::u16string s;
    for (const char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n') {
            s += c;
        }
    }
    if (s.size() >= 2 && s[0] == u'&') {
        // Setting bit 0x20 folds upper case to lower: 'H' (0x48) becomes 'h' (0x68).
        const char16_t kind = s[1] | 0x20;
        if (kind == u'h' || kind == u'o') {
            const int radix = kind == u'h' ? 16 : 8;
            // A double, so that a long run of digits cannot overflow an integer. "&H1F" gives 1 *
            // 16 + 15 = 31, "&O18" stops at the 8 and gives 1, and "&H" alone gives 0.
            double value = 0;
            for (std::size_t i = 2; i < s.size(); ++i) {
                const char16_t c = s[i];
                int digit = -1;
                if (IsAsciiDigit(c)) {
                    digit = c - u'0';
                } else if (radix == 16 && (c | 0x20) >= u'a' && (c | 0x20) <= u'f') {
                    digit = (c | 0x20) - u'a' + 10;
                }
                if (digit < 0 || digit >= radix) {
                    break;
                }
                value = value * radix + digit;
            }
            return value;
        }
    }
    std::string ascii;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        ascii += static_cast<char>(s[i++]);
    }
    std::size_t digits = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
        ascii += static_cast<char>(s[i]);
    }
    if (i < s.size() && s[i] == u'.') {
        std::size_t j = i + 1;
        std::string fraction;
        for (; j < s.size() && IsAsciiDigit(s[j]); ++j) {
            fraction += static_cast<char>(s[j]);
        }
        // The point needs a digit on at least one side: "5." and ".5" count, while a lone "."
        // leaves digits at 0 and the result is 0.
        if (digits + fraction.size() > 0) {
            ascii += '.' + fraction;
            digits += fraction.size();
            i = j;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // strtod knows no 'd' exponent, so it is rewritten: "1D2" becomes "1e2", which is 100. Without
    // exponent digits, as in "1e+", the mark is dropped and the value is 1.
    if (i < s.size() && ((s[i] | 0x20) == u'e' || (s[i] | 0x20) == u'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) {
            exponent += static_cast<char>(s[j++]);
        }
        const std::size_t first = j;
        for (; j < s.size() && IsAsciiDigit(s[j]); ++j) {
            exponent += static_cast<char>(s[j]);
        }
        if (j > first) {
            ascii += exponent;
        }
    }
    return std::strtod(ascii.c_str(), nullptr);
}

// Accepts either a normal return or a tag::Failure with one of two numbers and a description.
// FUZZ_CHECK aborts instead of throwing, so a check that fails inside function is not swallowed
// here.
template <typename Function>
void Expect(Function&& function) {
    try {
        function();
    } catch (const tag::Failure& failure) {
        FUZZ_CHECK(failure.number() == tag::kInvalidArgument || failure.number() == tag::kOverflow);
        FUZZ_CHECK(!failure.description().empty());
    } catch (const std::exception&) {
        FUZZ_CHECK(!"an exception other than tag::Failure");
    }
}

void CheckRounding(double value) {
    Expect([&] {
        const std::int32_t rounded = tag::RoundToLong(value);
        const double distance = std::fabs(static_cast<double>(rounded) - value);
        // Halves go to the even neighbour: 2.5 must give 2 and 3.5 must give 4. For NaN both
        // comparisons are false, so RoundToLong has to raise a failure instead of returning.
        FUZZ_CHECK(distance < 0.5 || (distance == 0.5 && rounded % 2 == 0));
        // The inner Expect keeps a refused code from skipping the checks after it. Returning at
        // all for a code outside 0 to 255 fails the run.
        Expect([&] {
            const std::u16string text = tag::CharFromCode(rounded);
            FUZZ_CHECK(rounded >= 0 && rounded <= 255);
            FUZZ_CHECK(text.size() == 1);
            FUZZ_CHECK(tag::CodeOfChar(text) == rounded);
        });
        Expect([&] { FUZZ_CHECK(tag::ToByte(rounded) == rounded); });
        CheckTwoDigits(tag::FormatTwoDigits(rounded));
    });
}

void CheckText(const std::u16string& text) {
    const std::u16string trimmed = tag::TrimRight(text);
    FUZZ_CHECK(text.compare(0, trimmed.size(), trimmed) == 0);
    FUZZ_CHECK(trimmed.empty() || trimmed.back() != u' ');

    // This runs outside Expect, so an exception would end the run: text that holds no number must
    // still yield a value.
    const double value = tag::NumericValue(text);
    FUZZ_CHECK(!std::isnan(value));
    // Exact equality, so both readings have to arrive at the same double.
    FUZZ_CHECK(value == Reference(text));
    CheckRounding(value);

    Expect([&] { tag::CodeOfChar(text); });

    // Either the text unchanged, or a number in the "0#" pattern.
    const std::u16string formatted = tag::FormatTwoDigits(std::u16string_view(text));
    if (formatted != text) {
        CheckTwoDigits(formatted);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckText(tag::FromUtf8(fuzz::AsBytes(data, size)));
    CheckText(fuzz::AsUtf16(data, size));

    // The first bytes as a raw double and a raw integer: NaN, infinities, the edges.
    if (size >= 8) {
        // Copied with memcpy because data need not be aligned for these types.
        double value;
        std::int64_t code;
        std::memcpy(&value, data, sizeof value);
        std::memcpy(&code, data, sizeof code);
        CheckRounding(value);
        Expect([&] { tag::CharFromCode(code); });
        Expect([&] { tag::ToByte(code); });
        // Outside Expect as well: whatever 64-bit value the input holds, it must format without a
        // failure.
        CheckTwoDigits(tag::FormatTwoDigits(code));
    }
    return 0;
}
