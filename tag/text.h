#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text in memory is UTF-16; in a tag every character is one Windows-1252 byte.
namespace tag {

// Every byte decodes to exactly one character; the five bytes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 controls of the same value,
// so decoding and encoding again gives back every byte.
char16_t DecodeCp1252(std::uint8_t byte) noexcept;

constexpr bool IsHighSurrogate(char16_t c) noexcept {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) noexcept {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// The character a high and a low surrogate stand for together.
constexpr char32_t CodePointOf(char16_t high, char16_t low) noexcept {
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}
// Appends a character as one UTF-16 unit, or as a surrogate pair beyond the 16-bit range.
void AppendUtf16(std::u16string& out, char32_t cp);

// A character with no code in the page is stored as '?'.
std::uint8_t EncodeCp1252(char16_t ch) noexcept;

// UTF-8 <-> UTF-16 for paths and messages. Malformed input becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace tag
