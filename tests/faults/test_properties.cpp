// Random files, 0 to 512 bytes of random bytes with and without a tag at the end, through
// ReadTag and then WriteTag: no byte outside the last 128 (or the 128 appended) ever
// changes, and a second ReadTag gives back what was written.
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "failure.h"
#include "folder.h"
#include "modulvask.h"
#include "skips.h"
#include "text.h"

namespace faults {
namespace {

constexpr unsigned kSeed = 20261222;
constexpr int kFiles = 4000;

// A record that holds characters outside the code page in some fields: they are stored as
// "?", so what reads back is the record as the file holds it.
tag::TagRecord WithForeignText(std::mt19937& random, tag::TagRecord record) {
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(random) == 0) {
        record.Title = u"Ĉu \u4E2D\u6587 \U0001F3B5";
    }
    if (pick(random) == 0) {
        record.Artist = u"Ünïcödé – ‘quotes’ €";
    }
    return record;
}

tag::TagRecord AsStored(const tag::TagRecord& record) {
    return tag::DecodeRecord(tag::EncodeRecord(record));
}

TEST(Properties, ReadThenWriteTouchesOnlyTheTag) {
    unsigned seed = kSeed;
    if (const char* chosen = std::getenv("TOLVAREN_PROPERTY_SEED")) {
        seed = static_cast<unsigned>(std::strtoul(chosen, nullptr, 10));
    }
    std::printf("property test: seed %u, %d files (TOLVAREN_PROPERTY_SEED=N to change)\n", seed,
                kFiles);
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> lengths(0, 512);
    std::bernoulli_distribution tagAtEnd(0.5);

    TempFolder folder;
    const fs::path file = folder / "prop.mp3";
    const std::u16string path = Native(file);
    WriteBytes(folder / "neighbour.mp3", "left alone");
    int tagged = 0, untagged = 0, tooShort = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::size_t length = lengths(random);
        Bytes original = RandomBytes(random, length);
        const bool withTag = length >= tag::kTagSize && tagAtEnd(random);
        if (withTag) {
            original.replace(length - tag::kTagSize, 3, "TAG");
        } else if (length >= tag::kTagSize) {
            // Random bytes, and now and then a near miss: "tag" is no tag.
            const std::size_t at = length - tag::kTagSize;
            if (original.compare(at, 3, "TAG") == 0 || tagAtEnd(random)) {
                original.replace(at, 3, "tag");
            }
        }
        SCOPED_TRACE("file " + std::to_string(i) + ", " + std::to_string(length) + " bytes" +
                     (withTag ? ", tagged" : ""));
        WriteBytes(file, original);
        const Snapshot start = TakeSnapshot(folder.path());
        ++Counted().cases;

        // ReadTag: a tagged file is only read; an untagged one gets 128 bytes at its end.
        tag::TagRecord read;
        MessageRecorder recorder;
        if (length < tag::kTagSize) {
            ++tooShort;
            EXPECT_THROW(modUlvask::ReadTag(path, read), tag::Failure);
            ASSERT_EQ(Difference(start, TakeSnapshot(folder.path())), "");
            // WriteTag cannot give such a file a tag: it says why and changes nothing.
            modUlvask::WriteTag(path, RandomRecord(random));
            ASSERT_EQ(recorder.messages.size(), 1u);
            EXPECT_EQ(recorder.messages[0].icon, tag::MessageIcon::Error);
            EXPECT_FALSE(recorder.messages[0].text.empty());
            ASSERT_EQ(Difference(start, TakeSnapshot(folder.path())), "");
            continue;
        }
        ASSERT_NO_THROW(modUlvask::ReadTag(path, read));
        Snapshot expected = start;
        if (withTag) {
            ++tagged;
            tag::RecordBytes last;
            std::copy(original.end() - tag::kRecordSize, original.end(), last.begin());
            EXPECT_EQ(read, tag::DecodeRecord(last));
        } else {
            ++untagged;
            expected["prop.mp3"].bytes = WithTag(original, read);
            EXPECT_EQ(read.Title.str(), tag::AssignFixed(30, u"prop"));
            EXPECT_EQ(read.Comment.str(), tag::AssignFixed(28, modUlvask::kDefaultComment));
        }
        ASSERT_EQ(Difference(expected, TakeSnapshot(folder.path())), "");

        // WriteTag of a new record: only the last 125 bytes change.
        const tag::TagRecord written = WithForeignText(random, RandomRecord(random));
        const Bytes tagged128 = ReadBytes(file);
        modUlvask::WriteTag(path, written);
        EXPECT_TRUE(recorder.messages.empty()) << Describe(recorder.messages);
        expected["prop.mp3"].bytes = WithTag(tagged128, written);
        ASSERT_EQ(Difference(expected, TakeSnapshot(folder.path())), "");

        // And it reads back as the file holds it.
        tag::TagRecord again;
        ASSERT_NO_THROW(modUlvask::ReadTag(path, again));
        EXPECT_EQ(again, AsStored(written));
        ASSERT_EQ(Difference(expected, TakeSnapshot(folder.path())), "");
    }
    std::printf("property test: %d tagged, %d untagged, %d under 128 bytes\n", tagged, untagged,
                tooShort);
}

}  // namespace
}  // namespace faults

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    faults::ReportFiguresAtEnd("properties");
    return support::RunAllTests();
}
