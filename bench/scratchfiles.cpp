/*
 * Builds files laid out like MP3s in a fresh temporary folder and deletes them with the object.
 * Add writes audio at the start and a numbered sample tag at the end, leaving a hole between;
 * AddMany repeats it under generated names. The list files_ both numbers the tags and tells the
 * destructor what to unlink.
 */
#include "scratchfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "tagrecord.h"
#include "text.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::array<std::uint8_t, tag::kTagSize> SampleTag(int number) {
    tag::TagRecord record;
    record.Title = tag::FromUtf8("Stück " + std::to_string(number));
    record.Artist = u"Bench Artist";
    record.Album = u"Bench Album";
    record.Year = u"2024";
    record.Comment = u"benchmark";
    // The track is one character whose code is the number, not its digits: file 107 gets code 7.
    record.Track = std::u16string(1, static_cast<char16_t>(number % 100));
    record.Genre = static_cast<std::uint8_t>(number % 148);
    const tag::RecordBytes bytes = tag::EncodeRecord(record);
    std::array<std::uint8_t, tag::kTagSize> tagBytes{'T', 'A', 'G'};
    std::memcpy(tagBytes.data() + 3, bytes.data(), bytes.size());
    return tagBytes;
}

// Two frames of MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, so that the files start the way
// an MP3 file does: a library that looks for the audio stops at the first frame.
std::array<std::uint8_t, 2 * 417> AudioStart() {
    std::array<std::uint8_t, 2 * 417> bytes{};
    // An unpadded frame is 144 * 128000 / 44100 = 417 bytes, rounded down, so the second header
    // belongs at 417.
    for (std::size_t frame : {std::size_t{0}, std::size_t{417}}) {
        const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
        std::memcpy(bytes.data() + frame, header, sizeof header);
    }
    return bytes;
}

}  // namespace

ScratchFiles::ScratchFiles() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern then holds
    // the real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvaren-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        Fail("mkdtemp " + pattern);
    }
    folder_ = pattern;
}

ScratchFiles::~ScratchFiles() {
    // rmdir removes only an empty folder, so the files go first.
    for (const std::string& file : files_) {
        unlink(file.c_str());
    }
    rmdir(folder_.c_str());
}

std::string ScratchFiles::Add(const std::string& name, std::int64_t size) {
    static const auto audio = AudioStart();
    if (size < static_cast<std::int64_t>(audio.size() + tag::kTagSize)) {
        throw std::invalid_argument("a file this small holds no audio and tag");
    }
    const std::string path = folder_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("open " + path);
    }
    // Recorded before writing, so that a file left half written by a failure is still removed.
    files_.push_back(path);
    const auto tagBytes = SampleTag(static_cast<int>(files_.size()));
    const off_t at = static_cast<off_t>(size) - static_cast<off_t>(tag::kTagSize);
    // ftruncate makes the hole up to the tag, and the last pwrite extends the file to its full
    // size.
    const bool ok =
        ftruncate(fd, at) == 0 &&
        pwrite(fd, audio.data(), audio.size(), 0) == static_cast<ssize_t>(audio.size()) &&
        pwrite(fd, tagBytes.data(), tagBytes.size(), at) == static_cast<ssize_t>(tagBytes.size());
    // close comes first in the condition so that the descriptor is released even when a write
    // failed.
    if (close(fd) != 0 || !ok) {
        Fail("write " + path);
    }
    return path;
}

std::vector<std::string> ScratchFiles::AddMany(int count, std::int64_t size) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Numbering restarts at 0, so a second call rewrites files of the first.
        paths.push_back(Add("track" + std::to_string(i) + ".mp3", size));
    }
    return paths;
}

std::vector<std::u16string> ToU16(const std::vector<std::string>& paths) {
    std::vector<std::u16string> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        out.push_back(tag::FromUtf8(path));
    }
    return out;
}
