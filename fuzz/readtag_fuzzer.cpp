// ReadTag on any file contents and length: it never crashes, leaves a tagged file as it
// is, gives an untagged one exactly a 128-byte tag at its end, and what WriteTag then
// stores reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check.h"
#include "failure.h"
#include "messages.h"
#include "modulvask.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tolvaren-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(Folder()); });
        tag::SetMessageFunction([](const std::string&, const std::string&, tag::MessageIcon) {});
        return fs::path(pattern);
    }();
    return folder;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name decides the default track: 0, 7, failure 5 (2009), failure 6 (past 32 bits).
const char* const kNames[] = {"song.mp3", "07 Intro.mp3", "2009 Live.mp3", "99999999999 x.MP3"};
constexpr std::size_t kNamesWithTrack = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string before = fuzz::AsBytes(data, size);
    const std::size_t which = size % std::size(kNames);
    const fs::path path = Folder() / kNames[which];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
    }
    const bool tagged = size >= 128 && before.compare(size - 128, 3, "TAG") == 0;
    const std::u16string name = tag::FromUtf8(path.string());

    tag::TagRecord record;
    bool read = false;
    try {
        modUlvask::ReadTag(name, record);
        read = true;
    } catch (const tag::Failure& failure) {
        FUZZ_CHECK(!failure.description().empty());
    }
    const std::string after = Contents(path);
    if (!read || tagged) {
        FUZZ_CHECK(after == before);
    } else {
        FUZZ_CHECK(after.size() == before.size() + 128);
        FUZZ_CHECK(after.compare(0, size, before) == 0);
        FUZZ_CHECK(after.compare(size, 3, "TAG") == 0);
    }
    FUZZ_CHECK(read == (size >= 128 && (tagged || which < kNamesWithTrack)));

    if (read) {
        tag::RecordBytes stored;
        std::copy(after.end() - 125, after.end(), stored.begin());
        FUZZ_CHECK(tag::EncodeRecord(record) == stored);

        // Store it again with another comment; it reads back as written.
        record.Comment = u"fuzz";
        modUlvask::WriteTag(name, record);
        tag::TagRecord again;
        modUlvask::ReadTag(name, again);
        FUZZ_CHECK(again == record);
        FUZZ_CHECK(Contents(path).compare(0, after.size() - 125, after, 0, after.size() - 125) ==
                   0);
    }
    fs::remove(path);
    return 0;
}
