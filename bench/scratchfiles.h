#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A temporary folder of tagged MP3 files for the benchmarks, removed with everything in it
// when the object goes. The files are sparse: only the block holding the tag takes disk space.
class ScratchFiles {
public:
    ScratchFiles();
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // Adds a file of `size` bytes that starts with two audio frames and ends in a tag;
    // returns its path.
    std::string Add(const std::string& name, std::int64_t size);
    // Adds `count` such files.
    std::vector<std::string> AddMany(int count, std::int64_t size);

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::vector<std::string> files_;
};

// The same paths in the form the tag module takes.
std::vector<std::u16string> ToU16(const std::vector<std::string>& paths);
