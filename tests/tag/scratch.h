#pragma once

// Small files made by the tests in a folder of their own, and their bytes read back.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "text.h"

namespace scratch {

using Bytes = std::vector<std::uint8_t>;

class Folder {
public:
    Folder() {
        std::random_device random;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("tolvaren-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes bytes to a file in the folder and returns its path in the core's form.
    std::u16string Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return At(name);
    }
    std::u16string At(const std::string& name) const {
        return tag::FromUtf8((path_ / name).string());
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline Bytes Read(const std::u16string& path) {
    std::ifstream in(tag::ToUtf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes of audio stand-in: a pattern with no "TAG" in it.
inline Bytes Audio(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0xF0 + i % 7);
    }
    return bytes;
}

// "TAG" and a 125-byte record whose every byte is `fill`, with the last three set.
inline Bytes Tag(std::uint8_t fill, std::uint8_t zero, std::uint8_t track, std::uint8_t genre) {
    Bytes bytes{'T', 'A', 'G'};
    bytes.resize(128, fill);
    bytes[125] = zero;
    bytes[126] = track;
    bytes[127] = genre;
    return bytes;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace scratch
