#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tag {

// The 148 genre names joined by '|', in index order.
extern const std::u16string_view GenreText;
inline constexpr std::size_t kGenreCount = 148;

// Splits at every '|'.
std::vector<std::u16string> SplitGenres(std::u16string_view text);

}  // namespace tag
