#include <gtest/gtest.h>

#include <filesystem>

#include "failure.h"
#include "fileio.h"
#include "support.h"

namespace {

using support::FailureOf;

TEST(File, NeverCreatesAFile) {
    support::TempFolder folder;
    const std::u16string missing = folder.At("missing.mp3");
    for (const auto mode : {tag::File::Mode::Read, tag::File::Mode::ReadWrite}) {
        // Both modes must fail on a missing file, the writing one too, where an open could easily
        // create it.
        EXPECT_EQ(FailureOf([&] { tag::File file(missing, mode); }), tag::kFileNotFound);
    }
    EXPECT_TRUE(folder.Names().empty());
}

// The system would see the name only up to the NUL, and open the file that part names.
TEST(File, ANameWithANulNamesNoFile) {
    support::TempFolder folder;
    const std::u16string path = folder.Write("a.mp3", support::Audio(200));
    const std::u16string cut = path + std::u16string(1, u'\0') + u".txt";
    for (const auto mode : {tag::File::Mode::Read, tag::File::Mode::ReadWrite}) {
        EXPECT_EQ(FailureOf([&] { tag::File file(cut, mode); }), tag::kBadFileName);
    }
}

TEST(File, ReadsAndWritesAtOffsets) {
    support::TempFolder folder;
    const std::u16string path = folder.Write("a.bin", {1, 2, 3, 4, 5});
    {
        // The inner block ends the file's life before the bytes are read back.
        tag::File file(path, tag::File::Mode::ReadWrite);
        EXPECT_EQ(file.length(), 5);
        std::uint8_t two[2];
        // Offsets count from 0, so offset 3 holds the fourth byte, 4.
        file.ReadAt(3, two, 2);
        EXPECT_EQ(two[0], 4);
        const std::uint8_t nine[] = {9, 9};
        // Writing two bytes at offset 4 replaces the last byte and adds one, so the file grows
        // from 5 bytes to 6.
        file.WriteAt(4, nine, 2);
        file.Close();
    }
    EXPECT_EQ(support::Read(path), (support::Bytes{1, 2, 3, 4, 9, 9}));
}

TEST(File, PositionsOutsideTheFileFail) {
    support::TempFolder folder;
    const std::u16string path = folder.Write("short.mp3", support::Audio(100));
    tag::File file(path, tag::File::Mode::Read);
    std::uint8_t buffer[3];
    // -28 is 100 - 128, where a tag would begin in a file too short to hold one.
    EXPECT_EQ(FailureOf([&] { file.ReadAt(-28, buffer, 3); }), tag::kBadRecordNumber);
    // Only one byte is left at offset 99, so reading three runs past the end.
    EXPECT_EQ(FailureOf([&] { file.ReadAt(99, buffer, 3); }), tag::kInputPastEnd);
}

TEST(IsRegularFile, OnlyFiles) {
    support::TempFolder folder;
    const std::u16string path = folder.Write("a.mp3", {});
    EXPECT_TRUE(tag::IsRegularFile(path));
    EXPECT_FALSE(tag::IsRegularFile(folder.At("")));
    EXPECT_FALSE(tag::IsRegularFile(folder.At("b.mp3")));
    // A system call that takes a C string would stop at the NUL and find the existing a.mp3, so
    // such a path must be refused beforehand.
    EXPECT_FALSE(tag::IsRegularFile(path + std::u16string(1, u'\0') + u"x"));
}

TEST(RenameNoReplace, MovesTheFile) {
    support::TempFolder folder;
    folder.Write("x.mp3", {1, 2, 3});
    tag::RenameNoReplace(folder.At("x.mp3"), folder.At("03 - Intro.mp3"));
    // The single name left shows that the old one is gone.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"03 - Intro.mp3"});
    EXPECT_EQ(support::Read(folder.At("03 - Intro.mp3")), (support::Bytes{1, 2, 3}));
}

TEST(RenameNoReplace, NeverReplacesAnotherFile) {
    support::TempFolder folder;
    folder.Write("x.mp3", {1});
    folder.Write("y.mp3", {2});
    EXPECT_EQ(FailureOf([&] { tag::RenameNoReplace(folder.At("x.mp3"), folder.At("y.mp3")); }),
              tag::kFileAlreadyExists);
    // The two files differ in content, so these reads would reveal a replaced or swapped file.
    EXPECT_EQ(support::Read(folder.At("x.mp3")), support::Bytes{1});
    EXPECT_EQ(support::Read(folder.At("y.mp3")), support::Bytes{2});
}

TEST(RenameNoReplace, SameNameIsNoChangeAndAMissingFileFails) {
    support::TempFolder folder;
    folder.Write("x.mp3", {1});
    // The target exists here too, but as the file itself, so this must not end in
    // kFileAlreadyExists.
    tag::RenameNoReplace(folder.At("x.mp3"), folder.At("x.mp3"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.mp3"});
    EXPECT_EQ(FailureOf([&] { tag::RenameNoReplace(folder.At("gone.mp3"), folder.At("z.mp3")); }),
              tag::kFileNotFound);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.mp3"});
}

TEST(RenameNoReplace, AnotherNameOfTheSameFileIsNotReplacedEither) {
    // A second hard link is a name of its own, as a file of that name would be.
    support::TempFolder folder;
    folder.Write("x.mp3", {1});
    std::filesystem::create_hard_link(folder.path() / "x.mp3", folder.path() / "y.mp3");
    // POSIX rename does nothing and reports success when both names are links to one file, so its
    // result alone would not show that the name was taken.
    EXPECT_EQ(FailureOf([&] { tag::RenameNoReplace(folder.At("x.mp3"), folder.At("y.mp3")); }),
              tag::kFileAlreadyExists);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"x.mp3", "y.mp3"}));
}

}  // namespace
