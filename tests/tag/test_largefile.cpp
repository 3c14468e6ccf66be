#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "modulvask.h"
#include "support.h"
#include "text.h"

#include <sys/stat.h>

// Files past 2 and 4 GiB (a long recording, a whole album in one file): their tag lies beyond
// any offset a 32-bit file offset holds. The files are sparse, so they cost no disk: a hole,
// some audio before the end, and the tag or none. Reading and saving the tag must touch the
// tag alone; an offset cut to 32 bits would land in the audio at the start instead.
namespace {

using support::Bytes;
using support::Describe;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
const Bytes kHead = support::Audio(200);
const Bytes kTail = support::Audio(300);

// Writes `bytes` at `offset` into an existing file.
void Put(const std::filesystem::path& path, std::int64_t offset, const Bytes& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    ASSERT_FALSE(file.fail()) << "writing at " << offset;
}

// `n` bytes at `offset`.
Bytes Get(const std::filesystem::path& path, std::int64_t offset, std::size_t n) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(offset);
    Bytes bytes(n, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(n));
    return file.gcount() == static_cast<std::streamsize>(n) ? bytes : Bytes{};
}

// The disk the file takes, in bytes.
std::int64_t Allocated(const std::filesystem::path& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

class LargeFileTest : public testing::Test {
protected:
    support::TempFolder folder;
    support::MessageRecorder recorder;

    // A sparse file of `length` bytes: kHead at the start, then a hole, then kTail, then
    // `tag` (empty or 128 bytes) at the very end. Empty when the file system cannot hold it.
    std::filesystem::path Make(const std::string& name, std::int64_t length, const Bytes& tag) {
        const std::filesystem::path path = folder / name;
        folder.Write(name, kHead);
        std::error_code error;
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length), error);
        if (error) {
            return {};
        }
        const auto tailAt = length - static_cast<std::int64_t>(kTail.size() + tag.size());
        Put(path, tailAt, kTail + tag);
        return path;
    }
};

TEST_F(LargeFileTest, TagsAndReadsBackPastTwoAndFourGiB) {
    struct Case {
        const char* what;
        std::int64_t length;  // before the tag is read
        bool tagged;
    };
    const Case cases[] = {
        {"past 2 GiB, untagged", 2 * kGiB + 1000, false},
        {"past 2 GiB, tagged", 2 * kGiB + 1000, true},
        {"tag across 4 GiB", 4 * kGiB + 64, true},
        {"past 4 GiB, untagged", 4 * kGiB + 1000, false},
        {"past 4 GiB, tagged", 4 * kGiB + 1000, true},
    };
    support::Tag old{.title = "Alt", .artist = "Band", .track = 7, .genre = 17};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Clear();
        recorder.messages.clear();
        const Bytes tagBytes = c.tagged ? old.bytes() : Bytes{};
        const std::filesystem::path path = Make("05 - Weit.mp3", c.length, tagBytes);
        if (path.empty()) {
            GTEST_SKIP() << "the file system here holds no file of " << c.length << " bytes";
        }
        const std::int64_t tagAt = c.tagged ? c.length - 128 : c.length;
        const std::u16string native = support::Native(path);

        tag::TagRecord record;
        const std::optional<tag::FileId> loaded = modUlvask::ReadTag(native, record);
        ASSERT_TRUE(loaded.has_value());
        if (c.tagged) {
            EXPECT_EQ(record.Title.str(), u"Alt" + std::u16string(27, u' '));
            EXPECT_EQ(record.Artist.str(), u"Band" + std::u16string(26, u' '));
            EXPECT_EQ(record.Track[0], char16_t{7});
            EXPECT_EQ(record.Genre, 17);
        } else {
            EXPECT_EQ(record.Title.str(), u"05 - Weit" + std::u16string(21, u' '));
            EXPECT_EQ(record.Track[0], char16_t{5});
        }
        // Untagged, it got its default tag appended at the end.
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(tagAt + 128));
        EXPECT_EQ(Get(path, tagAt, 128), "TAG" + support::RecordOf(record));

        record.Title = u"Neu über 4 GiB";
        record.Comment = u"gespeichert";
        record.Genre = 8;
        modUlvask::WriteTag(native, record, loaded);
        EXPECT_EQ(Describe(recorder.messages), "");

        tag::TagRecord again;
        modUlvask::ReadTag(native, again);
        EXPECT_EQ(again, record);
        // The tag alone changed: same length, the audio at both ends as it was, the hole
        // still a hole.
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(tagAt + 128));
        EXPECT_EQ(Get(path, tagAt, 128), "TAG" + support::RecordOf(record));
        EXPECT_EQ(Get(path, 0, kHead.size()), kHead);
        EXPECT_EQ(Get(path, tagAt - static_cast<std::int64_t>(kTail.size()), kTail.size()), kTail);
        EXPECT_EQ(Get(path, static_cast<std::int64_t>(kHead.size()), 4096), Bytes(4096, '\0'));
        EXPECT_EQ(Get(path, tagAt / 2, 4096), Bytes(4096, '\0'));
        EXPECT_LT(Allocated(path), 16 * 1024 * 1024) << "the hole was written";
    }
}

}  // namespace
