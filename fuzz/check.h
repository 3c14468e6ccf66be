#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken promise ends the run the way a crash does, so libFuzzer keeps the input and the
// plain replay driver fails.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace fuzz {

// The input read two ways, so that a target sees both well-formed text and every UTF-16
// code unit (NUL and lone surrogates included).
inline std::u16string AsUtf16(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    }
    return text;
}

inline std::string AsBytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
