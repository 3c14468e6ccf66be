#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The conversions that decide what is stored: which track a name yields, how a track is
// shown, which inputs make saving fail. They raise tag::Failure 5 or 6 and handle none.
namespace tag {

// Removes trailing spaces (U+0020) only; NUL and tab stay.
std::u16string TrimRight(std::u16string_view text);

// The number at the start of the text, after removing every space, tab and line feed:
// &H hex or &O octal digits (either case), or a decimal number with optional sign,
// fraction after '.', and exponent (E or D). 0 when nothing reads; an exponent past the
// double range gives an infinity, which RoundToLong refuses.
double NumericValue(std::u16string_view text);

// Nearest 32-bit integer, exact halves to the even neighbour; failure 6 outside the range.
std::int32_t RoundToLong(double value);

// The one-character text of an 8-bit code; failure 5 outside 0-255.
std::u16string CharFromCode(std::int64_t code);

// The 8-bit code of the first character; failure 5 for the empty text.
std::uint8_t CodeOfChar(std::u16string_view text);

// Failure 6 outside 0-255.
std::uint8_t ToByte(std::int64_t value);

// Pattern "0#": at least two digits (5 -> "05", 0 -> "00", 255 -> "255", -5 -> "-05").
std::u16string FormatTwoDigits(std::int64_t value);
// A text that is a number as a whole (surrounding spaces allowed, '.' as decimal point) is
// rounded half to even and formatted; any other text comes back unchanged.
std::u16string FormatTwoDigits(std::u16string_view text);

}  // namespace tag
